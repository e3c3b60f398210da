#pragma once

#include "ui/PixelLayer.h"
#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
    int paperRenders() const { return paper.renders(); }
    int grainRenders() const { return grain.renders(); }

private:
    // What the paper's pixels depend on: its colours and where the visible panels cast shadows.
    juce::uint64 paperKey() const;

    tessel::ui::Theme& theme;
    PixelLayer paper, grain;
};

} // namespace qn::ui
