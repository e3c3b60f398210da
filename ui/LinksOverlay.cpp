/*
 * Fills small translucent bars at the layout's dash positions, from paint() or by a direct
 * paintDashes() call.
 */
#include "ui/LinksOverlay.h"

#include "ui/EditorLayout.h"
#include "ui/EditorRoot.h"

namespace qn::ui
{

LinksOverlay::LinksOverlay(tessel::ui::Theme& t) : theme(t)
{
    setInterceptsMouseClicks(false, false);
}

void LinksOverlay::paint(juce::Graphics& g)
{
    // Directly under an EditorRoot this draws nothing: a second pass at alpha 0x99 (153/255, 60%)
    // would make the dashes denser.
    if (dynamic_cast<EditorRoot*>(getParentComponent()) == nullptr)
        paintDashes(g);
}

void LinksOverlay::paintDashes(juce::Graphics& g)
{
    g.setColour(theme.palette.label.withAlpha((juce::uint8)0x99));
    for (const auto p : layout::linkDashes)
        g.fillRoundedRectangle(p.x, p.y, 8.0f, 1.0f, 0.5f);
}

} // namespace qn::ui
