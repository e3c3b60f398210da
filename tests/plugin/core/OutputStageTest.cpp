#include "plugin/core/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

struct Run
{
    std::vector<float> l, r;
};

// Runs a stage over a constant or square input in 256-sample blocks.
Run run(qn::OutputStage& stage, int n, float volume, bool limit, float amplitude, bool square)
{
    Run out{std::vector<float>((size_t)n), std::vector<float>((size_t)n)};
    for (int k = 0; k < n; ++k)
    {
        const float x = square ? ((k / 50) % 2 ? -amplitude : amplitude) : amplitude;
        out.l[(size_t)k] = out.r[(size_t)k] = x;
    }
    for (int start = 0; start < n; start += 256)
        stage.process(out.l.data() + start, out.r.data() + start, std::min(256, n - start), kRate, volume,
                      limit);
    return out;
}

float peak(const std::vector<float>& x, size_t from, size_t to)
{
    float p = 0;
    for (size_t k = from; k < to; ++k)
        p = std::max(p, std::fabs(x[k]));
    return p;
}
} // namespace

TEST(OutputStage, GainAndDriveFollowVolume)
{
    struct Case
    {
        float volume, gain, drive;
    };
    for (const auto& c : {Case{-36, 0.01585f, 0}, Case{0, 1, 0}, Case{6, 1.9953f, 1}, Case{3, 1.4125f, 0.5f}})
    {
        qn::OutputStage stage;
        stage.prepare(kRate);
        run(stage, 4800, c.volume, false, 0.0f, false);
        EXPECT_NEAR(stage.outputGain, c.gain, 1e-3) << c.volume;
        EXPECT_NEAR(stage.drive, c.drive, 1e-3) << c.volume;
    }
}

TEST(OutputStage, FirstBlockStartsAtTargetThenGlides)
{
    qn::OutputStage stage;
    stage.prepare(kRate);
    float l = 0.5f, r = 0.5f;
    stage.process(&l, &r, 1, kRate, -12.0f, false);
    EXPECT_NEAR(l, 0.5f * std::pow(10.0f, -0.6f), 1e-4); // no ramp from unity

    // A later change moves with the 20 ms coefficient: 63 % of the way after 20 ms.
    run(stage, 4800, -12.0f, false, 0.0f, false);
    run(stage, 960, 0.0f, false, 0.0f, false);
    const float from = std::pow(10.0f, -0.6f);
    EXPECT_NEAR((stage.outputGain - from) / (1.0f - from), 1.0f - std::exp(-1.0f), 0.01f);
}

TEST(OutputStage, LimiterHoldsTheCeilingAndRecovers)
{
    qn::OutputStage limited;
    limited.prepare(kRate);
    const auto on = run(limited, 48000, 6.0f, true, 1.0f, true);
    EXPECT_LE(peak(on.l, 0, on.l.size()), qn::OutputStage::kLimiterCeiling + 1e-5f);
    EXPECT_GT(peak(on.l, 24000, 48000), 0.85f);

    qn::OutputStage open;
    open.prepare(kRate);
    const auto off = run(open, 48000, 6.0f, false, 1.0f, true);
    // Without the limiter the full drive curve still leaves the square well above the ceiling:
    // +2 / -2 become +0.753 / -1.340, and with the DC blocker settled about +-1.05.
    EXPECT_GT(peak(off.l, 24000, 48000), 1.0f);
    EXPECT_LT(peak(off.l, 24000, 48000), 1.15f);

    // After the loud passage the gain returns toward 1 with the 120 ms release.
    run(limited, 48000, 0.0f, true, 0.1f, false);
    EXPECT_GT(limited.limiterGain, 0.999f);
}

// After a loud passage the limiter's gain returns toward 1 with a time constant of 120 ms at any
// sample rate: the share of the gain reduction still left decays as e^(-t / 120 ms). A stage
// without the limiter, fed the same input, is the reference: the ratio of the two outputs is the
// limiter's gain, read at the peaks of the quiet sine that follows the loud one.
TEST(OutputStage, LimiterReleasesWithA120MillisecondTimeConstant)
{
    struct Reading
    {
        double ms, left;
    };
    const Reading readings[] = {{60, 0.6065}, {120, 0.3679}, {240, 0.1353}};
    for (double rate : {48000.0, 96000.0})
    {
        qn::OutputStage on, off;
        on.prepare(rate);
        off.prepare(rate);
        const int period = (int)(rate / 1000.0); // 1 kHz
        const int loud = 200 * period, total = 600 * period;
        std::vector<float> limited((size_t)total), open((size_t)total);
        for (int k = 0; k < total; ++k)
            limited[(size_t)k] = open[(size_t)k] =
                (k < loud ? 2.0f : 0.1f) * (float)std::sin(2.0 * M_PI * k / period);
        for (int start = 0; start < total; start += 256)
        {
            const int n = std::min(256, total - start);
            on.process(limited.data() + start, limited.data() + start, n, rate, 0.0f, true);
            off.process(open.data() + start, open.data() + start, n, rate, 0.0f, false);
        }
        auto reduction = [&](int k) { return 1.0 - limited[(size_t)k] / open[(size_t)k]; };
        const int first = loud + period / 4; // the first quiet peak
        ASSERT_GT(reduction(first), 0.4) << "the loud passage pulls the gain down to about 0.891 / 2";
        for (const auto& r : readings)
        {
            const int k = first + (int)std::lround(r.ms * rate / 1000.0);
            EXPECT_NEAR(reduction(k) / reduction(first), r.left, 0.01) << r.ms << " ms at " << rate << " Hz";
        }
    }
}

