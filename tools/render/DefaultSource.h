#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qn::render
{
inline constexpr double kDefaultSourceRate = 48000.0;

// Six seconds of stereo music made in code, so a first render needs no file: a plucked
// A-minor arpeggio over a soft pad, with a quiet tick on every eighth note at 100 bpm.
juce::AudioBuffer<float> makeDefaultSource();
} // namespace qn::render
