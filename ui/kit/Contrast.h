#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

namespace tessel::ui
{

// How far apart two opaque colours look: the distance in CIE L*a*b* (1976), about 2.3 for a
// just-noticeable difference, 100 between black and white. Alpha is ignored.
float colourDistance(juce::Colour a, juce::Colour b);

// The contrast ratio of two opaque colours by their relative luminance: 1 for the same
// luminance, 21 for black on white. Text wants 4.5 or more, small text 7.
float contrastRatio(juce::Colour a, juce::Colour b);

// Colours closer than this read as one ink when a small mark lies on the other.
inline constexpr float distinctDistance = 28.0f;

// The ink for a mark that lies over every colour of `under`: the preferred colour when it stands
// apart from all of them, else the first of the fallbacks that does, else whichever of them all
// (black and white included) stands furthest from the nearest colour under it. Palettes can be
// edited, so any two roles may coincide. The result keeps the preferred colour's alpha.
juce::Colour inkOver(juce::Colour preferred, std::initializer_list<juce::Colour> under,
                     std::initializer_list<juce::Colour> fallbacks = {});

} // namespace tessel::ui
