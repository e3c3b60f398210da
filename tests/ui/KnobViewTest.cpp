#include "ui/kit/KnobView.h"
#include "plugin/ParameterIds.h"
#include "ui/MiniKnob.h"

#include "../support/MessageLoop.h"
#include "ControlHarness.h"
#include "tests/support/ForcedMotion.h"

#include <gtest/gtest.h>

#include <memory>

namespace ids = qn::ids;

using tessel::ui::KnobBase;
using tessel::ui::KnobView;
using testsupport::ForcedMotion;
using testsupport::GestureLog;
using testsupport::Pointer;

namespace
{
// Selects the class that make() builds, so one test body can loop over both and name the failing
// one.
enum class Kind
{
    big,
    mini
};

const char* name(Kind k)
{
    return k == Kind::big ? "KnobView" : "MiniKnob";
}

constexpr Kind kinds[] = {Kind::big, Kind::mini};

class Knobs : public testsupport::ControlTest
{
protected:
    // The size is set here because the face and caption points below are worked out from the
    // knob's width, and a new component has no size.
    std::unique_ptr<KnobBase> make(Kind kind, const char* id)
    {
        std::unique_ptr<KnobBase> knob;
        if (kind == Kind::big)
        {
            knob = std::make_unique<KnobView>(theme, param(id), id);
            knob->setSize(KnobView::width, KnobView::height);
        }
        else
        {
            knob = std::make_unique<qn::ui::MiniKnob>(theme, param(id), id);
            knob->setSize(qn::ui::MiniKnob::width, qn::ui::MiniKnob::height);
        }
        return knob;
    }

    // Both knobs have the middle of their face 29 px down, so one helper serves them; 51 lies in
    // the caption strip, which starts below y = 45.
    static juce::Point<float> face(const KnobBase& k) { return {(float)k.getWidth() * 0.5f, 29.0f}; }
    static juce::Point<float> captionStrip(const KnobBase& k) { return {(float)k.getWidth() * 0.5f, 51.0f}; }

    // Ticks the animation by hand until it stops; returns the number of ticks.
    static int tickUntilStill(KnobBase& k, int limit = 200)
    {
        // Calling the timer callback directly needs no waiting and gives exact tick counts. The
        // limit ends the loop if an animation never settles.
        int n = 0;
        while (k.isAnimating() && n < limit)
        {
            k.timerCallback();
            ++n;
        }
        return n;
    }
};
} // namespace

TEST_F(Knobs, DragRaisesSixTenthsOfTheRangePer100PxAndAFifthOfThatWithShift)
{
    struct Case
    {
        float start; // normalised
        float dy;    // px, negative is upward
        bool shift;
        float expected;
    };
    const Case cases[] = {
        {0.1f, -100, false, 0.7f}, {0.1f, -100, true, 0.22f}, {0.5f, 50, false, 0.2f},
        {0.5f, 50, true, 0.44f},   {0.1f, 40, false, 0.0f}, // clamped at the bottom
        {0.9f, -200, false, 1.0f},                          // and at the top
    };
    for (const auto kind : kinds)
        for (const auto& c : cases)
        {
            auto& time = param(ids::time);
            setNormalised(time, c.start);
            auto knob = make(kind, ids::time);
            GestureLog log(time);
            Pointer mouse(*knob);
            const auto mods =
                c.shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
            mouse.press(face(*knob), mods);
            EXPECT_TRUE(knob->isDragging());
            mouse.dragBy(c.dy, mods);
            EXPECT_NEAR(time.getValue(), c.expected, 1e-5f) << name(kind) << " dy " << c.dy;
            mouse.release();
            EXPECT_FALSE(knob->isDragging());
            log.expectPaired(1, name(kind));
            EXPECT_EQ(log.begins, 1);
        }
}

