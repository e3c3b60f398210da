#include "ui/VisualizerModel.h"
#include "plugin/ParameterIds.h"
#include "ui/InkMasks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ids = qn::ids;

using qn::ui::InkMasks;
using qn::ui::VisualizerModel;
using Mark = VisualizerModel::Mark;

namespace
{
constexpr float kBuffer = 4.0f;          // s, "digital" in stereo
constexpr float kPx = 511.0f / kBuffer;  // px per second of the recording
constexpr float kBar = kBuffer / 208.0f; // s per level bar

mirelport::Grain grain(float position, float semitones, float seconds, float gain = 1.0f,
                       bool reversed = false)
{
    return {position, semitones, seconds, gain, 0.5f, reversed};
}

VisualizerModel::Inputs inputs(bool frozen = false, float peak = 0.0f)
{
    VisualizerModel::Inputs in;
    in.frozen = frozen;
    in.inputPeak = peak;
    in.bufferSeconds = kBuffer;
    in.reducedMotion = false;
    return in;
}
} // namespace

TEST(VisualizerModel, GrainsArePlacedByPositionPitchLengthAndDirection)
{
    struct Case
    {
        mirelport::Grain g;
        float left, length, y, thickness, life;
    };
    const float len = kPx * 0.25f; // a quarter second at its own pitch
    const Case cases[] = {
        // The newest audio: a forward grain ends at the write head, a reversed one starts there.
        {grain(0.0f, 0.0f, 0.25f), 523.0f - len, len, 73.0f, 11.0f, 0.25f},
        {grain(0.0f, 0.0f, 0.25f, 1.0f, true), 523.0f - len, len, 73.0f, 11.0f, 0.25f},
        // The oldest audio: both stay inside the picture.
        {grain(1.0f, 0.0f, 0.25f), 12.0f, len, 73.0f, 11.0f, 0.25f},
        {grain(1.0f, 0.0f, 0.25f, 1.0f, true), 12.0f, len, 73.0f, 11.0f, 0.25f},
        // Half way back; an octave up reads twice the audio and sits 25.2 px higher.
        {grain(0.5f, 12.0f, 0.25f, 0.5f), 267.5f, 2.0f * len, 73.0f - 25.2f, 7.0f, 0.25f},
        // Lengths are kept between 8 and 120 px, pitches between -24 and 24, life 0.12 .. 4 s.
        {grain(0.5f, -119.6f, 0.01f, 0.0f), 267.5f, 8.0f, 73.0f + 50.4f, 3.0f, 0.12f},
        {grain(0.5f, 0.0f, 9.0f, 2.0f), 267.5f, 120.0f, 73.0f, 11.0f, 4.0f},
    };
    for (const auto& c : cases)
    {
        const Mark m = VisualizerModel::markFor(c.g, kBuffer);
        SCOPED_TRACE(testing::Message() << "position " << c.g.position << " reversed " << c.g.reversed);
        EXPECT_NEAR(m.left(), c.left, 1e-3f);
        EXPECT_NEAR(m.length, c.length, 1e-3f);
        EXPECT_NEAR(m.y, c.y, 1e-3f);
        EXPECT_FLOAT_EQ(m.thickness, c.thickness);
        EXPECT_FLOAT_EQ(m.life, c.life);
        EXPECT_EQ(m.reverse, c.g.reversed);
        EXPECT_GE(m.left(), 12.0f);
        EXPECT_LE(m.left() + m.length, 523.0f + 1e-3f);
    }
}

