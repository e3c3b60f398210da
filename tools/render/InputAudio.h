#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace qn::render
{
// Reads a mono or stereo WAV or AIFF file of up to an hour. Returns an empty string on success,
// else the one-line error; a file in an encoding the framework cannot decode (mu-law, 64-bit
// float, ADPCM ...) is named as such.
juce::String readInputAudio(const juce::File& file, juce::AudioBuffer<float>& audio, double& rate);

// The encoding a WAV or AIFF header declares, such as "64-bit float" or "8-bit mu-law"; empty when
// the file is neither.
juce::String describeEncoding(const juce::File& file);
} // namespace qn::render
