/*
 * Checks menu fades and value steps with reduced motion forced on and off. Single steps are
 * compared with a table, then repeated from 0 to 1 to tie each step size to a tick count.
 */
#include "ui/kit/Motion.h"

#include "tests/support/ForcedMotion.h"

#include <gtest/gtest.h>

using tessel::ui::Motion;

using testsupport::ForcedMotion;

TEST(Motion, MenusAppearAtOnceWhenMotionIsReduced)
{
    juce::Component menu;
    {
        ForcedMotion forced("1");
        Motion::fadeInMenu(menu);
        EXPECT_FLOAT_EQ(menu.getAlpha(), 1.0f);
    }
    {
        // The menu still has alpha 1 from the block above, so reading 0 here proves that the call
        // itself hid it.
        ForcedMotion forced("0");
        Motion::fadeInMenu(menu);
        EXPECT_FLOAT_EQ(menu.getAlpha(), 0.0f); // fades in from the next message-loop turn
    }
}

TEST(Motion, StepMovesByAFixedAmountAndLandsOnTheTarget)
{
    struct Case
    {
        float value, target, step;
        bool reduced;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, Motion::step90ms, false, Motion::step90ms},
        {1.0f, 0.0f, Motion::step60ms, false, 1.0f - Motion::step60ms},
        {0.9f, 1.0f, Motion::step90ms, false, 1.0f}, // closer than one step: lands
        {2.0f, 2.0f + Motion::step140ms, Motion::step140ms, false, 2.0f + Motion::step140ms},
        {0.0f, 3.0f, Motion::step140ms, false, Motion::step140ms}, // segment positions go past 1
        {0.0f, 1.0f, Motion::step260ms, true, 1.0f},               // reduced motion jumps
        {3.0f, 0.0f, Motion::step140ms, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        ForcedMotion forced(c.reduced);
        EXPECT_FLOAT_EQ(Motion::step(c.value, c.target, c.step), c.expected) << c.value << " -> " << c.target;
    }

    // Ticks for a full 0..1 change at 16 ms: about 90, 140, 60 and 260 ms.
    ForcedMotion forced(false);
    // Six ticks of 16 ms make 96 ms, so that step must be at least 1/6 but under 1/5.
    const std::pair<float, int> durations[] = {
        {Motion::step90ms, 6}, {Motion::step140ms, 9}, {Motion::step60ms, 4}, {Motion::step260ms, 17}};
    for (const auto& [step, ticks] : durations)
    {
        float v = 0.0f;
        int n = 0;
        // The exact comparison relies on the last step returning the target itself; the cap ends a
        // run that never lands, which then fails the count.
        while (v != 1.0f && n < 100)
        {
            v = Motion::step(v, 1.0f, step);
            ++n;
        }
        EXPECT_EQ(n, ticks) << step;
    }
}
