#include "dsp/PeakLimiter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirel
{
namespace
{

// Largest |output| of a sustained sine through a fresh limiter, after the first `settle` samples.
float SettledPeak(float amplitude, float threshold, int settle, int total)
{
    PeakLimiter limiter;
    limiter.Init(0.5f, 0.5f, 1.0f / 48000.0f, threshold);
    float peak = 0.0f;
    for (int i = 0; i < total; ++i)
    {
        // 1 kHz at 48 kHz, the channels in quadrature so that the frame peak never drops to 0.
        const float phase = 6.2831853f * static_cast<float>(i) / 48.0f;
        Frame<float> f = {amplitude * std::sin(phase), amplitude * std::cos(phase)};
        limiter.Process(&f, 1);
        if (i >= settle)
            peak = std::fmax(peak, std::fmax(std::fabs(f.l), std::fabs(f.r)));
    }
    return peak;
}

TEST(PeakLimiter, HoldsSustainedPeaksAtTheThresholdAndPassesQuietOnes)
{
    struct Case
    {
        float amplitude;
        float threshold;
    };
    for (const Case& c :
         {Case{0.5f, 0.9f}, Case{0.89f, 0.9f}, Case{2.0f, 0.9f}, Case{10.0f, 0.95f}, Case{40.0f, 0.9f}})
    {
        const float expected = std::fmin(c.amplitude, c.threshold);
        // Within 200 samples (4 ms) of a step the peaks are at most 1 % above the threshold...
        EXPECT_LE(SettledPeak(c.amplitude, c.threshold, 200, 48000), expected * 1.01f) << c.amplitude;
        // ...and, once settled, a loud signal sits at the threshold rather than below it.
        EXPECT_NEAR(SettledPeak(c.amplitude, c.threshold, 4800, 48000), expected, expected * 0.01f)
            << c.amplitude;
    }
}

TEST(PeakLimiter, ReleasesOverItsReleaseTime)
{
    PeakLimiter limiter;
    const float rate = 48000.0f;
    limiter.Init(0.5f, 0.5f, 1.0f / (4.0f * rate), 0.9f); // 4 s release
    for (int i = 0; i < 4800; ++i)
        limiter.Gain({1.8f, 1.8f});
    EXPECT_NEAR(limiter.Gain({1.8f, 1.8f}), 0.5f, 0.01f);
    // After the loud part the gain recovers slowly: still ducked a quarter of a second later, back
    // to unity once the second stage has fallen below the threshold. Two cascaded 4 s stages from
    // 1.8 towards 0.1 cross 0.9 after about 7 s.
    float gain = 0.0f;
    for (int i = 0; i < 12000; ++i)
        gain = limiter.Gain({0.1f, 0.1f});
    EXPECT_LT(gain, 0.6f);
    for (int i = 0; i < static_cast<int>(6.0f * rate); ++i)
        gain = limiter.Gain({0.1f, 0.1f});
    EXPECT_LT(gain, 1.0f);
    for (int i = 0; i < static_cast<int>(1.5f * rate); ++i)
        gain = limiter.Gain({0.1f, 0.1f});
    EXPECT_EQ(gain, 1.0f);
}

TEST(PeakLimiter, CountsWildPeaksAsTheLargestPeak)
{
    for (float wild : {1.0e30f, INFINITY, NAN})
    {
        PeakLimiter limiter;
        limiter.Init(0.5f, 0.5f, 1.0f / 48000.0f, 0.9f);
        limiter.Gain({wild, 0.0f});
        EXPECT_TRUE(std::isfinite(limiter.envelope)) << wild;
        EXPECT_TRUE(std::isfinite(limiter.level)) << wild;
        // One sample is caught by the fast stages, but the gain stays a usable number.
        const float g = limiter.Gain({0.0f, 0.0f});
        EXPECT_GT(g, 0.0f);
        EXPECT_LE(g, 1.0f);
    }
}

} // namespace
} // namespace mirel
