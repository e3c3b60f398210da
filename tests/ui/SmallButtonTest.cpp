/*
 * Drives a SmallButton with a simulated pointer and checks what it reports and how it moves.
 * Presses and releases come out through the button's callbacks, and it is the caller's onClick
 * that changes a state or a parameter. The press animation is stepped by hand through
 * timerCallback, so the tests count ticks instead of waiting for time to pass.
 */
#include "ui/kit/SmallButton.h"
#include "plugin/ParameterIds.h"

#include "ControlHarness.h"
#include "tests/support/ForcedMotion.h"

#include <gtest/gtest.h>

namespace ids = qn::ids;

using tessel::ui::SmallButton;
using testsupport::ForcedMotion;
using testsupport::GestureLog;
using testsupport::Pointer;

namespace
{
class SmallButtons : public testsupport::ControlTest
{
};
} // namespace

TEST_F(SmallButtons, ClickIsAReleaseInsideAndTheButtonNeverTogglesItself)
{
    struct Case
    {
        juce::Point<float> release;
        const char* expected;
    };
    // The button is 40 wide with an exclusive right edge: a release at x = 39 still clicks, one at
    // x = 40 does not. A release outside still reports "release", so whatever a caller began on
    // the press can be ended.
    const Case cases[] = {
        {{20, 7}, "press release click "},  {{0, 0}, "press release click "},
        {{39, 13}, "press release click "}, {{40, 7}, "press release "}, // dragged off the right edge
        {{20, -1}, "press release "},       {{20, 30}, "press release "},
    };
    for (const auto& c : cases)
        for (const bool on : {false, true})
        {
            SmallButton button(theme, "freeze");
            button.setSize(40, SmallButton::height);
            button.on = on;
            juce::String calls;
            button.onPress = [&] { calls << "press "; };
            button.onRelease = [&] { calls << "release "; };
            button.onClick = [&] { calls << "click "; };
            Pointer mouse(button);
            mouse.press({20, 7});
            EXPECT_TRUE(button.isPressed());
            mouse.release(c.release);
            EXPECT_FALSE(button.isPressed());
            EXPECT_EQ(calls, c.expected) << c.release.toString();
            EXPECT_EQ(button.on, on);
        }
}

TEST_F(SmallButtons, PressShrinksOverFourTicksAndSpringsBack)
{
    // Full motion is forced so that a reduced-motion setting on the machine cannot change the tick
    // counts.
    ForcedMotion motion(false);
    SmallButton button(theme, "seed");
    button.setSize(40, SmallButton::height);
    Pointer mouse(button);
    mouse.press({10, 7});
    std::vector<float> amounts;
    // The cap of 20 makes an animation that never ends fail the comparison below instead of
    // hanging the test.
    while (button.isAnimating() && amounts.size() < 20)
    {
        button.timerCallback();
        amounts.push_back(button.getPressAmount());
    }
    // Each tick adds about 0.267, and the fourth sum, 1.067, is held at 1. The vectors compare
    // exactly, so the literals carry the rounding of the running float sum.
    EXPECT_EQ(amounts, (std::vector<float>{0.26666668f, 0.53333336f, 0.8000001f, 1.0f}));
    mouse.release();
    int ticks = 0;
    while (button.isAnimating() && ticks < 20)
    {
        button.timerCallback();
        ++ticks;
    }
    EXPECT_EQ(ticks, 4);
    EXPECT_FLOAT_EQ(button.getPressAmount(), 0.0f);

    // The picture shrinks while pressed: the outline's corner pixel is paper again.
    button.on = true;
    const auto rest = button.createComponentSnapshot(button.getLocalBounds());
    mouse.press({10, 7});
    for (int i = 0; i < 4; ++i)
        button.timerCallback();
    const auto pressed = button.createComponentSnapshot(button.getLocalBounds());
    EXPECT_GT(rest.getPixelAt(20, 0).getAlpha(), 200);
    EXPECT_LT(pressed.getPixelAt(20, 0).getAlpha(), rest.getPixelAt(20, 0).getAlpha());
}

TEST_F(SmallButtons, AToggleWiredToItsClickIsOneGesturePerClick)
{
    auto& freeze = param(ids::freeze);
    juce::ParameterAttachment attachment(freeze, [](float) {});
    SmallButton button(theme, "freeze");
    button.setSize(40, SmallButton::height);
    // The new value is worked out from the parameter, since nothing here updates button.on.
    button.onClick = [&] { attachment.setValueAsCompleteGesture(freeze.getValue() < 0.5f ? 1.0f : 0.0f); };
    GestureLog log(freeze);
    Pointer mouse(button);
    mouse.click({20, 7});
    EXPECT_EQ(freeze.getValue(), 1.0f);
    mouse.press({20, 7});
    mouse.release({60, 7}); // released outside: no click
    EXPECT_EQ(freeze.getValue(), 1.0f);
    mouse.click({5, 5});
    EXPECT_EQ(freeze.getValue(), 0.0f);
    log.expectPaired(2, "freeze");
    EXPECT_EQ(log.begins, 2);
}
