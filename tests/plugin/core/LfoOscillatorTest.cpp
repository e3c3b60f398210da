#include "plugin/core/LfoOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using tessel::lfo::frameValue;
using tessel::lfo::LfoOscillator;
using tessel::lfo::modulate;

namespace
{
constexpr double kRate = 48000.0;
constexpr float kBeatRate = 0.42f; // synced rate index floor(0.42 × 15) = 6: "1/4", one beat per cycle

// A sine locked to the beat (while the transport runs), so its phase is the song position's fraction.
constexpr LfoOscillator::Controls kBeatSine{0.0f, kBeatRate, 1.0f, 0.0f};

// chunks chunks of len samples at 48 kHz; returns the last output.
float run(LfoOscillator& lfo, const LfoOscillator::Controls& controls, int chunks, int len = 64,
          double bpm = 120, bool playing = false, double ppq = 0)
{
    float v = 0.0f;
    for (int i = 0; i < chunks; ++i)
        v = lfo.advance(controls, len / kRate, bpm, playing, ppq);
    return v;
}
} // namespace

TEST(LfoOscillator, FreeRatesSpan002To200HzExponentially)
{
    struct Case
    {
        float rate;
        double hz;
        int samples;
    };
    for (const Case c :
         {Case{0.0f, 0.02, 48000}, Case{0.25f, 0.2, 48000}, Case{0.5f, 2.0, 4800}, Case{1.0f, 200.0, 48}})
    {
        SCOPED_TRACE(c.rate);
        LfoOscillator lfo;
        run(lfo, {0.0f, c.rate, 0.0f, 0.0f}, c.samples / 48, 48);
        const double cycles = c.hz * c.samples / kRate;
        EXPECT_NEAR(lfo.phase(), cycles - std::floor(cycles), 1e-4);
    }
}

TEST(LfoOscillator, SyncedRatesPickDivisionsAndFollowTempoOrSongPosition)
{
    struct Case
    {
        float rate;
        double beats, bpm;
    };
    // Transport stopped: cycles at the host tempo.
    for (const Case c : {Case{0.5f, 0.75, 120}, Case{0.0f, 32, 120}, Case{0.99f, 0.125, 120},
                         Case{1.0f, 0.125, 90}, Case{0.2f, 4, 140}, Case{kBeatRate, 1, 60}})
    {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " at " << c.bpm);
        LfoOscillator lfo;
        run(lfo, {0.0f, c.rate, 1.0f, 0.0f}, 75, 64, c.bpm); // 0.1 s
        const double cycles = 0.1 * c.bpm / 60.0 / c.beats;
        EXPECT_NEAR(lfo.phase(), cycles - std::floor(cycles), 1e-4);
    }

    // Transport running: the phase is the song position in cycles, whatever came before.
    struct Locked
    {
        float rate;
        double ppq, phase;
    };
    for (const Locked c : {Locked{0.5f, 10.875, 0.5}, Locked{0.5f, -0.1875, 0.75},
                           Locked{kBeatRate, 3.3, 0.3}, Locked{0.0f, 40.0, 0.25}})
    {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " at ppq " << c.ppq);
        LfoOscillator lfo;
        const LfoOscillator::Controls synced{0.0f, c.rate, 1.0f, 0.0f};
        run(lfo, synced, 1);
        run(lfo, synced, 1, 64, 120, true, c.ppq);
        EXPECT_NEAR(lfo.phase(), c.phase, 1e-6);
    }
}

TEST(LfoOscillator, ShapeSlidesThroughTheWaveforms)
{
    struct Case
    {
        float shape;
        int from;
        float mix;
    };
    for (const Case c : {Case{0.0f, 0, 0.0f}, Case{0.5f, 8, 0.5f}, Case{12.25f / 17.0f, 12, 0.25f},
                         Case{2.0f / 17.0f, 2, 0.0f}})
    {
        SCOPED_TRACE(c.shape);
        LfoOscillator lfo;
        const float v = run(lfo, {c.shape, kBeatRate, 1.0f, 0.0f}, 1, 64, 120, true, 0.3);
        const float a = frameValue(c.from, 0.3f, nullptr), b = frameValue(c.from + 1, 0.3f, nullptr);
        EXPECT_NEAR(v, a + c.mix * (b - a), 1e-4);
    }

    // At 1 the LFO is white noise: a new value every chunk even at a standing phase.
    LfoOscillator lfo;
    float previous = 2.0f;
    for (int i = 0; i < 20; ++i)
    {
        const float v = run(lfo, {1.0f, kBeatRate, 1.0f, 0.0f}, 1, 64, 120, true, 0.3);
        EXPECT_TRUE(v >= -1.0f && v <= 1.0f);
        EXPECT_NE(v, previous);
        previous = v;
    }
}

TEST(LfoOscillator, UnipolarSwingsFromZeroToTwo)
{
    LfoOscillator::Controls controls = kBeatSine;
    controls.unipolar = 1.0f;
    struct Case
    {
        double ppq;
        float expected;
    };
    for (const Case c : {Case{8.25, 2.0f}, Case{8.5, 1.0f}, Case{8.75, 0.0f}})
    {
        LfoOscillator lfo;
        EXPECT_NEAR(run(lfo, controls, 1, 64, 120, true, c.ppq), c.expected, 1e-5) << c.ppq;
    }
}