TEST_F(Knobs, DragSnapsThroughTheRangeAndSendsOnlyChanges)
{
    // "chord" has whole steps 0..12, default 2: 100 px up is 7.2 steps, which snaps to 9.
    for (const auto kind : kinds)
    {
        auto& chord = param(ids::chord);
        setNormalised(chord, chord.getDefaultValue());
        auto knob = make(kind, ids::chord);
        GestureLog log(chord);
        Pointer mouse(*knob);
        mouse.press(face(*knob));
        mouse.dragBy(-100);
        mouse.release();

        EXPECT_FLOAT_EQ(chord.convertFrom0to1(chord.getValue()), 9.0f) << name(kind);
        ASSERT_EQ(log.changes, 7) << name(kind); // 3, 4, ... 9: one message per new step
        for (size_t i = 0; i < log.values.size(); ++i)
            EXPECT_FLOAT_EQ(chord.convertFrom0to1(log.values[i]), 3.0f + (float)i) << name(kind);
        log.expectPaired(1, name(kind));
    }
}

TEST_F(Knobs, DoubleClickOnTheFaceGlidesBackToTheDefault)
{
    ForcedMotion motion(false);
    for (const auto kind : kinds)
    {
        auto& time = param(ids::time);
        const float home = time.getDefaultValue();
        setNormalised(time, 0.9f);
        auto knob = make(kind, ids::time);
        GestureLog log(time);
        Pointer(*knob).doubleClick(face(*knob));
        ASSERT_TRUE(knob->isGliding()) << name(kind);
        EXPECT_FLOAT_EQ(time.getValue(), 0.9f); // nothing moves before the first tick

        std::vector<float> path{time.getValue()};
        int ticks = 0;
        while (knob->isGliding() && ticks < 100)
        {
            knob->timerCallback();
            path.push_back(time.getValue());
            ++ticks;
        }
        // About 260 ms of 16 ms ticks.
        EXPECT_GE(ticks * 16, 250) << name(kind);
        EXPECT_LE(ticks * 16, 290) << name(kind);
        EXPECT_FLOAT_EQ(time.getValue(), home);
        for (size_t i = 1; i < path.size(); ++i)
            EXPECT_LT(path[i], path[i - 1]) << "tick " << i;
        // Ease-out: the first tick covers much more ground than the last.
        EXPECT_GT(path[0] - path[1], 5.0f * (path[path.size() - 2] - path.back())) << name(kind);
        log.expectPaired(1, name(kind)); // the presses' empty gestures close before the glide opens

        // The same glide on the real 16 ms timer.
        setNormalised(time, 0.8f);
        Pointer(*knob).doubleClick(face(*knob));
        EXPECT_TRUE(testsupport::runMessageLoopUntil([&] { return !knob->isGliding(); }, 5000)) << name(kind);
        EXPECT_FLOAT_EQ(time.getValue(), home);
    }
}

TEST_F(Knobs, ResetIsImmediateWhenAlreadyCloseOrWhenMotionIsReduced)
{
    struct Case
    {
        bool reduced;
        float offset; // from the default, normalised
        bool glides;
    };
    const Case cases[] = {{false, 0.0004f, false},
                          {false, -0.0004f, false},
                          {true, 0.5f, false},
                          {false, 0.0006f, true},
                          {false, 0.0f, false}};
    for (const auto kind : kinds)
        for (const auto& c : cases)
        {
            ForcedMotion motion(c.reduced);
            auto& time = param(ids::time);
            const float home = time.getDefaultValue();
            setNormalised(time, home + c.offset);
            auto knob = make(kind, ids::time);
            GestureLog log(time);
            Pointer(*knob).doubleClick(face(*knob));
            EXPECT_EQ(knob->isGliding(), c.glides) << name(kind) << " offset " << c.offset;
            if (!c.glides)
            {
                EXPECT_FLOAT_EQ(time.getValue(), home);
                log.expectPaired(c.offset != 0.0f ? 1 : 0, name(kind));
            }
            tickUntilStill(*knob);
            EXPECT_FLOAT_EQ(time.getValue(), home);
        }
}

