#include "plugin/core/Glide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tessel::dsp::Glide;

namespace
{
// Runs `samples` samples through the glide in chunks of len.
void run(Glide& glide, int samples, int len, double rate)
{
    for (int done = 0; done < samples; done += len)
        glide.step(len, rate);
}
} // namespace

TEST(Glide, ContinuousItemsFollowA20msTimeConstantWhateverTheChunkLength)
{
    struct Case
    {
        double rate;
        int len;
    };
    // Chunk lengths that divide 20 ms and 100 ms at each rate, so the check lands on a chunk edge.
    for (const Case c : {Case{48000, 64}, Case{48000, 1}, Case{44100, 63}, Case{96000, 64}, Case{32000, 40}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, chunks of " << c.len);
        std::atomic<float> time{0.0f};
        Glide glide;
        glide.addContinuous(&time);
        glide.step(c.len, c.rate); // the first chunk resets to the current values
        time = 100.0f;
        const int ms20 = (int)std::lround(c.rate * 0.02);
        run(glide, ms20, c.len, c.rate);
        EXPECT_NEAR(glide.valueOf(&time), 100.0 * (1.0 - std::exp(-1.0)), 0.02);
        run(glide, 4 * ms20, c.len, c.rate);
        EXPECT_NEAR(glide.valueOf(&time), 100.0 * (1.0 - std::exp(-5.0)), 0.02);
        EXPECT_NEAR(glide.valueOf(&time), 99.3, 0.05);
    }
}

// A parameter that once held nan or inf must not leave its glided value stuck there, and a
// non-finite switch must not keep the output fading.
TEST(Glide, RecoversFromNonFiniteValues)
{
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY};
    for (const float v : bad)
    {
        SCOPED_TRACE(v);
        std::atomic<float> time{20.0f}, quality{3.0f};
        Glide glide;
        glide.addContinuous(&time);
        glide.addSwitch(&quality);
        glide.step(64, 48000);

        time = v;
        quality = v;
        run(glide, 4800, 64, 48000);
        EXPECT_EQ(glide.valueOf(&time), 20.0f) << "held at the last finite value";
        EXPECT_EQ(glide.valueOf(&quality), 3.0f);
        EXPECT_FALSE(glide.fading());

        glide.step(64, 44100); // a rate change resets from the parameters
        EXPECT_EQ(glide.valueOf(&time), 20.0f);

        time = 50.0f;
        quality = 1.0f;
        run(glide, 44100, 63, 44100);
        EXPECT_NEAR(glide.valueOf(&time), 50.0f, 0.01f);
        EXPECT_EQ(glide.valueOf(&quality), 1.0f);
    }

    // A value that did get stuck (as before this was guarded) snaps to the next finite target.
    std::atomic<float> gain{std::nanf("")};
    Glide glide;
    glide.addContinuous(&gain);
    glide.step(64, 48000);
    EXPECT_TRUE(std::isnan(glide.valueOf(&gain)));
    gain = -3.0f;
    glide.step(64, 48000);
    EXPECT_EQ(glide.valueOf(&gain), -3.0f);
}

TEST(Glide, SettlesExactlyAndSnapsTinyRelativeJumps)
{
    std::atomic<float> a{0.0f}, b{1000.0f};
    Glide glide;
    glide.addContinuous(&a);
    glide.addContinuous(&b);
    glide.step(64, 48000);
    a = 1.0f;
    b = 1000.0005f; // below one millionth of the value: no smoothing
    glide.step(64, 48000);
    EXPECT_EQ(glide.valueOf(&b), 1000.0005f);
    EXPECT_LT(glide.valueOf(&a), 1.0f);
    run(glide, 48000, 64, 48000);
    EXPECT_EQ(glide.valueOf(&a), 1.0f);
}

