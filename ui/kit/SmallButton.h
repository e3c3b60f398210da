#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessel::ui
{

// A text button, 14 px high in the editor: a flat box, or a raised teal face while on. It
// shrinks by up to 4 % while pressed. It never changes `on` by itself; the owner sets it (and
// repaints) from the state it shows.
class SmallButton : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    SmallButton(Theme& theme, const juce::String& text);

    juce::String text;
    float fontHeight = typeSize::small;
    juce::Justification justification = juce::Justification::centred;
    bool on = false;

    std::function<void()> onPress;
    std::function<void()> onRelease;
    // After a release inside the bounds.
    std::function<void()> onClick;

    bool isHovered() const { return hovered; }
    bool isPressed() const { return pressed; }
    float getPressAmount() const { return pressAmount; }
    bool isAnimating() const { return isTimerRunning(); }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

    // One 16 ms tick of the press animation.
    void timerCallback() override;

    static constexpr int height = 14;

private:
    Theme& theme;
    bool hovered = false;
    bool pressed = false;
    float pressAmount = 0.0f; // 0..1, animated

    JUCE_DECLARE_NON_COPYABLE(SmallButton)
};

} // namespace tessel::ui