TEST_F(Knobs, TypingOnTheCaptionCommitsOnReturnOrFocusLossAndEscapeKeepsTheValue)
{
    enum End
    {
        returnKey,
        focusLoss,
        escape
    };
    struct Case
    {
        const char* id;
        const char* text;
        End end;
        float expected; // plain value afterwards
    };
    // Every case starts at a quarter of the range: time 25, gain -15 db, chord 3.
    const Case cases[] = {
        {ids::time, "55", returnKey, 55.0f},
        {ids::time, "33", focusLoss, 33.0f},
        {ids::time, "77", escape, 25.0f},  // unchanged
        {ids::time, "", returnKey, 25.0f}, // empty text changes nothing
        {ids::time, "   ", focusLoss, 25.0f},
        {ids::time, "500", returnKey, 100.0f}, // clamped to the range
        {ids::time, "-40", returnKey, 0.0f},
        {ids::gain, "nonsense", returnKey, -15.0f}, // no value: unchanged
        {ids::time, "abc", returnKey, 25.0f},
        {ids::time, "40abc", returnKey, 25.0f},
        {ids::time, "nan", focusLoss, 25.0f},
        {ids::gain, "99", returnKey, 12.0f},
        {ids::gain, "+3 DB", returnKey, 3.0f},  // the unit the readout shows, case ignored
        {ids::chord, "minor", returnKey, 6.0f}, // the parameter's own words
        {ids::chord, "4.4", returnKey, 4.0f},   // snapped to a step
    };
    for (const auto kind : kinds)
        for (const auto& c : cases)
        {
            auto& p = param(c.id);
            setNormalised(p, 0.25f);
            const float before = p.getValue();
            auto knob = make(kind, c.id);
            GestureLog log(p);
            Pointer(*knob).doubleClick(captionStrip(*knob));
            auto* field = knob->textField();
            ASSERT_NE(field, nullptr) << name(kind);
            EXPECT_TRUE(knob->isTyping());
            EXPECT_TRUE(knob->isHot());
            EXPECT_EQ(field->getText(), knob->readout());
            EXPECT_EQ(field->getText(), p.getCurrentValueAsText());
            EXPECT_EQ(field->getHighlightedRegion().getLength(), field->getText().length()); // all selected
            EXPECT_EQ(field->getBounds(),
                      juce::Rectangle<int>(0, knob->getHeight() - 13, knob->getWidth(), 13));

            testsupport::typeInto(*field, c.text);
            if (juce::String(c.text).isEmpty())
                field->clear();
            if (c.end == returnKey)
                field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
            else if (c.end == escape)
                field->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
            else
                field->focusLost(juce::Component::focusChangedDirectly);

            // The field answers on the message loop and is deleted one turn after that.
            ASSERT_TRUE(testsupport::runMessageLoopUntil([&] { return knob->textField() == nullptr; }, 2000))
                << name(kind) << " " << c.text;
            EXPECT_FALSE(knob->isTyping());
            EXPECT_NEAR(p.convertFrom0to1(p.getValue()), c.expected, 1e-4f)
                << name(kind) << " '" << c.text << "'";
            log.expectPaired(p.getValue() != before ? 1 : 0, c.text);
        }
}

