/*
 * Shows a link in the footer while the shared update check knows of a newer version, and opens the
 * downloads page on a click. The link listens to the check, and each answer leads to refresh,
 * which sets text, tooltip and visibility.
 */
#include "ui/kit/UpdateLink.h"

namespace tessel::ui
{

UpdateLink::UpdateLink(Theme& t, std::shared_ptr<family::Updates> u, juce::URL downloadsPage)
    : theme(t), updates(std::move(u)), page(std::move(downloadsPage))
{
    openPage = [](const juce::URL& url) { url.launchInDefaultBrowser(); };
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setVisible(false);
    if (updates != nullptr)
        updates->addListener(this);
    refresh();
}

UpdateLink::~UpdateLink()
{
    if (updates != nullptr)
        updates->removeListener(this);
}

void UpdateLink::placeBeside(int right, int y, int height)
{
    anchorRight = right;
    anchorY = y;
    anchorHeight = height;
    // The width is measured with the theme's font, which depends on the page scale, so place the
    // link again after that changes. With right = 600 and tw = 70 it spans 440 to 518, leaving 82
    // to its right.
    const int tw = juce::roundToInt(theme.font(fontHeight).getStringWidthFloat(text));
    setBounds(right - tw - 90, y, tw + 8, height);
}

void UpdateLink::setUpdates(std::shared_ptr<family::Updates> check)
{
    // Unregister first: after the move the old check can no longer be reached from here.
    if (updates != nullptr)
        updates->removeListener(this);
    updates = std::move(check);
    if (updates != nullptr)
        updates->addListener(this);
    refresh();
}

void UpdateLink::refresh()
{
    const juce::String newText = "update available";
    const juce::String newTip = "a new version is in your downloads at " + page.getDomain();
    if (newText != text || newTip != getTooltip())
    {
        text = newText;
        setTitle(newText); // what a screen reader says
        setTooltip(newTip);
        // Uses the remembered anchor, which is all zeros until the owner first calls placeBeside.
        placeBeside(anchorRight, anchorY, anchorHeight);
        repaint();
    }
    // Outside the comparison above, because the answer can change while the text stays the same.
    setVisible(updates != nullptr && updates->newerVersion().isNotEmpty());
}

void UpdateLink::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    auto colour = p.focusOutline;
    // Hovering darkens on a light palette and brightens on a dark one, capped at 1: 0.9 * 1.2 =
    // 1.08 becomes 1.
    if (hovered)
        colour = colour.withBrightness(juce::jmin(1.0f, colour.getBrightness() * (p.light ? 0.8f : 1.2f)));
    g.setColour(colour);
    g.setFont(theme.font(fontHeight));
    g.drawText(text, getLocalBounds(), juce::Justification::centredRight, false);
}

void UpdateLink::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void UpdateLink::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void UpdateLink::mouseUp(const juce::MouseEvent& e)
{
    // A press dragged off the link and released outside opens nothing.
    if (getLocalBounds().contains(e.getPosition()) && openPage)
        openPage(page);
}

} // namespace tessel::ui
