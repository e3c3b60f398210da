/*
 * Draws a parameter's choices as a row of segments and turns clicks and wheel steps into parameter
 * changes. choose() only sets the parameter; the attachment then asks for a repaint, paint() sees
 * that the face's position lags behind currentIndex() and starts the timer, and timerCallback()
 * moves the face until it arrives. Because of this loop, changes from the host slide just like
 * clicks. An override alters only what is shown as current, and a change in it is noticed at the
 * next paint or tick.
 */
#include "ui/kit/SegView.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Riso.h"

#include <cmath>

namespace tessel::ui
{

SegView::SegView(Theme& t, juce::RangedAudioParameter& p, const juce::String& text,
                 const juce::StringArray& list)
    : caption(text), items(list.isEmpty() ? p.getAllValueStrings() : list), theme(t), parameter(p),
      attachment(p, [this](float) { repaint(); })
{
    setWantsKeyboardFocus(false);
}

int SegView::currentIndex() const
{
    if (currentOverride)
        if (const int forced = currentOverride(); forced >= 0)
            return forced;
    const auto start = parameter.getNormalisableRange().start;
    // Segments count from 0 whatever the range's start: in a range of 1 to 4, the value 3 is
    // segment 2. choose() adds the start back.
    return juce::roundToInt(parameter.convertFrom0to1(parameter.getValue()) - start);
}

juce::Rectangle<float> SegView::strip() const
{
    const float w = (float)getWidth();
    return caption.isEmpty() ? juce::Rectangle<float>(0.0f, 0.0f, w, (float)getHeight())
                             : juce::Rectangle<float>(0.0f, 14.0f, w, 30.0f);
}

void SegView::paintTrack(juce::Graphics& g, juce::Rectangle<float> area, const Palette& palette)
{
    riso::box(g, area, palette, false, 1.5f);
}

void SegView::paintFace(juce::Graphics& g, juce::Rectangle<float> area, float segment, float at,
                        const Palette& palette)
{
    // The outer segments give up 1 px to the box's outline, and 1.2 px on the right is left for
    // the shadow. With three 40 px segments, the first face spans 1 to 38.8 and its shadow ends at
    // 40.
    const float left = juce::jmax(segment * at, 1.0f);
    const float right = juce::jmin(segment * (at + 1.0f), area.getWidth() - 1.0f);
    const float width = right - left - 1.2f;
    const float height = juce::jmax(area.getHeight() - 3.0f, 0.0f);
    if (width <= 0.0f)
        return;
    const float x = area.getX() + left, y = area.getY();
    g.setColour(palette.accentShadow);
    g.fillRoundedRectangle(x + 1.2f, y + 2.0f, width, height, 1.0f);
    g.setColour(palette.teal);
    g.fillRoundedRectangle(x, y + 1.0f, width, height, 1.0f);
}

void SegView::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    const float w = (float)getWidth();
    if (caption.isNotEmpty())
    {
        g.setFont(theme.font(typeSize::regular));
        g.setColour(theme.legible(p.label, p.panel));
        g.drawText(caption, juce::Rectangle<float>(0.0f, 0.0f, w, 10.0f), juce::Justification::centred,
                   false);
    }
    const auto area = strip();
    paintTrack(g, area, p);

    const int n = items.size();
    const int c = currentIndex();
    if (position < 0.0f)
        position = (float)c; // the first picture shows the current segment, no slide
    const float d = w / (float)juce::jmax(n, 1);
    paintFace(g, area, d, position, p);

    g.setFont(theme.font(typeSize::small));
    for (int i = 0; i < n; ++i)
    {
        // Disabled wins over current. The text colour follows the current index, not the sliding
        // face, so it switches at once.
        g.setColour(disabled(i) ? p.disabledText
                    : i == c    ? theme.legible(p.onAccent, p.teal)
                                : theme.legible(p.segmentText, p.controlFill));
        g.drawText(items[i],
                   juce::Rectangle<float>(d * (float)i + 1.0f, area.getY() + 1.0f, d - 2.0f,
                                          area.getHeight() - 2.0f),
                   juce::Justification::centred, true);
    }
    // The face is behind its target, so the slide starts here, whatever caused the change.
    if (position != (float)c && !isTimerRunning())
        startTimer(Motion::tickMs);
}

void SegView::timerCallback()
{
    // Read afresh on each tick, so a change during a slide redirects the face from where it is.
    const float target = (float)currentIndex();
    position = Motion::step(position < 0.0f ? target : position, target, Motion::step140ms);
    repaint();
    // An exact comparison: the timer runs until the step lands precisely on the target.
    if (position == target)
        stopTimer();
}

void SegView::choose(int index)
{
    const auto start = parameter.getNormalisableRange().start;
    // Sets the value inside its own begin and end of gesture, so the host sees one finished edit.
    attachment.setValueAsCompleteGesture(start + (float)index);
}

void SegView::mouseUp(const juce::MouseEvent& e)
{
    const int n = items.size();
    if (n == 0 || !strip().contains(e.position))
        return;
    // In a strip 120 px wide with three items, x = 85 gives 85 / 40 = 2.125, segment 2. The clamp
    // catches rounding at the right edge.
    const int index = juce::jlimit(0, n - 1, (int)std::floor(e.position.x / ((float)getWidth() / (float)n)));
    if (!disabled(index))
        choose(index);
}

void SegView::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int n = items.size();
    if (n == 0 || std::abs(wheel.deltaY) < wheelDeadZone)
        return;
    // A flick of the wheel sends a burst of events; it moves one segment.
    const auto now = e.eventTime.toMilliseconds();
    if (now - lastWheelStepMs < wheelIntervalMs)
        return;
    // Noted before the search, so a step that finds no segment uses up the interval too.
    lastWheelStepMs = now;
    const int direction = wheel.deltaY > 0.0f ? 1 : -1;
    int index = currentIndex();
    for (int tries = 0; tries < n; ++tries)
    {
        index += direction;
        // No wrapping: if only disabled segments lie between here and the end, the selection
        // stays.
        if (index < 0 || index >= n)
            return;
        if (!disabled(index))
        {
            choose(index);
            return;
        }
    }
}

} // namespace tessel::ui
