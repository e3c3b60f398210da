#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace mirelport
{
namespace
{

using GainControl = Engine::GainControl;

constexpr size_t kBlock = 8;

float Db(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// Runs `blocks` blocks of a constant input and returns the last frame.
mirel::Frame<float> RunBlocks(GainControl& gc, int blocks, float gainDb, bool mono, float inL, float inR,
                              bool measure = true)
{
    std::vector<float> l(kBlock, inL), r(kBlock, inR);
    std::vector<mirel::Frame<float>> out(kBlock);
    for (int b = 0; b < blocks; ++b)
        gc.Process(measure, gainDb, mono, l.data(), r.data(), out.data(), kBlock);
    return out.back();
}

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
    const float below1 = 0.99999994f;
    // The saturation curve at 0.05 (silence plus the bias) and at 1.0.
    const float s005 = 0.05f * (0.05f * 0.05f + 27.0f) / (9.0f * 0.05f * 0.05f + 27.0f);
    const float silence = 0.95f * s005 - 0.05f; // about -0.0025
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
        GainControl gc;
        gc.mode = c.mode;
        // The first block jumps to the gain and ramps the saturation in; the second is steady.
        const mirel::Frame<float> f = RunBlocks(gc, 2, c.gainDb, c.mono, c.inL, c.inR);
        EXPECT_NEAR(f.l, c.outL, 2e-6f) << c.name;
        EXPECT_NEAR(f.r, c.outR, 2e-6f) << c.name;
        if (c.outL == 0.0f)
        {
            EXPECT_EQ(f.l, 0.0f) << c.name;
        }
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
    const float step = (1.0f - Db(-6.0f)) / kBlock;
    for (size_t i = 0; i < kBlock; ++i)
        EXPECT_NEAR(out[i].l, 0.25f * (Db(-6.0f) + step * static_cast<float>(i + 1)), 1e-6f) << i;
    EXPECT_NEAR(gc.gain, 1.0f, 1e-6f);
    EXPECT_EQ(gc.gainNow, gc.gain);
}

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
        RunBlocks(gc, 200, c.gainDb, false, c.input, c.input);
        EXPECT_NEAR(gc.saturation, c.saturation, 1e-4f) << c.gainDb << " dB, " << c.input;
    }
}

} // namespace
} // namespace mirelport
