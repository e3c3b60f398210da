/*
 * Draws the brand text right-aligned in the muted palette colour and runs the owner's onClick when
 * the mouse is released inside the bounds; a release after dragging off does nothing.
 */
#include "ui/kit/SignatureView.h"

namespace tessel::ui
{

SignatureView::SignatureView(Theme& t) : theme(t)
{
    setTitle(juce::String(brand) + ", open the palette");
    setTooltip("click to edit the colours");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void SignatureView::paint(juce::Graphics& g)
{
    g.setColour(theme.palette.muted);
    g.setFont(theme.titleFont(fontHeight));
    g.drawText(brand, getLocalBounds(), juce::Justification::centredRight, false);
}

void SignatureView::mouseUp(const juce::MouseEvent& e)
{
    if (getLocalBounds().contains(e.getPosition()) && onClick)
        onClick();
}

} // namespace tessel::ui
