// The VST3 preset files made at build time, loaded through the framework's VST3 hosting as hosts
// load them from their preset lists: each leaves the plug-in in the state that choosing its
// patch in the patch menu leaves (the states the presets were made from).
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// The plug-in's own state inside a saved host state, without the window size (a preset leaves
// the window as it is).
juce::String pluginState(const void* data, size_t size)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(data, (int)size);
    if (xml == nullptr)
        return {};
    xml->removeAttribute("editorSize");
    return xml->toString();
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3(juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, juce::File(QUORLEN_VST3_BUNDLE).getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*types[0], 48000.0, 512, error);
}
} // namespace

TEST(Vst3Presets, EachLoadsTheStateItsPatchLeaves)
{
    // In the folder ~/.vst3/presets/VENDOR/PLUGIN/ of the names the bundle reports.
    const juce::File folder(QUORLEN_VST3_PRESETS "/tessel/quorlen");
    const auto presets = folder.findChildFiles(juce::File::findFiles, false, "*.vstpreset");
    const auto states =
        juce::File(QUORLEN_PRESET_STATES).findChildFiles(juce::File::findFiles, false, "*.state");
    ASSERT_GE(states.size(), 20);
    EXPECT_EQ(presets.size(), states.size()) << "a preset for every factory patch";

    juce::VST3PluginFormat format;
    for (const auto& state : states)
    {
        const auto name = state.getFileNameWithoutExtension();
        SCOPED_TRACE(name.toStdString());
        juce::MemoryBlock expected, preset;
        ASSERT_TRUE(state.loadFileAsData(expected));
        ASSERT_TRUE(folder.getChildFile(name + ".vstpreset").loadFileAsData(preset));

        auto plugin = loadVst3(format);
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(48000.0, 512);
        ASSERT_TRUE(juce::VST3PluginFormat::setStateFromVSTPresetFile(plugin.get(), preset));

        // The component's state as the host would save it now.
        juce::MemoryBlock saved;
        plugin->getStateInformation(saved);
        auto host = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
        ASSERT_NE(host, nullptr);
        auto* component = host->getChildByName("IComponent");
        ASSERT_NE(component, nullptr);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(bytes.fromBase64Encoding(component->getAllSubText()));
        const auto loaded = pluginState(bytes.getData(), bytes.getSize());
        EXPECT_TRUE(loaded.contains("presetName=\"" + name + "\""));
        EXPECT_EQ(loaded, pluginState(expected.getData(), expected.getSize()));
    }
}
