#include "dsp/Parameters.h"
#include "dsp/DspMath.h"
#include "dsp/HostHooks.h"
#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirel
{
namespace
{

// Gives each test a fresh generator and a way to predict the next draws.
class RandomizedParameterTest : public ::testing::Test
{
protected:
    // The next k draws, without consuming them.
    std::vector<float> Peek(int k) const
    {
        tarnlib::RandomState copy = state_;
        tarnlib::Random::Scope scope(copy);
        std::vector<float> draws;
        for (int i = 0; i < k; ++i)
            draws.push_back(tarnlib::Random::GetFloat());
        return draws;
    }
    // Draws consumed since the last call.
    int DrawsTaken()
    {
        int count = 0;
        tarnlib::RandomState probe = reference_;
        while (probe.state != state_.state && count < 100)
        {
            probe.state = probe.state * 1664525u + 1013904223u;
            ++count;
        }
        reference_ = state_;
        return count;
    }

    tarnlib::RandomState state_;
    tarnlib::RandomState reference_;
    tarnlib::Random::Scope scope_{state_};
};

TEST_F(RandomizedParameterTest, OneShotUnipolarReadings)
{
    // amount 0: exactly the knob, yet two numbers are drawn (u1 gives depth 0, then u2).
    const RandomizedParameter zero{0.3f, 0.0f, 0.0f, false};
    EXPECT_EQ(zero.value(nullptr, 0, 1.0f, true), 0.3f);
    EXPECT_EQ(DrawsTaken(), 2);

    // amount 1: a uniform value in [0, 1), one draw.
    const RandomizedParameter full{0.3f, 1.0f, 0.0f, false};
    float u = Peek(1)[0];
    EXPECT_FLOAT_EQ(full.value(nullptr, 0, 1.0f, true), u);
    EXPECT_EQ(DrawsTaken(), 1);

    // amount 0.5: halfway from the knob to the random value.
    const RandomizedParameter half{0.8f, 0.5f, 0.0f, false};
    u = Peek(1)[0];
    EXPECT_FLOAT_EQ(half.value(nullptr, 0, 1.0f, true), 0.8f + (u - 0.8f) * 0.5f);
    EXPECT_EQ(DrawsTaken(), 1);

    // amount -1: depth = min(3 u1, 1), then u2.
    const RandomizedParameter negative{0.5f, -1.0f, 0.0f, false};
    int fullyRandom = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const std::vector<float> next = Peek(2);
        const float depth = std::min(3.0f * next[0], 1.0f);
        fullyRandom += depth == 1.0f;
        EXPECT_FLOAT_EQ(negative.value(nullptr, 0, 1.0f, true), 0.5f + (next[1] - 0.5f) * depth);
        EXPECT_EQ(DrawsTaken(), 2);
    }
    EXPECT_NEAR(fullyRandom / 3000.0, 2.0 / 3.0, 0.03);
}

TEST_F(RandomizedParameterTest, OneShotBipolarReadingSpansTheRange)
{
    const RandomizedParameter p{2.0f, 0.5f, 0.0f, false};
    const float u = Peek(1)[0];
    EXPECT_FLOAT_EQ(p.value(nullptr, 0, 24.0f, false), 2.0f + (2.0f * u - 1.0f) * 24.0f * 0.5f);
    EXPECT_EQ(DrawsTaken(), 1);
}

TEST_F(RandomizedParameterTest, ModulationReadings)
{
    // Positive amount: modulation depth, no draw.
    const RandomizedParameter mod{0.5f, 0.5f, 0.4f, true};
    EXPECT_FLOAT_EQ(mod.value(nullptr, 0, 1.0f, true), 0.7f);
    EXPECT_EQ(DrawsTaken(), 0);
    // Clamped at 1 in the unipolar form, not in the bipolar one.
    const RandomizedParameter over{0.9f, 1.0f, 1.0f, true};
    EXPECT_EQ(over.value(nullptr, 0, 1.0f, true), 1.0f);
    EXPECT_FLOAT_EQ(over.value(nullptr, 0, 1.0f, false), 1.9f);

    // Negative amount: a random offset from the odd cubic, scaled by the positive part of cv.
    const RandomizedParameter scaled{0.5f, -0.5f, 0.8f, true};
    const float u = Peek(1)[0];
    const float q = 4 * u * u * u - 6 * u * u + 4 * u - 1;
    EXPECT_NEAR(scaled.value(nullptr, 0, 1.0f, false), 0.5f + q * 0.5f * 0.8f, 1e-6);
    EXPECT_EQ(DrawsTaken(), 1);
    const RandomizedParameter negativeCv{0.5f, -0.5f, -0.8f, true};
    EXPECT_EQ(negativeCv.value(nullptr, 0, 1.0f, false), 0.5f);
    EXPECT_EQ(DrawsTaken(), 1);
}

TEST_F(RandomizedParameterTest, WalkGlidesBetweenTargetsAndDrawsOnlyOnANewTarget)
{
    RandomWalkModulation walk{0.0f, 0.1f, 0.0f, 1.0f};
    const RandomizedParameter p{0.0f, 0.5f, 0.0f, false};
    // Speed factor 4 for a positive amount: 0.1 * 4 * n per reading.
    EXPECT_FLOAT_EQ(p.value(&walk, 1, 2.0f, false), 0.5f * 2.0f * Smoothstep(0.4f));
    EXPECT_FLOAT_EQ(p.value(&walk, 1, 2.0f, false), 0.5f * 2.0f * Smoothstep(0.8f));
    EXPECT_EQ(DrawsTaken(), 0);
    const float u = Peek(1)[0];
    // Crossing 1: the old target becomes the start, a new target is drawn.
    const float crossed = p.value(&walk, 1, 2.0f, false);
    EXPECT_EQ(DrawsTaken(), 1);
    EXPECT_FLOAT_EQ(walk.phase, 0.2f);
    EXPECT_EQ(walk.from, 1.0f);
    EXPECT_FLOAT_EQ(walk.to, 2.0f * u - 1.0f);
    EXPECT_FLOAT_EQ(crossed, 1.0f * (1.0f + (walk.to - 1.0f) * Smoothstep(0.2f)));

    // Non-positive amounts walk 16 times slower; with modulation the walk runs at speed 4.
    RandomWalkModulation slow{0.0f, 0.1f, 0.0f, 1.0f};
    const RandomizedParameter q{0.5f, -0.5f, 0.0f, false};
    q.value(&slow, 10, 1.0f, true);
    EXPECT_FLOAT_EQ(slow.phase, 0.25f);
    RandomWalkModulation modulated{0.0f, 0.01f, -1.0f, 1.0f};
    const RandomizedParameter m{0.5f, -0.5f, 0.6f, true};
    EXPECT_FLOAT_EQ(m.value(&modulated, 5, 1.0f, true),
                    0.5f + (-1.0f + 2.0f * Smoothstep(0.2f)) * 0.5f * 0.6f);
    EXPECT_EQ(DrawsTaken(), 0);
}

TEST(ChordQuantizer, SnapsToTheNearestAllowedNoteWithTiesGoingUp)
{
    HostHooks hooks;
    HostHooks::Scope scope(&hooks);
    struct Case
    {
        uint16_t mask;
        int root;
        float in;
        float out;
    } cases[] = {
        {0x091, 0, 5.4f, 4.0f},   {0x091, 0, 6.0f, 7.0f},  {0x091, 0, 2.0f, 4.0f},
        {0x091, 0, 12.6f, 12.0f}, {0x091, 0, -0.4f, 0.0f}, {0x091, 0, -3.0f, -5.0f},
        {0x001, 0, -5.2f, 0.0f},  {0x001, 0, -6.4f, 0.0f}, {0x001, 0, -6.6f, -12.0f},
        {0x001, 2, 5.0f, 2.0f},   {0x001, 2, 9.0f, 14.0f}, {0x001, -3, -2.0f, -3.0f},
        {0x800, 0, 0.0f, -1.0f},  {0xF091, 0, 5.4f, 4.0f},
    };
    for (const Case& c : cases)
    {
        hooks.chordMask = c.mask;
        hooks.chordRoot = c.root;
        EXPECT_EQ(QuantizeToChord(c.in), c.out)
            << std::hex << c.mask << std::dec << " root " << c.root << " in " << c.in;
    }
    // Mask 0 or no hooks: fractional semitones survive.
    hooks.chordMask = 0;
    EXPECT_EQ(QuantizeToChord(3.7f), 3.7f);
    hooks.chordMask = 0xF000; // no pitch class in the low 12 bits
    EXPECT_EQ(QuantizeToChord(3.7f), 3.7f);
    HostHooks::Scope none(nullptr);
    EXPECT_EQ(QuantizeToChord(3.7f), 3.7f);
}

TEST(RandomizedParameter, PitchValueIsTheQuantisedRatio)
{
    tarnlib::RandomState state;
    tarnlib::Random::Scope random(state);
    const RandomizedParameter pitch{3.7f, 0.0f, 0.0f, false};
    EXPECT_EQ(pitch.pitch_value(), SemitonesToRatio(3.7f));
    EXPECT_NEAR(pitch.pitch_value(), std::pow(2.0, 3.7 / 12.0), 2.0 * std::pow(2.0, 3.7 / 12.0) / 3072.0);

    HostHooks hooks;
    hooks.chordMask = 0x091;
    HostHooks::Scope scope(&hooks);
    const RandomizedParameter major{5.4f, 0.0f, 0.0f, false};
    EXPECT_EQ(major.pitch_value(), SemitonesToRatio(4.0f));
    const RandomizedParameter octaveDown{-12.2f, 0.0f, 0.0f, false};
    EXPECT_EQ(octaveDown.pitch_value(), 0.5f);
}

} // namespace
} // namespace mirel
