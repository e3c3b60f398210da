#include "plugin/ParameterIds.h"
#include "plugin/core/Chords.h"
#include "tests/engine/EngineTestSeam.h"
#include "tests/plugin/ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ids = qn::ids;

using qn::test::ProcessorFixture;

TEST(AudioCallback, ReportsTheEnginesLatency)
{
    for (auto [rate, latency] : {std::pair{44100.0, 96}, {48000.0, 103}, {96000.0, 199}})
    {
        ProcessorFixture f(rate, 256);
        EXPECT_EQ(f.processor.getLatencySamples(), latency) << rate;
        // The latency does not depend on the quality.
        f.set(ids::quality, 0);
        f.run(0.1);
        f.processor.prepareToPlay(rate, 256);
        EXPECT_EQ(f.processor.getLatencySamples(), latency) << rate;
    }
}

TEST(AudioCallback, MapsParametersOntoTheEngineInputs)
{
    using Inputs = mirelport::Engine::Inputs;
    struct Case
    {
        const char* id;
        float plain;
        std::function<float(const Inputs&)> field;
        float expected;
    };
    const Case cases[] = {
        {ids::size, 100, [](const Inputs& i) { return i.size; }, 0.97f},
        {ids::size, -100, [](const Inputs& i) { return i.size; }, 0.0f},
        {ids::size, 0, [](const Inputs& i) { return i.size; }, 1.0f / 3.0f},
        {ids::size, 50, [](const Inputs& i) { return i.size; }, 1.0f / 3.0f + 0.63666666f * 0.5f},
        {ids::time, 40, [](const Inputs& i) { return i.time; }, 0.4f},
        {ids::shape, 25, [](const Inputs& i) { return i.shape; }, 0.25f},
        {ids::density, -100, [](const Inputs& i) { return i.density; }, 0.0f},
        {ids::density, 0, [](const Inputs& i) { return i.density; }, 0.5f},
        {ids::timeRnd, 50, [](const Inputs& i) { return i.timeRandom; }, 0.75f},
        {ids::pitchRnd, -100, [](const Inputs& i) { return i.pitchRandom; }, 0.0f},
        {ids::feedback, 30, [](const Inputs& i) { return i.feedback; }, 0.3f},
        {ids::reverb, 80, [](const Inputs& i) { return i.reverb; }, 0.8f},
        {ids::pitch, -7, [](const Inputs& i) { return i.pitch; }, -7.0f},
        {ids::gain, 6, [](const Inputs& i) { return i.inputGain; }, 6.0f},
        {ids::chord, 8, [](const Inputs& i) { return (float)i.chordMask; }, (float)qn::kChordMasks[8]},
        {ids::quality, 1, [](const Inputs& i) { return (float)i.quality; }, 1.0f},
        {ids::source, 1, [](const Inputs& i) { return (float)i.source; }, 1.0f},
        {ids::mode, 1, [](const Inputs& i) { return i.delayMode ? 1.0f : 0.0f; }, 1.0f},
        {ids::freeze, 1, [](const Inputs& i) { return i.freeze ? 1.0f : 0.0f; }, 1.0f},
        {ids::rate, 1, [](const Inputs& i) { return i.rateOffset; }, 24.0f},
        {ids::rate, 0, [](const Inputs& i) { return i.rateOffset; }, -24.0f},
        {ids::sync, 1, [](const Inputs& i) { return i.externalClock ? 1.0f : 0.0f; }, 1.0f},
    };
    for (const auto& c : cases)
    {
        ProcessorFixture f;
        f.set(c.id, c.plain);
        f.run(0.3); // the glide settles within 100 ms, a switch fade within a few
        EXPECT_NEAR(c.field(f.processor.engine.inputs), c.expected, 1e-4) << c.id << " = " << c.plain;
    }

    // A synced trigger takes no rate offset.
    ProcessorFixture f;
    f.set(ids::sync, 1);
    f.set(ids::rate, 1);
    f.run(0.1);
    EXPECT_EQ(f.processor.engine.inputs.rateOffset, 0.0f);
}

// Each "chord" setting shows its name and hands the engine exactly its pitch classes (bit k: k
// semitones above the root).
TEST(AudioCallback, EveryChordReachesTheEngineAsItsPitchClasses)
{
    struct Chord
    {
        const char* name;
        std::vector<int> pitchClasses;
    };
    const Chord chords[] = {
        {"off", {}},
        {"octaves", {0}},
        {"fifths", {0, 7}},
        {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},
        {"major", {0, 4, 7}},
        {"minor", {0, 3, 7}},
        {"major 7", {0, 4, 7, 11}},
        {"minor 7", {0, 3, 7, 10}},
        {"dom 7", {0, 4, 7, 10}},
        {"major 9", {0, 2, 4, 7, 11}},
        {"minor 9", {0, 2, 3, 7, 10}},
        {"6/9", {0, 2, 4, 7, 9}},
    };
    ProcessorFixture f;
    auto* chord = f.processor.parameters.getParameter(ids::chord);
    for (int i = 0; i < 13; ++i)
    {
        unsigned mask = 0;
        for (int pc : chords[i].pitchClasses)
            mask |= 1u << pc;
        f.set(ids::chord, (float)i);
        f.run(0.01); // the chord is never glided
        EXPECT_EQ(chord->getText(chord->getValue(), 64), chords[i].name) << i;
        EXPECT_EQ(f.processor.engine.inputs.chordMask, mask) << chords[i].name;
    }
}

