#include "plugin/core/TempoClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

TEST(TempoClock, DivisionsFollowRate)
{
    EXPECT_DOUBLE_EQ(qn::TempoClock::divisionBeats(0.0f), 4.0);    // "1 bar"
    EXPECT_DOUBLE_EQ(qn::TempoClock::divisionBeats(0.3f), 1.0);    // "1/4"
    EXPECT_DOUBLE_EQ(qn::TempoClock::divisionBeats(0.5f), 0.5);    // "1/8"
    EXPECT_DOUBLE_EQ(qn::TempoClock::divisionBeats(0.95f), 0.125); // "1/32"
    EXPECT_DOUBLE_EQ(qn::TempoClock::divisionBeats(1.0f), 0.125);
}

TEST(TempoClock, FollowsTheTransportAndRunsFreeWhenStopped)
{
    const double bps = 120.0 / 60.0 / 48000.0; // 120 bpm: one beat in 24000 samples
    std::vector<uint8_t> gates(48000);
    qn::TempoClock clock;

    // Stopped: a quarter-note clock (rate 0.3 -> "1/4") from the free position, which has moved
    // on by k + 1 samples at sample k: high for 12000 samples, low for 12000 (give or take the
    // rounding of the running sum at the edges).
    clock.render(gates.data(), 48000, 0.0, bps, false, true, 0.3f);
    EXPECT_EQ(gates[0], 1);
    EXPECT_EQ(gates[11990], 1);
    EXPECT_EQ(gates[12010], 0);
    EXPECT_EQ(gates[23990], 0);
    EXPECT_EQ(gates[24010], 1);
    EXPECT_NEAR((double)std::count(gates.begin(), gates.end(), 1), 24000.0, 2.0);

    // Playing: locked to the song position, high on the first half of every beat.
    clock.render(gates.data(), 48000, 10.25, bps, true, true, 0.3f);
    EXPECT_EQ(gates[0], 1);     // 10.25 beats: first half
    EXPECT_EQ(gates[6000], 0);  // 10.5 beats
    EXPECT_EQ(gates[18000], 1); // 11.0 beats

    // Sync off: no clock.
    clock.render(gates.data(), 1000, 0.0, bps, true, false, 0.5f);
    EXPECT_EQ(std::count(gates.begin(), gates.begin() + 1000, 1), 0);

    // The free position keeps moving while sync is off: switching it on later gives the gates a
    // clock that was on all along gives.
    qn::TempoClock on, off;
    std::vector<uint8_t> expected(36000), got(36000);
    on.render(expected.data(), 36000, 0.0, bps, false, true, 0.3f);
    off.render(got.data(), 36000, 0.0, bps, false, false, 0.3f);
    on.render(expected.data(), 36000, 0.0, bps, false, true, 0.3f);
    off.render(got.data(), 36000, 0.0, bps, false, true, 0.3f);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got[0], 0); // 36001 samples in: just past 1.5 beats, the second half of a quarter
}
