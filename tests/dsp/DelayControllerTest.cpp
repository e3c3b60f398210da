#include "dsp/DelayController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace mirel
{
namespace
{

constexpr float kRate = 48000.0f;
constexpr size_t kBlock = 12;

RandomizedParameter Knob(float value)
{
    return {value, 0.0f, 0.0f, false};
}

// Drives a controller block by block with fixed knobs; gate ticks every `clock` samples when set.
class Driver
{
public:
    explicit Driver(int maxDelay = 192000) { controller.Init(kRate, maxDelay); }

    // Renders `samples` samples; calls check(out, sampleIndex) for each one.
    template <typename Check> void Run(size_t samples, Check check)
    {
        for (size_t done = 0; done < samples; done += kBlock)
        {
            uint8_t gates[kBlock];
            bool frozen[kBlock];
            for (size_t i = 0; i < kBlock; ++i)
            {
                const bool tick = clock > 0 && ++sinceTick >= clock;
                sinceTick = tick ? 0 : sinceTick;
                gates[i] = tick ? (kGateHigh | kGateRising) : 0;
                frozen[i] = freeze;
            }
            controller.Render(seed, clock > 0 ? gates : nullptr, frozen, density, 0.0f, 0.0f, Knob(time),
                              Knob(shape), out, kBlock);
            for (size_t i = 0; i < kBlock; ++i)
            {
                check(out[i], sample + i);
            }
            sample += kBlock;
        }
    }

    void Run(size_t samples)
    {
        Run(samples, [](const DelayController::Output&, uint64_t) {});
    }

    DelayController controller;
    DelayController::Output out[kBlock];
    SeedButtonState seed = SEED_BUTTON_RELEASED;
    uint64_t clock = 0; // samples between ticks; 0 = no gate input
    uint64_t sinceTick = 0;
    bool freeze = false;
    float density = 0.5f;
    float time = 0.0f;
    float shape = 0.0f;
    uint64_t sample = 0;
};

TEST(DelayController, TapDelaysStayWithinTheRecording)
{
    // Random knobs, freezes and clocks in every regime and at every recording length: each tap that
    // plays reads at least 68 samples and at most the recording length back.
    uint32_t rng = 1;
    auto next = [&rng]
    {
        rng = rng * 1664525u + 1013904223u;
        return static_cast<float>(rng >> 8) / 16777216.0f;
    };
    for (int maxDelay : {192000, 256000, 384000, 768000, 1024000})
    {
        Driver d(maxDelay);
        for (int segment = 0; segment < 60; ++segment)
        {
            d.density = next();
            d.time = next() * 1.2f - 0.1f;
            d.shape = next();
            d.freeze = next() < 0.4f;
            d.seed = next() < 0.3f ? SEED_BUTTON_PRESSED : SEED_BUTTON_RELEASED;
            d.clock = next() < 0.5f ? 0 : static_cast<uint64_t>(200 + next() * 250000);
            d.Run(9600,
                  [&](const DelayController::Output& o, uint64_t t)
                  {
                      for (const auto& tap : o.tap)
                      {
                          if (tap.delay != 0)
                          {
                              ASSERT_GE(tap.delay, 68 * 1024) << maxDelay << " at " << t;
                              ASSERT_LE(tap.delay, maxDelay * 1024) << maxDelay << " at " << t;
                          }
                          ASSERT_TRUE(tap.gain >= 0.0f && tap.gain <= 1.0f) << tap.gain;
                      }
                  });
        }
    }
}

TEST(DelayController, FreeRunningSecondEchoOnlyAboveTheCentre)
{
    struct Case
    {
        float density;
        bool secondEcho;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.3f, false}, Case{0.5f, false}, Case{0.6f, true}})
    {
        Driver d;
        d.density = c.density;
        float second = 0.0f, first = 0.0f;
        d.Run(48000,
              [&](const DelayController::Output& o, uint64_t)
              {
                  for (int slot = 0; slot < 4; ++slot)
                  {
                      ASSERT_EQ(o.tap[slot].gain, 0.0f); // the outgoing group is silent when free
                  }
                  first = std::max(first, o.tap[4].gain + o.tap[5].gain);
                  second = std::max(second, o.tap[6].gain + o.tap[7].gain);
              });
        EXPECT_GT(first, 0.5f) << c.density;
        if (c.secondEcho)
        {
            EXPECT_GT(second, 0.1f) << c.density;
        }
        else
        {
            EXPECT_EQ(second, 0.0f) << c.density;
        }
    }
}

