// Loads the built VST3 and LV2 bundles through the framework's own plug-in hosting and checks
// what a host sees: name, parameters, layouts, tail, audio and state.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "tests/host/Bundles.h"
#include "tests/host/HeapCallCounter.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{
const char* const kLv2Uri = "https://tessel.audio/plugins/quorlen";

struct ParameterInfo
{
    const char* name;
    float normalisedDefault;
};

// What a host must see, in order. Normalised defaults: (default - start) / (end - start), with
// the volume skew of 1.6 applied as a power.
const ParameterInfo kParameters[] = {
    {"time", 0.1f},
    {"size", 0.65f},
    {"shape", 0.5f},
    {"pitch", 0.5f},
    {"time random", 0.5f},
    {"size random", 0.5f},
    {"shape random", 0.5f},
    {"pitch random", 0.5f},
    {"chord", 2.0f / 12.0f},
    {"mode", 0.0f},
    {"density", 0.7f},
    {"rate", 0.5f},
    {"sync", 0.0f},
    {"seed", 0.0f},
    {"quality", 1.0f},
    {"source", 0.0f},
    {"input gain", 24.0f / 36.0f},
    {"freeze", 0.0f},
    {"feedback", 0.0f},
    {"dry/wet", 0.5f},
    {"reverb", 0.2f},
    {"volume", 0.78142f},
    {"limit", 1.0f},
    {"LFO 1a Shape", 0.0f},
    {"LFO 1a Rate", 0.34f},
    {"LFO 1a Sync", 0.0f},
    {"LFO 1a Depth", 0.75f},
    {"LFO 2a Shape", 0.0f},
    {"LFO 2a Rate", 0.45f},
    {"LFO 2a Sync", 0.0f},
    {"LFO 2a Depth", 0.75f},
    {"LFO 1b Shape", 0.0f},
    {"LFO 1b Rate", 0.45f},
    {"LFO 1b Sync", 0.0f},
    {"LFO 1b Depth", 0.75f},
    {"LFO 2b Shape", 0.0f},
    {"LFO 2b Rate", 0.45f},
    {"LFO 2b Sync", 0.0f},
    {"LFO 2b Depth", 0.75f},
    {"LFO 1a Unipolar", 0.0f},
    {"LFO 2a Unipolar", 0.0f},
    {"LFO 1b Unipolar", 0.0f},
    {"LFO 2b Unipolar", 0.0f},
};

struct Format
{
    const char* name;
};

std::unique_ptr<juce::AudioPluginInstance> load(const juce::String& formatName)
{
    juce::String error;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (formatName == "VST3")
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile(types, qn::test::vst3Bundle().getFullPathName());
    }
    else
    {
        format = std::make_unique<juce::LV2PluginFormat>();
        // The framework finds LV2 bundles only in the standard folders; main() points HOME at a
        // folder whose .lv2/ links the built bundle.
        const auto found = format->searchPathsForPlugins(format->getDefaultLocationsToSearch(), true, false);
        EXPECT_TRUE(found.contains(kLv2Uri)) << found.joinIntoString(", ");
        format->findAllTypesForFile(types, kLv2Uri);
    }
    if (types.isEmpty())
        return nullptr;
    auto instance = format->createInstanceFromDescription(*types[0], 48000.0, 512, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName(1024) == name)
            return param;
    return nullptr;
}

class HostTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        plugin = load(GetParam());
        ASSERT_NE(plugin, nullptr) << "could not load the " << GetParam() << " build";
    }
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    juce::AudioProcessorParameter* parameterNamed(const juce::String& name)
    {
        return findParameter(*plugin, name);
    }
};
} // namespace

TEST_P(HostTest, ShowsNameAndParameters)
{
    EXPECT_EQ(plugin->getName(), "quorlen");
    const auto& params = plugin->getParameters();
    // A format wrapper adds its own bypass parameter; everything else is ours, each name once.
    const bool vst3 = juce::String(GetParam()) == "VST3";
    juce::StringArray names;
    for (auto* p : params)
        if (!p->getName(1024).equalsIgnoreCase("bypass"))
            names.add(p->getName(1024));
    ASSERT_EQ(names.size(), 43) << names.joinIntoString(", ");
    for (int i = 0; i < 43; ++i)
    {
        const auto& expected = kParameters[i];
        SCOPED_TRACE(expected.name);
        // VST3 keeps our order; an LV2 host lists parameters in its own (sorted) order.
        auto* p = vst3 ? params[i] : parameterNamed(expected.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getName(1024), expected.name);
        // LV2 ports carry plain ranges without skew, so its host normalises "volume" linearly.
        const float normalised =
            !vst3 && juce::String(expected.name) == "volume" ? 36.0f / 42.0f : expected.normalisedDefault;
        EXPECT_NEAR(p->getDefaultValue(), normalised, 1e-3);
        EXPECT_NEAR(p->getValue(), normalised, 1e-3);
    }
    if (vst3) // LV2 has no way to report a tail
        EXPECT_DOUBLE_EQ(plugin->getTailLengthSeconds(), 10.0);
}

