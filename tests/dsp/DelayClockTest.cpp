#include "dsp/DelayClock.h"

#include <gtest/gtest.h>

namespace mirel
{
namespace
{

constexpr float kRate = 48000.0f; // tolerance 48 samples, timeout 192000, crossfades 960 .. 12000

// Runs `samples` samples without a tick, then one sample with the given tick and force.
void Advance(DelayClock& clock, int samples, bool tick = true, bool force = false)
{
    for (int i = 0; i < samples - 1; ++i)
    {
        clock.Process(false, false);
    }
    clock.Process(tick, force);
}

DelayClock SteadyClock(int interval, int ticks)
{
    DelayClock clock;
    clock.Init(kRate);
    for (int t = 0; t < ticks; ++t)
    {
        Advance(clock, interval);
    }
    return clock;
}

TEST(DelayClock, SteadyClockIsCommittedOnceAndKept)
{
    for (int interval : {2000, 9000, 30000, 150000})
    {
        const DelayClock clock = SteadyClock(interval, 12);
        EXPECT_EQ(clock.commits, 1) << interval;
        EXPECT_EQ(clock.period, static_cast<float>(interval));
        EXPECT_EQ(clock.previousPeriod, 0.25f * kRate);
        EXPECT_FALSE(clock.pending);
    }
}

TEST(DelayClock, CrossfadeLastsHalfThePeriodWithinItsLimits)
{
    struct Case
    {
        int interval;
        float seconds;
    };
    for (const Case c : {Case{1000, 0.02f}, Case{9000, 4500 / kRate}, Case{100000, 0.25f}})
    {
        DelayClock clock = SteadyClock(c.interval, 1);
        ASSERT_EQ(clock.fade, 0.0f);
        const int expected = static_cast<int>(c.seconds * kRate + 0.5f);
        int samples = 0;
        while (clock.fade < 1.0f && samples < 20000)
        {
            clock.Process(false, false);
            ++samples;
        }
        EXPECT_NEAR(samples, expected, 1) << c.interval;
    }
}

TEST(DelayClock, SmallJitterOnlyNudgesTheMeasurement)
{
    DelayClock clock = SteadyClock(9000, 6);
    Advance(clock, 9000 + 30); // 30 samples late: inside the 48-sample tolerance
    EXPECT_FLOAT_EQ(clock.measured, 9003.0f);
    EXPECT_EQ(clock.period, 9000.0f);
    EXPECT_EQ(clock.commits, 1);

    Advance(clock, 9000 + 60); // beyond the tolerance: measured afresh and committed
    EXPECT_EQ(clock.measured, 9060.0f);
    EXPECT_EQ(clock.period, 9060.0f);
    EXPECT_EQ(clock.commits, 2);
}

TEST(DelayClock, PeriodsBeyondTheTimeoutAreNotMeasured)
{
    DelayClock clock = SteadyClock(9000, 3);
    Advance(clock, 200000); // longer than 4 s
    Advance(clock, 200000);
    EXPECT_EQ(clock.period, 9000.0f);
    EXPECT_EQ(clock.commits, 1);
}

TEST(DelayClock, NewPeriodWaitsForTheCrossfadeUnlessForced)
{
    for (bool force : {false, true})
    {
        DelayClock clock = SteadyClock(9000, 3);
        Advance(clock, 20000); // a jump: committed, a crossfade of half of it (10000 samples) starts
        ASSERT_EQ(clock.commits, 2);
        Advance(clock, 4000, true, force); // another jump while the crossfade runs
        if (force)
        {
            EXPECT_EQ(clock.commits, 3);
            EXPECT_EQ(clock.period, 4000.0f);
            EXPECT_EQ(clock.fade, 0.0f);
            continue;
        }
        EXPECT_EQ(clock.commits, 2);
        EXPECT_TRUE(clock.pending);
        int waited = 0;
        while (clock.commits == 2 && waited < 20000)
        {
            clock.Process(false, false);
            ++waited;
        }
        EXPECT_EQ(clock.period, 4000.0f);
        EXPECT_NEAR(waited, 10000 - 4000, 2); // the rest of the crossfade
    }
}

} // namespace
} // namespace mirel
