#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qn::ui
{

// The editor's page: paper, dot screen and panel shadows under every view, the print grain over
// them. Both full-page textures cost far more than the views on them (a dot screen and a grain
// tile resampled over the whole window), so each is rendered once per window size and palette
// at the screen's own resolution and then only copied, for just the area that repaints.
class EditorRoot : public juce::Component
{
public:
    explicit EditorRoot(tessel::ui::Theme& theme);

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    // How often each layer was rendered (tests, benchmarks).
    int paperRenders() const { return paper.renders; }
    int grainRenders() const { return grain.renders; }

private:
    // What a layer's pixels depend on, beyond the palette's variant.
    struct Key
    {
        int width = 0, height = 0;
        bool light = false;
        std::vector<juce::uint32> colours;
        std::vector<juce::Rectangle<int>> shadows;
        bool operator==(const Key& o) const
        {
            return width == o.width && height == o.height && light == o.light && colours == o.colours &&
                   shadows == o.shadows;
        }
    };
    struct Layer
    {
        juce::Image image;
        Key key;
        int renders = 0;
    };

    Key paperKey(int w, int h) const;
    // Draws the layer, re-rendering it first when its key changed; scale is device px per unit.
    void draw(juce::Graphics& g, Layer& layer, Key key, bool isPaper);

    tessel::ui::Theme& theme;
    Layer paper, grain;
};

} // namespace qn::ui
