/*
 * Paints the kit's panel through a cached layer, keyed by its title and the three palette colours
 * listed here.
 */
#include "ui/CachedPanel.h"

namespace qn::ui
{

void CachedPanel::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    auto key = PixelLayer::mix(PixelLayer::seed, (juce::uint64)getTitle().hashCode64());
    for (const auto& c : {p.panel, p.keyInk, p.text})
        key = PixelLayer::mix(key, c.getARGB());
    card.draw(g, *this, key, [this](juce::Graphics& lg) { Panel::paint(lg); });
}

} // namespace qn::ui
