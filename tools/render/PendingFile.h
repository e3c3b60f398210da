#pragma once

#include <juce_core/juce_core.h>

namespace qn::render
{
// A file written under a temporary name beside its target and renamed into place by commit(), so
// a failed or interrupted render never leaves a half-written file where the user expects a
// finished one. A pending file that is never committed is removed.
class PendingFile
{
public:
    explicit PendingFile(const juce::File& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file; returns the one-line error, or an empty string.
    juce::String create();
    const juce::File& temporary() const { return temp; }
    const juce::File& target() const { return finalFile; }
    // Moves the finished temporary file into place; returns the one-line error, or an empty string.
    juce::String commit();

private:
    juce::File finalFile;
    juce::File temp;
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
