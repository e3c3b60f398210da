#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <sys/stat.h>

namespace tessel::family
{
// Whole files read from and written to the user's disk. Reads take only regular files of a
// bounded size, refused before a byte is read, so a FIFO or a device never blocks the caller and a
// huge file is never loaded. Writes go to a temporary file beside the target, check every write,
// reach the disk and only then replace the target, so a full disk or a crash leaves the old file
// as it was.
class SafeFile
{
public:
    // Empty on success, else one line naming the file and what went wrong. The target may be
    // missing or a regular file; a folder, FIFO or device is refused and left alone.
    static juce::String write(const juce::File& target, const void* data, size_t size);
    static juce::String write(const juce::File& target, const juce::String& utf8Text);

    // Empty on success (out holds the file), else one line. Refuses a missing file, anything but
    // a regular file, and a file larger than maxBytes.
    static juce::String read(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);
    // The same, as UTF-8 text (a byte-order mark is dropped); false on any refusal or when the
    // bytes are not UTF-8.
    static bool readText(const juce::File& file, size_t maxBytes, juce::String& out);

    // Whether the bytes are well-formed UTF-8 without zero bytes (no overlong forms, surrogates or
    // code points past U+10FFFF): the framework's decoder reads past the end of a cut sequence.
    static bool isUtf8(const char* text, size_t size);

    // Writes the whole buffer to fd, or returns false with errno set; a short write (a full disk)
    // counts as a failure.
    static bool writeAll(int fd, const void* data, size_t size);

    // Opens path for reading without blocking (a FIFO without a writer would wait for one) and
    // checks that it is a regular file; the descriptor then blocks again. Returns the descriptor
    // with info filled in, or -1 with problem set (errno kept where the system refused).
    enum class OpenProblem
    {
        none,
        missing,
        unopenable,
        folder,
        notRegular
    };
    static int openRegular(const juce::String& path, struct stat& info, OpenProblem& problem);

    // The temporary name a write uses beside target: "." + its name + ".part-" + random hex.
    static juce::File temporaryFor(const juce::File& target);
};
} // namespace tessel::family
