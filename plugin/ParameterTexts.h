#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <optional>

// Parameter values as text and back, for the texts that hosts, the editor's readouts and the
// renderer share. A reading gives nothing for text that is not a value, so that a typo leaves the
// value where it was; nothing that reads as "nan" or "inf" is ever a value.
namespace qn::texts
{

// A finite decimal number, alone or followed by one of the units (case and spaces ignored):
// "-6", "330 ms", "+3db", "0.81 Hz". unitIndex, when given, is set to the unit's place in the list,
// or -1 for a bare number. Nothing for other text, hexadecimal, or a number past a double's range.
std::optional<double> number(const juce::String& text, std::initializer_list<const char*> units = {},
                             int* unitIndex = nullptr);

// The note division a text names ("1/8", "1/4 D", "2 bars"), as its index, or nothing.
std::optional<int> division(const juce::String& text);

// LFO shape, 0..1 over the 18 waveforms: the nearest waveform's name; a name reads as its place.
juce::String lfoShape(float position);
std::optional<float> lfoShapeValue(const juce::String& text);

// LFO rate, 0..1: the note division when synced, else the frequency ("0.81 hz"). Both forms read
// back whatever the sync, a bare number as hz.
juce::String lfoRate(float rate, bool synced);
std::optional<float> lfoRateValue(const juce::String& text);

// LFO depth, -1..1, in percent: "-25%"; the percent sign is optional on reading.
juce::String lfoDepth(float depth);
std::optional<float> lfoDepthValue(const juce::String& text);

} // namespace qn::texts