TEST_F(Knobs, WheelStepsAbout5PercentANotchAndAFifthOfThatWithShift)
{
    const auto notch = [](float delta)
    {
        juce::MouseWheelDetails w{};
        w.deltaY = delta;
        return w;
    };
    const auto smooth = [](float dx, float dy)
    {
        juce::MouseWheelDetails w{};
        w.deltaX = dx;
        w.deltaY = dy;
        w.isSmooth = true;
        return w;
    };
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);
    struct Case
    {
        const char* id;
        float start;
        juce::MouseWheelDetails wheel;
        bool shift;
        float expected; // normalised
        int gestures;
    };
    const Case cases[] = {
        {ids::time, 0.5f, notch(50.0f / 256.0f), false, 0.55f, 1}, // a notch as the X11 window sends it
        {ids::time, 0.5f, notch(-0.47f), false, 0.45f, 1},         // and as another system's
        {ids::time, 0.5f, notch(1.0f), true, 0.51f, 1},
        {ids::time, 0.5f, notch(-0.1f), true, 0.49f, 1},
        {ids::time, 0.5f, smooth(0.0f, 25.0f / 256.0f), false, 0.525f, 1}, // half a notch's scroll
        {ids::time, 0.5f, smooth(0.0f, 25.0f / 256.0f), true, 0.505f, 1},
        {ids::time, 0.5f, smooth(-50.0f / 256.0f, 0.0f), false, 0.55f, 1}, // sideways, as Shift may make it
        {ids::time, 0.97f, notch(1.0f), false, 1.0f, 1},
        {ids::time, 1.0f, notch(1.0f), false, 1.0f, 0}, // already at the end: the host hears nothing
        {ids::time, 0.02f, notch(-1.0f), false, 0.0f, 1},
        {ids::time, 0.5f, notch(0.0f), false, 0.5f, 0},
        {ids::chord, 0.5f, notch(1.0f), false, 7.0f / 12.0f, 1}, // a stepped knob moves a step a notch
        {ids::chord, 0.5f, notch(-1.0f), true, 5.0f / 12.0f, 1}, // even with Shift
    };
    for (const auto kind : kinds)
        for (const auto& c : cases)
        {
            auto& p = param(c.id);
            setNormalised(p, c.start);
            auto knob = make(kind, c.id);
            GestureLog log(p);
            Pointer(*knob).wheel(c.wheel, face(*knob), c.shift ? shift : juce::ModifierKeys());
            EXPECT_NEAR(p.getValue(), c.expected, 1e-5f) << name(kind) << " " << c.id << " " << c.start << " "
                                                         << c.wheel.deltaY << " shift " << c.shift;
            log.expectPaired(c.gestures, name(kind));
        }
    // A full sweep is twenty notches.
    auto& time = param(ids::time);
    setNormalised(time, 0.0f);
    auto knob = make(Kind::big, ids::time);
    for (int i = 0; i < 19; ++i)
        Pointer(*knob).wheel(notch(50.0f / 256.0f), face(*knob));
    EXPECT_LT(time.getValue(), 1.0f);
    Pointer(*knob).wheel(notch(50.0f / 256.0f), face(*knob));
    EXPECT_FLOAT_EQ(time.getValue(), 1.0f);
}

TEST_F(Knobs, AssignModeTakesFacePressesWithoutChangingOrDragging)
{
    for (const auto kind : kinds)
    {
        auto& time = param(ids::time);
        setNormalised(time, 0.3f);
        auto knob = make(kind, ids::time);
        int offers = 0;
        knob->assignClick = [&]
        {
            ++offers;
            return true;
        };
        GestureLog log(time);
        Pointer mouse(*knob);
        mouse.press(face(*knob));
        EXPECT_FALSE(knob->isDragging());
        mouse.dragBy(-80);
        mouse.release();
        mouse.doubleClick(face(*knob));
        EXPECT_EQ(offers, 3) << name(kind);
        EXPECT_FLOAT_EQ(time.getValue(), 0.3f);
        EXPECT_FALSE(knob->isGliding());
        EXPECT_EQ(log.begins, 0) << name(kind);

        // The caption strip too: it neither drags nor types.
        mouse.press(captionStrip(*knob));
        EXPECT_FALSE(knob->isDragging());
        mouse.dragBy(-10);
        mouse.release();
        mouse.doubleClick(captionStrip(*knob));
        EXPECT_EQ(knob->textField(), nullptr) << name(kind);
        EXPECT_EQ(offers, 6);
        EXPECT_FLOAT_EQ(time.getValue(), 0.3f);
        EXPECT_EQ(log.begins, 0) << name(kind);

        // A press the hook declines is an ordinary drag.
        knob->assignClick = [&]
        {
            ++offers;
            return false;
        };
        mouse.press(face(*knob));
        mouse.dragBy(-10);
        mouse.release();
        EXPECT_EQ(offers, 7);
        EXPECT_NEAR(time.getValue(), 0.36f, 1e-5f);
        log.expectPaired(1, name(kind));
    }
}