TEST(VisualizerModel, MarksScrollWithTheRecordingAndFadeOut)
{
    VisualizerModel model;
    const auto g = grain(0.0f, 0.0f, 0.5f);
    model.addGrains(&g, 1, kBuffer);
    const float start = model.marks()[0].x;
    model.advance(0.1f, inputs());
    ASSERT_EQ(model.marks().size(), 1u);
    EXPECT_NEAR(model.marks()[0].x, start - 0.1f * kPx, 1e-3f);
    EXPECT_TRUE(model.marks()[0].live());

    // 0.5 s of sound, then 1.4 s of afterglow; dt is clamped to 0.1 s per tick.
    for (int i = 0; i < 5; ++i)
        model.advance(0.5f, inputs());
    ASSERT_EQ(model.marks().size(), 1u);
    EXPECT_FALSE(model.marks()[0].live());
    for (int i = 0; i < 12; ++i)
        model.advance(0.1f, inputs());
    EXPECT_EQ(model.marks().size(), 1u); // 1.8 s old, 0.1 s of glow left
    model.advance(0.1f, inputs());
    model.advance(0.1f, inputs());
    EXPECT_TRUE(model.marks().empty());
}

TEST(VisualizerModel, FreezeHoldsThePictureWhileGrainsStillAgeOut)
{
    VisualizerModel model;
    // Some level history first: one bar per 1/208 of the buffer, sqrt(peak) * 1.2 high.
    model.advance(kBar * 1.01f, inputs(false, 0.25f));
    EXPECT_NEAR(model.levelHistory().back(), 0.6f, 1e-5f);
    model.advance(kBar * 1.01f, inputs(false, 0.0f));
    EXPECT_FLOAT_EQ(model.levelHistory().back(), 0.0f);
    EXPECT_NEAR(model.levelHistory()[206], 0.6f, 1e-5f);

    const auto g = grain(0.3f, 0.0f, 0.2f);
    model.addGrains(&g, 1, kBuffer);
    const float x = model.marks()[0].x;
    const auto history = model.levelHistory();
    for (int i = 0; i < 10; ++i)
        model.advance(0.1f, inputs(true, 1.0f)); // loud input while frozen records nothing
    EXPECT_EQ(model.levelHistory(), history);
    ASSERT_EQ(model.marks().size(), 1u);
    EXPECT_FLOAT_EQ(model.marks()[0].x, x);
    EXPECT_FALSE(model.marks()[0].live());
    EXPECT_FLOAT_EQ(model.frozenAmount(), 1.0f); // 140 ms swing, long done

    for (int i = 0; i < 7; ++i)
        model.advance(0.1f, inputs(true, 1.0f));
    EXPECT_TRUE(model.marks().empty());

    // The peak seen while frozen does not leak into the first bar after release.
    model.advance(kBar * 1.01f, inputs(false, 0.0f));
    EXPECT_FLOAT_EQ(model.levelHistory().back(), 0.0f);
}

TEST(VisualizerModel, KeepsTheNewest72MarksAndReadsAtMost32PerTick)
{
    VisualizerModel model;
    std::vector<mirelport::Grain> burst;
    for (int i = 0; i < 40; ++i)
        burst.push_back(grain((float)i / 100.0f, 0.0f, 2.0f));
    model.addGrains(burst.data(), (int)burst.size(), kBuffer);
    EXPECT_EQ(model.marks().size(), 32u);

    for (int tick = 0; tick < 4; ++tick)
    {
        model.addGrains(burst.data(), 32, kBuffer);
        model.advance(0.033f, inputs());
    }
    ASSERT_EQ(model.marks().size(), 72u);
    // The newest is the last one added: position 0.31 → x = 523 - 511 * 0.31, drifted four ticks at most.
    const float newest = 523.0f - 511.0f * 0.31f;
    EXPECT_NEAR(model.marks().back().x, newest - 0.033f * kPx, 1e-2f);
}

TEST(VisualizerModel, UnreadableGrainRecordsAreSkipped)
{
    VisualizerModel model;
    const mirelport::Grain bad[] = {grain(NAN, 0.0f, 0.1f), grain(0.5f, INFINITY, 0.1f),
                                    grain(0.5f, 0.0f, 0.1f)};
    model.addGrains(bad, 3, kBuffer);
    ASSERT_EQ(model.marks().size(), 1u);
    model.advance(NAN, inputs(false, NAN));
    EXPECT_TRUE(std::isfinite(model.marks()[0].x));
}

