#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The editor's own readouts where a knob means something else than its parameter's text says:
// in delay mode and when synced to the host; and what a value typed in those units means.
namespace qn::ui::texts
{

// "off" in delay mode (the size knob does nothing there), else the parameter's own text.
juce::String size(bool delayMode, const juce::String& own);

// Synced: the grain clock's note value ("1 bar" .. "1/32") for the normalised rate; else own.
juce::String rate(bool synced, float rateNorm, const juce::String& own);

// The density knob and its delay-time twin. value is the plain density (-100..100).
// Delay mode, free running: the delay time it gives for the buffer length and rate.
// Synced: a clock divider ("÷1" .. "÷16") left of the centre, "off" near it, a random
// probability ("0%" .. "100%") right of it. Otherwise the parameter's own text.
juce::String density(float value, bool delayMode, bool synced, float rateNorm, float bufferSeconds,
                     const juce::String& own);

// A grain clock note value ("1/8") as the normalised rate that reads as it when synced.
std::optional<float> rateValue(const juce::String& text);

// A value typed into the density knob or its delay-time twin in the units density() shows then,
// as the plain density; nothing when the text is not in those units (the parameter's own reading
// applies). Synced: "÷4" (or "/4") and "36%". Delay mode, free running: "330 ms" or "1.2 s", a
// bare number in the unit shown now; of the two densities giving a time, the one on the side of
// the current value.
std::optional<float> densityValue(const juce::String& text, float current, bool delayMode, bool synced,
                                  float rateNorm, float bufferSeconds);

} // namespace qn::ui::texts
