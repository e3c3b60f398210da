// quorlen-vst3-presets BUNDLE STATES_DIR OUT_DIR
// Loads the built VST3 bundle through the framework's VST3 hosting, gives it each factory
// patch's state (STATES_DIR/NAME.state, as quorlen-patches writes them) and writes the preset file
// the plug-in's component and controller save after it: OUT_DIR/VENDOR/PLUGIN/NAME.vstpreset,
// with the vendor and plug-in names the bundle reports, the folders hosts look in.
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
int fail(const juce::String& message)
{
    std::cerr << "quorlen-vst3-presets: " << message << std::endl;
    return 1;
}

// The component's saved state after it restored the plug-in state, as a .vstpreset.
juce::MemoryBlock presetAfter(juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginState)
{
    // The hosting's own state format: the component's stream and, when there is one, the controller's.
    juce::XmlElement head("VST3PluginState");
    head.createNewChildElement("IComponent")->addTextElement(pluginState.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(head, wrapped);
    instance.setStateInformation(wrapped.getData(), (int)wrapped.getSize());

    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    } visitor;
    instance.getExtensions(visitor);
    return visitor.preset;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: quorlen-vst3-presets BUNDLE STATES_DIR OUT_DIR\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto bundle = cwd.getChildFile(argv[1]);
    const auto states = cwd.getChildFile(argv[2]);
    const auto out = cwd.getChildFile(argv[3]);

    // The plug-in reads the family settings on construction: a private home keeps the user's out.
    const auto home = juce::File::createTempFile("quorlen-presets-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, bundle.getFullPathName());
        if (types.isEmpty())
            return fail("no plug-in in " + bundle.getFullPathName());
        const auto& type = *types[0];
        const auto folder = out.getChildFile(type.manufacturerName).getChildFile(type.name);
        if (!folder.createDirectory())
            return fail("cannot create " + folder.getFullPathName());

        juce::StringArray written;
        for (const auto& stateFile : states.findChildFiles(juce::File::findFiles, false, "*.state"))
        {
            juce::MemoryBlock state;
            juce::String error;
            auto instance = format.createInstanceFromDescription(type, 48000.0, 512, error);
            if (instance == nullptr || !stateFile.loadFileAsData(state))
            {
                result = fail("cannot load the plug-in for " + stateFile.getFileName() + ": " + error);
                break;
            }
            const auto preset = presetAfter(*instance, state);
            const auto file = folder.getChildFile(stateFile.getFileNameWithoutExtension() + ".vstpreset");
            if (preset.isEmpty() || !file.replaceWithData(preset.getData(), preset.getSize()))
            {
                result = fail("cannot write " + file.getFullPathName());
                break;
            }
            written.add(file.getFileName());
        }
        if (written.isEmpty() && result == 0)
            result = fail("no states in " + states.getFullPathName());
        // A patch renamed or removed leaves no preset behind.
        for (const auto& old : folder.findChildFiles(juce::File::findFiles, false, "*.vstpreset"))
            if (!written.contains(old.getFileName()))
                old.deleteFile();
    }
    home.deleteRecursively();
    return result;
}
