#pragma once

#include <juce_core/juce_core.h>

// The editor's own readouts where a knob means something else than its parameter's text says:
// in delay mode, when synced to the host, and for the LFO parameters, which carry no text.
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

// LFO shape: the name of the nearest of the 18 waveforms.
juce::String lfoShape(float norm);
// LFO rate: a note division when synced, else the frequency in hz.
juce::String lfoRate(float norm, bool synced);
// LFO depth: -100 .. 100.
juce::String lfoDepth(float value);

} // namespace qn::ui::texts