TEST_P(HostTest, AcceptsStereoOutputOnly)
{
    using Set = juce::AudioChannelSet;
    auto layout = [](Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_TRUE(plugin->checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo())));
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(layout(Set::mono(), Set::mono())));
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(layout(Set::stereo(), Set::create5point1())));
    if (juce::String(GetParam()) == "VST3") // LV2 ports are fixed at two in, two out
        EXPECT_TRUE(plugin->checkBusesLayoutSupported(layout(Set::mono(), Set::stereo())));
}

TEST_P(HostTest, ProcessesAudio)
{
    plugin->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < 50; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 512; ++k)
                buffer.setSample(c, k, 0.3f * std::sin(0.05f * (float)(block * 512 + k) + (float)c));
        plugin->processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 512; ++k)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, k)));
        peak = std::max(peak, buffer.getMagnitude(0, 512));
    }
    plugin->releaseResources();
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.0f);
}

// Some formats hand parameter changes to the plug-in only while it processes.
void processOneBlock(juce::AudioPluginInstance& p)
{
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

TEST_P(HostTest, StateRoundTrips)
{
    plugin->prepareToPlay(48000.0, 512);
    auto* time = parameterNamed("time");
    auto* quality = parameterNamed("quality");
    ASSERT_TRUE(time != nullptr && quality != nullptr);
    time->setValueNotifyingHost(0.42f);
    quality->setValueNotifyingHost(0.0f);
    processOneBlock(*plugin);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto other = load(GetParam());
    ASSERT_NE(other, nullptr);
    other->prepareToPlay(48000.0, 512);
    other->setStateInformation(state.getData(), (int)state.getSize());
    processOneBlock(*other);
    auto* otherTime = findParameter(*other, "time");
    auto* otherQuality = findParameter(*other, "quality");
    ASSERT_TRUE(otherTime != nullptr && otherQuality != nullptr);
    EXPECT_NEAR(otherTime->getValue(), 0.42f, 1e-4);
    EXPECT_NEAR(otherQuality->getValue(), 0.0f, 1e-6);

    juce::MemoryBlock again;
    other->getStateInformation(again);
    EXPECT_EQ(state, again) << "saved, restored and saved again must be identical";
}

namespace
{
float testSignal(int channel, int k)
{
    return 0.3f * std::sin(0.031f * (float)k * (channel ? 1.5f : 1.0f)) + 0.05f * std::sin(0.27f * (float)k);
}

// Renders seconds of the test signal (or silence) at 48 kHz in 512-sample blocks.
juce::AudioBuffer<float> render(juce::AudioPluginInstance& p, double seconds, bool silent = false)
{
    const int total = (int)(seconds * 48000.0);
    juce::AudioBuffer<float> out(2, total), block(2, 512);
    out.clear(); // the tail past the last whole block is compared too
    juce::MidiBuffer midi;
    for (int start = 0; start + 512 <= total; start += 512)
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 512; ++k)
                block.setSample(c, k, silent ? 0.0f : testSignal(c, start + k));
        p.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, start, block, c, 0, 512);
    }
    return out;
}

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int k = from; k < a.getNumSamples(); ++k)
            worst = std::max(worst, std::fabs(a.getSample(c, k) - b.getSample(c, k)));
    return worst;
}

