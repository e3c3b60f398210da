/*
 * Checks the LFO's table of synced divisions, its waveform function and its random source.
 * frameValue takes a shape index, a phase and an optional noise record: with a record the random
 * shapes 14 to 17 read its fields, and with nullptr they become fixed functions of the phase. The
 * tests cover both paths, then step the generator behind the record by itself.
 */
#include "plugin/core/LfoShapes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel::lfo;

TEST(LfoShapes, DivisionTableIsInBeatsOfQuarterNotes)
{
    ASSERT_EQ(kDivisionNames.size(), kDivisionBeats.size());
    struct Case
    {
        const char* name;
        double beats;
    };
    // Dotted lengths are 1.5 times the plain one and triplets two thirds of it: "1/16 t" is 0.25 ×
    // 2/3 = 1/6 beat.
    for (const Case c : {Case{"8 bars", 32}, Case{"1 bar", 4}, Case{"1/4 d", 1.5}, Case{"1/8 d", 0.75},
                         Case{"1/4 t", 2.0 / 3.0}, Case{"1/16 t", 1.0 / 6.0}, Case{"1/32", 0.125}})
    {
        int i = 0;
        while (i < kDivisionCount && std::string(kDivisionNames[(size_t)i]) != c.name)
            ++i;
        // A name that isn't in the table leaves i at kDivisionCount, so this must stop the test
        // before i is used as an index.
        ASSERT_LT(i, kDivisionCount) << c.name;
        EXPECT_DOUBLE_EQ(kDivisionBeats[(size_t)i], c.beats) << c.name;
    }
    for (int i = 1; i < kDivisionCount; ++i)
        EXPECT_LT(kDivisionBeats[(size_t)i], kDivisionBeats[(size_t)i - 1]) << "longest first";
}

TEST(LfoShapes, WaveformValues)
{
    struct Case
    {
        int shape;
        float phase, value;
    };
    // The curve e^(4x), rescaled to run from -1 to 1, taken at x = 0.5: 2 × 6.389 / 53.598 - 1 =
    // -0.762.
    const float riseHalf = 2.0f * (std::exp(2.0f) - 1.0f) / (std::exp(4.0f) - 1.0f) - 1.0f;
    // Phases on both sides of a jump pin the edge: shape 4 is still 1 at 0.49 and already -1 at
    // 0.5. Shape 7 keeps its top step at phase 1.0, and the out-of-range indices -1 and 18 give 0.
    for (const Case c : {Case{0, 0.25f, 1.0f},
                         Case{0, 0.75f, -1.0f},
                         Case{1, 0.0f, -1.0f},
                         Case{1, 0.5f, 1.0f},
                         Case{1, 0.75f, 0.0f},
                         Case{2, 0.75f, 0.5f},
                         Case{3, 0.25f, 0.5f},
                         Case{4, 0.49f, 1.0f},
                         Case{4, 0.5f, -1.0f},
                         Case{5, 0.24f, 1.0f},
                         Case{5, 0.26f, -1.0f},
                         Case{6, 0.09f, 1.0f},
                         Case{6, 0.11f, -1.0f},
                         Case{7, 0.3f, -1.0f / 3.0f},
                         Case{7, 0.99f, 1.0f},
                         Case{7, 1.0f, 1.0f},
                         Case{8, 0.0f, -1.0f},
                         Case{8, 0.9f, 1.0f},
                         Case{8, 0.2f, 1.0f / 3.5f - 1.0f},
                         Case{9, 0.0f, -1.0f},
                         Case{9, 1.0f, 1.0f},
                         Case{9, 0.5f, riseHalf},
                         Case{10, 0.0f, 1.0f},
                         Case{10, 0.5f, riseHalf},
                         Case{11, 0.0f, -1.0f},
                         Case{11, 0.5f, 1.0f},
                         Case{12, 0.25f, 0.6f},
                         Case{13, 0.25f, 1.0f},
                         Case{13, 0.5f, 0.0f},
                         Case{18, 0.3f, 0.0f},
                         Case{-1, 0.3f, 0.0f}})
        EXPECT_NEAR(frameValue(c.shape, c.phase, nullptr), c.value, 2e-5)
            << frameName(c.shape) << " at " << c.phase;
    EXPECT_STREQ(frameName(12), "harmonic");
    EXPECT_STREQ(frameName(17), "noise");
}

