#include "engine/Engine.h"
#include "tests/engine/EngineDriver.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace mirelport
{
namespace
{

using test::Drive;
using test::Stereo;

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// The tones are computed for kRate, so the pitches hold only in engines prepared at that rate.
// Each Drive call counts t from 0 again, so both phases restart between two calls on one engine.
std::pair<float, float> TwoTones(int64_t t)
{
    const double s = static_cast<double>(t) / kRate;
    return {static_cast<float>(0.4 * std::sin(2.0 * kPi * 440.0 * s)),
            static_cast<float>(0.3 * std::sin(2.0 * kPi * 1130.0 * s))};
}

TEST(Engine, MonoSourceFeedsTheLeftInputToBothChannels)
{
    for (int quality = 0; quality < Engine::kQualityCount; ++quality)
    {
        Stereo out[2];
        for (int source = 0; source < 2; ++source)
        {
            Engine engine;
            engine.inputs.quality = quality;
            engine.inputs.source = source;
            engine.inputs.dryWet = 0.0f; // grains pan, so only the dry path is exactly the same in both
            engine.prepare(kRate, 64);
            out[source] = Drive(engine, test::StartupSamples(kRate) + 9600, 64, TwoTones);
        }
        // Starting 1200 samples (25 ms) after the silence, the peak check shows that the mono
        // engine really sounds; two silent channels would be equal as well.
        const int64_t from = test::StartupSamples(kRate) + 1200;
        const int64_t end = static_cast<int64_t>(out[1].l.size());
        EXPECT_GT(test::Peak(out[1].l, from, end), 0.05f) << quality;
        EXPECT_EQ(out[1].l, out[1].r) << quality;
        // The stereo engine keeps the channels apart, so the check above means something.
        EXPECT_NE(out[0].l, out[0].r) << quality;
    }
}

// Sudden full-scale bursts into dense gated grains get past the core's limiters before they react,
// and the resampler rings above what the codec rate clipped; the output still stays in -1 .. 0.999999.
TEST(Engine, OutputNeverReachesFullScale)
{
    for (int quality = 0; quality < Engine::kQualityCount; ++quality)
    {
        Engine engine;
        engine.inputs.quality = quality;
        // 12 dB is a factor of about 3.98, so the full-scale bursts ask for almost four times full
        // scale.
        engine.inputs.inputGain = 12.0f;
        engine.inputs.dryWet = 1.0f;
        engine.inputs.density = 0.0f;
        engine.inputs.size = 0.9f;
        engine.inputs.time = 0.0f;
        engine.inputs.shape = 0.0f;
        engine.prepare(44100.0, 64);
        auto bursts = [](int64_t t)
        {
            // 20000 samples of silence alternate with 20000 of a square wave that flips every 3
            // samples, 7350 Hz at this rate. The first burst starts at sample 20000, after the
            // start-up silence of 11025, and the 132300 samples of the run hold three bursts.
            const bool on = (t / 20000) % 2 == 1;
            const float v = on ? ((t / 3) % 2 ? 1.0f : -1.0f) : 0.0f;
            return std::pair<float, float>{v, v};
        };
        const Stereo out = Drive(engine, static_cast<int64_t>(3.0 * 44100.0), 64, bursts);
        float high = -1.0f, low = 1.0f;
        for (size_t t = 0; t < out.l.size(); ++t)
        {
            high = std::max({high, out.l[t], out.r[t]});
            low = std::min({low, out.l[t], out.r[t]});
        }
        EXPECT_LE(high, 0.999999f) << quality;
        EXPECT_GE(low, -1.0f) << quality;
        EXPECT_GT(high, 0.99f) << quality << ": the bursts should reach the ceiling";
    }
}

// The meter shows 0.75 p^2 of the gained peak p; the start-up silence does not move it.
TEST(Engine, InputLevelFollowsTheGainedInputAfterStartup)
{
    struct Case
    {
        float gainDb;
        float input;
    };
    // Expected readings: 0.5 at 0 dB gives 0.1875; 0.4 at 6 dB is a peak of 0.798 and gives 0.478;
    // 0.5 at 12 dB peaks at 1.99 and must read 1; 0.9 at -24 dB peaks at 0.057 and gives 0.0024.
    const Case cases[] = {{0.0f, 0.5f}, {6.0f, 0.4f}, {12.0f, 0.5f}, {-24.0f, 0.9f}};
    for (const Case& c : cases)
    {
        Engine engine;
        engine.inputs.inputGain = c.gainDb;
        engine.prepare(kRate, 64);
        // The right channel is inverted and half as large, so the expected reading depends on the
        // left peak alone.
        auto dc = [&](int64_t) { return std::pair<float, float>{c.input, -0.5f * c.input}; };
        // Stops 1200 samples before the silence ends, where the meter must still read exactly
        // zero. The next 9600 samples run 8400 past the end, giving the reading time to settle.
        Drive(engine, test::StartupSamples(kRate) - 1200, 64, dc);
        EXPECT_EQ(engine.inputLevel(), 0.0f) << c.gainDb;
        Drive(engine, 9600, 64, dc);
        const float p = c.input * std::pow(10.0f, c.gainDb / 20.0f);
        EXPECT_NEAR(engine.inputLevel(), p > 1.0f ? 1.0f : 0.75f * p * p, 1e-3f) << c.gainDb;
    }
}

// Gate bytes: bit 1 freezes the samples it covers; bit 0 is a clock only when the external clock
// is on, and shows as activity once the start-up silence is over.
TEST(Engine, GateBytesFreezeAndClock)
{
    struct Case
    {
        const char* name;
        uint8_t byte;
        bool externalClock;
        bool frozen;
        bool activity;
    };
    const Case cases[] = {
        {"nothing", 0, true, false, false},
        {"freeze bit", 2, false, true, false},
        {"clock bit without clock input", 1, false, false, false},
        {"clock bit with clock input", 1, true, false, true},
        {"both", 3, true, true, true},
    };
    for (const Case& c : cases)
    {
        Engine engine;
        engine.inputs.externalClock = c.externalClock;
        engine.prepare(kRate, 64);
        std::vector<float> in(64, 0.0f), outL(64), outR(64);
        // One byte value fills the whole block, so the gate is held at a constant level for the
        // entire run.
        std::vector<uint8_t> gate(64, c.byte);
        bool activityDuringStartup = false;
        // The 178 blocks end at sample 11392, 608 before the silence is over. The 30 blocks
        // further down then reach 1312 samples beyond it.
        for (int64_t t = 0; t < test::StartupSamples(kRate) - 640; t += 64)
        {
            engine.process(in.data(), in.data(), outL.data(), outR.data(), gate.data(), 64);
            activityDuringStartup = activityDuringStartup || engine.activity();
        }
        EXPECT_FALSE(activityDuringStartup) << c.name;
        // Freeze must already be reported during the silence, unlike activity.
        EXPECT_EQ(engine.frozen(), c.frozen) << c.name;
        for (int b = 0; b < 30; ++b)
            engine.process(in.data(), in.data(), outL.data(), outR.data(), gate.data(), 64);
        EXPECT_EQ(engine.frozen(), c.frozen) << c.name;
        EXPECT_EQ(engine.activity(), c.activity) << c.name;
    }
}

// The recording a player can reach back into: from 16 s at "dirty tape" down to 4 s at
// "digital", twice as long in mono; a quality outside the four reads as the nearest one.
TEST(Engine, BufferSecondsFollowsTheRequestedQualityAndSource)
{
    Engine engine;
    engine.prepare(kRate, 64);
    std::vector<float> buffer(16, 0.0f);
    const float stereoSeconds[] = {16.0f, 16.0f, 10.667f, 8.0f, 4.0f, 4.0f}; // qualities -1 … 4
    for (int quality = -1; quality <= 4; ++quality)
    {
        for (int source = 0; source < 2; ++source)
        {
            engine.inputs.quality = quality;
            engine.inputs.source = source;
            engine.process(buffer.data(), buffer.data(), buffer.data(), buffer.data(), nullptr, 0);
            EXPECT_FLOAT_EQ(engine.bufferSeconds(), stereoSeconds[quality + 1] * (source == 1 ? 2.0f : 1.0f))
                << quality << ", " << source;
        }
    }
}

// Everything the audio thread does after prepare runs without touching the heap: any block size,
// restarts for quality and source, freeze and release, seed presses, clock input and a restore.
TEST(Engine, ProcessAllocatesNothing)
{
    Engine recorder;
    recorder.prepare(kRate, 64);
    Drive(recorder, test::StartupSamples(kRate) + 4800, 64, TwoTones);
    recorder.inputs.freeze = true;
    Drive(recorder, 4800, 64, TwoTones);
    const std::vector<uint8_t> snapshot = recorder.saveFrozenBuffer();
    ASSERT_FALSE(snapshot.empty());

    Engine engine;
    engine.inputs.externalClock = true;
    engine.prepare(44100.0, 2048);
    const int sizes[] = {1, 7, 64, 333, 1024, 2048};
    std::vector<float> inL(2048), inR(2048), outL(2048), outR(2048);
    std::vector<uint8_t> gate(2048);
    for (int i = 0; i < 2048; ++i)
    {
        inL[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
        inR[i] = -inL[i];
        // Every call reads the gate from index 0, so each block opens with the clock high. Blocks
        // of 1, 7 and 64 samples thus join into one pulse of 28 samples, spread over three calls.
        gate[i] = (i % 500) < 20 ? 1 : 0;
    }

    // Counting starts only here, after the snapshot, prepare and the buffers have made their
    // allocations.
    qn::test::AllocationCounter allocations;
    int64_t t = 0;
    for (int round = 0; round < 600; ++round)
    {
        const int n = sizes[round % 6];
        // The periods differ so that changes meet in various combinations: round 300 switches
        // quality and source together, and round 450 switches the source just before the restore,
        // with freeze off.
        engine.inputs.quality = (round / 100) % 4;
        engine.inputs.source = (round / 150) % 2;
        engine.inputs.freeze = round % 50 > 40;
        engine.inputs.delayMode = round > 300;
        engine.setSeedButton(round % 9 == 0);
        if (round == 450)
            engine.loadFrozenBuffer(snapshot);
        engine.process(inL.data(), inR.data(), outL.data(), outR.data(), gate.data(), n);
        t += n;
    }
    EXPECT_EQ(allocations.count(), 0);
    // The 100 passes over the six sizes add up to 347700 samples, so the count covers far more
    // than the start-up silence.
    EXPECT_GT(t, static_cast<int64_t>(2.0 * 44100.0));
}

} // namespace
} // namespace mirelport
