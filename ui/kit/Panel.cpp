/*
 * Paints a card's face, outline and title, and keeps the index that picks the colour of a shadow
 * the page draws.
 */
#include "ui/kit/Panel.h"

#include "ui/kit/Riso.h"

namespace tessel::ui
{

Panel::Panel(Theme& t, const juce::String& title, int index) : theme(t)
{
    setTitle(title);
    setShadowIndex(index);
}

void Panel::setShadowIndex(int index)
{
    // Negative indices all become -1, so going from one to another causes no repaint.
    index = juce::jmax(-1, index);
    if (index == shadowIndex)
        return;
    shadowIndex = index;
    // riso::panelShadow() shifts the shadow by 2.5 px, which the 3-px margin covers.
    if (auto* parent = getParentComponent())
        parent->repaint(getBounds().expanded(3)); // the shadow lies outside these bounds
}

juce::Colour Panel::shadowColour() const
{
    const auto& p = theme.palette;
    return shadowIndex < 0 ? p.teal : p.lfoAccent[(size_t)juce::jmin(shadowIndex, 3)];
}

void Panel::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    const float w = (float)getWidth(), h = (float)getHeight();
    g.setColour(p.panel);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 3.0f);

    juce::Path outline;
    // The half-pixel inset centres the line on the edge pixels.
    outline.addRoundedRectangle(0.5f, 0.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f), 3.0f);
    riso::strokeRough(g, outline, p.keyInk);

    g.setColour(p.text);
    g.setFont(theme.font(typeSize::heading));
    g.drawText(getTitle(), juce::Rectangle<float>(8.0f, 8.0f, juce::jmax(w - 16.0f, 0.0f), 14.0f),
               juce::Justification::centredLeft, true);
}

} // namespace tessel::ui
