#include "engine/Engine.h"
#include "tests/engine/EngineDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>

namespace mirelport
{
namespace
{

using test::Drive;
using test::Noise;
using test::Stereo;

constexpr double kRate = 48000.0;

uint64_t Hash(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v; // little-endian host
}

// An engine that has recorded noise and then held it frozen long enough for a snapshot.
void RecordAndFreeze(Engine& engine, int quality, int source)
{
    engine.inputs.quality = quality;
    engine.inputs.source = source;
    engine.prepare(kRate, 64);
    Drive(engine, test::StartupSamples(kRate) + 4800, 64, Noise);
    engine.inputs.freeze = true;
    Drive(engine, 2400, 64, Noise);
}

TEST(EngineSnapshot, SaveNeedsAFrozenRecording)
{
    Engine engine;
    engine.prepare(kRate, 64);
    Drive(engine, test::StartupSamples(kRate) + 4800, 64, Noise);
    EXPECT_FALSE(engine.frozen());
    EXPECT_TRUE(engine.saveFrozenBuffer().empty());

    engine.inputs.freeze = true;
    Drive(engine, 2400, 64, Noise);
    EXPECT_TRUE(engine.frozen());
    const std::vector<uint8_t> snapshot = engine.saveFrozenBuffer();
    ASSERT_EQ(snapshot.size(), Engine::kSnapshotBytes);
    EXPECT_EQ(std::memcmp(snapshot.data(), "VLOM", 4), 0);

    engine.inputs.freeze = false;
    Drive(engine, 640, 64, Noise);
    EXPECT_TRUE(engine.saveFrozenBuffer().empty());
}

// The header records the configuration the memory was recorded in, and a snapshot restored into
// another engine is saved back byte for byte once it is frozen there.
TEST(EngineSnapshot, RoundTripKeepsConfigurationAndMemory)
{
    struct Case
    {
        int quality;
        int source;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    for (const Case& c : cases)
    {
        Engine recorder;
        RecordAndFreeze(recorder, c.quality, c.source);
        const std::vector<uint8_t> snapshot = recorder.saveFrozenBuffer();
        ASSERT_EQ(snapshot.size(), Engine::kSnapshotBytes) << c.quality;
        EXPECT_EQ(Word(snapshot, 8), static_cast<uint32_t>(c.quality));
        EXPECT_EQ(Word(snapshot, 12), static_cast<uint32_t>(c.source));

        // The player's own settings differ: the snapshot's configuration wins until freeze ends.
        Engine player;
        player.inputs.quality = (c.quality + 1) % Engine::kQualityCount;
        player.prepare(kRate, 64);
        Drive(player, 4800, 64, test::Silence);
        player.inputs.freeze = true;
        ASSERT_TRUE(player.loadFrozenBuffer(snapshot));
        EXPECT_EQ(player.codecRate(), mirel::kCodecRates[c.quality]);
        EXPECT_EQ(player.saveFrozenBuffer(), snapshot) << "right after the restore, quality " << c.quality;
        Drive(player, test::StartupSamples(kRate) + 4800, 64, test::Silence);
        EXPECT_EQ(player.codecRate(), mirel::kCodecRates[c.quality]);
        EXPECT_EQ(player.saveFrozenBuffer(), snapshot) << "after playing, quality " << c.quality;
    }
}

// A snapshot of the wrong size or magic changes nothing: the engine's output runs on exactly as
// in an engine that never saw it.
TEST(EngineSnapshot, MalformedSnapshotsAreIgnored)
{
    Engine source;
    RecordAndFreeze(source, 3, 0);
    const std::vector<uint8_t> good = source.saveFrozenBuffer();
    ASSERT_EQ(good.size(), Engine::kSnapshotBytes);

    std::vector<std::vector<uint8_t>> malformed;
    malformed.emplace_back();
    malformed.emplace_back(good.begin(), good.end() - 1);
    malformed.push_back(good);
    malformed.back().push_back(0);
    malformed.push_back(good);
    malformed.back()[3] = 'N';

    Engine plain, fed;
    for (Engine* e : {&plain, &fed})
    {
        e->inputs.quality = 2;
        e->inputs.dryWet = 0.8f;
        e->prepare(kRate, 64);
    }
    const int64_t frames = test::StartupSamples(kRate) + 9600;
    const Stereo expected = Drive(plain, frames, 64, Noise);
    size_t next = 0;
    const Stereo got = Drive(fed, frames, 64, Noise,
                             [&](int64_t t)
                             {
                                 if (t % 4800 == 0)
                                 {
                                     EXPECT_TRUE(fed.loadFrozenBuffer(malformed[next % malformed.size()]));
                                     ++next;
                                 }
                             });
    EXPECT_GT(next, malformed.size());
    EXPECT_EQ(got.l, expected.l);
    EXPECT_EQ(got.r, expected.r);
    EXPECT_EQ(fed.codecRate(), mirel::kCodecRates[2]);
}

// Saves on another thread race the audio thread, which freezes and releases the recording over
// and over and sometimes restores an earlier snapshot. Every snapshot the saver gets must be one
// the recording really held still at some point; a copy torn by a release would match none.
TEST(EngineSnapshot, SaveRacingFreezeReleaseIsNeverTorn)
{
    Engine engine;
    engine.inputs.quality = 3;
    engine.prepare(kRate, 64);
    Drive(engine, test::StartupSamples(kRate), 64, Noise);

    std::set<uint64_t> references; // every still state of the memory, hashed on the audio thread
    std::atomic<bool> done{false};
    std::vector<uint64_t> saved;

    std::thread saver(
        [&]
        {
            while (!done.load())
            {
                const std::vector<uint8_t> s = engine.saveFrozenBuffer();
                if (!s.empty())
                    saved.push_back(Hash(s));
            }
        });

    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> inL(64), inR(64), outL(64), outR(64);
    std::vector<uint8_t> earlier;
    auto block = [&]
    {
        for (int i = 0; i < 64; ++i)
        {
            inL[i] = noise(random);
            inR[i] = noise(random);
        }
        engine.process(inL.data(), inR.data(), outL.data(), outR.data(), nullptr, 64);
    };
    for (int epoch = 0; epoch < 150; ++epoch)
    {
        engine.inputs.freeze = false;
        const int live = 1 + static_cast<int>(random() % 6);
        for (int b = 0; b < live; ++b)
            block();
        engine.inputs.freeze = true;
        if (epoch % 40 == 39 && !earlier.empty())
        {
            while (!engine.loadFrozenBuffer(earlier))
                std::this_thread::yield();
        }
        bool referenced = false;
        const int held = 10 + static_cast<int>(random() % 10);
        for (int b = 0; b < held; ++b)
        {
            block();
            // The first still state of the hold, and the last: a hold can reach a second still
            // state (when a restore's start-up silence ends inside it, the core rewrites its freeze
            // crossfade store and settles again), and the saver may copy either.
            if (!referenced || b == held - 1)
            {
                std::vector<uint8_t> s = engine.saveFrozenBuffer();
                if (!s.empty())
                {
                    references.insert(Hash(s));
                    if (!referenced)
                        earlier = std::move(s);
                    referenced = true;
                }
            }
        }
        EXPECT_TRUE(referenced) << "epoch " << epoch;
    }
    done.store(true);
    saver.join();

    EXPECT_FALSE(saved.empty());
    size_t torn = 0;
    for (uint64_t h : saved)
        torn += references.count(h) == 0 ? 1 : 0;
    EXPECT_EQ(torn, 0u) << "of " << saved.size() << " snapshots";
}

} // namespace
} // namespace mirelport
