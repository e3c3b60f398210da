#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace qn::render
{
// A file written under a temporary name beside its target and renamed into place by commit(), so
// a failed or interrupted render never leaves a half-written file where the user expects a
// finished one, and a full disk leaves the old file as it was. Every write is checked: the first
// failure is kept and reported by finish(). A pending file that is never committed is removed.
class PendingFile
{
public:
    explicit PendingFile(const juce::File& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file; returns the one-line error, or an empty string.
    juce::String create();

    // Buffered writes at the current position; false once any write has failed.
    bool write(const void* data, size_t size);
    bool setPosition(juce::int64 position);
    juce::int64 getPosition() const { return position; }
    // A stream over write() and setPosition() for the framework's writers; it must not outlive
    // this file.
    std::unique_ptr<juce::OutputStream> stream();

    // Writes out what is buffered, waits until the disk holds it and closes the file; returns the
    // one-line error naming the target (the first failed write included), or an empty string.
    juce::String finish();
    // Moves the finished temporary file into place; returns the one-line error, or an empty string.
    juce::String commit();

private:
    bool flushBuffer();
    bool fail();

    juce::File finalFile;
    juce::File temp;
    int fd = -1;
    std::vector<char> buffer;
    size_t buffered = 0;
    juce::int64 position = 0;
    int error = 0; // errno of the first failure
    bool created = false;
    bool committed = false;
};

// Checks, before anything is rendered, that every file the render will write can be written and
// overwrites none of the files it reads. what names the path for the user ("OUTPUT",
// "--save-state"); reads are the files the render reads, with the option naming each.
struct NamedFile
{
    juce::String what;
    juce::File file;
};
juce::String checkWritable(const NamedFile& output, const std::vector<NamedFile>& reads);

// True when both paths name one existing file, also through links.
bool isSameFile(const juce::File& a, const juce::File& b);
} // namespace qn::render
