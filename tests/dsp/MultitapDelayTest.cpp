#include "dsp/MultitapDelay.h"

#include "dsp/DelayLine.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace mirel
{
namespace
{

using Line = RecordingLine<RESOLUTION_LINEAR_16, 192000, 2>;
constexpr double kTwoPi = 6.283185307179586;

// A 16-bit stereo recording being written while the delay reads it.
class MultitapDelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memory.assign(kRecordingBytes, 0);
        uint8_t* blocks[kBlockCount] = {&memory[0], &memory[kBlockBytes], &memory[2 * kBlockBytes]};
        line = std::make_unique<Line>();
        line->Init(blocks);
        delay.Init();
        for (auto& t : taps.tap)
        {
            t = {0, 0.0f};
        }
    }

    // Writes a two-tone input (left and right differ) and returns the delay's output per sample.
    std::vector<Frame<float>> Run(size_t samples, float ratio, float tone, double f = 0.01)
    {
        std::vector<Frame<float>> out(samples);
        for (size_t i = 0; i < samples; ++i)
        {
            const double t = static_cast<double>(written++);
            line->Write({static_cast<float>(0.5 * std::sin(kTwoPi * f * t)),
                         static_cast<float>(0.3 * std::sin(kTwoPi * 0.003 * t))},
                        false);
            out[i] = {0.0f, 0.0f};
            delay.Render(line.get(), taps, ratio, tone, &out[i]);
        }
        return out;
    }

    // Magnitude of the left channel at f cycles per sample.
    static double Magnitude(const std::vector<Frame<float>>& x, double f, size_t from)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = from; i < x.size(); ++i)
        {
            re += x[i].l * std::cos(kTwoPi * f * i);
            im += x[i].l * std::sin(kTwoPi * f * i);
        }
        return 2.0 * std::hypot(re, im) / static_cast<double>(x.size() - from);
    }

    std::vector<uint8_t> memory;
    std::unique_ptr<Line> line;
    MultitapDelay delay;
    DelayController::Output taps{};
    uint64_t written = 0;
};

TEST_F(MultitapDelayTest, NeutralToneAndNoShiftPassTheDirectReads)
{
    taps.tap[1] = {1500 * 1024 + 300, 0.7f};
    taps.tap[6] = {9000 * 1024, 0.25f};
    Run(10000, 1.0f, 0.5f);
    // Within +-0.01 of ratio 1 the shifter is out, and at tone 0.5 the filter is ignored: the output
    // is exactly the sum of the two interpolated reads.
    for (float ratio : {0.991f, 1.0f, 1.0099f})
    {
        for (int i = 0; i < 200; ++i)
        {
            Frame<float> out = {0.0f, 0.0f};
            line->Write({0.1f * (i % 7), -0.05f * (i % 5)}, false);
            delay.Render(line.get(), taps, ratio, 0.5f, &out);
            const Frame<float> a = ReadFixed(line.get(), taps.tap[1].delay);
            const Frame<float> b = ReadFixed(line.get(), taps.tap[6].delay);
            ASSERT_EQ(out.l, 0.0f + 0.7f * a.l + 0.25f * b.l) << ratio;
            ASSERT_EQ(out.r, 0.0f + 0.7f * a.r + 0.25f * b.r) << ratio;
        }
    }
}

TEST_F(MultitapDelayTest, ShiftedTapIsTheCrossfadeOfItsTwoHeads)
{
    // Two taps fully shifted (one with a delay shorter than half the window, so its heads sit at
    // the window's minimum) and one off; at tone 0.5 the output is exactly the heads' crossfades.
    taps.tap[2] = {700 * 1024 + 77, 0.6f};
    taps.tap[5] = {40000 * 1024 + 900, 0.3f};
    Run(50000, 1.0f, 0.5f);
    constexpr int32_t kWindow = 2048 * 1024, kHalf = kWindow / 2;
    for (int i = 0; i < 3000; ++i)
    {
        Frame<float> out = {0.0f, 0.0f};
        line->Write({0.1f * (i % 11), -0.07f * (i % 13)}, false);
        delay.Render(line.get(), taps, 1.37f, 0.5f, &out);
        Frame<float> expected = {0.0f, 0.0f};
        for (int k : {2, 5})
        {
            const int32_t phase = delay.tap(k).phase();
            const int32_t base = std::max(taps.tap[k].delay, kHalf + 1) + kHalf;
            const Frame<float> a = ReadFixed(line.get(), base - phase);
            const Frame<float> b = ReadFixed(line.get(), base - ((phase + kHalf) & (kWindow - 1)));
            const float v = static_cast<float>(phase) / static_cast<float>(kWindow);
            const float w = v < 0.5f ? 2.0f * v : 2.0f - 2.0f * v;
            expected.l += taps.tap[k].gain * (b.l + w * (a.l - b.l));
            expected.r += taps.tap[k].gain * (b.r + w * (a.r - b.r));
        }
        ASSERT_EQ(out.l, 0.0f + expected.l) << i;
        ASSERT_EQ(out.r, 0.0f + expected.r) << i;
    }
}

