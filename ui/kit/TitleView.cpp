/*
 * Draws the title twice, a translucent accent layer under the main text, and passes a mouse
 * release inside the bounds to onClick.
 */
#include "ui/kit/TitleView.h"

namespace tessel::ui
{

TitleView::TitleView(Theme& t, const juce::String& title) : theme(t), text(title)
{
    setTitle(title + ", switch light or dark");
    setTooltip("click to switch light and dark");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void TitleView::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    const auto area = getLocalBounds().toFloat();
    g.setFont(theme.titleFont(fontHeight));
    // Drawn first so the main text covers it, leaving an edge at the right and bottom; alpha 0xbf
    // is about 75 %, 0x99 is 60 %.
    g.setColour(p.accentShadow.withAlpha((juce::uint8)(p.light ? 0xbf : 0x99)));
    g.drawText(text, area.translated(0.9f, 0.7f), juce::Justification::centredLeft, false);
    g.setColour(p.strongText);
    g.drawText(text, area, juce::Justification::centredLeft, false);
}

void TitleView::mouseUp(const juce::MouseEvent& e)
{
    if (getLocalBounds().contains(e.getPosition()) && onClick)
        onClick();
}

} // namespace tessel::ui