// Free-running, the density knob sets the period (the whole recording at the centre, nine octaves
// shorter at either end) and the time knob the multiple of it, crossfading between neighbours in the
// middle of each of its 15 steps.
TEST(DelayController, FreeRunningEchoFollowsDensityAndTime)
{
    struct Case
    {
        float density;
        float time;
    };
    for (const Case c : {Case{0.5f, 0.0f}, Case{0.2f, 0.0f}, Case{0.45f, 0.7f}, Case{0.05f, 0.45f},
                         Case{0.3f, 0.2f}, Case{0.35f, 1.0f}})
    {
        Driver d;
        d.density = c.density;
        d.time = c.time;
        d.Run(96000);
        // The knobs arrive through hysteresis followers that stop 0.0025 short of a value approached
        // from below, and time is scaled by 1.005.
        const float density = c.density - 0.0025f;
        const float period = std::max(192000.0f * std::exp2(-18.0f * std::fabs(density - 0.5f)), 68.0f);
        const float z = std::min(1.0f + 15.0f * c.time * 1.005f, 16.0f);
        const int m = static_cast<int>(z);
        const float x = std::clamp((z - m - 0.5f) * 8.0f + 0.5f, 0.0f, 1.0f);
        // Slot of the tap at m periods and of the one at m + 1.
        const int slotM = (4 | (m & 1)) ^ 1;
        const int slotNext = slotM ^ 1;
        const auto& o = d.out[kBlock - 1];
        EXPECT_NEAR(o.tap[slotM].delay / 1024.0f, std::min(period * m, 192000.0f), 2.0f) << c.density;
        EXPECT_NEAR(o.tap[slotNext].delay / 1024.0f, std::min(period * (m + 1), 192000.0f), 2.0f)
            << c.density;
        // With shape 0 the envelope is flat, so the gains are the crossfade itself.
        // (The crossfade is steep: 120 per unit of time, so the smoother's last ulps show.)
        EXPECT_NEAR(o.tap[slotM].gain, 1.0f - x, 2e-3f) << c.density << " " << c.time;
        EXPECT_NEAR(o.tap[slotNext].gain, x, 2e-3f) << c.density << " " << c.time;
    }
}

// The per-sample ramps of a block (shape, rate factor, density) add their step before use: sample i
// uses previous + (i + 1) × (target − previous) / n, so the first sample has moved already and a
// one-sample block lands on its target. Seen through the shape: on the first sample after a freeze
// the envelopes restart at phase 0, where the tap envelope is 1 − 5 × shape (shape below 0.2).
TEST(DelayController, BlockRampsStepBeforeTheirFirstSample)
{
    for (const size_t n : {size_t{1}, size_t{2}, size_t{12}, size_t{64}})
    {
        SCOPED_TRACE(n);
        DelayController controller;
        controller.Init(kRate, 192000);
        std::vector<DelayController::Output> out(n);
        auto render = [&](bool frozen, float shape)
        {
            bool flags[64];
            std::fill(flags, flags + n, frozen);
            controller.Render(SEED_BUTTON_RELEASED, nullptr, flags, 0.5f, 0.0f, 0.0f, Knob(0.0f), Knob(shape),
                              out.data(), n);
        };
        for (int b = 0; b < 4; ++b)
            render(true, 0.1f); // settled: the ramp ends each block exactly on 0.995 × shape
        render(false, 0.15f);

        const float previous = 0.995f * 0.1f, target = 0.995f * 0.15f;
        const float firstShape = previous + (target - previous) / static_cast<float>(n);
        // Tap at one period (time 0): slot 4, crossfade 1, group gain 1 (density below the centre).
        EXPECT_NEAR(out[0].tap[4].gain, 1.0f - 5.0f * firstShape, 1e-5f);
        EXPECT_NE(out[0].tap[4].gain, 1.0f - 5.0f * previous) << "the first sample used the old shape";
    }
}