TEST_F(Knobs, GesturesPairAcrossAMixedSession)
{
    ForcedMotion motion(false);
    for (const auto kind : kinds)
    {
        auto& time = param(ids::time);
        setNormalised(time, 0.5f);
        auto knob = make(kind, ids::time);
        GestureLog log(time);
        Pointer mouse(*knob);

        mouse.press(face(*knob)); // drag
        mouse.dragBy(-30);
        mouse.release();
        mouse.doubleClick(face(*knob)); // glide, interrupted halfway by a new drag
        for (int i = 0; i < 8; ++i)
            knob->timerCallback();
        EXPECT_TRUE(knob->isGliding());
        mouse.press(face(*knob));
        EXPECT_FALSE(knob->isGliding());
        mouse.dragBy(20);
        mouse.release();
        mouse.wheel(1.0f, face(*knob));         // wheel
        mouse.doubleClick(captionStrip(*knob)); // typing
        testsupport::typeInto(*knob->textField(), "64");
        knob->textField()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(testsupport::runMessageLoopUntil([&] { return knob->textField() == nullptr; }, 2000));
        mouse.doubleClick(face(*knob)); // a glide that runs to its end
        tickUntilStill(*knob);

        EXPECT_FLOAT_EQ(time.getValue(), time.getDefaultValue());
        log.expectPaired(6, name(kind));
    }
}

TEST_F(Knobs, DestroyedWhileGlidingOrDraggingStillClosesItsGesture)
{
    ForcedMotion motion(false);
    for (const auto kind : kinds)
    {
        auto& time = param(ids::time);
        setNormalised(time, 0.5f);
        GestureLog log(time);
        {
            auto knob = make(kind, ids::time);
            Pointer(*knob).doubleClick(face(*knob));
            knob->timerCallback();
            ASSERT_TRUE(log.open());
        }
        {
            auto knob = make(kind, ids::time);
            Pointer mouse(*knob);
            mouse.press(face(*knob));
            mouse.dragBy(-5);
        }
        log.expectPaired(2, name(kind));
    }
}

TEST_F(Knobs, DestroyedWhileItsTextFieldIsPending)
{
    for (const auto kind : kinds)
    {
        auto& time = param(ids::time);
        setNormalised(time, 0.5f);
        {
            // Return pressed, but the knob goes before the field's answer is delivered.
            auto knob = make(kind, ids::time);
            Pointer(*knob).doubleClick(captionStrip(*knob));
            testsupport::typeInto(*knob->textField(), "80");
            knob->textField()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        }
        testsupport::runMessageLoopFor(50);
        EXPECT_FLOAT_EQ(time.getValue(), 0.5f) << name(kind);
        {
            // Committed (what the field's Return does); its deletion is queued when the knob goes.
            auto knob = make(kind, ids::time);
            Pointer(*knob).doubleClick(captionStrip(*knob));
            testsupport::typeInto(*knob->textField(), "80");
            knob->endTyping(true);
            EXPECT_FALSE(knob->isTyping());
            EXPECT_NE(knob->textField(), nullptr); // still waiting for its turn
        }
        testsupport::runMessageLoopFor(50);
        EXPECT_FLOAT_EQ(time.getValue(), 0.8f) << name(kind);
    }
}

TEST_F(Knobs, ClicksOutsideTheFaceAndCaptionStripPassThrough)
{
    struct Case
    {
        Kind kind;
        int x, y;
        bool hit;
    };
    // KnobView 44 wide: face 7..37, taken for x 3..41 and 9 < y < 48. MiniKnob 42 wide: face
    // 11..31, taken for x 7..35 and 14 < y <= 42. Both take the caption strip y > 45.
    const Case cases[] = {
        {Kind::big, 22, 29, true},   {Kind::big, 3, 10, true},    {Kind::big, 41, 47, true},
        {Kind::big, 2, 29, false},   {Kind::big, 42, 29, false},  {Kind::big, 22, 9, false},
        {Kind::big, 22, 4, false},   {Kind::big, 1, 45, false},   {Kind::big, 0, 46, true},
        {Kind::big, 43, 56, true},   {Kind::mini, 21, 29, true},  {Kind::mini, 7, 15, true},
        {Kind::mini, 35, 42, true},  {Kind::mini, 6, 29, false},  {Kind::mini, 36, 29, false},
        {Kind::mini, 21, 14, false}, {Kind::mini, 21, 44, false}, {Kind::mini, 21, 45, false},
        {Kind::mini, 1, 46, true},   {Kind::mini, 41, 56, true},
    };
    for (const auto& c : cases)
    {
        auto knob = make(c.kind, ids::time);
        EXPECT_EQ(knob->hitTest(c.x, c.y), c.hit) << name(c.kind) << " " << c.x << "," << c.y;
    }
}

