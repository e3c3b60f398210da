#include "ui/LfoScope.h"

#include <gtest/gtest.h>

#include <cmath>

using qn::ui::LfoScope;

namespace
{
// The stepped noise trace of the last shape, computed the long way: 120 steps per cycle.
float noiseStep(int p)
{
    const uint32_t n = (uint32_t)std::floor((float)p / 96.0f * 120.0f);
    const uint32_t g = 1401181143u - n * 1640531535u;
    const uint32_t h = (g ^ (g >> 13)) * 1540483477u;
    return 0.9f * ((float)((h ^ (h >> 15)) & 0xFFFFu) / 32767.5f - 1.0f);
}
} // namespace

TEST(LfoScope, TraceFollowsTheShapePositionAndPolarity)
{
    // Sine: a full cycle over the 97 points.
    EXPECT_NEAR(LfoScope::traceValue(0.0f, 0, false, 1.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(LfoScope::traceValue(0.0f, 24, false, 1.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(LfoScope::traceValue(0.0f, 72, false, 1.0f), -1.0f, 1e-5f);
    // Half way between "8 steps" (8) and "rise" (9): the mean of the two at every point.
    for (int p : {0, 10, 48, 90})
    {
        const float x = (float)p / 96.0f;
        const float steps = std::min(std::floor(8.0f * x), 7.0f) / 3.5f - 1.0f;
        const float rise = 2.0f * (std::exp(4.0f * x) - 1.0f) / 53.59815f - 1.0f;
        EXPECT_NEAR(LfoScope::traceValue(8.5f / 17.0f, p, false, 1.0f), 0.5f * (steps + rise), 1e-4f) << p;
    }
    // Unipolar: 0 .. 1 with the depth's sign.
    EXPECT_NEAR(LfoScope::traceValue(0.0f, 24, true, 0.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(LfoScope::traceValue(0.0f, 72, true, 0.5f), 0.0f, 1e-5f);
    EXPECT_NEAR(LfoScope::traceValue(0.0f, 24, true, -0.5f), -1.0f, 1e-5f);
    EXPECT_NEAR(LfoScope::traceValue(0.0f, 0, true, -0.5f), -0.5f, 1e-5f);
    // Out-of-range shapes are clamped, never read outside the table.
    EXPECT_NEAR(LfoScope::traceValue(-3.0f, 24, false, 1.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(LfoScope::traceValue(NAN, 24, false, 1.0f), 1.0f, 1e-5f);
}

TEST(LfoScope, LastShapeIsAFixedSteppedNoise)
{
    float lo = 1.0f, hi = -1.0f;
    for (int p = 0; p < LfoScope::points; ++p)
    {
        const float v = LfoScope::traceValue(1.0f, p, false, 1.0f);
        ASSERT_NEAR(v, noiseStep(p), 1e-5f) << p;
        EXPECT_EQ(v, LfoScope::traceValue(5.0f, p, false, 1.0f));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, -0.4f);
    EXPECT_GT(hi, 0.4f);
}
