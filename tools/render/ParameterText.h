#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::render
{
// Turns the VALUE of --set ID=VALUE into the parameter's normalised value, by one rule:
//  - a bare number is a plain value in the units of the parameter's range ("time=40",
//    "gain=-6", "rate=0.75", "quality=1" for a choice's index, "freeze=1" for a switch);
//  - anything else must be text the parameter itself shows, case and outer spaces ignored: a
//    choice's item ("clean tape"), a switch's on/off (or true/false, yes/no), a chord name, a word
//    such as density's "off", or a number followed by the unit the parameter shows ("+3 db",
//    "2x", "-7 st");
//  - any other text, trailing characters after a number included, is refused.
// Returns an empty string on success, else the one-line error. warning is set only when the value
// used differs from the one asked for: clamped to the range, or rounded to the parameter's steps.
juce::String normalisedValueFor(juce::RangedAudioParameter& parameter, const juce::String& value,
                                float& normalised, juce::String& warning);

// A decimal number and nothing else ("3", "-2.5", ".5", "1e3"), outer spaces allowed; no inf,
// nan, hex or a number too large for a double.
bool readNumber(const juce::String& text, double& out);

// A value as quoted in a message: cut after 40 characters, so a pasted page stays a short line.
juce::String shortened(const juce::String& value);
// A message with its control characters (a newline in a file name) shown as '?', so that it
// prints as one line.
juce::String printable(const juce::String& message);
} // namespace qn::render