TEST_F(Knobs, HotStateFadesTheReadoutAndTellsTheHoverHookOnce)
{
    ForcedMotion motion(false);
    auto& time = param(ids::time);
    KnobView knob(theme, time, "time");
    knob.setSize(KnobView::width, KnobView::height);
    std::vector<bool> told;
    knob.onHover = [&](bool hot) { told.push_back(hot); };
    Pointer mouse(knob);

    mouse.press(face(knob));
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(tickUntilStill(knob), 7); // six ticks to full hover, one that finds nothing moved
    EXPECT_FLOAT_EQ(knob.hoverAmount(), 1.0f);
    mouse.dragBy(-10);
    mouse.release();
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_TRUE(knob.isAnimating());
    tickUntilStill(knob);
    EXPECT_FLOAT_EQ(knob.hoverAmount(), 0.0f);
    EXPECT_FALSE(knob.isAnimating());

    ForcedMotion reduced(true);
    mouse.press(face(knob));
    knob.timerCallback();
    EXPECT_FLOAT_EQ(knob.hoverAmount(), 1.0f); // jumps
    mouse.release();
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
}

TEST_F(Knobs, ModulationArcRunsFromTheValueToTheModulatedValueInTheLfoAccent)
{
    // Snapshot pixels on the arc's radius at three angles.
    const auto pixelAt = [](const juce::Image& image, const KnobBase& k, float radius, float normalised)
    {
        const float a = juce::degreesToRadians(normalised * 270.0f - 135.0f);
        return image.getPixelAt(juce::roundToInt((float)k.getWidth() * 0.5f + radius * std::sin(a) - 0.5f),
                                juce::roundToInt(29.0f - radius * std::cos(a) - 0.5f));
    };
    const auto near = [](juce::Colour a, juce::Colour b)
    {
        return std::abs(a.getRed() - b.getRed()) < 40 && std::abs(a.getGreen() - b.getGreen()) < 40 &&
               std::abs(a.getBlue() - b.getBlue()) < 40 && a.getAlpha() > 200;
    };
    for (const auto kind : kinds)
        for (int lfo = 0; lfo <= 4; ++lfo)
        {
            auto& time = param(ids::time);
            setNormalised(time, 0.1f);
            auto knob = make(kind, ids::time);
            knob->lfoIndex = [lfo] { return lfo; };
            knob->modulated = [] { return 0.9f; };
            const auto image = knob->createComponentSnapshot(knob->getLocalBounds());
            const float radius = kind == Kind::big ? 17.5f : 12.5f;
            const auto accent = lfo > 0 ? theme.palette.lfoAccent[(size_t)lfo - 1] : juce::Colour();
            const auto middle = pixelAt(image, *knob, radius, 0.5f);
            if (lfo > 0)
            {
                EXPECT_TRUE(near(middle, accent)) << name(kind) << " lfo " << lfo << " " << middle.toString();
                EXPECT_TRUE(near(pixelAt(image, *knob, radius, 0.8f), accent))
                    << name(kind) << " lfo " << lfo;
            }
            else
                EXPECT_EQ(middle.getAlpha(), 0) << name(kind); // no LFO, no arc
            // Nothing below the value or past the modulated value.
            EXPECT_EQ(pixelAt(image, *knob, radius, 0.0f).getAlpha(), 0) << name(kind) << " lfo " << lfo;
            EXPECT_EQ(pixelAt(image, *knob, radius, 1.0f).getAlpha(), 0) << name(kind) << " lfo " << lfo;
        }
}

