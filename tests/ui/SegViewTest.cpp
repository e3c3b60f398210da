#include "ui/kit/SegView.h"
#include "plugin/ParameterIds.h"

#include "ControlHarness.h"
#include "tests/support/ForcedMotion.h"

#include <gtest/gtest.h>

#include <set>

namespace ids = qn::ids;

using tessel::ui::SegView;
using testsupport::ForcedMotion;
using testsupport::GestureLog;
using testsupport::Pointer;

namespace
{
class SegViews : public testsupport::ControlTest
{
protected:
    // "quality": four segments of 30 px, the default "digital" (3).
    std::unique_ptr<SegView> quality(const juce::String& caption = {})
    {
        auto view = std::make_unique<SegView>(theme, param(ids::quality), caption);
        view->setSize(120, caption.isEmpty() ? 14 : 44);
        return view;
    }
    int index()
    {
        return juce::roundToInt(param(ids::quality).convertFrom0to1(param(ids::quality).getValue()));
    }
    void setIndex(int i) { setNormalised(param(ids::quality), param(ids::quality).convertTo0to1((float)i)); }
};
} // namespace

TEST_F(SegViews, ReleaseOnASegmentChoosesItUnlessItIsDisabled)
{
    struct Case
    {
        bool caption;
        juce::Point<float> at;
        std::set<int> disabled;
        int expected;
    };
    const Case cases[] = {
        {false, {5, 7}, {}, 0},      {false, {31, 1}, {}, 1},  {false, {89.9f, 13}, {}, 2},
        {false, {119.9f, 7}, {}, 3}, {false, {45, 7}, {1}, 3},                        // disabled: ignored
        {false, {45, 7}, {0, 2}, 1}, {false, {60, 15}, {}, 3},                        // below the strip
        {false, {121, 7}, {}, 3},    {true, {5, 30}, {}, 0},   {true, {5, 8}, {}, 3}, // on the caption
        {true, {65, 43}, {}, 2},     {true, {65, 45}, {}, 3},
    };
    for (const auto& c : cases)
    {
        setIndex(3);
        auto view = quality(c.caption ? "quality" : "");
        const auto disabled = c.disabled;
        view->isDisabled = [disabled](int i) { return disabled.count(i) > 0; };
        GestureLog log(param(ids::quality));
        Pointer mouse(*view);
        mouse.press(c.at);
        EXPECT_EQ(index(), 3); // nothing happens on the press
        mouse.release(c.at);
        EXPECT_EQ(index(), c.expected) << c.at.toString();
        log.expectPaired(c.expected != 3 ? 1 : 0, "release");
    }
}

TEST_F(SegViews, WheelSkipsDisabledSegmentsAndABurstMovesOneSegment)
{
    setIndex(0);
    auto view = quality();
    bool everyOther = true;
    view->isDisabled = [&](int i) { return everyOther && i % 2 == 1; };
    GestureLog log(param(ids::quality));
    Pointer mouse(*view);
    struct Step
    {
        juce::int64 ms;
        float delta;
        int expected;
    };
    const Step steps[] = {
        {10000, 1.0f, 2},  // over the disabled 1
        {10100, 1.0f, 2},  // same burst
        {10200, 1.0f, 2},  // 3 is disabled and nothing lies beyond: no change
        {10400, -0.5f, 0}, // back over 1
        {10600, -1.0f, 0}, // at the end
        {10800, 0.01f, 0}, // below the dead zone; does not start a burst either
        {10810, 0.03f, 2},
    };
    for (const auto& s : steps)
    {
        mouse.wheel(s.delta, {60, 7}, juce::Time(s.ms));
        EXPECT_EQ(index(), s.expected) << s.ms;
    }
    log.expectPaired(3, "skipping");

    // A flick: events every 40 ms for 0.3 s move one segment per 180 ms.
    everyOther = false;
    setIndex(0);
    for (juce::int64 t = 20000; t <= 20300; t += 40)
        mouse.wheel(0.3f, {60, 7}, juce::Time(t));
    EXPECT_EQ(index(), 2); // at 20000 and 20200
    mouse.wheel(0.3f, {60, 7}, juce::Time(20380));
    EXPECT_EQ(index(), 3);
}

TEST_F(SegViews, AnOverrideDecidesTheCurrentSegment)
{
    setIndex(2);
    auto view = quality();
    int forced = -1;
    view->currentOverride = [&] { return forced; };
    EXPECT_EQ(view->currentIndex(), 2);
    forced = 0;
    EXPECT_EQ(view->currentIndex(), 0);
    Pointer(*view).wheel(1.0f, {60, 7}, juce::Time(5000)); // steps from what is shown
    EXPECT_EQ(index(), 1);
}

TEST_F(SegViews, FaceSlidesAboutOneSegmentPer140MsAndStops)
{
    for (const bool reduced : {false, true})
    {
        ForcedMotion motion(reduced);
        setIndex(0);
        auto view = quality();
        EXPECT_FLOAT_EQ(view->getPosition(), -1.0f);
        (void)view->createComponentSnapshot(view->getLocalBounds());
        EXPECT_FLOAT_EQ(view->getPosition(), 0.0f); // the first picture does not slide
        EXPECT_FALSE(view->isAnimating());

        setIndex(3);
        (void)view->createComponentSnapshot(view->getLocalBounds());
        ASSERT_TRUE(view->isAnimating());
        int ticks = 0;
        float last = view->getPosition();
        while (view->isAnimating() && ticks < 100)
        {
            view->timerCallback();
            EXPECT_GT(view->getPosition(), last);
            last = view->getPosition();
            ++ticks;
        }
        EXPECT_EQ(ticks, reduced ? 1 : 27); // three segments at 0.114 per tick
        EXPECT_FLOAT_EQ(view->getPosition(), 3.0f);
    }
}

TEST_F(SegViews, TheRaisedFaceSitsOnTheCurrentSegment)
{
    const auto& p = theme.palette;
    for (int current = 0; current < 4; ++current)
    {
        setIndex(current);
        auto view = quality();
        const auto image = view->createComponentSnapshot(view->getLocalBounds());
        for (int i = 0; i < 4; ++i)
        {
            // Near the top left of each segment, clear of its text.
            const auto pixel = image.getPixelAt(30 * i + 4, 3);
            EXPECT_EQ(pixel == p.teal, i == current) << "segment " << i << " current " << current;
        }
        // The misprint layer peeks out one pixel below the face.
        EXPECT_EQ(image.getPixelAt(30 * current + 10, 12), p.accentShadow) << current;
    }
}
