#pragma once

#include "ui/PixelLayer.h"
#include "ui/kit/Panel.h"

namespace qn::ui
{

// The kit's panel card, drawn once per size and palette and then copied: a card's rough outline
// is hundreds of wobbled points, and a knob or scope on it repaints its part of the card every frame.
class CachedPanel : public tessel::ui::Panel
{
public:
    using Panel::Panel;
    void paint(juce::Graphics& g) override;

private:
    PixelLayer card;
};

} // namespace qn::ui
