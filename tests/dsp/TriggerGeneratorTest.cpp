#include "dsp/TriggerGenerator.h"
#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mirel
{
namespace
{

constexpr float kRate = 48000.0f;

// Runs a generator in engine-sized blocks and records every trigger.
class TriggerFixture : public ::testing::Test
{
protected:
    void SetUp() override { generator.Init(kRate); }

    // Renders n samples in blocks of 12. gate (optional) holds one flag byte per sample.
    void Run(SeedButtonState state, float density, size_t n, const std::vector<uint8_t>* gate = nullptr,
             float densityMod = 0.0f, float rateTerm = 0.0f)
    {
        const size_t base = outputs.size();
        outputs.resize(base + n);
        for (size_t i = 0; i < n; i += 12)
        {
            const size_t count = n - i < 12 ? n - i : 12;
            generator.Render(state, gate != nullptr ? gate->data() + i : nullptr, density, densityMod,
                             rateTerm, outputs.data() + base + i, count);
        }
    }

    // Trigger instants, sample index minus the sub-sample offset.
    std::vector<double> Instants(size_t from = 0) const
    {
        std::vector<double> t;
        for (size_t i = from; i < outputs.size(); ++i)
            if (outputs[i].trigger)
                t.push_back(static_cast<double>(i) - outputs[i].subsample);
        return t;
    }

    static std::vector<uint8_t> Clock(size_t n, size_t period, size_t high, size_t offset = 0)
    {
        std::vector<uint8_t> flags(n, 0);
        for (size_t i = 0; i < n; ++i)
        {
            const size_t k = (i + period - offset % period) % period;
            if (k == 0)
                flags[i] = kGateHigh | kGateRising;
            else if (k < high)
                flags[i] = kGateHigh;
            else if (k == high)
                flags[i] = kGateFalling;
        }
        return flags;
    }

    tarnlib::RandomState random;
    tarnlib::Random::Scope scope{random};
    TriggerGenerator generator;
    std::vector<TriggerGenerator::Output> outputs;
};

TEST_F(TriggerFixture, DensityZeroIsARegularTrainAtC3WithSubsampleTiming)
{
    Run(SEED_BUTTON_PRESSED, 0.0f, 48000);
    const std::vector<double> t = Instants();
    ASSERT_GT(t.size(), 100u);
    EXPECT_EQ(t[0], 0.0); // the seed's rising edge on the first sample
    const double period = kRate / 130.81278;
    for (size_t k = 2; k < t.size(); ++k)
        ASSERT_NEAR(t[k] - t[k - 1], period, 2e-3) << k;
    for (const TriggerGenerator::Output& o : outputs)
    {
        EXPECT_EQ(o.regularity, 1.0f);
        EXPECT_EQ(o.gate, o.phase < 0.5f);
        ASSERT_GE(o.subsample, 0.0f);
        ASSERT_LT(o.subsample, 1.0f);
    }
}

TEST_F(TriggerFixture, RateTermOfTwelveSemitonesDoublesTheRate)
{
    Run(SEED_BUTTON_PRESSED, 0.2f, 96000, nullptr, 0.0f, 12.0f / 60.0f);
    const std::vector<double> fast = Instants(1);
    const double nominal = kRate / (130.81278 * std::exp2(-16.0 * 0.2));
    EXPECT_NEAR(fast[2] - fast[1], nominal / 2.0, 1e-4 * nominal); // float phase accumulation
    // Density modulation adds to the knob.
    outputs.clear();
    generator.Init(kRate);
    Run(SEED_BUTTON_PRESSED, 0.1f, 96000, nullptr, 0.1f, 0.0f);
    const std::vector<double> modulated = Instants(1);
    EXPECT_NEAR(modulated[2] - modulated[1], nominal, 1e-4 * nominal);
}

TEST_F(TriggerFixture, RandomIntervalsStayWithinTheTruncatedExponential)
{
    const float d = 0.9f;
    Run(SEED_BUTTON_PRESSED, d, 48000 * 60);
    const std::vector<double> t = Instants();
    const double period = kRate / (130.81278 / 2.0 * std::exp2(-16.0 * (1.0 - d)));
    double sum = 0.0;
    for (size_t k = 1; k < t.size(); ++k)
    {
        const double interval = t[k] - t[k - 1];
        ASSERT_GE(interval, 0.1053 * period * 0.999) << k;
        ASSERT_LE(interval, 2.0833 * period * 1.001) << k;
        sum += interval;
    }
    // Mean of the truncated series of -ln(1 - u') over u' uniform in [0.1, 1].
    double mean = 0.0;
    for (int i = 0; i < 100000; ++i)
    {
        const double u = 0.1 + 0.9 * (i + 0.5) / 100000.0;
        mean += u * (1 + u * (0.5 + u * (0.3333 + 0.25 * u))) / 100000.0;
    }
    EXPECT_NEAR(sum / (t.size() - 1) / period, mean, 0.05 * mean);
    for (const TriggerGenerator::Output& o : outputs)
        ASSERT_EQ(o.regularity, 0.0f);
}

TEST_F(TriggerFixture, DensityBandsAndTheirBoundaries)
{
    struct Case
    {
        float density;
        SeedButtonState state;
        int minTriggers; // in two seconds, the first sample included
        int maxTriggers;
        float regularity;
    } cases[] = {
        {0.4799f, SEED_BUTTON_PRESSED, 2, 3, 1.0f}, // about 0.6 Hz
        {0.48f, SEED_BUTTON_PRESSED, 1, 1, 1.0f},   // manual band: the first edge only
        {0.50f, SEED_BUTTON_PRESSED, 1, 1, 0.5f},      {0.52f, SEED_BUTTON_PRESSED, 1, 1, 0.0f},
        {0.5201f, SEED_BUTTON_PRESSED, 1, 6, 0.0f}, // about 0.3 Hz, random
        {0.50f, SEED_BUTTON_RELEASED, 0, 0, 0.0f},  // released without a clock: nothing at all
        {0.30f, SEED_BUTTON_IDLE, 0, 0, 1.0f},      // the train only runs while the seed is high
        {0.20f, SEED_BUTTON_RELEASED, 10, 1000, 1.0f}, {0.80f, SEED_BUTTON_RELEASED, 10, 1000, 0.0f},
    };
    for (const Case& c : cases)
    {
        generator.Init(kRate);
        outputs.clear();
        Run(c.state, c.density, 96000);
        const int triggers = static_cast<int>(Instants().size());
        EXPECT_GE(triggers, c.minTriggers) << c.density << " state " << c.state;
        EXPECT_LE(triggers, c.maxTriggers) << c.density << " state " << c.state;
        EXPECT_NEAR(outputs.back().regularity, c.regularity, 1e-4) << c.density;
        if (c.maxTriggers > 0)
        {
            EXPECT_TRUE(outputs[0].trigger) << "first sample after Init, density " << c.density;
        }
    }
}

TEST_F(TriggerFixture, ManualBandFiresOnGateEdgesAndMeasuresTheirPeriod)
{
    // Idle seed, a gate with rising edges every 100 samples, high for 30.
    const std::vector<uint8_t> gate = Clock(1000, 100, 30, 5);
    Run(SEED_BUTTON_IDLE, 0.5f, gate.size(), &gate);
    for (size_t i = 0; i < gate.size(); ++i)
    {
        EXPECT_EQ(outputs[i].trigger, (gate[i] & kGateRising) != 0) << i;
        EXPECT_EQ(outputs[i].gate, (gate[i] & kGateHigh) != 0) << i;
        EXPECT_EQ(outputs[i].subsample, 0.0f);
    }
    // After two edges the phase ramps over the measured period.
    EXPECT_EQ(outputs[205].phase, 0.0f);
    EXPECT_NEAR(outputs[205 + 50].phase, 0.5f, 1e-5);
    EXPECT_NEAR(outputs[205 + 99].phase, 0.99f, 1e-5);
    EXPECT_EQ(outputs[305].phase, 0.0f);
    // Without further edges the phase stops at 1.
    const std::vector<uint8_t> low(300, 0);
    Run(SEED_BUTTON_IDLE, 0.5f, low.size(), &low);
    EXPECT_EQ(outputs.back().phase, 1.0f);
    EXPECT_FALSE(outputs.back().gate);
}

TEST_F(TriggerFixture, ClockDivisionPassesEverySelectedTick)
{
    // A slow clock (2000 samples > the 1000-sample fast-clock limit): ticks trigger directly.
    const std::vector<uint8_t> clock = Clock(2000 * 40, 2000, 500);
    Run(SEED_BUTTON_RELEASED, 0.0f, clock.size(), &clock);
    for (size_t i = 0; i < clock.size(); ++i)
    {
        ASSERT_EQ(outputs[i].trigger, (clock[i] & kGateRising) != 0) << i;
        ASSERT_EQ(outputs[i].gate, (clock[i] & kGateHigh) != 0) << i;
        ASSERT_EQ(outputs[i].regularity, 1.0f);
    }
    // Density just left of centre divides by 16, counting from the first tick.
    generator.Init(kRate);
    outputs.clear();
    Run(SEED_BUTTON_RELEASED, 0.47f, clock.size(), &clock);
    for (size_t i = 0; i < clock.size(); ++i)
        ASSERT_EQ(outputs[i].trigger, i % (16 * 2000) == 0) << i;
}

TEST_F(TriggerFixture, ClockDivisionHysteresisAndRestartAfterALongPause)
{
    // Density for division 4 (index 3), then a pause of 5 s: the counter restarts at the next tick.
    std::vector<uint8_t> clock = Clock(2000 * 6, 2000, 500);
    std::vector<uint8_t> pause(static_cast<size_t>(5 * kRate), 0);
    std::vector<uint8_t> after = Clock(2000 * 9, 2000, 500);
    clock.insert(clock.end(), pause.begin(), pause.end());
    const size_t restart = clock.size();
    clock.insert(clock.end(), after.begin(), after.end());
    Run(SEED_BUTTON_RELEASED, 0.2f, clock.size(), &clock);
    EXPECT_EQ(generator.division.value, 3);
    std::vector<size_t> fired;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].trigger)
            fired.push_back(i);
    // Ticks 0 and 4 before the pause; after it ticks 0, 4 and 8 of the new count.
    const std::vector<size_t> expected = {0, 8000, restart, restart + 8000, restart + 16000};
    EXPECT_EQ(fired, expected);

    // Hysteresis: a density that rounds to the next index only moves there past 0.075 of a step.
    generator.Init(kRate);
    std::vector<TriggerGenerator::Output> scratch(12);
    const std::vector<uint8_t> quiet(12, 0);
    auto indexAt = [&](float y)
    {
        generator.RenderDivider(quiet.data(), (y + 0.5f) / (2.15f * 8.0f), scratch.data(), 12);
        return generator.division.value;
    };
    EXPECT_EQ(indexAt(2.0f), 2);
    EXPECT_EQ(indexAt(2.55f), 2); // up needs 2.575
    EXPECT_EQ(indexAt(2.6f), 3);
    EXPECT_EQ(indexAt(2.45f), 3); // down needs 2.425
    EXPECT_EQ(indexAt(2.4f), 2);
    EXPECT_EQ(indexAt(7.4f), 7);
    generator.RenderDivider(quiet.data(), 0.4799f, scratch.data(), 12); // y = 7.75 rounds to 8
    EXPECT_EQ(generator.division.value, 7);
}

