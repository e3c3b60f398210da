// A host may save and restore the plug-in's state on a thread of its own while the message
// thread names, saves and links. These tests run both sides at once; the thread sanitizer build
// of the default test run reports any unguarded access, and the plain build catches the heap
// corruption such an access causes.
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenPatches.h"
#include "plugin/QuorlenProcessor.h"
#include "tests/plugin/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

namespace ids = qn::ids;

namespace
{
juce::MemoryBlock save(QuorlenProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation(state);
    return state;
}

juce::MemoryBlock stateNamed(const juce::String& name, const juce::String& links, int pages)
{
    QuorlenProcessor source;
    source.parameters.state.setProperty("presetName", name, nullptr);
    source.lfoBank.assignmentsFromString(links);
    source.lfoPages[0] = pages & 1;
    source.lfoPages[1] = pages >> 1;
    return save(source);
}

// Runs host() on its own thread and message() here until each has done `rounds` rounds (or a
// generous deadline passed); returns the rounds each side managed.
std::pair<int, int> race(int rounds, const std::function<void(int)>& host,
                         const std::function<void(int)>& message)
{
    std::atomic<bool> stop{false};
    std::atomic<int> hostRounds{0};
    std::thread other(
        [&]
        {
            for (int i = 0; !stop.load() && i < rounds; ++i)
            {
                host(i);
                hostRounds = i + 1;
            }
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int messageRounds = 0;
    // Keeps going while the host thread runs, so the two sides overlap all the way.
    while ((messageRounds < rounds || hostRounds.load() < rounds) &&
           std::chrono::steady_clock::now() < deadline)
        message(messageRounds++);
    stop = true;
    other.join();
    return {hostRounds.load(), messageRounds};
}

struct ScratchFolder
{
    juce::File root = juce::File::createTempFile("quorlen-races");
    ScratchFolder() { root.createDirectory(); }
    ~ScratchFolder() { root.deleteRecursively(); }
};
} // namespace

TEST(StateRaces, RestoreWhileThePatchNameChanges)
{
    QuorlenProcessor p;
    ScratchFolder scratch;
    QuorlenPatches patches(p, scratch.root);
    const juce::MemoryBlock states[] = {stateNamed("alpha", "time:1", 1), stateNamed("beta", "", 2)};
    const std::set<juce::String> names{"alpha", "beta", "gamma", "delta"};

    bool namesWhole = true;
    const auto [hostRounds, messageRounds] = race(
        400, [&](int i) { p.setStateInformation(states[i % 2].getData(), (int)states[i % 2].getSize()); },
        [&](int i)
        {
            patches.setCurrent(i % 2 ? "gamma" : "delta");
            namesWhole = namesWhole && names.count(patches.current()) == 1;
        });
    EXPECT_EQ(hostRounds, 400);
    EXPECT_GE(messageRounds, 400);
    EXPECT_TRUE(namesWhole) << "current() returned a name that was never set";
}

TEST(StateRaces, HostSavesWhileAPatchIsSaved)
{
    QuorlenProcessor p;
    ScratchFolder scratch;
    QuorlenPatches patches(p, scratch.root);
    bool savesWhole = true;
    const auto [hostRounds, messageRounds] = race(
        150,
        [&](int)
        {
            const auto state = save(p);
            const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
            savesWhole = savesWhole && xml != nullptr && xml->getNumChildElements() == 43;
        },
        [&](int i) { EXPECT_TRUE(patches.save(i % 2 ? "pads/one" : "two")); });
    EXPECT_EQ(hostRounds, 150);
    EXPECT_GE(messageRounds, 150);
    EXPECT_TRUE(savesWhole);
    EXPECT_TRUE(patches.fileFor("pads/one").existsAsFile());
}

TEST(StateRaces, LinksAndPagesWhileTheHostSavesAndRestores)
{
    QuorlenProcessor p;
    ScratchFolder scratch;
    QuorlenPatches patches(p, scratch.root);
    const juce::MemoryBlock states[] = {stateNamed("alpha", "reverb:1 size:2", 3), stateNamed("beta", "", 0)};
    const auto [hostRounds, messageRounds] = race(
        300,
        [&](int i)
        {
            if (i % 3 == 2)
                save(p);
            else
                p.setStateInformation(states[i % 2].getData(), (int)states[i % 2].getSize());
        },
        [&](int i)
        {
            p.lfoBank.toggle(ids::time, 1 + i % 4);
            p.lfoPages[(size_t)(i % 2)] = i & 1;
            p.lfoBank.assignmentsToString();
            if (i % 50 == 0)
                patches.loadInit(); // names the state and clears the links
        });
    EXPECT_EQ(hostRounds, 300);
    EXPECT_GE(messageRounds, 300);
    // Whatever the interleaving, the bank ends with links it can write and read back.
    const auto links = p.lfoBank.assignmentsToString();
    p.lfoBank.assignmentsFromString(links);
    EXPECT_EQ(p.lfoBank.assignmentsToString(), links);
}

// The audio thread keeps running while the host saves and restores frozen and unfrozen states:
// the recording crosses threads only through the frozen hand-over and the engine's snapshot.
TEST(StateRaces, AudioRunsWhileTheHostSavesAndRestoresFrozenStates)
{
    qn::test::ProcessorFixture f(48000.0, 256);
    auto& p = f.processor;
    f.set(ids::dryWet, 100);
    f.run(0.5, 256);
    f.set(ids::freeze, 1);
    f.run(0.5, 256); // settled: a save now carries the recording
    const juce::MemoryBlock frozen = save(p);
    f.set(ids::freeze, 0);
    f.run(0.5, 256);
    const juce::MemoryBlock plain = save(p);
    ASSERT_GT(frozen.getSize(), plain.getSize() + 700000);

    bool finite = true;
    const auto [hostRounds, audioRounds] = race(
        16,
        [&](int i)
        {
            const auto& state = i % 2 ? frozen : plain;
            p.setStateInformation(state.getData(), (int)state.getSize());
            save(p);
        },
        [&](int)
        {
            const auto out = f.run(512 / 48000.0, 256);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < out.getNumSamples(); ++k)
                    finite = finite && std::isfinite(out.getSample(c, k));
        });
    EXPECT_EQ(hostRounds, 16);
    EXPECT_GE(audioRounds, 16);
    EXPECT_TRUE(finite);
}