TEST_F(MultitapDelayTest, ShifterPlaysTheTapAtTheGivenRatio)
{
    // The heads' crossfades break the phase every few thousand samples, which spreads a long
    // spectrum; the rate of zero crossings still shows the pitch.
    taps.tap[3] = {4800 * 1024, 1.0f};
    const double f = 0.01;
    for (float ratio : {0.5f, 0.75f, 1.5f, 2.0f})
    {
        const std::vector<Frame<float>> out = Run(48000, ratio, 0.5f, f);
        int crossings = 0;
        double power = 0.0;
        for (size_t i = 8001; i < out.size(); ++i)
        {
            crossings += (out[i].l >= 0.0f) != (out[i - 1].l >= 0.0f);
            power += out[i].l * out[i].l;
        }
        const double expected = 2.0 * f * ratio * (out.size() - 8001);
        EXPECT_NEAR(crossings, expected, 0.05 * expected) << ratio;
        EXPECT_GT(std::sqrt(power / (out.size() - 8001)), 0.25) << ratio; // of the 0.35 input
    }
}

TEST_F(MultitapDelayTest, ShifterBlendsInBetweenOneAndTwoPercent)
{
    const double f = 0.01;
    struct Case
    {
        float ratio;
        double direct; // share of the unshifted tone
    };
    for (const Case c : {Case{1.005f, 1.0}, Case{1.015f, 0.5}, Case{1.025f, 0.0}, Case{0.98f, 0.0}})
    {
        SetUp();
        taps.tap[0] = {4800 * 1024, 1.0f};
        const std::vector<Frame<float>> out = Run(60000, c.ratio, 0.5f, f);
        EXPECT_NEAR(Magnitude(out, f, 10000), 0.5 * c.direct, 0.03) << c.ratio;
    }
}

TEST_F(MultitapDelayTest, ShifterPhasesKeepTurningWhileSilent)
{
    struct Case
    {
        float ratio;
        int32_t step; // trunc((ratio - 1) * 1024) per sample
    };
    for (const Case c : {Case{1.0f, 0}, Case{1.0005f, 0}, Case{1.005f, 5}, Case{0.99f, -10}})
    {
        SetUp();
        taps.tap[2] = {3000 * 1024, 1.0f};
        taps.tap[5] = {3000 * 1024, 0.0f};
        Run(1000, c.ratio, 0.5f);
        const int32_t expected = (1000 * c.step) & (2048 * 1024 - 1);
        EXPECT_EQ(delay.tap(2).phase(), expected) << c.ratio;
        EXPECT_EQ(delay.tap(5).phase(), expected) << c.ratio; // gain 0 but playing
        EXPECT_EQ(delay.tap(0).phase(), 0) << c.ratio;        // off
    }
}

TEST_F(MultitapDelayTest, ToneFiltersTheSumAwayFromTheCentre)
{
    struct Case
    {
        float tone;
        double f;
        double lowest; // bounds of the output / input magnitude
        double highest;
    };
    // Low-pass below the centre: at tone 0 its corner is at 0.0038 of the rate. High-pass above: at
    // tone 1 its corner is at 0.061.
    for (const Case c :
         {Case{0.0f, 0.05, 0.0, 0.02}, Case{0.0f, 0.0005, 0.9, 1.5}, Case{1.0f, 0.005, 0.0, 0.02},
          Case{1.0f, 0.2, 0.9, 1.5}, Case{0.5f, 0.2, 0.99, 1.01}, Case{0.5f, 0.0005, 0.99, 1.01}})
    {
        SetUp();
        taps.tap[4] = {2000 * 1024, 1.0f};
        const std::vector<Frame<float>> out = Run(48000, 1.0f, c.tone, c.f);
        const double gain = Magnitude(out, c.f, 8000) / 0.5;
        EXPECT_GE(gain, c.lowest) << c.tone << " at " << c.f;
        EXPECT_LE(gain, c.highest) << c.tone << " at " << c.f;
    }
}

TEST_F(MultitapDelayTest, DelayModeDoesNotAllocate)
{
    DelayController controller;
    controller.Init(48000.0f, 192000);
    const RandomizedParameter time{0.4f, 0.3f, 0.0f, false};
    const RandomizedParameter shape{0.7f, -0.5f, 0.0f, false};
    DelayController::Output block[12];
    const bool freeze[12] = {false, false, false, false, false, false, true, true, true, true, true, true};
    qn::test::AllocationCounter allocations;
    for (int b = 0; b < 400; ++b)
    {
        controller.Render(b % 3 == 0 ? SEED_BUTTON_PRESSED : SEED_BUTTON_RELEASED, nullptr,
                          b % 2 ? freeze : nullptr, 0.7f, 0.0f, 0.0f, time, shape, block, 12);
        for (const auto& taps : block)
        {
            Frame<float> out = {0.0f, 0.0f};
            line->Write({0.2f, -0.2f}, false);
            delay.Render(line.get(), taps, 1.3f, 0.2f, &out);
        }
    }
    EXPECT_EQ(allocations.count(), 0);
}

} // namespace
} // namespace mirel
