// Loads the built VST3 and LV2 bundles through the framework's own plug-in hosting and checks
// what a host sees: name, parameters, layouts, tail, audio and state.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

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
    {"time", 0.1f}, {"size", 0.65f}, {"shape", 0.5f}, {"pitch", 0.5f}, {"time random", 0.5f},
    {"size random", 0.5f}, {"shape random", 0.5f}, {"pitch random", 0.5f}, {"chord", 2.0f / 12.0f},
    {"mode", 0.0f}, {"density", 0.7f}, {"rate", 0.5f}, {"sync", 0.0f}, {"seed", 0.0f}, {"quality", 1.0f},
    {"source", 0.0f}, {"input gain", 24.0f / 36.0f}, {"freeze", 0.0f}, {"feedback", 0.0f}, {"dry/wet", 0.5f},
    {"reverb", 0.2f}, {"volume", 0.78142f}, {"limit", 1.0f},
    {"LFO 1a Shape", 0.0f}, {"LFO 1a Rate", 0.34f}, {"LFO 1a Sync", 0.0f}, {"LFO 1a Depth", 0.75f},
    {"LFO 2a Shape", 0.0f}, {"LFO 2a Rate", 0.45f}, {"LFO 2a Sync", 0.0f}, {"LFO 2a Depth", 0.75f},
    {"LFO 1b Shape", 0.0f}, {"LFO 1b Rate", 0.45f}, {"LFO 1b Sync", 0.0f}, {"LFO 1b Depth", 0.75f},
    {"LFO 2b Shape", 0.0f}, {"LFO 2b Rate", 0.45f}, {"LFO 2b Sync", 0.0f}, {"LFO 2b Depth", 0.75f},
    {"LFO 1a Unipolar", 0.0f}, {"LFO 2a Unipolar", 0.0f}, {"LFO 1b Unipolar", 0.0f}, {"LFO 2b Unipolar", 0.0f},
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
        format->findAllTypesForFile(types, juce::File(QUORLEN_VST3_BUNDLE).getFullPathName());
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
        for (auto* p : plugin->getParameters())
            if (p->getName(1024) == name)
                return p;
        return nullptr;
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
    auto layout = [](Set in, Set out) {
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
    juce::AudioProcessorParameter* otherTime = nullptr;
    juce::AudioProcessorParameter* otherQuality = nullptr;
    for (auto* p : other->getParameters())
    {
        if (p->getName(1024) == "time")
            otherTime = p;
        if (p->getName(1024) == "quality")
            otherQuality = p;
    }
    ASSERT_TRUE(otherTime != nullptr && otherQuality != nullptr);
    EXPECT_NEAR(otherTime->getValue(), 0.42f, 1e-4);
    EXPECT_NEAR(otherQuality->getValue(), 0.0f, 1e-6);

    juce::MemoryBlock again;
    other->getStateInformation(again);
    EXPECT_EQ(state, again) << "saved, restored and saved again must be identical";
}

INSTANTIATE_TEST_SUITE_P(Formats, HostTest, ::testing::Values("VST3", "LV2"));

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A private HOME whose .lv2/ holds only the freshly built bundle.
    const auto home = juce::File::createTempFile("quorlen-host-home");
    home.createDirectory();
    home.getChildFile(".lv2").createDirectory();
    juce::File(QUORLEN_LV2_BUNDLE).createSymbolicLink(home.getChildFile(".lv2/quorlen.lv2"), true);
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
