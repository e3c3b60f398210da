#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <vector>

namespace qn
{
// A sound file read into a frozen-recording snapshot for a quality and source: what SoundReader
// reads (WAV, AIFF and FLAC, one or two channels at 8 kHz to 768 kHz). Only the part of the file
// that fits the recording is read, so a file of any length loads its last seconds. Message thread
// (or any thread but the audio thread): it reads the disk and allocates.
class SoundFile
{
public:
    struct Loaded
    {
        std::vector<uint8_t> snapshot; // empty when the file cannot be loaded
        juce::String message;          // one line: what was loaded, or why nothing was
        bool trimmed = false;          // only the end of the file fits
        double seconds = 0.0;          // of sound in the recording

        bool ok() const { return !snapshot.empty(); }
    };

    static Loaded read(const juce::File& file, int quality, int source);

    // What loading the file would meet, from its header alone (nothing is decoded): its length, or
    // why it cannot load.
    struct Probe
    {
        double seconds = 0.0;
        juce::String problem; // one line; empty when the file can load

        bool ok() const { return problem.isEmpty(); }
    };
    static Probe probe(const juce::File& file);
};
} // namespace qn