TEST_F(TriggerFixture, ClockProbabilityPassesTicksAtRandom)
{
    const std::vector<uint8_t> clock = Clock(2000 * 4000, 2000, 10);
    struct Case
    {
        float amount;
        double fraction;
        float regularity;
    } cases[] = {{0.50f, 0.0, 0.0f}, {0.75f, 0.2445 /* (0.23 * 2.15)^2 */, 0.0f}, {1.0f, 1.0, 1.0f}};
    for (const Case& c : cases)
    {
        generator.Init(kRate);
        outputs.clear();
        Run(SEED_BUTTON_RELEASED, c.amount, clock.size(), &clock);
        const double fraction = Instants().size() / 4000.0;
        EXPECT_NEAR(fraction, c.fraction, 0.025) << c.amount;
        EXPECT_EQ(outputs.back().regularity, c.regularity);
        for (size_t i = 0; i < outputs.size(); ++i)
            if (outputs[i].trigger)
            {
                ASSERT_NE(clock[i] & kGateRising, 0) << i;
            }
    }
}

TEST_F(TriggerFixture, FastClockLocksAnOscillatorToTheClockDividedByTheRatio)
{
    // 240-sample clock (200 Hz), division 4: one trigger every 960 samples, phase-locked, with the
    // tempo change to 250 samples followed by a jump of the increment.
    std::vector<uint8_t> clock = Clock(240 * 400, 240, 100);
    Run(SEED_BUTTON_RELEASED, 0.2f, clock.size(), &clock);
    EXPECT_TRUE(generator.locked);
    std::vector<double> t = Instants(240 * 20);
    ASSERT_GT(t.size(), 50u);
    for (size_t k = 1; k < t.size(); ++k)
        ASSERT_NEAR(t[k] - t[k - 1], 960.0, 0.05) << k;
    for (size_t i = 240 * 20; i < outputs.size(); ++i)
        ASSERT_EQ(outputs[i].gate, outputs[i].phase < 0.5f);

    const size_t from = outputs.size();
    const std::vector<uint8_t> slower = Clock(250 * 400, 250, 100);
    Run(SEED_BUTTON_RELEASED, 0.2f, slower.size(), &slower);
    t = Instants(from + 250 * 20);
    for (size_t k = 1; k < t.size(); ++k)
        ASSERT_NEAR(t[k] - t[k - 1], 1000.0, 0.05) << k;

    // A small tempo drift (1000 to 1004 samples a grain) is followed without a stumble: no
    // spacing outside the old and the new one, and the new one from the second grain on.
    const std::vector<uint8_t> drift = Clock(251 * 40, 251, 100);
    const size_t driftFrom = outputs.size();
    Run(SEED_BUTTON_RELEASED, 0.2f, drift.size(), &drift);
    EXPECT_LT(std::abs(generator.increment - 1.0f / 1004.0f), 1e-6f);
    t = Instants(driftFrom);
    ASSERT_GT(t.size(), 5u);
    for (size_t k = 1; k < t.size(); ++k)
    {
        EXPECT_GT(t[k] - t[k - 1], 1000.0 - 0.05) << k;
        EXPECT_LT(t[k] - t[k - 1], 1004.0 + 0.05) << k;
        if (k >= 2)
        {
            EXPECT_NEAR(t[k] - t[k - 1], 1004.0, 0.05) << k;
        }
    }
}

} // namespace
} // namespace mirel
