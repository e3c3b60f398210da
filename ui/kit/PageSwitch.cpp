/*
 * Draws a two-half switch that doesn't store the page itself: painting asks currentPage, and a
 * mouse release only reports the chosen half through onChoose. Painting also notices when the
 * face's position differs from the shown page and starts the timer, which steps the position and
 * repaints until it arrives. After the page changes, the component therefore has to be repainted
 * for the slide to begin.
 */
#include "ui/kit/PageSwitch.h"

#include "ui/kit/Motion.h"
#include "ui/kit/SegView.h"

namespace tessel::ui
{

PageSwitch::PageSwitch(Theme& t, int lfoOnPageA, int lfoOnPageB)
    : theme(t), lfos{juce::jlimit(0, 3, lfoOnPageA), juce::jlimit(0, 3, lfoOnPageB)}
{
    setWantsKeyboardFocus(false);
}

int PageSwitch::shownPage() const
{
    return currentPage && currentPage() == 1 ? 1 : 0;
}

juce::Colour PageSwitch::letterColourOf(int page) const
{
    const auto& p = theme.palette;
    if (page == shownPage())
        return theme.legible(p.onAccent, p.teal);
    if (hasLinks && hasLinks(page))
        return letterColour ? letterColour(page)
                            : theme.legible(p.lfoText[(size_t)lfoOnPage(page)], p.controlFill);
    return theme.legible(p.segmentText, p.controlFill);
}

void PageSwitch::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    const auto area = getLocalBounds().toFloat();
    SegView::paintTrack(g, area, p);

    const int page = shownPage();
    // The first paint puts the face straight on the current page, so a switch that opens on page b
    // doesn't slide over from a.
    if (position < 0.0f)
        position = (float)page;
    const float c = area.getWidth() * 0.5f;
    SegView::paintFace(g, area, c, position, p);

    g.setFont(theme.font(typeSize::small));
    for (int i = 0; i < 2; ++i)
    {
        g.setColour(letterColourOf(i));
        g.drawText(i == 0 ? "a" : "b",
                   juce::Rectangle<float>(c * (float)i + 1.0f, 1.0f, c - 2.0f, area.getHeight() - 2.0f),
                   juce::Justification::centred, false);
    }
    if (position != (float)page && !isTimerRunning())
        startTimer(Motion::tickMs);
}

void PageSwitch::timerCallback()
{
    const float target = (float)shownPage();
    // A slide from 0 to 1 takes nine ticks: eight steps reach about 0.914, and the ninth lands
    // because the rest is smaller than a step.
    position = Motion::step(position < 0.0f ? target : position, target, Motion::step140ms);
    repaint();
    // Exact comparison is enough, as Motion::step returns the target itself on arrival.
    if (position == target)
        stopTimer();
}

void PageSwitch::mouseUp(const juce::MouseEvent& e)
{
    if (!getLocalBounds().toFloat().contains(e.position))
        return;
    if (onChoose)
        onChoose(e.position.x >= (float)getWidth() * 0.5f ? 1 : 0);
}

} // namespace tessel::ui
