#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace qn::render
{
// Reads a mono or stereo WAV or AIFF file of up to an hour, only the frames the file really holds.
// Returns an empty string on success, else the one-line error: a truncated file, a bad sample rate
// or an encoding the framework cannot decode (mu-law, 64-bit float, ADPCM ...) is named as such.
juce::String readInputAudio(const juce::File& file, juce::AudioBuffer<float>& audio, double& rate);

// What a WAV or AIFF header declares, for saying why the framework's reader refused a file.
struct HeaderFacts
{
    bool known = false;     // starts as a WAV or AIFF file
    bool truncated = false; // ends before its format chunk and the start of its audio chunk
    bool hasData = false;   // the audio chunk starts in the file
    double rate = -1.0;
    int channels = -1;
    juce::String encoding; // such as "64-bit float" or "8-bit mu-law"
    bool readable = false; // an encoding the framework decodes
};
HeaderFacts readHeader(const juce::File& file);
} // namespace qn::render