TEST(VisualizerModel, HoverHighlightsThePartAKnobAffects)
{
    struct Case
    {
        const char* id;
        int part;
    };
    const Case parts[] = {{ids::pitch, 2},    {ids::chord, 2},   {ids::size, 1}, {ids::shape, 1},
                          {ids::density, 1},  {ids::rate, 1},    {ids::time, 3}, {ids::gain, 3},
                          {ids::feedback, 0}, {ids::timeRnd, 0}, {"Pitch", 0},   {"", 0}};
    for (const auto& c : parts)
        EXPECT_EQ(VisualizerModel::partOf(c.id), c.part) << c.id;

    VisualizerModel model;
    model.setHighlight("pitch", true);
    model.advance(0.045f, inputs());
    EXPECT_NEAR(model.highlightAmount(), 0.5f, 1e-4f); // 90 ms for the whole swing
    model.advance(0.05f, inputs());
    EXPECT_FLOAT_EQ(model.highlightAmount(), 1.0f);

    // Another knob going cold does not end this knob's highlight.
    model.clearHighlight("gain");
    EXPECT_TRUE(model.highlightIsOn());
    model.clearHighlight("pitch");
    EXPECT_FALSE(model.highlightIsOn());
    auto reduced = inputs();
    reduced.reducedMotion = true;
    model.advance(0.001f, reduced);
    EXPECT_FLOAT_EQ(model.highlightAmount(), 0.0f);
    EXPECT_EQ(model.highlightedPart(), 2); // still the pitch part while it fades
}

TEST(VisualizerModel, MasksChangeEveryThirdFrame)
{
    VisualizerModel model;
    std::vector<int> seen;
    for (int i = 0; i < 13; ++i)
    {
        model.advance(0.033f, inputs());
        seen.push_back(model.maskIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0}));
}

TEST(InkMasks, SameSizeSameMasksAndFourDifferentOnes)
{
    const auto a = InkMasks::make(536, 185);
    const auto b = InkMasks::make(536, 185);
    for (int m = 0; m < InkMasks::count; ++m)
    {
        ASSERT_EQ(a[(size_t)m].getWidth(), 1072);
        ASSERT_EQ(a[(size_t)m].getHeight(), 370);
        juce::Image::BitmapData da(a[(size_t)m], juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData db(b[(size_t)m], juce::Image::BitmapData::readOnly);
        for (int y = 0; y < da.height; ++y)
            ASSERT_EQ(std::memcmp(da.getLinePointer(y), db.getLinePointer(y), (size_t)da.lineStride), 0)
                << "mask " << m << " row " << y;
    }

    // Each mask has clear ink, holes and everything between; consecutive masks differ.
    for (int m = 0; m < InkMasks::count; ++m)
    {
        juce::Image::BitmapData d(a[(size_t)m], juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData next(a[(size_t)((m + 1) % 4)], juce::Image::BitmapData::readOnly);
        int full = 0, empty = 0, different = 0;
        double sum = 0.0;
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
            {
                const int v = d.getLinePointer(y)[x];
                full += v == 255;
                empty += v == 0;
                sum += v;
                different += v != next.getLinePointer(y)[x];
            }
        const double n = (double)d.width * d.height;
        EXPECT_GT(full / n, 0.05) << m;
        EXPECT_GT(empty / n, 0.02) << m;
        EXPECT_GT(sum / n / 255.0, 0.35) << m;
        EXPECT_LT(sum / n / 255.0, 0.85) << m;
        EXPECT_GT(different / n, 0.5) << m;
    }

    // Tiny components still get 8 x 8 masks.
    const auto tiny = InkMasks::make(0, 3);
    EXPECT_EQ(tiny[0].getWidth(), 8);
    EXPECT_EQ(tiny[0].getHeight(), 8);
}