TEST(AudioCallback, QualityChangeWaitsForTheFadeOut)
{
    ProcessorFixture f(48000.0, 64);
    f.run(0.3, 64);
    f.set(ids::quality, 0);
    f.run(64.0 / 48000.0, 64);
    EXPECT_EQ(f.processor.engine.inputs.quality, 3) << "the engine keeps the old quality while fading out";
    f.run(0.05, 64);
    EXPECT_EQ(f.processor.engine.inputs.quality, 0);
}

TEST(AudioCallback, OutputDoesNotDependOnTheBlockSize)
{
    auto render = [](int block)
    {
        ProcessorFixture f(48000.0, block);
        f.set(ids::dryWet, 70);
        f.set(ids::density, 60);
        return f.run(1.5, block);
    };
    const auto reference = render(64);
    EXPECT_GT(reference.getMagnitude(0, reference.getNumSamples()), 0.05f);
    for (int block : {1, 65, 500})
    {
        const auto other = render(block);
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < reference.getNumSamples(); ++k)
                worst = std::max(worst, std::fabs(other.getSample(c, k) - reference.getSample(c, k)));
        EXPECT_LT(worst, 1e-5f) << "block size " << block;
    }
}

namespace
{
// A host's transport at a steady tempo, playing, its song position that of the fixture's next block.
struct PlayingTransport : juce::AudioPlayHead
{
    const ProcessorFixture& fixture;
    double bpm = 120.0;
    double startPpq = 3.3017; // no cycle wrap falls exactly on a chunk boundary
    explicit PlayingTransport(const ProcessorFixture& f) : fixture(f) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setIsPlaying(true);
        info.setPpqPosition(startPpq + (double)fixture.position / fixture.rate * bpm / 60.0);
        return info;
    }
};
} // namespace

// Each 64-sample chunk of a host block gives a transport-locked LFO the song position of its own
// first sample, so a synced, linked LFO sounds the same whatever the host's block size (in whole
// chunks); the random shapes draw at each cycle wrap as the song position passes it.
TEST(AudioCallback, TransportLockedLfoDoesNotDependOnTheBlockSize)
{
    struct Case
    {
        const char* name;
        float shape;
    };
    for (const Case c :
         {Case{"sine", 0.0f}, Case{"random 1", 14.0f / 17.0f}, Case{"random 2", 15.0f / 17.0f}})
    {
        SCOPED_TRACE(c.name);
        auto render = [&](int block, float depth = 1.0f)
        {
            ProcessorFixture f(48000.0, 1024);
            PlayingTransport transport(f);
            f.processor.setPlayHead(&transport);
            f.set(ids::dryWet, 50);
            f.set(ids::density, 60);
            f.set("lfo1Shape", c.shape);
            f.set("lfo1Sync", 1.0f);
            f.set("lfo1Rate", 0.82f); // "1/16": 6000 samples a cycle at 120 bpm
            f.set("lfo1Depth", depth);
            f.processor.lfoBank.toggle(ids::dryWet, 1);
            auto out = f.run(1.0, block);
            f.processor.setPlayHead(nullptr);
            return out;
        };
        const auto reference = render(64);
        const auto difference = [&reference](const juce::AudioBuffer<float>& other)
        {
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < reference.getNumSamples(); ++k)
                    worst = std::max(worst, std::fabs(other.getSample(ch, k) - reference.getSample(ch, k)));
            return worst;
        };
        ASSERT_GT(difference(render(64, 0.0f)), 0.01f) << "the LFO moves the sound";
        for (int block : {128, 512, 1024})
            EXPECT_LT(difference(render(block)), 1e-5f) << "block size " << block;
    }
}

