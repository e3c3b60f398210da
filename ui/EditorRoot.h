#pragma once

#include "ui/kit/Still.h"
#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qn::ui
{

// The editor's page: paper, dot screen, panel shadows and the panel cards under every view, the
// print grain over them. Both full-page textures cost far more than the views on them, so each
// is rendered once per window size and palette at the screen's own resolution and then only
// copied, for just the area that repaints. Views that repaint every frame compose their own
// stills from these layers and carry their own grain; the grain pass leaves their areas out.
class EditorRoot : public juce::Component, public tessel::ui::PageLayers
{
public:
    explicit EditorRoot(tessel::ui::Theme& theme);

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void childrenChanged() override;

    // How often each layer was rendered (tests, benchmarks).
    int paperRenders() const { return paper.renders; }
    int grainRenders() const { return grain.renders; }

    juce::Component& pageComponent() override { return *this; }
    juce::AffineTransform deviceTransform(float physicalScale) const override;
    const juce::Image& underLayer(float physicalScale) override;
    const juce::Image& grainLayer(float physicalScale) override;
    juce::uint64 layersKey() const override;
    bool grainsItself(const juce::Component& view, juce::Rectangle<int> area) const override;

private:
    struct Layer
    {
        juce::Image image;
        juce::uint64 key = 0;
        int renders = 0;
    };

    // What the paper's pixels depend on: its colours, where the visible panels lie and their cards.
    juce::uint64 paperKey() const;
    juce::uint64 grainKey() const;
    void paintUnder(juce::Graphics& g);
    // Copies the layer into the region, less the device pixels of the given areas.
    void blit(juce::Graphics& g, const juce::Image& layer, float physicalScale,
              const std::vector<juce::Rectangle<int>>& leaveOut);
    // The device pixels of the areas that the views the region touches draw whole themselves.
    std::vector<juce::Rectangle<int>> selfGrained(juce::Graphics& g, float physicalScale) const;
    void collectSelfGrained(const juce::Component& parent, juce::Rectangle<int> clip,
                            const juce::AffineTransform& toDevice,
                            std::vector<juce::Rectangle<int>>& out) const;

    tessel::ui::Theme& theme;
    Layer paper, grain;
    // The children the paper layer draws from: panels (shadows, cards) and the dashes.
    std::vector<juce::Component::SafePointer<juce::Component>> paperParts;
};

} // namespace qn::ui