TEST_F(Knobs, ReadoutShowsOnlyWhileHotAndTakesTheValueTextHook)
{
    ForcedMotion motion(false);
    // Ink in the readout strip below the caption-strip line, where only the value text goes.
    const auto inkInReadout = [](KnobBase& k)
    {
        const auto image = k.createComponentSnapshot(k.getLocalBounds());
        int ink = 0;
        for (int y = 48; y < 57; ++y)
            for (int x = 0; x < k.getWidth(); ++x)
                ink += image.getPixelAt(x, y).getAlpha();
        return ink;
    };
    auto& time = param(ids::time);
    setNormalised(time, 0.5f);
    KnobView knob(theme, time, "time");
    knob.setSize(KnobView::width, KnobView::height);
    EXPECT_EQ(inkInReadout(knob), 0);

    Pointer mouse(knob);
    mouse.press(face(knob));
    knob.timerCallback();
    const int fading = inkInReadout(knob);
    tickUntilStill(knob);
    const int full = inkInReadout(knob);
    EXPECT_GT(fading, 0);
    EXPECT_GT(full, fading);

    knob.valueText = [] { return juce::String("1/16 t"); };
    EXPECT_NE(inkInReadout(knob), full);
    knob.valueText = nullptr;
    EXPECT_EQ(inkInReadout(knob), full);

    mouse.release();
    tickUntilStill(knob);
    EXPECT_EQ(inkInReadout(knob), 0);
}

TEST_F(Knobs, TheFocusLossThatFollowsEscapeCommitsNothing)
{
    // Hiding the field after Escape takes its focus away, and the field reports that loss (an
    // ending with commit) before it is deleted; the text must not be committed by it.
    for (const auto kind : kinds)
    {
        auto& time = param(ids::time);
        setNormalised(time, 0.5f);
        auto knob = make(kind, ids::time);
        GestureLog log(time);
        Pointer(*knob).doubleClick(captionStrip(*knob));
        ASSERT_NE(knob->textField(), nullptr);
        testsupport::typeInto(*knob->textField(), "80");
        knob->endTyping(false); // Escape
        knob->endTyping(true);  // the focus loss it causes
        EXPECT_FLOAT_EQ(time.getValue(), 0.5f) << name(kind);
        ASSERT_TRUE(testsupport::runMessageLoopUntil([&] { return knob->textField() == nullptr; }, 2000));
        EXPECT_FLOAT_EQ(time.getValue(), 0.5f) << name(kind);
        EXPECT_EQ(log.changes, 0) << name(kind);

        // Once the field is gone, typing can start again.
        Pointer(*knob).doubleClick(captionStrip(*knob));
        ASSERT_NE(knob->textField(), nullptr);
        testsupport::typeInto(*knob->textField(), "80");
        knob->endTyping(true);
        EXPECT_FLOAT_EQ(time.getValue(), 0.8f) << name(kind);
        testsupport::runMessageLoopFor(20);
    }
}

// The same hand movement turns a knob as far whatever the scale its window draws it at: the drag
// is round(screen pixels) x 0.006 (x 0.0012 with Shift), for fractional positions too.
TEST_F(Knobs, DragIsCountedInWholeScreenPixelsAtEveryScale)
{
    struct Case
    {
        float scale;    // of the page the knob sits on: a 420, 784 or 1170 px window shows 560 units
        float screenDy; // px on the screen, negative upward
        bool shift;
        float moved; // normalised
    };
    const Case cases[] = {
        {0.75f, -100.0f, false, 0.6f}, {1.4f, -100.0f, false, 0.6f}, {1170.0f / 560.0f, -100.0f, false, 0.6f},
        {1.4f, -100.0f, true, 0.12f},  {1.0f, -10.4f, false, 0.06f}, // rounds down to 10 px
        {1.0f, -10.6f, false, 0.066f}, {1.4f, -10.4f, false, 0.06f}, {0.75f, -10.4f, true, 0.012f},
        {1.4f, 30.0f, false, -0.18f},
    };
    for (const auto kind : kinds)
        for (const auto& c : cases)
        {
            juce::Component page;
            page.setBounds(0, 0, 560, 560);
            page.setTransform(juce::AffineTransform::scale(c.scale));
            auto& time = param(ids::time);
            setNormalised(time, 0.3f);
            auto knob = make(kind, ids::time);
            knob->setTopLeftPosition(200, 300);
            page.addAndMakeVisible(*knob);
            Pointer mouse(*knob);
            const auto mods =
                c.shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
            const auto at = face(*knob) + juce::Point<float>(0.0f, 0.37f); // a fractional press point
            mouse.press(at, mods);
            mouse.dragTo(at + juce::Point<float>(0.0f, c.screenDy / c.scale), mods);
            EXPECT_NEAR(time.getValue(), 0.3f + c.moved, 1e-6f)
                << name(kind) << " scale " << c.scale << " dy " << c.screenDy << " shift " << c.shift;
            mouse.release();
        }
}