// Edits the plug-in's own state inside a format's state: VST3 keeps it in the "IComponent" text
// of its XML, the LV2 host in a string of its Turtle text; both in the framework's base64 form.
juce::MemoryBlock editOwnState(const juce::MemoryBlock& outer, bool vst3,
                               const std::function<void(juce::XmlElement&)>& edit)
{
    auto reencode = [&](const juce::String& encoded) -> juce::String
    {
        juce::MemoryBlock inner;
        if (!inner.fromBase64Encoding(encoded))
            return {};
        auto xml = juce::AudioProcessor::getXmlFromBinary(inner.getData(), (int)inner.getSize());
        if (xml == nullptr)
            return {};
        edit(*xml);
        juce::AudioProcessor::copyXmlToBinary(*xml, inner);
        return inner.toBase64Encoding();
    };
    if (vst3)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary(outer.getData(), (int)outer.getSize());
        auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
        if (component == nullptr)
            return {};
        const auto edited = reencode(component->getAllSubText().trim());
        component->deleteAllTextElements();
        component->addTextElement(edited);
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary(*xml, result);
        return result;
    }
    const auto text = outer.toString();
    const int start = text.indexOf("StateString> \"") + 14;
    const int end = text.indexOfChar(start, '"');
    if (start < 14 || end < 0)
        return {};
    const auto edited = text.substring(0, start) + reencode(text.substring(start, end)) + text.substring(end);
    return juce::MemoryBlock(edited.toRawUTF8(), edited.getNumBytesAsUTF8());
}

// A base setting in which every parameter has something to act on: the LFOs are linked, the
// limiter has peaks to catch and the chord has random pitches to quantise.
void applyBaseSetting(juce::AudioPluginInstance& p, bool vst3)
{
    const std::pair<const char*, float> base[] = {{"dry/wet", 0.85f},
                                                  {"volume", 1.0f},
                                                  {"pitch random", 0.8f},
                                                  {"density", 0.85f},
                                                  {"size random", 0.7f}};
    for (auto [name, value] : base)
        findParameter(p, name)->setValueNotifyingHost(value);
    render(p, 0.02, true); // formats that take parameter changes only while processing
    juce::MemoryBlock state;
    p.getStateInformation(state);
    const auto linked = editOwnState(state, vst3,
                                     [](juce::XmlElement& xml)
                                     { xml.setAttribute("lfoLinks", "dryWet:1 pitch:2 size:3 shape:4"); });
    ASSERT_GT(linked.getSize(), 0u) << "the plug-in's state was not found inside the format's";
    p.setStateInformation(linked.getData(), (int)linked.getSize());
}
} // namespace

TEST_P(HostTest, ReportsTheLatency)
{
    plugin->prepareToPlay(48000.0, 512);
    render(*plugin, 0.05);
    // A format may announce the change asynchronously, through the message thread.
    EXPECT_TRUE(testsupport::runMessageLoopUntil([&] { return plugin->getLatencySamples() == 103; }, 2000))
        << plugin->getLatencySamples();
}

TEST_P(HostTest, EveryParameterReachesTheSound)
{
    auto fresh = [&]
    {
        auto p = load(GetParam());
        p->prepareToPlay(48000.0, 512);
        applyBaseSetting(*p, juce::String(GetParam()) == "VST3");
        return p;
    };
    const int from = 48000 / 2; // past the start-up silence
    auto reference = render(*fresh(), 1.5);
    ASSERT_GT(reference.getMagnitude(0, from, reference.getNumSamples() - from), 0.01f);
    ASSERT_EQ(largestDifference(reference, render(*fresh(), 1.5), 0), 0.0f)
        << "two instances with the same setting must sound the same";

    int checked = 0;
    for (const auto& expected : kParameters)
    {
        auto p = fresh();
        auto* param = findParameter(*p, expected.name);
        ASSERT_NE(param, nullptr) << expected.name;
        const float now = param->getValue();
        param->setValueNotifyingHost(now < 0.5f ? 0.9f : 0.1f);
        EXPECT_GT(largestDifference(reference, render(*p, 1.5), from), 1e-4f)
            << "changing \"" << expected.name << "\" did not change the sound";
        ++checked;
    }
    EXPECT_EQ(checked, 43);
}

TEST_P(HostTest, FrozenStateRoundTrips)
{
    plugin->prepareToPlay(48000.0, 512);
    findParameter(*plugin, "dry/wet")->setValueNotifyingHost(1.0f);
    findParameter(*plugin, "density")->setValueNotifyingHost(0.9f);
    render(*plugin, 1.0);
    findParameter(*plugin, "freeze")->setValueNotifyingHost(1.0f);
    render(*plugin, 0.3);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    EXPECT_GT(state.getSize(), 1000000u) << "a frozen state carries the recording";

    auto other = load(GetParam());
    ASSERT_NE(other, nullptr);
    other->prepareToPlay(48000.0, 512);
    other->setStateInformation(state.getData(), (int)state.getSize());
    const auto out = render(*other, 1.0, true); // silence in: what plays is the restored recording
    EXPECT_GT(out.getRMSLevel(0, 24000, 24000), 0.003f);
    juce::MemoryBlock again;
    other->getStateInformation(again);
    EXPECT_GT(again.getSize(), 1000000u) << "still frozen after the restore";
    EXPECT_TRUE(again == state) << "saved, restored and saved again through the format: the same bytes";
}

