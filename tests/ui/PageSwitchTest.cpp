/*
 * Feeds a two-page switch pointer events, colour queries and timer ticks called by hand. The
 * switch asks its currentPage hook which page is shown and reports a choice through onChoose,
 * leaving the owner to act on it. The slide test paints a snapshot after each change of page,
 * before it looks at the position.
 */
#include "ui/kit/PageSwitch.h"

#include "ControlHarness.h"
#include "tests/support/ForcedMotion.h"

#include <gtest/gtest.h>

using tessel::ui::PageSwitch;
using testsupport::ForcedMotion;
using testsupport::Pointer;

namespace
{
class PageSwitches : public testsupport::ControlTest
{
};
} // namespace

TEST_F(PageSwitches, ReleaseOnAHalfChoosesThatPage)
{
    // At a width of 32 the halves meet at x = 16, so 15.9 still chooses page 0 and 16 chooses page
    // 1. The last two releases lie outside the bounds; the hook is not called and chosen keeps its
    // -1.
    const std::pair<juce::Point<float>, int> cases[] = {{{2, 7}, 0},   {{15.9f, 7}, 0}, {{16, 7}, 1},
                                                        {{31, 13}, 1}, {{33, 7}, -1},   {{10, -2}, -1}};
    for (const auto& [at, expected] : cases)
    {
        PageSwitch pages(theme, 0, 2);
        pages.setSize(32, PageSwitch::height);
        int chosen = -1;
        pages.onChoose = [&](int page) { chosen = page; };
        Pointer mouse(pages);
        mouse.press({8, 7});
        mouse.release(at);
        EXPECT_EQ(chosen, expected) << at.toString();
    }
}

TEST_F(PageSwitches, HiddenPageLetterShowsItsLfoWhileThatLfoHasLinks)
{
    const auto& p = theme.palette;
    PageSwitch pages(theme, 1, 3); // the right box: LFO 2 on page a, LFO 4 on page b
    int shown = 0;
    bool linked = false;
    pages.currentPage = [&] { return shown; };
    pages.hasLinks = [&](int) { return linked; };

    EXPECT_EQ(pages.letterColourOf(0), p.onAccent);
    EXPECT_EQ(pages.letterColourOf(1), p.segmentText);
    linked = true;
    EXPECT_EQ(pages.letterColourOf(0), p.onAccent); // the shown page stays on the face colour
    EXPECT_EQ(pages.letterColourOf(1), p.lfoText[3]);
    shown = 1;
    EXPECT_EQ(pages.letterColourOf(0), p.lfoText[1]);
    // The hook overrides the LFO colour of the hidden page only: page 1 is shown, so its letter
    // stays onAccent and never turns blue.
    pages.letterColour = [](int page) { return page == 0 ? juce::Colours::red : juce::Colours::blue; };
    EXPECT_EQ(pages.letterColourOf(0), juce::Colours::red);
    EXPECT_EQ(pages.letterColourOf(1), p.onAccent);
}

TEST_F(PageSwitches, FaceSlidesToTheCurrentPage)
{
    ForcedMotion motion(false);
    PageSwitch pages(theme, 0, 2);
    pages.setSize(32, PageSwitch::height);
    EXPECT_EQ(pages.shownPage(), 0); // no hook: page a
    int shown = 1;
    pages.currentPage = [&] { return shown; };
    (void)pages.createComponentSnapshot(pages.getLocalBounds());
    // The first paint puts the face at page 1 directly, without a tick; only the later change back
    // to page 0 is animated.
    EXPECT_FLOAT_EQ(pages.getPosition(), 1.0f);
    shown = 0;
    (void)pages.createComponentSnapshot(pages.getLocalBounds());
    int ticks = 0;
    // The bound of 50 ends the loop even if the animation never settles.
    while (pages.isAnimating() && ticks < 50)
    {
        pages.timerCallback();
        ++ticks;
    }
    EXPECT_EQ(ticks, 9); // about 140 ms
    EXPECT_FLOAT_EQ(pages.getPosition(), 0.0f);
    const auto image = pages.createComponentSnapshot(pages.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(3, 3), theme.palette.teal);
    EXPECT_NE(image.getPixelAt(19, 3), theme.palette.teal);
}
