#include "engine/Engine.h"
#include "tests/engine/EngineDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirelport
{
namespace
{

using test::Drive;
using test::Noise;
using test::Stereo;

constexpr double kRate = 48000.0;

int64_t Seconds(double s)
{
    return static_cast<int64_t>(s * kRate);
}

// Grain mode publishes grain starts and no taps; delay mode publishes eight taps and no grains.
TEST(EngineReadout, GrainsInGrainModeTapsInDelayMode)
{
    Engine engine;
    engine.inputs.density = 0.0f; // regular triggers at about 130 Hz
    engine.inputs.dryWet = 1.0f;
    engine.prepare(kRate, 64);
    Drive(engine, test::StartupSamples(kRate) + Seconds(1.0), 64, Noise);

    Grain grains[80];
    unsigned cursor = 0;
    EXPECT_EQ(engine.readGrains(grains, 80, cursor), 64); // over 100 starts: the newest 64
    EXPECT_GE(cursor, 100u);
    for (int k = 0; k < 64; ++k)
    {
        EXPECT_GE(grains[k].position, 0.0f);
        EXPECT_LE(grains[k].position, 1.0f);
        EXPECT_GT(grains[k].duration, 0.0f);
    }
    float times[16], levels[16];
    EXPECT_EQ(engine.readTaps(times, levels, 16), 0);

    // The wet signal fades over 1.5 s before delay mode begins.
    engine.inputs.delayMode = true;
    Drive(engine, Seconds(1.6), 64, Noise);
    unsigned seen = cursor;
    engine.readGrains(grains, 80, seen); // the last grains of the fade
    Drive(engine, Seconds(0.2), 64, Noise);
    const unsigned before = seen;
    EXPECT_EQ(engine.readGrains(grains, 80, seen), 0);
    EXPECT_EQ(seen, before);
    ASSERT_EQ(engine.readTaps(times, levels, 16), 8);
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_GT(times[k], 0.0f) << k;
        EXPECT_LE(times[k], engine.bufferSeconds()) << k;
    }
    EXPECT_EQ(engine.readTaps(times, levels, 3), 3);
}

// The delay-mode flag alone selects delay mode: a full size knob stays in grain mode.
TEST(EngineReadout, DelayModeComesFromTheFlagNotTheSizeKnob)
{
    struct Case
    {
        bool delayMode;
        float size;
        int taps;
    };
    const Case cases[] = {{false, 1.0f, 0}, {true, 0.2f, 8}};
    for (const Case& c : cases)
    {
        Engine engine;
        engine.inputs.delayMode = c.delayMode;
        engine.inputs.size = c.size;
        engine.prepare(kRate, 64);
        Drive(engine, test::StartupSamples(kRate) + Seconds(1.8), 64, Noise);
        float times[16], levels[16];
        EXPECT_EQ(engine.readTaps(times, levels, 16), c.taps) << c.delayMode;
    }
}

// In the manual band of the density control each press of the seed control starts one grain,
// also a tap shorter than a codec block; nothing starts between presses.
TEST(EngineReadout, SeedPressFiresOneGrain)
{
    Engine engine;
    engine.inputs.density = 0.5f;
    engine.inputs.dryWet = 1.0f;
    engine.prepare(kRate, 64);
    Drive(engine, test::StartupSamples(kRate) + Seconds(0.3), 64, Noise);
    Grain grains[64];
    unsigned cursor = 0;
    engine.readGrains(grains, 64, cursor);
    EXPECT_EQ(engine.readGrains(grains, 64, cursor), 0);
    Drive(engine, Seconds(0.3), 64, Noise);
    EXPECT_EQ(engine.readGrains(grains, 64, cursor), 0) << "no grain without a press";

    std::vector<float> in(64, 0.1f), outL(64), outR(64);
    for (int press = 0; press < 4; ++press)
    {
        const bool tap = press % 2 == 1;
        engine.setSeedButton(true);
        engine.process(in.data(), in.data(), outL.data(), outR.data(), nullptr, tap ? 1 : 64);
        if (!tap)
        {
            EXPECT_TRUE(engine.activity()); // a held press lights the activity display
        }
        for (int b = 0; b < (tap ? 1 : 10); ++b)
            engine.process(in.data(), in.data(), outL.data(), outR.data(), nullptr, tap ? 1 : 64);
        engine.setSeedButton(false);
        Drive(engine, Seconds(0.05), 64, Noise);
        EXPECT_FALSE(engine.activity());
        EXPECT_EQ(engine.readGrains(grains, 64, cursor), 1) << "press " << press;
    }
}

// A restored snapshot plays once the start-up silence is over, even with silent input.
TEST(EngineReadout, RestoredSnapshotPlaysAfterTheStartupSilence)
{
    Engine recorder;
    recorder.prepare(kRate, 64);
    Drive(recorder, test::StartupSamples(kRate) + Seconds(1.0), 64, Noise);
    recorder.inputs.freeze = true;
    Drive(recorder, Seconds(0.05), 64, Noise);
    const std::vector<uint8_t> snapshot = recorder.saveFrozenBuffer();
    ASSERT_FALSE(snapshot.empty());

    for (bool restore : {false, true})
    {
        Engine player;
        player.inputs.freeze = true;
        player.inputs.dryWet = 1.0f;
        player.inputs.density = 0.0f;
        player.inputs.time = 0.1f;
        player.prepare(kRate, 64);
        Drive(player, Seconds(0.1), 64, test::Silence);
        if (restore)
        {
            ASSERT_TRUE(player.loadFrozenBuffer(snapshot));
        }
        const Stereo out = Drive(player, test::StartupSamples(kRate) + Seconds(0.5), 64, test::Silence);
        const int64_t silent = test::StartupSamples(kRate) + player.latency() - 20;
        EXPECT_EQ(test::Peak(out.l, 0, silent), 0.0f) << restore;
        const float played = test::Peak(out.l, silent, static_cast<int64_t>(out.l.size()));
        if (restore)
        {
            EXPECT_GT(played, 0.05f);
        }
        else
        {
            EXPECT_LT(played, 1e-3f);
        }
    }
}

} // namespace
} // namespace mirelport
