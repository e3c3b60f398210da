#pragma once

#include "PatchCheck.h"

#include <juce_graphics/juce_graphics.h>

namespace qn::patches
{
// A picture of a patch's renders, one band per source: time across (the whole render), frequency
// up on a log scale from 40 Hz to 16 kHz, level as colour from -90 dBFS (dark) to -10 dBFS and
// louder (light), with the patch's name, its description and the sources named.
juce::Image spectrogram(const juce::String& name, const juce::String& description,
                        const std::vector<juce::AudioBuffer<float>>& renders,
                        const std::vector<Source>& sources);
} // namespace qn::patches
