#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::render
{
// Turns the VALUE of --set ID=VALUE into the parameter's normalised value: a bare number is read
// in the parameter's plain units (clamped to its range, with a warning), anything else goes
// through the parameter's own text-to-value function and must be text the parameter understands.
// Returns an empty string on success, else the one-line error; warning is set when clamped.
juce::String normalisedValueFor(juce::RangedAudioParameter& parameter, const juce::String& value,
                                float& normalised, juce::String& warning);

bool isPlainNumber(const juce::String& text);
} // namespace qn::render
