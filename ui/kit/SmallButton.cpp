/*
 * Paints a text button and turns mouse events into three hooks. Pressing and releasing only flip
 * the pressed flag and start the timer; timerCallback() then moves pressAmount towards 1 or 0, and
 * paint() turns it into a shrink.
 */
#include "ui/kit/SmallButton.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Riso.h"

namespace tessel::ui
{

SmallButton::SmallButton(Theme& t, const juce::String& buttonText) : text(buttonText), theme(t)
{
    setWantsKeyboardFocus(false);
}

void SmallButton::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    const float w = (float)getWidth(), h = (float)getHeight();
    // Scales about the centre, so a fully pressed button 52 px wide is drawn 49.92 px wide.
    if (pressAmount > 0.001f)
        g.addTransform(juce::AffineTransform::scale(1.0f - 0.04f * pressAmount, 1.0f - 0.04f * pressAmount,
                                                    w * 0.5f, h * 0.5f));

    riso::box(g, {0.0f, 0.0f, w, h}, p, on, 1.5f);
    if (hovered || pressed)
    {
        if (on)
        {
            g.setColour(p.onAccent.withAlpha((juce::uint8)(pressed ? 0x38 : 0x1a)));
            // Stops short of the right and bottom edges, where the raised box shows its offset
            // layer.
            g.fillRoundedRectangle(0.5f, 0.5f, juce::jmax(w - 2.2f, 0.0f), juce::jmax(h - 2.0f, 0.0f), 1.0f);
        }
        else
        {
            g.setColour(p.hoverWash.withAlpha((juce::uint8)(pressed ? 0xf2 : 0x8c)));
            g.fillRoundedRectangle(1.5f, 1.5f, juce::jmax(w - 3.0f, 0.0f), juce::jmax(h - 3.0f, 0.0f), 1.0f);
        }
    }

    g.setColour(on ? theme.legible(p.onAccent, p.teal) : theme.legible(p.buttonText, p.controlFill));
    g.setFont(theme.font(fontHeight));
    const bool centred = justification == juce::Justification::centred;
    g.drawText(text, juce::Rectangle<float>(0.0f, 0.0f, w, h).reduced(centred ? 0.0f : 6.0f, 0.0f),
               justification, false);
}

void SmallButton::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    startTimer(Motion::tickMs);
    repaint();
    if (onPress)
        onPress();
}

void SmallButton::mouseUp(const juce::MouseEvent& e)
{
    pressed = false;
    // The timer stops once a held press is fully in, so the release has to start it again.
    startTimer(Motion::tickMs);
    repaint();
    // The hooks may delete this button (a click that closes a panel); nothing is touched after.
    const bool inside = getLocalBounds().contains(e.getPosition());
    juce::Component::SafePointer<SmallButton> safe(this);
    if (onRelease)
        onRelease();
    // A release outside still fires onRelease but not onClick.
    if (inside && safe != nullptr && onClick)
        onClick();
}

void SmallButton::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SmallButton::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void SmallButton::timerCallback()
{
    // A quick click turns the animation round from wherever it has got to.
    const float target = pressed ? 1.0f : 0.0f;
    pressAmount = Motion::step(pressAmount, target, Motion::step60ms);
    repaint();
    if (pressAmount == target)
        stopTimer();
}

} // namespace tessel::ui
