#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace qn::ui
{

// The four noisy alpha masks the visualiser's ink is printed through: white where ink lands,
// at twice the component's size (at least 8 x 8). Fine speckle over coarse blotches, so the ink
// looks rolled on rather than filled. The same size always gives the same masks.
class InkMasks
{
public:
    static constexpr int count = 4;
    static constexpr int cell = 22; // px of the coarse blotch grid

    // The masks of a component of w x h: each max(2w, 8) x max(2h, 8), single-channel alpha.
    static std::array<juce::Image, count> make(int w, int h);

    // The masks' random source: a 48-bit linear-congruential generator seeded with 29.
    class Generator
    {
    public:
        float next(); // 0 .. 0.9999999
    private:
        uint64_t state = 29;
    };
};

} // namespace qn::ui