TEST(AudioCallback, MonoInputAndOneChannelBuffers)
{
    using Set = juce::AudioChannelSet;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(Set::mono());
    layout.outputBuses.add(Set::stereo());

    ProcessorFixture f;
    ASSERT_TRUE(f.processor.setBusesLayout(layout));
    f.processor.prepareToPlay(48000, 512);
    f.set(ids::dryWet, 0); // the dry path alone, without the stereo reverb, is the same on both sides
    f.set(ids::reverb, 0);
    const auto out = f.run(0.6, 512, [](juce::AudioBuffer<float>& b) { b.clear(1, 0, b.getNumSamples()); });
    const int from = 24000; // after the start-up silence and the latency
    EXPECT_GT(out.getRMSLevel(1, from, out.getNumSamples() - from), 0.1f);
    for (int k = from; k < out.getNumSamples(); ++k)
        ASSERT_NEAR(out.getSample(0, k), out.getSample(1, k), 1e-6) << k;

    // A buffer with one channel gets the output written over it, and stays finite.
    ProcessorFixture g;
    juce::AudioBuffer<float> single(1, 256);
    for (int block = 0; block < 100; ++block)
    {
        for (int k = 0; k < 256; ++k)
            single.setSample(0, k, ProcessorFixture::signal(0, block * 256 + k, 48000));
        g.processor.processBlock(single, g.midi);
    }
    EXPECT_GT(single.getMagnitude(0, 256), 0.05f);
}

TEST(AudioCallback, PlaysOnRightAfterGarbageInputWithoutAllocating)
{
    ProcessorFixture f;
    f.set(ids::dryWet, 60);
    f.run(0.5);
    long allocations = 0;
    const auto out = f.run(1.0, 512,
                           [&](juce::AudioBuffer<float>& b)
                           {
                               if (f.position == 512 * 10) // one block of NaN, infinity and huge values
                                   for (int c = 0; c < 2; ++c)
                                       for (int k = 0; k < b.getNumSamples(); ++k)
                                           b.setSample(c, k,
                                                       k % 3 == 0   ? std::numeric_limits<float>::quiet_NaN()
                                                       : k % 3 == 1 ? -std::numeric_limits<float>::infinity()
                                                                    : 1e9f);
                           });
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < out.getNumSamples(); ++k)
            ASSERT_TRUE(std::isfinite(out.getSample(c, k))) << k;
    // Half a second after the burst the effect plays at its normal level again.
    EXPECT_GT(out.getRMSLevel(0, 36000, 12000), 0.05f);
    EXPECT_LE(out.getMagnitude(0, out.getNumSamples()), 1.0f);

    juce::AudioBuffer<float> block(2, 512);
    for (int i = 0; i < 50; ++i)
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 512; ++k)
                block.setSample(c, k, ProcessorFixture::signal(c, i * 512 + k, 48000));
        qn::test::AllocationCounter counter;
        f.processor.processBlock(block, f.midi);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

// A restored recording that finds the engine busy (a save is copying the engine's recording) is
// not dropped: it waits, and a later block loads it once the engine is free.
TEST(AudioCallback, RestoredRecordingWaitsForABusyEngine)
{
    auto freezeAfter = [](ProcessorFixture& f, bool silent)
    {
        f.set(ids::dryWet, 100);
        f.set(ids::freeze, 0);
        f.run(0.6, 512,
              [silent](juce::AudioBuffer<float>& b)
              {
                  if (silent)
                      b.clear();
              });
        f.set(ids::freeze, 1);
        f.run(0.2);
    };
    ProcessorFixture source, target;
    freezeAfter(source, false);
    freezeAfter(target, true); // a different recording, held still: loading it needs the lock
    const auto recording = source.processor.engine.saveFrozenBuffer();
    ASSERT_EQ(recording.size(), mirelport::Engine::kSnapshotBytes);
    juce::MemoryBlock state;
    source.processor.getStateInformation(state);

    auto differingBytes = [&]
    {
        const auto now = target.processor.engine.saveFrozenBuffer();
        size_t differing = 0;
        for (size_t i = 0; i < std::min(now.size(), recording.size()); ++i)
            differing += now[i] != recording[i];
        return differing + (now.size() != recording.size() ? recording.size() : 0);
    };
    ASSERT_GT(differingBytes(), 20000u);

    // Another thread holds the engine's snapshot lock, as a save does while it copies.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread saver(
        [&]
        {
            std::lock_guard<std::mutex> copying(
                mirelport::EngineTestSeam::snapshotLock(target.processor.engine));
            std::unique_lock<std::mutex> lock(m);
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    target.processor.setStateInformation(state.getData(), (int)state.getSize());
    target.run(0.1); // ten blocks against the busy engine
    const bool waitedWhileBusy = target.processor.frozenBufferWaiting();
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    saver.join();
    EXPECT_TRUE(waitedWhileBusy) << "the recording must wait for the busy engine";

    target.run(512.0 / 48000.0); // one block with the engine free
    EXPECT_FALSE(target.processor.frozenBufferWaiting());
    // Only the freeze crossfade store, which the core rewrites when it freezes, may differ.
    EXPECT_LE(differingBytes(), 2048u) << "the restored recording was not loaded";
}