TEST(LfoShapes, RandomShapesReadTheNoiseRecord)
{
    // Each field gets a different value, so a shape that reads the wrong one fails.
    LfoNoise noise;
    noise.prev = -0.5f;
    noise.next = 0.7f;
    noise.driftValue = 0.3f;
    noise.white = -0.9f;
    EXPECT_FLOAT_EQ(frameValue(14, 0.0f, &noise), -0.5f);
    EXPECT_FLOAT_EQ(frameValue(14, 0.5f, &noise), 0.1f); // half way on the cosine ease
    EXPECT_FLOAT_EQ(frameValue(14, 1.0f, &noise), 0.7f);
    EXPECT_FLOAT_EQ(frameValue(15, 0.2f, &noise), 0.7f);
    EXPECT_FLOAT_EQ(frameValue(16, 0.2f, &noise), 0.3f);
    EXPECT_FLOAT_EQ(frameValue(17, 0.2f, &noise), -0.9f);
}

TEST(LfoShapes, HashedRandomShapesAreFixedBoundedAndSegmented)
{
    for (int shape = 0; shape < kShapeCount; ++shape)
        for (int i = 0; i <= 1000; ++i)
        {
            const float x = (float)i / 1000.0f;
            const float v = frameValue(shape, x, nullptr);
            ASSERT_TRUE(std::fabs(v) <= 1.0f + 1e-6f) << frameName(shape) << " at " << x << ": " << v;
            ASSERT_EQ(v, frameValue(shape, x, nullptr));
        }
    // random 1 is continuous across its four segments and not flat.
    for (float edge : {0.25f, 0.5f, 0.75f})
        EXPECT_NEAR(frameValue(14, edge - 1e-4f, nullptr), frameValue(14, edge, nullptr), 1e-3) << edge;
    EXPECT_NE(frameValue(14, 0.0f, nullptr), frameValue(14, 0.25f, nullptr));
    // random 2 holds one value per sixth, and the sixths differ.
    EXPECT_EQ(frameValue(15, 0.01f, nullptr), frameValue(15, 0.16f, nullptr));
    // The first edge is at 1/6 = 0.1667, between these two phases.
    EXPECT_NE(frameValue(15, 0.16f, nullptr), frameValue(15, 0.17f, nullptr));
    // noise holds 120 steps per cycle.
    EXPECT_EQ(frameValue(17, 0.5f / 120.0f, nullptr), frameValue(17, 0.9f / 120.0f, nullptr));
    EXPECT_NE(frameValue(17, 0.5f / 120.0f, nullptr), frameValue(17, 1.5f / 120.0f, nullptr));
}

TEST(LfoShapes, RandomSourceIsXorshiftScaledToTheUnitInterval)
{
    LfoNoise noise;
    // The seed must not be zero, because xorshift maps zero to itself and would then repeat it
    // forever.
    noise.state = 0x01234567u;
    double sum = 0.0, lowest = 1.0, highest = -1.0;
    uint32_t previousState = noise.state;
    const int count = 100000;
    for (int i = 0; i < count; ++i)
    {
        const float v = nextRandom(noise);
        ASSERT_NE(noise.state, previousState);
        ASSERT_NE(noise.state, 0u);
        previousState = noise.state;
        ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
        sum += v;
        lowest = std::min(lowest, (double)v);
        highest = std::max(highest, (double)v);
    }
    // Uniform values in -1 to 1 deviate by 0.577, so the mean of 100000 strays by about 0.0018,
    // well inside 0.01.
    EXPECT_NEAR(sum / count, 0.0, 0.01);
    // About 50 of the 100000 draws should fall in each outer 0.001 of the range.
    EXPECT_LT(lowest, -0.999);
    EXPECT_GT(highest, 0.999);
}