namespace
{
// A host's audio thread: one long-lived thread that runs each job the test hands it, while the
// test thread plays the host's message thread (parameter changes come from there).
class AudioThread
{
public:
    AudioThread() : thread([this] { loop(); }) {}
    ~AudioThread()
    {
        run(nullptr);
        thread.join();
    }

    // Runs job on the audio thread and returns when it is done; an empty job ends the thread.
    void run(std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock(mutex);
        pending = std::move(job);
        hasJob = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !hasJob; });
    }

private:
    void loop()
    {
        for (;;)
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return hasJob; });
            auto job = std::move(pending);
            if (job)
                job();
            hasJob = false;
            changed.notify_all();
            if (!job)
                return;
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> pending;
    bool hasJob = false;
    std::thread thread;
};
} // namespace

// The audio callback must not call the heap, in steady blocks nor in the blocks after switches
// that reconfigure the engine: every malloc, calloc, realloc, free and aligned allocation made
// on the audio thread inside processBlock is counted, whichever module makes it.
TEST_P(HostTest, AudioCallbackMakesNoHeapCall)
{
    if (!qn::test::HeapCallCounter::available())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";
    plugin->prepareToPlay(48000.0, 512);
    findParameter(*plugin, "dry/wet")->setValueNotifyingHost(0.8f);

    AudioThread audio;
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    int position = 0;
    // Runs blocks of the test signal on the audio thread; returns the heap calls they made.
    auto callsIn = [&](int blocks, bool counted = true)
    {
        long calls = 0;
        audio.run(
            [&]
            {
                for (int b = 0; b < blocks; ++b, position += 512)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int k = 0; k < 512; ++k)
                            block.setSample(c, k, testSignal(c, position + k));
                    if (!counted)
                    {
                        plugin->processBlock(block, midi);
                        continue;
                    }
                    qn::test::HeapCallCounter counter;
                    plugin->processBlock(block, midi);
                    calls += counter.count();
                }
            });
        return calls;
    };

    // The first two blocks are not counted: the host side of the framework sets itself up there.
    callsIn(2, false);
    std::vector<std::pair<std::string, long>> counts{{"400 steady blocks", callsIn(400)}};
    const std::pair<const char*, float> switches[] = {
        {"quality", 0.0f}, {"quality", 1.0f / 3.0f}, {"quality", 2.0f / 3.0f}, {"quality", 1.0f},
        {"mode", 1.0f},    {"freeze", 1.0f},         {"source", 1.0f},         {"freeze", 0.0f},
        {"mode", 0.0f},    {"source", 0.0f}};
    for (auto [name, value] : switches)
    {
        findParameter(*plugin, name)->setValueNotifyingHost(value);
        counts.emplace_back(juce::String(name).toStdString() + " to " + std::to_string(value), callsIn(40));
    }
    std::vector<std::string> callers;
    audio.run([&] { callers = qn::test::HeapCallCounter::firstCallers(); });
    plugin->releaseResources();

    for (const auto& [phase, calls] : counts)
        EXPECT_EQ(calls, 0) << "heap calls on the audio thread in " << phase;
    for (const auto& caller : callers)
        ADD_FAILURE() << "a heap call from " << caller;
}

INSTANTIATE_TEST_SUITE_P(Formats, HostTest, ::testing::Values("VST3", "LV2"));

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!qn::test::lv2Bundle().isDirectory())
    {
        std::cerr << "no LV2 bundle at " << qn::test::lv2Bundle().getFullPathName() << "\n";
        return 1;
    }
    // A private HOME whose .lv2/ holds only the bundle under test.
    const auto home = juce::File::createTempFile("quorlen-host-home");
    home.createDirectory();
    home.getChildFile(".lv2").createDirectory();
    qn::test::lv2Bundle().createSymbolicLink(home.getChildFile(".lv2/quorlen.lv2"), true);
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");
    // Editors opened in this host would ask the version feed: the tests make no network call.
    const auto family = home.getChildFile(".config/tessel/family.settings");
    family.getParentDirectory().createDirectory();
    family.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                           "  <VALUE name=\"checkUpdates\" val=\"0\"/>\n</PROPERTIES>\n");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