// The rate factor and density ramps step the same way as the shape's: a block of n samples that
// moves them has the first sample at previous + (target − previous) / n. Free-running, both set the
// period's target, which the period follows by 0.005 of the distance per sample (a long target);
// clocked, density crossfades between neighbouring clock ratios (1/2 and 1/3 around 0.625).
TEST(DelayController, RateAndDensityRampsStepBeforeTheirFirstSample)
{
    enum class Moves
    {
        rateFree,
        densityFree,
        densityClocked
    };
    struct Case
    {
        Moves moves;
        float density, toDensity;
        float rateTerm, toRateTerm;
    };
    for (const Case c :
         {Case{Moves::rateFree, 0.5f, 0.5f, 0.0f, 0.1f}, Case{Moves::densityFree, 0.5f, 0.3f, 0.0f, 0.0f},
          Case{Moves::densityClocked, 0.615f, 0.635f, 0.0f, 0.0f}})
    {
        for (const size_t n : {size_t{1}, size_t{2}, size_t{12}, size_t{64}})
        {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.moves) << " block " << n);
            const bool clocked = c.moves == Moves::densityClocked;
            DelayController controller;
            controller.Init(kRate, 192000);
            std::vector<DelayController::Output> out(n);
            std::vector<uint8_t> gates(n);
            size_t sinceTick = 0;
            auto render = [&](float density, float rateTerm)
            {
                for (uint8_t& g : gates)
                {
                    const bool tick = ++sinceTick >= 6000;
                    sinceTick = tick ? 0 : sinceTick;
                    g = tick ? (kGateHigh | kGateRising) : 0;
                }
                controller.Render(SEED_BUTTON_RELEASED, clocked ? gates.data() : nullptr, nullptr, density,
                                  0.0f, rateTerm, Knob(0.0f), Knob(0.0f), out.data(), n);
            };
            // Settle: the period reaches its target and, clocked, group 0 holds the current period.
            for (size_t done = 0; done < 30000; done += n)
            {
                render(c.density, c.rateTerm);
            }
            // The knobs arrive through followers that stop 0.0025 short of the value.
            const auto follow = [](float from, float to) { return to + (from < to ? -0.0025f : 0.0025f); };
            const float d0 = follow(0.0f, c.density), d1 = follow(d0, c.toDensity);
            const float r0 = c.rateTerm, r1 = c.rateTerm == c.toRateTerm ? r0 : follow(r0, c.toRateTerm);
            const float settled = controller.clock().period;
            render(c.toDensity, c.toRateTerm);

            const auto firstOf = [n](float from, float to)
            { return from + (to - from) / static_cast<float>(n); };
            const float density = firstOf(d0, d1);
            if (clocked)
            {
                // Time 0, shape 0: group 0's main echo at ratio 1/2 in slot 0, at 1/3 in slot 2.
                const float f = 1.5f * (20.0f * density - 12.5f) + 0.5f;
                EXPECT_NEAR(out[0].tap[0].gain, 1.0f - f, 1e-4f);
                EXPECT_NEAR(out[0].tap[2].gain, f, 1e-4f);
                continue;
            }
            const float factor0 = std::exp2(-5.0f * r0), factor1 = std::exp2(-5.0f * r1);
            const float factor = firstOf(factor0, factor1) / factor0;
            const float target =
                settled * factor * std::exp2(-18.0f * (std::fabs(density - 0.5f) - std::fabs(d0 - 0.5f)));
            const float first = settled + 0.005f * (target - settled);
            // Time 0: slot 4 holds the main echo at one period.
            EXPECT_NEAR(out[0].tap[4].delay / 1024.0f, first, 0.5f);
            ASSERT_GT(std::fabs(first - settled), 2.0f) << "the case does not move the first sample";
        }
    }
}

// Free-running above the density centre the second echo fades in with a weight w (swaying with a
// slow LFO) at 0.8 w, and the main echo's taps duck to 1 − 0.2 w, so the two stay about as loud as
// the main echo alone.
TEST(DelayController, FreeRunningMainEchoDucksUnderTheSecond)
{
    struct Case
    {
        float density;
        float lowestMain, highestMain; // over a whole cycle of the LFO's sway
    };
    // w rises over 0.04 of the knob above the centre (0.52: up to 0.44), so from 0.54 on the LFO alone
    // sets it, 0.25 .. 1: the main echo between 0.8 and 0.95 (0.8725 at w = 0.64).
    for (const Case c : {Case{0.3f, 1.0f, 1.0f}, Case{0.5f, 1.0f, 1.0f}, Case{0.52f, 0.9125f, 0.978f},
                         Case{0.6f, 0.8f, 0.95f}, Case{0.95f, 0.8f, 0.95f}})
    {
        Driver d;
        d.density = c.density;
        float lowest = 2.0f, highest = 0.0f, worst = 0.0f;
        d.Run(6 * 48000,
              [&](const DelayController::Output& o, uint64_t t)
              {
                  // Time 0, shape 0: the main echo in slot 4, the second in slot 6.
                  const float w = o.tap[6].gain / 0.8f;
                  worst = std::max(worst, std::fabs(o.tap[4].gain - (1.0f - 0.2f * w)));
                  if (t >= kBlock) // the first block ramps the density up from 0
                  {
                      lowest = std::min(lowest, o.tap[4].gain);
                      highest = std::max(highest, o.tap[4].gain);
                  }
              });
        EXPECT_LT(worst, 1e-6f) << c.density << ": the main echo is not 1 - 0.2 w";
        EXPECT_NEAR(lowest, c.lowestMain, 0.002f) << c.density;
        EXPECT_NEAR(highest, c.highestMain, 0.002f) << c.density;
    }
}