// Random 2 holds one value through a cycle and draws the next where the phase wraps, free-running
// or locked to a running song position; each LFO of a bank draws its own sequence, and the same LFO
// the same one every time.
TEST(LfoOscillator, RandomShapesDrawAtCycleBoundariesFromASequenceOfTheirOwn)
{
    const float random2 = 15.0f / 17.0f;
    auto sequence = [&](int index, bool locked)
    {
        SCOPED_TRACE(testing::Message() << "LFO " << index << (locked ? ", locked" : ", free"));
        // Free at 2 Hz: 375 chunks a cycle; locked to a beat: 20 chunks a cycle.
        const LfoOscillator::Controls controls{random2, locked ? kBeatRate : 0.5f, locked ? 1.0f : 0.0f,
                                               0.0f};
        LfoOscillator lfo(index);
        std::vector<float> held;
        double before = lfo.phase();
        float value = run(lfo, controls, 1, 64, 120, locked, 0.0);
        for (int i = 1; i <= 2000; ++i)
        {
            const float v = run(lfo, controls, 1, 64, 120, locked, 0.05 * i);
            const bool wrapped = lfo.phase() < before;
            EXPECT_EQ(v != value, wrapped) << "chunk " << i;
            if (wrapped)
                held.push_back(v);
            before = lfo.phase();
            value = v;
        }
        return held;
    };
    EXPECT_EQ(sequence(0, false).size(), 5u);
    EXPECT_EQ(sequence(0, true).size(), 100u);
    for (const bool locked : {false, true})
    {
        EXPECT_EQ(sequence(2, locked), sequence(2, locked));
        std::set<std::vector<float>> distinct;
        for (int index = 0; index < 4; ++index)
            distinct.insert(sequence(index, locked));
        EXPECT_EQ(distinct.size(), 4u);
    }
}

TEST(LfoOscillator, ANonFiniteTempoOrPositionHoldsThePhase)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        double bpm;
        bool playing;
        double ppq;
    };
    for (const Case c : {Case{"NaN tempo", nan, false, 0.0}, Case{"infinite tempo", inf, false, 0.0},
                         Case{"NaN position", 120, true, nan}, Case{"infinite position", 120, true, -inf}})
    {
        LfoOscillator lfo;
        run(lfo, kBeatSine, 10);
        const double before = lfo.phase();
        for (const float shape : {0.0f, 16.0f / 17.0f, 1.0f}) // sine, drift, noise
        {
            const float v = run(lfo, {shape, kBeatRate, 1.0f, 0.0f}, 1, 64, c.bpm, c.playing, c.ppq);
            EXPECT_TRUE(v >= -1.0f && v <= 1.0f) << c.name;
        }
        EXPECT_EQ(lfo.phase(), before) << c.name;
    }
}

TEST(LfoOscillator, BipolarSwingMovesHalfTheTravelAroundTheKnobAndClips)
{
    // A bipolar sine at depth 1 on a knob of 0 … 100; a unipolar one (0 … 2) at depth -1.
    struct Case
    {
        float knob, output, depth, expected;
    };
    for (const Case c : {Case{50, 1, 1, 100}, Case{50, -1, 1, 0}, Case{50, 0, 1, 50}, Case{90, 1, 1, 100},
                         Case{90, -1, 1, 40}, Case{90, std::sqrt(0.5f), 1, 100}, Case{100, 2, -1, 0},
                         Case{100, 0, -1, 100}, Case{100, 1, -1, 50}, Case{30, 0.5f, 0.5f, 42.5f}})
    {
        SCOPED_TRACE(testing::Message() << c.knob << " moved by " << c.output << " at depth " << c.depth);
        EXPECT_NEAR(modulate(c.knob, 0.0f, 100.0f, 1.0f, c.output, c.depth), c.expected, 1e-3);
    }
    EXPECT_NEAR(modulate(-12.0f, -24.0f, 12.0f, 1.0f, 1.0f, 1.0f), 6.0f, 1e-4) << "a range not from 0";
}

TEST(LfoOscillator, SkewedRangesSwingInTheirNormalisedTravel)
{
    // Normalised travel u = ((x - start) / span)^skew, as the parameter's knob moves.
    const float start = -36.0f, end = 6.0f;
    for (const float skew : {0.3f, 2.5f})
        for (const float knob : {-30.0f, -12.0f, 0.0f})
            for (const float output : {-1.0f, 0.4f, 1.0f})
            {
                SCOPED_TRACE(testing::Message()
                             << "skew " << skew << ", knob " << knob << ", output " << output);
                auto travel = [&](float x) { return std::pow((x - start) / (end - start), skew); };
                const float moved = modulate(knob, start, end, skew, output, 0.5f);
                const float expected = std::fmin(std::fmax(travel(knob) + output * 0.25f, 0.0f), 1.0f);
                EXPECT_NEAR(travel(moved), expected, 1e-5);
                EXPECT_GE(moved, start);
                EXPECT_LE(moved, end);
            }
}