TEST(Glide, SwitchChangeFadesOutTakesOverAtSilenceAndFadesIn)
{
    std::atomic<float> quality{3.0f}, mode{0.0f};
    Glide glide;
    glide.addSwitch(&quality);
    glide.addSwitch(&mode);
    glide.step(64, 48000);
    EXPECT_FALSE(glide.fading());

    quality = 0.0f;
    // 64 samples at 48 kHz are 4/9 of the 3 ms fade.
    struct Expect
    {
        float start, end, quality, mode;
    };
    const std::vector<Expect> chunks = {
        {1.0f, 5.0f / 9.0f, 3, 0}, // fading out; the engine still gets the old values
        {5.0f / 9.0f, 1.0f / 9.0f, 3, 0}, {1.0f / 9.0f, 0.0f, 3, 0}, // silent at the end of this chunk
        {0.0f, 4.0f / 9.0f, 0, 1}, // both changes land together at the silent point
        {4.0f / 9.0f, 8.0f / 9.0f, 0, 1}, {8.0f / 9.0f, 1.0f, 0, 1}, {1.0f, 1.0f, 0, 1},
    };
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "chunk " << i);
        if (i == 1)
            mode = 1.0f; // a second change during the fade-out
        glide.step(64, 48000);
        EXPECT_NEAR(glide.fadeGainAtStart(), chunks[i].start, 1e-6);
        EXPECT_NEAR(glide.fadeGainAtEnd(), chunks[i].end, 1e-6);
        EXPECT_EQ(glide.valueOf(&quality), chunks[i].quality);
        EXPECT_EQ(glide.valueOf(&mode), chunks[i].mode);
    }
    EXPECT_FALSE(glide.fading());
}

TEST(Glide, SampleRateChangeSnapsValuesAndEndsAFade)
{
    std::atomic<float> time{0.0f}, quality{3.0f};
    Glide glide;
    glide.addContinuous(&time);
    glide.addSwitch(&quality);
    glide.step(64, 48000);
    time = 100.0f;
    quality = 1.0f;
    glide.step(64, 48000);
    ASSERT_TRUE(glide.fading());
    ASSERT_LT(glide.valueOf(&time), 50.0f);

    glide.step(64, 44100);
    EXPECT_EQ(glide.valueOf(&time), 100.0f);
    EXPECT_EQ(glide.valueOf(&quality), 1.0f);
    EXPECT_FALSE(glide.fading());
}

TEST(Glide, RegistrationIgnoresNullAndDuplicatesAndSwitchesWin)
{
    std::atomic<float> a{1.0f}, b{2.0f}, unregistered{7.0f};
    Glide glide;
    glide.addContinuous(nullptr);
    glide.addSwitch(nullptr);
    glide.addContinuous(&a);
    glide.addContinuous(&a);
    glide.addContinuous(&b);
    glide.addSwitch(&b); // moves from the continuous set
    glide.addSwitch(&b);
    glide.addContinuous(&b); // already a switch
    EXPECT_EQ(glide.continuousCount(), 1);
    EXPECT_EQ(glide.switchCount(), 1);

    glide.step(64, 48000);
    b = 3.0f;
    glide.step(64, 48000);
    EXPECT_EQ(glide.valueOf(&b), 2.0f); // held while fading, not smoothed
    EXPECT_TRUE(glide.fading());
    unregistered = 8.0f;
    EXPECT_EQ(glide.valueOf(&unregistered), 8.0f);
    EXPECT_EQ(glide.valueOf(nullptr), 0.0f);
}

TEST(Glide, FadeRampIsASmoothstepOfTheLinearGainAppliedOncePerChannel)
{
    std::atomic<float> quality{3.0f};
    Glide glide;
    glide.addSwitch(&quality);
    glide.step(64, 48000);

    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    glide.applyFade(left.data(), right.data(), 64); // idle: untouched
    EXPECT_EQ(left.back(), 1.0f);

    quality = 0.0f;
    glide.step(64, 48000);
    glide.applyFade(left.data(), right.data(), 64);
    for (int j : {0, 31, 63})
    {
        const float g = 1.0f + (float)(j + 1) * (5.0f / 9.0f - 1.0f) / 64.0f;
        EXPECT_NEAR(left[(size_t)j], g * g * (3.0f - 2.0f * g), 1e-6) << j;
        EXPECT_EQ(right[(size_t)j], left[(size_t)j]);
    }

    std::vector<float> mono(64, 1.0f);
    glide.applyFade(mono.data(), mono.data(), 64); // one buffer for both sides: gain once
    EXPECT_EQ(mono[10], left[10]);
}