TEST(DelayController, TriggerMarksTheFirstHalfOfEachEcho)
{
    Driver d;
    d.density = 0.2f; // a period of about 11.2k samples
    int rises = 0, high = 0;
    bool last = true;
    const size_t samples = 480000;
    d.Run(samples,
          [&](const DelayController::Output& o, uint64_t)
          {
              rises += o.flag && !last;
              high += o.flag;
              last = o.flag;
          });
    const float echo = d.out[kBlock - 1].tap[4].delay / 1024.0f;
    EXPECT_NEAR(rises, samples / echo, 2.0);
    EXPECT_NEAR(static_cast<double>(high) / samples, 0.5, 0.01);
}

// Clocked, the density knob divides or multiplies the clock period; the tap group that starts on a
// newly committed period takes over from the other one.
TEST(DelayController, ClockedTapsFollowTheClockAndTakeTurns)
{
    struct Case
    {
        float density;
        float ratio;
    };
    for (const Case c : {Case{0.1f, 1.0f / 8}, Case{0.5f, 1.0f}, Case{0.7f, 1.0f / 4}})
    {
        Driver d;
        d.density = c.density;
        d.clock = 24000;
        d.Run(24000 * 4); // ends on a tick
        const auto& settled = d.out[kBlock - 1];
        ASSERT_EQ(d.controller.clock().commits, 1);
        // Commit 1 makes group 0 (slots 0-3) current; time 0 puts its main echo in slot 0.
        EXPECT_NEAR(settled.tap[0].delay / 1024.0f, std::max(24000.0f * c.ratio, 68.0f), 1.0f) << c.density;
        EXPECT_NEAR(settled.tap[0].gain, 1.0f, 1e-6f);
        for (int slot = 4; slot < 8; ++slot)
        {
            EXPECT_EQ(settled.tap[slot].gain, 0.0f);
        }

        // A new tempo: group 1 fades in on it over half its period while group 0 fades out.
        d.clock = 9000;
        d.Run(9000 + 4500 + 600);
        const auto& turned = d.out[kBlock - 1];
        EXPECT_EQ(d.controller.clock().commits, 2);
        EXPECT_NEAR(turned.tap[4].delay / 1024.0f, std::max(9000.0f * c.ratio, 68.0f), 1.0f) << c.density;
        EXPECT_NEAR(turned.tap[4].gain, 1.0f, 1e-6f);
        EXPECT_EQ(turned.tap[0].gain, 0.0f);
    }
}

TEST(DelayController, SeedPressCommitsTheMeasurementAtOnce)
{
    Driver d;
    d.clock = 24000;
    d.Run(24000 * 3); // gate flags select the clocked regime whatever the seed does
    ASSERT_EQ(d.controller.clock().commits, 1);
    d.clock = 5000;
    d.Run(5004); // the jump commits and starts a crossfade
    ASSERT_EQ(d.controller.clock().commits, 2);
    const float fade = d.controller.clock().fade;
    ASSERT_LT(fade, 1.0f);

    d.seed = SEED_BUTTON_RELEASED;
    d.Run(12);
    d.seed = SEED_BUTTON_PRESSED; // a press: forces a commit in the middle of the crossfade
    d.Run(12);
    EXPECT_EQ(d.controller.clock().commits, 3);
}

TEST(DelayController, FrozenLoopsPlayForwardsAndOverlapSeamlessly)
{
    for (float time : {0.0f, 0.5f, 1.0f})
    {
        Driver d;
        d.density = 0.3f;
        d.time = time;
        d.shape = 0.6f / 0.995f; // the shape ramp aims at 0.995 × shape: lands on 0.6
        d.Run(96000);
        d.freeze = true;
        int32_t lastDelay = 0, lowest = INT32_MAX, highest = 0;
        int restarts = 0;
        d.Run(96000,
              [&](const DelayController::Output& o, uint64_t t)
              {
                  // Only slot 2's voices sound below the centre: A2 on tap 4, B2 on tap 5.
                  const int32_t delay = o.tap[4].delay;
                  if (lastDelay != 0 && delay != lastDelay - 1024)
                  {
                      ++restarts;
                  }
                  lastDelay = delay;
                  lowest = std::min(lowest, delay);
                  highest = std::max(highest, delay);
                  if (t > d.sample + 20000)
                  {
                      ASSERT_NEAR(o.tap[4].gain + o.tap[5].gain, 1.0f, 2e-3f) << t;
                  }
              });
        const float period = 192000.0f * std::exp2(-18.0f * 0.2025f);
        EXPECT_NEAR((highest - lowest) / 1024.0f, period - 1.0f, 2.0f);
        EXPECT_NEAR(restarts, 96000 / period, 1.5);
        EXPECT_GE(lowest, 69 * 1024);
        EXPECT_LE(highest, 192000 * 1024);
        if (time == 0.0f)
        {
            EXPECT_EQ(lowest, 69 * 1024);
        }
        if (time == 1.0f)
        {
            EXPECT_GT(highest, static_cast<int32_t>((192000.0f - period) * 1024.0f));
        }
    }
}

} // namespace
} // namespace mirel
