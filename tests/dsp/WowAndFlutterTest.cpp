#include "dsp/WowAndFlutter.h"

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mirel
{
namespace
{

constexpr size_t kBlock = 6; // the engine's codec block at 24 kHz

// The lag of the output behind the input, in samples, measured on a ramp: linear interpolation
// reproduces a ramp exactly, so input minus output over the slope is the delay (plus the one-pole's
// 0.05-sample lag).
TEST(WowAndFlutter, SweepStaysWithinTheHistoryAndCoversItsRange)
{
    tarnlib::RandomState seed;
    tarnlib::Random::Scope scope(seed);
    WowAndFlutter wf;
    constexpr float kSlope = 1.0f / 1024.0f;
    constexpr size_t kPeriod = 16384; // ramp restarts; the lag is not measured right after a restart
    constexpr size_t kSamples = 24000 * 60;
    float lowest = 1e9f, highest = -1e9f;
    Frame<float> block[kBlock];
    for (size_t n = 0; n < kSamples; n += kBlock)
    {
        for (size_t i = 0; i < kBlock; ++i)
        {
            const float x = static_cast<float>((n + i) % kPeriod) * kSlope;
            block[i] = {x, -x};
        }
        wf.Process(block, kBlock);
        for (size_t i = 0; i < kBlock; ++i)
        {
            const size_t phase = (n + i) % kPeriod;
            ASSERT_FLOAT_EQ(block[i].l, -block[i].r);
            if (n < 1000 || phase < 200)
            {
                continue;
            }
            const float lag = (static_cast<float>(phase) * kSlope - block[i].l) / kSlope;
            lowest = std::min(lowest, lag);
            highest = std::max(highest, lag);
        }
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 123.0f);
    // A minute covers many drift and flutter cycles: the sweep spans most of its range.
    EXPECT_LT(lowest, 15.0f);
    EXPECT_GT(highest, 90.0f);
}

// The wow redraws its speed once per cycle, when its phase passes a quarter: first after 2 s (a
// quarter cycle at 0.125 Hz), then one whole cycle later at the speed just drawn.
TEST(WowAndFlutter, WowSpeedIsRedrawnOncePerCycle)
{
    tarnlib::RandomState state;
    tarnlib::Random::Scope scope(state);
    WowAndFlutter wf;
    Frame<float> block[kBlock] = {};
    std::vector<size_t> draws;
    std::vector<float> drawn;
    for (size_t n = 0; n < 24000 * 120; n += kBlock)
    {
        const uint32_t before = state.state;
        wf.Process(block, kBlock);
        if (state.state != before)
        {
            tarnlib::RandomState replay{before};
            tarnlib::Random::Scope again(replay);
            drawn.push_back(tarnlib::Random::GetFloat());
            ASSERT_EQ(replay.state, state.state) << "one draw per redraw";
            draws.push_back(n + kBlock);
        }
    }
    ASSERT_GE(draws.size(), 7u);
    EXPECT_NEAR(static_cast<double>(draws[0]), 48000.0, kBlock);
    for (size_t k = 1; k < draws.size(); ++k)
    {
        const double expected = 24000.0 / (0.05 + 0.2 * drawn[k - 1]); // samples per cycle
        // The float phase accumulates the same tiny step over and over; its rounding shifts the
        // cycle by a fraction of a percent.
        EXPECT_NEAR(static_cast<double>(draws[k] - draws[k - 1]), expected, 0.005 * expected) << k;
    }
}

TEST(WowAndFlutter, InitRestartsFromSilence)
{
    WowAndFlutter wf;
    std::vector<Frame<float>> loud(600, Frame<float>{0.9f, 0.9f});
    wf.Process(loud.data(), loud.size());
    wf.Init();
    EXPECT_EQ(wf.delay(), 0.0f);
    Frame<float> quiet[kBlock] = {};
    wf.Process(quiet, kBlock);
    for (const auto& f : quiet)
    {
        EXPECT_EQ(f.l, 0.0f);
        EXPECT_EQ(f.r, 0.0f);
    }
}

} // namespace
} // namespace mirel
