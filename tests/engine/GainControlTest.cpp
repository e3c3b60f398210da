/*
 * Checks a gain stage that clamps stereo or mono input, follows its peak, ramps the gain and mixes
 * in saturation. The first tests feed constant input to a fresh GainControl and compare its
 * output, or its level, gain and saturation fields, with hand-derived numbers. The last test runs
 * a plain sample-by-sample model beside the real stage and compares bit patterns after every
 * block. State carries from one Process call to the next, so the number and order of calls are
 * part of what each test expects.
 */
#include "engine/GainControl.h"

#include "engine/Engine.h"
#include "tests/engine/EngineDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace mirelport
{
namespace
{

constexpr size_t kBlock = 8;

float Db(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// Runs `blocks` blocks of a constant input and returns the last frame.
mirel::Frame<float> RunBlocks(GainControl& gc, int blocks, float gainDb, bool mono, float inL, float inR,
                              bool measure = true)
{
    // The input is constant and the output buffer is overwritten by each block, so only gc carries
    // anything forward. The last frame is the one where the block's ramps have arrived. At least
    // one block is needed, or the frame returned was never processed.
    std::vector<float> l(kBlock, inL), r(kBlock, inR);
    std::vector<mirel::Frame<float>> out(kBlock);
    for (int b = 0; b < blocks; ++b)
        gc.Process(measure, gainDb, mono, l.data(), r.data(), out.data(), kBlock);
    return out.back();
}

// One row of the output table: a constant input pair and the frame expected once the ramps have
// settled.
struct OutputCase
{
    const char* name;
    int32_t mode;
    float gainDb;
    bool mono;
    float inL, inR;
    float outL, outR;
};

TEST(GainControl, ShapesTheInputPerMode)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The largest float below 1. Input clamps here on the positive side but at exactly -1 on the
    // negative side.
    const float below1 = 0.99999994f;
    // The saturation curve at 0.05 (silence plus the bias) and at 1.0.
    const float s005 = 0.05f * (0.05f * 0.05f + 27.0f) / (9.0f * 0.05f * 0.05f + 27.0f);
    const float silence = 0.95f * s005 - 0.05f; // about -0.0025
    // The "saturation limits" row shows what the bias does: 0.9 at +12 dB is about 3.58, past the
    // flat point on both sides, so the left gives 0.95 - 0.05 = 0.9 and the right gives -0.95 -
    // 0.05 = -1.
    const OutputCase cases[] = {
        {"gain below -24 dB clamps", GainControl::kClipOnly, -40.0f, false, 0.5f, 0.5f, 0.5f * Db(-24.0f),
         0.5f * Db(-24.0f)},
        {"gain above +12 dB clamps", GainControl::kClipOnly, 20.0f, false, 0.1f, 0.1f, 0.1f * Db(12.0f),
         0.1f * Db(12.0f)},
        {"NaN gain reads as the floor", GainControl::kClipOnly, nan, false, 0.5f, 0.5f, 0.5f * Db(-24.0f),
         0.5f * Db(-24.0f)},
        {"clip only keeps silence", GainControl::kClipOnly, 0.0f, false, 0.0f, 0.0f, 0.0f, 0.0f},
        {"stereo stays apart", GainControl::kClipOnly, 0.0f, false, 0.3f, -0.7f, 0.3f, -0.7f},
        {"mono takes the left input", GainControl::kClipOnly, 0.0f, true, 0.3f, -0.7f, 0.3f, 0.3f},
        {"gain clips at full scale", GainControl::kClipOnly, 12.0f, false, 0.5f, -0.5f, 1.0f, -1.0f},
        {"input clamps below +1", GainControl::kClipOnly, 0.0f, false, 2.0f, -3.0f, below1, -1.0f},
        {"NaN input is silence", GainControl::kClipOnly, 0.0f, false, nan, nan, 0.0f, 0.0f},
        {"saturated silence", GainControl::kSaturate, 0.0f, false, 0.0f, 0.0f, silence, silence},
        {"saturated NaN is saturated silence", GainControl::kSaturate, 0.0f, false, nan, 0.0f, silence,
         silence},
        // u = 0.95 + 0.05 = 1: the curve gives 28/36.
        {"saturation curve", GainControl::kSaturate, 0.0f, false, 0.95f, 0.95f, 0.95f * 28.0f / 36.0f - 0.05f,
         0.95f * 28.0f / 36.0f - 0.05f},
        // Beyond |u| = 3 the curve is flat at +-1.
        {"saturation limits", GainControl::kSaturate, 12.0f, false, 0.9f, -0.9f, 0.9f, -1.0f},
        {"quiet input passes unsaturated", GainControl::kSaturateByLevel, 0.0f, false, 0.3f, -0.3f, 0.3f,
         -0.3f},
    };
    for (const OutputCase& c : cases)
    {
        // A new object for each case, because the gain jumps to its target only on the first call
        // and would otherwise ramp from the previous case's gain.
        GainControl gc;
        gc.mode = c.mode;
        // The first block jumps to the gain and ramps the saturation in; the second is steady.
        const mirel::Frame<float> f = RunBlocks(gc, 2, c.gainDb, c.mono, c.inL, c.inR);
        EXPECT_NEAR(f.l, c.outL, 2e-6f) << c.name;
        EXPECT_NEAR(f.r, c.outR, 2e-6f) << c.name;
        // The tolerance above would accept a tiny residue, but without saturation silence and NaN
        // input must come out as exactly zero.
        if (c.outL == 0.0f)
        {
            EXPECT_EQ(f.l, 0.0f) << c.name;
        }
        // A NaN that got into the follower would stay, since each update builds on the previous
        // level.
        EXPECT_TRUE(std::isfinite(gc.level)) << c.name;
    }
}

TEST(GainControl, JumpsToTheFirstGainThenRampsAcrossEachBlock)
{
    GainControl gc;
    std::vector<float> in(kBlock, 0.25f);
    std::vector<mirel::Frame<float>> out(kBlock);

    gc.Process(true, -6.0f, false, in.data(), in.data(), out.data(), kBlock);
    for (size_t i = 0; i < kBlock; ++i)
        EXPECT_NEAR(out[i].l, 0.25f * Db(-6.0f), 1e-7f) << i;

    gc.Process(true, 0.0f, false, in.data(), in.data(), out.data(), kBlock);
    // The gain moves before each sample is scaled, hence i + 1. From -6 dB (about 0.501) the step
    // is about 0.0624, so the first sample is scaled by about 0.564 and the eighth by 1.
    const float step = (1.0f - Db(-6.0f)) / kBlock;
    for (size_t i = 0; i < kBlock; ++i)
        EXPECT_NEAR(out[i].l, 0.25f * (Db(-6.0f) + step * static_cast<float>(i + 1)), 1e-6f) << i;
    EXPECT_NEAR(gc.gain, 1.0f, 1e-6f);
    EXPECT_EQ(gc.gainNow, gc.gain);
}

// One follower update: start seeds the level, and expected is the level after a single sample.
struct LevelCase
{
    const char* name;
    float start;
    float inL, inR;
    bool mono;
    bool measure;
    float expected;
};

TEST(GainControl, LevelFollowerMeasuresBeforeTheGain)
{
    const float release = 1.0f / 48000.0f;
    // The follower covers a tenth of the distance when rising: from 0 towards 0.5 gives 0.05.
    // Falling, it covers 2 * release, so 0.5 loses only about 0.00002. The release row relies on
    // the object's default release being 1/48000.
    const LevelCase cases[] = {
        {"attack", 0.0f, 0.5f, 0.0f, false, true, 0.05f},
        {"release is slow", 0.5f, 0.0f, 0.0f, false, true, 0.5f - 2.0f * release * 0.5f},
        {"the louder channel counts", 0.0f, 0.2f, -0.6f, false, true, 0.06f},
        {"mono ignores the right input", 0.0f, 0.2f, -0.6f, true, true, 0.02f},
        {"below -1 counts as 1", 0.0f, -2.0f, 0.0f, false, true, 0.1f},
        {"above +1 is limited", 0.0f, 2.0f, 0.0f, false, true, 0.1f * 0.99999994f},
        {"still while not measuring", 0.5f, 1.0f, 1.0f, false, false, 0.5f},
    };
    for (const LevelCase& c : cases)
    {
        GainControl gc;
        gc.level = c.start;
        mirel::Frame<float> out;
        // +12 dB: the follower must not see the gain.
        gc.Process(c.measure, 12.0f, c.mono, &c.inL, &c.inR, &out, 1);
        EXPECT_NEAR(gc.level, c.expected, 1e-7f) << c.name;
    }
}

// In the level-driven mode the saturation mix follows the gained peak from 0.75 (none) to 1.25 (all).
TEST(GainControl, SaturationByLevelFollowsTheGainedPeak)
{
    struct Case
    {
        float gainDb;
        float input;
        float saturation;
    };
    // At 3 dB, 0.6 becomes about 0.848, and (0.848 - 0.75) * 2 gives about 0.195. At 12 dB the
    // peak is about 1.99, so the mix is held at 1.
    const Case cases[] = {
        {0.0f, 0.5f, 0.0f},
        {0.0f, 1.0f, 0.5f}, // peak limited to just below 1: (1 - 0.75) * 2
        {3.0f, 0.6f, (0.6f * Db(3.0f) - 0.75f) * 2.0f},
        {12.0f, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
    {
        GainControl gc;
        gc.mode = GainControl::kSaturateByLevel;
        // The mix is driven by the level, which approaches the input peak gradually. 200 blocks
        // are 1600 samples, enough for the remaining distance to vanish.
        RunBlocks(gc, 200, c.gainDb, false, c.input, c.input);
        EXPECT_NEAR(gc.saturation, c.saturation, 1e-4f) << c.gainDb << " dB, " << c.input;
    }
}

// One block sample by sample, every operation in the order the gain control's arithmetic is
// defined in: clamp, peak, follower, ramps, clip and the biased saturation mix.
void ReferenceBlock(GainControl& gc, bool measure, float gainDb, bool mono, const float* inL,
                    const float* inR, mirel::Frame<float>* out, size_t n)
{
    const float below1 = 0.99999994f;
    // NaN fails both range comparisons and would pass through, so it is caught first and becomes
    // 0. Infinities end at the limits.
    auto clampIn = [&](float x) { return x != x ? 0.0f : (x < -1.0f ? -1.0f : (x > below1 ? below1 : x)); };
    // Needs the raw sample as well as the clamped one: anything below -1 counts as exactly 1,
    // while every other peak stops just below 1.
    auto peak = [&](float raw, float c)
    {
        const float a = c < 0.0f ? -c : c;
        return raw < -1.0f ? 1.0f : (a < below1 ? a : below1);
    };
    // The curve meets its flat parts without a jump: at u = 3 it gives 3 * 36 / 108 = 1.
    auto saturate = [](float u)
    { return u < -3.0f ? -1.0f : (u > 3.0f ? 1.0f : u * (u * u + 27.0f) / (9.0f * (u * u) + 27.0f)); };
    // The comparison is written so that a NaN gain fails it and takes the -24 dB floor.
    const float db = gainDb > -24.0f ? (gainDb < 12.0f ? gainDb : 12.0f) : -24.0f;
    const float target = std::pow(10.0f, db / 20.0f);
    if (!gc.started)
    {
        gc.gain = target;
        gc.started = true;
    }
    // An empty first block has already set the gain above, but leaves gainNow, the level and the
    // saturation as they were.
    if (n == 0)
        return;
    float satTarget = gc.mode == GainControl::kSaturate ? 1.0f : 0.0f;
    if (gc.mode == GainControl::kSaturateByLevel)
    {
        // Uses the level left by the previous block and this block's target gain, not the ramped
        // one, so the mix reacts to a new peak one block later.
        const float s = (gc.level * target - 0.75f) * 2.0f;
        satTarget = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    }
    // Starting from the gain actually reached, each block also absorbs the rounding left by the
    // last ramp.
    const float gainStep = (target - gc.gain) / static_cast<float>(n);
    const float satStep = (satTarget - gc.saturation) / static_cast<float>(n);
    const float* right = mono ? inL : inR;
    for (size_t i = 0; i < n; ++i)
    {
        const float l = clampIn(inL[i]);
        const float r = clampIn(right[i]);
        if (measure)
        {
            const float a = peak(inL[i], l);
            const float b = peak(right[i], r);
            const float p = a > b ? a : b;
            gc.level += (p > gc.level ? 0.1f : 2.0f * gc.release) * (p - gc.level);
        }
        gc.gain += gainStep;
        gc.saturation += satStep;
        const float x[2] = {gc.gain * l, gc.gain * r};
        float y[2];
        for (int c = 0; c < 2; ++c)
        {
            // The saturated path starts from the unclipped x. A mix of 0 leaves the clipped sample
            // h, and a mix of 1 replaces it with the curve.
            const float h = x[c] < -1.0f ? -1.0f : (x[c] > 1.0f ? 1.0f : x[c]);
            y[c] = gc.mode == GainControl::kClipOnly
                       ? h
                       : h + (0.95f * saturate(x[c] + 0.05f) - 0.05f - h) * gc.saturation;
        }
        out[i] = {y[0], y[1]};
    }
    gc.gainNow = gc.gain;
}

using mirelport::test::Bits;

// Blocks are worked four samples at a time and a ramp with a zero step is not summed; whatever the
// block size, mode, gain move or input, every output and state bit must match the reference.
TEST(GainControl, EveryBlockMatchesTheSampleBySampleArithmetic)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {0.0f, -0.0f, inf, -inf, nan, 1e-40f, -1.0f, 0.99999994f, 1.0f, -3.0f};
    // Covers whole groups of four, groups with one to three samples left over, blocks shorter than
    // a group, and an empty block.
    const size_t sizes[] = {12, 8, 6, 1, 3, 4, 5, 13, 24, 0};
    // A fixed seed keeps failures repeatable. The sequence runs on across modes and starting
    // values, so each combination gets different samples.
    uint32_t noise = 9;
    auto random = [&noise]
    {
        noise = noise * 1664525u + 1013904223u;
        return noise;
    };
    for (int32_t mode = GainControl::kClipOnly; mode <= GainControl::kSaturateByLevel; ++mode)
    {
        // Negative zero matters here: adding a zero step turns -0.0 into +0.0, so a ramp that is
        // skipped must still leave the same bits as one that is summed.
        for (const float startSaturation : {0.0f, -0.0f, 0.4f})
        {
            GainControl gc, reference;
            gc.mode = reference.mode = mode;
            gc.saturation = reference.saturation = startSaturation;
            for (int b = 0; b < 400; ++b)
            {
                const size_t n = sizes[b % 10];
                std::vector<float> l(n), r(n);
                for (size_t i = 0; i < n; ++i)
                {
                    const uint32_t k = random();
                    // About one sample in eleven is a special value. The others spread over -1.5
                    // to 1.5, so both input clamps are reached.
                    l[i] = k % 11 == 0 ? specials[(k >> 4) % 10]
                                       : 3.0f * (static_cast<float>(k >> 8) / 16777216.0f - 0.5f);
                    r[i] = k % 3 == 0 ? -l[i] : 0.5f * l[i];
                }
                // Gain held for stretches, then moved.
                const float gainDb = (b / 20) % 3 == 1 ? static_cast<float>(b % 7) * 4.0f - 14.0f : 0.0f;
                const bool measure = b % 9 != 4;
                const bool mono = (b / 50) % 2 == 1;
                std::vector<mirel::Frame<float>> out(n), expected(n);
                gc.Process(measure, gainDb, mono, l.data(), r.data(), out.data(), n);
                ReferenceBlock(reference, measure, gainDb, mono, l.data(), r.data(), expected.data(), n);
                for (size_t i = 0; i < n; ++i)
                {
                    // Bit patterns tell -0.0 from 0.0 and let equal NaNs match, which a float
                    // comparison would not. Stopping at the first mismatch matters because the
                    // carried state would spread it to later blocks.
                    ASSERT_EQ(Bits(out[i].l), Bits(expected[i].l))
                        << mode << ", block " << b << ", sample " << i;
                    ASSERT_EQ(Bits(out[i].r), Bits(expected[i].r))
                        << mode << ", block " << b << ", sample " << i;
                }
                ASSERT_EQ(Bits(gc.level), Bits(reference.level)) << mode << ", block " << b;
                ASSERT_EQ(Bits(gc.gain), Bits(reference.gain)) << mode << ", block " << b;
                ASSERT_EQ(Bits(gc.saturation), Bits(reference.saturation)) << mode << ", block " << b;
                ASSERT_EQ(Bits(gc.gainNow), Bits(reference.gainNow)) << mode << ", block " << b;
            }
        }
    }
}

} // namespace
} // namespace mirelport
