#pragma once

#include "ui/kit/Panel.h"

namespace qn::ui
{

// The kit's panel card as the editor's page draws it: into the page's own layer, under every view
// (a card's rough outline is hundreds of wobbled points, and the knobs and scopes on it repaint
// every frame). On any other parent it paints itself as a plain panel.
class CachedPanel : public tessel::ui::Panel
{
public:
    using Panel::Panel;
    void paint(juce::Graphics& g) override;
    // The card itself, for the page's layer.
    void paintCard(juce::Graphics& g) { Panel::paint(g); }
};

} // namespace qn::ui