TEST(OutputStage, BlocksDc)
{
    qn::OutputStage stage;
    stage.prepare(kRate);
    const auto out = run(stage, 96000, 0.0f, false, 0.5f, false);
    EXPECT_NEAR(out.l[0], 0.5f, 1e-6);
    // Pole 0.9995: the level after k samples is 0.5 * 0.9995^k.
    EXPECT_NEAR(out.l[4000], 0.5f * std::pow(0.9995f, 4000.0f), 1e-3);
    EXPECT_LT(std::fabs(out.l.back()), 1e-6f);
}

TEST(OutputStage, NonFiniteSamplesBecomeSilenceAndDoNotStick)
{
    qn::OutputStage stage;
    stage.prepare(kRate);
    const float inf = std::numeric_limits<float>::infinity();
    float l[4] = {0.1f, inf, std::numeric_limits<float>::quiet_NaN(), 3e38f};
    float r[4] = {0.1f, -inf, 0.2f, 3e38f};
    stage.process(l, r, 4, kRate, 6.0f, true);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(std::isfinite(l[k]) && std::isfinite(r[k])) << k;
        EXPECT_LE(std::fabs(l[k]), 1.0f);
    }
    // The very next block plays normally again.
    const auto after = run(stage, 4800, 0.0f, true, 0.25f, true);
    EXPECT_GT(peak(after.l, 2400, 4800), 0.2f);
    EXPECT_TRUE(std::isfinite(stage.dcOut[0]) && std::isfinite(stage.dcIn[1]));
}

TEST(OutputStage, OneChannelBufferKeepsTheRightResult)
{
    qn::OutputStage stereo, mono;
    stereo.prepare(kRate);
    mono.prepare(kRate);
    std::vector<float> l(512, 0.3f), r(512, 0.3f), m(512, 0.3f);
    stereo.process(l.data(), r.data(), 512, kRate, 4.0f, true);
    mono.process(m.data(), m.data(), 512, kRate, 4.0f, true);
    for (size_t k = 0; k < 512; ++k)
        ASSERT_FLOAT_EQ(m[k], r[k]) << k;
}

// Hosts call with any block size, and a settled stage takes cheaper loops than a gliding one:
// through volume changes (with and without drive), limiting and its release, every split of the
// same signal gives the same samples to the bit.
TEST(OutputStage, BlockSizeDoesNotChangeTheResult)
{
    const int n = 30000;
    std::vector<float> l((size_t)n), r((size_t)n);
    for (int k = 0; k < n; ++k)
    {
        // Just above the ceiling (but below full scale) from rest, later limited hard.
        const float loud = k > 4000 && k < 8000 ? 0.95f : k > 14000 && k < 16000 ? 1.6f : 0.3f;
        l[(size_t)k] = loud * std::sin(0.013f * (float)k);
        r[(size_t)k] = loud * std::cos(0.007f * (float)k) + 0.05f;
    }
    const auto render = [&](int block)
    {
        qn::OutputStage stage;
        stage.prepare(kRate);
        ::Run out{l, r};
        for (int start = 0; start < n; start += block)
        {
            const float volume = start < 12000 ? 0.0f : start < 18000 ? 4.0f : start < 20000 ? -9.0f : 0.0f;
            stage.process(out.l.data() + start, out.r.data() + start, std::min(block, n - start), kRate,
                          volume, true);
        }
        return out;
    };
    const ::Run reference = render(1);
    EXPECT_LE(peak(reference.l, 4000, 8000), qn::OutputStage::kLimiterCeiling + 1e-5f);
    EXPECT_GT(peak(reference.l, 4000, 8000), 0.85f);
    for (int block : {16, 80, 400, 2000}) // each divides the change points
    {
        const ::Run split = render(block);
        EXPECT_EQ(split.l, reference.l) << "block " << block;
        EXPECT_EQ(split.r, reference.r) << "block " << block;
    }
}
