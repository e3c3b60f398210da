#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qn::ui
{

// A still part of a view, rendered once at the screen's own resolution and then only copied,
// pixel for pixel, into the area that repaints. It is rendered again when the view's size, the
// screen scale or the caller's key (palette, state) changes.
class PixelLayer
{
public:
    using Render = std::function<void(juce::Graphics&)>;

    // Draws the layer over owner's local bounds; render paints it in owner's coordinates.
    void draw(juce::Graphics& g, const juce::Component& owner, juce::uint64 key, const Render& render);

    int renders() const { return count; }

    // Folds a value into a key.
    static juce::uint64 mix(juce::uint64 key, juce::uint64 value)
    {
        return (key ^ value) * 0x100000001b3ull; // FNV-1a step
    }
    static constexpr juce::uint64 seed = 0xcbf29ce484222325ull;

private:
    juce::Image image;
    juce::uint64 current = 0;
    int count = 0;
};

} // namespace qn::ui