// A press whose release never came (the window lost it) must not leave the host a gesture open
// or begin a second one inside it; the same for a press that assign mode takes.
TEST_F(Knobs, ASecondPressClosesTheOpenDragBeforeItsOwn)
{
    for (const auto kind : kinds)
        for (const bool assigning : {false, true})
        {
            auto& time = param(ids::time);
            setNormalised(time, 0.5f);
            auto knob = make(kind, ids::time);
            GestureLog log(time);
            Pointer mouse(*knob);
            mouse.press(face(*knob));
            mouse.dragBy(-10);
            ASSERT_TRUE(log.open());
            knob->assignClick = [assigning] { return assigning; };
            mouse.press(face(*knob)); // no release in between
            EXPECT_EQ(log.ends, 1) << name(kind) << " assigning " << assigning;
            EXPECT_EQ(knob->isDragging(), !assigning);
            mouse.dragBy(-10);
            mouse.release();
            EXPECT_EQ(log.begins, assigning ? 1 : 2) << name(kind);
            log.expectPaired(assigning ? 1 : 2, name(kind));
            EXPECT_NEAR(time.getValue(), assigning ? 0.56f : 0.62f, 1e-5f) << name(kind);
        }
}

TEST_F(Knobs, AWheelStepDuringADragJoinsTheDragsGesture)
{
    for (const auto kind : kinds)
    {
        auto& time = param(ids::time);
        setNormalised(time, 0.5f);
        auto knob = make(kind, ids::time);
        GestureLog log(time);
        Pointer mouse(*knob);
        mouse.press(face(*knob));
        mouse.dragBy(-10);
        juce::MouseWheelDetails notch{};
        notch.deltaY = 50.0f / 256.0f;
        mouse.wheel(notch, face(*knob));
        EXPECT_NEAR(time.getValue(), 0.61f, 1e-5f) << name(kind);
        EXPECT_TRUE(log.open()) << name(kind);
        EXPECT_EQ(log.begins, 1) << name(kind);
        EXPECT_EQ(log.ends, 0) << name(kind);
        mouse.release();
        log.expectPaired(1, name(kind));
        EXPECT_EQ(log.begins, 1);
    }
}

// The field opens with what the readout shows and reads text in its units first; text the
// readout's reading does not claim goes to the parameter, and text that is no value, or is left
// as it opened, changes nothing.
TEST_F(Knobs, TheTextFieldSpeaksTheReadoutsUnits)
{
    auto& time = param(ids::time);
    KnobView knob(theme, time, "time");
    knob.setSize(KnobView::width, KnobView::height);
    knob.valueText = [&time] { return juce::String(juce::roundToInt(time.getValue() * 10.0f)) + " tenths"; };
    knob.textValue = [](const juce::String& text) -> std::optional<float>
    {
        if (!text.endsWith(" tenths"))
            return std::nullopt;
        return text.upToFirstOccurrenceOf(" ", false, false).getFloatValue() / 10.0f;
    };
    struct Case
    {
        const char* typed; // nullptr: leave the text as it opened
        float expected;    // normalised
    };
    const Case cases[] = {{"7 tenths", 0.7f}, {"20", 0.2f}, {"nonsense", 0.42f}, {nullptr, 0.42f}};
    for (const auto& c : cases)
    {
        setNormalised(time, 0.42f);
        Pointer(knob).doubleClick(captionStrip(knob));
        GestureLog log(time); // of the typing, after the presses' own empty gestures
        auto* field = knob.textField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->getText(), "4 tenths");
        if (c.typed != nullptr)
            testsupport::typeInto(*field, c.typed);
        field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(testsupport::runMessageLoopUntil([&] { return knob.textField() == nullptr; }, 2000));
        EXPECT_NEAR(time.getValue(), c.expected, 1e-5f) << (c.typed != nullptr ? c.typed : "untouched");
        EXPECT_EQ(log.begins, c.expected != 0.42f ? 1 : 0) << "no empty gesture for a text that is no value";
        log.expectPaired(c.expected != 0.42f ? 1 : 0, "typing");
    }
}
