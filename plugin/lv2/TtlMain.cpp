// Writes the LV2 bundle's Turtle files from the processor itself, so ports, ranges, defaults,
// names and presets never drift from the parameters:
//   quorlen-lv2-ttl BUNDLE_DIR BINARY URI MINOR_VERSION MICRO_VERSION RELEASE
#include "plugin/FactoryPatches.h"
#include "plugin/QuorlenPatches.h"
#include "plugin/QuorlenProcessor.h"
#include "plugin/lv2/Lv2Manifest.h"

#include <iostream>

namespace
{
// A preset is the patch's values on the ports and the state a host would restore with them.
qn::lv2::Preset presetOf(const qn::FactoryPatch& patch)
{
    qn::lv2::Preset preset;
    preset.label = patch.name;
    preset.comment = patch.description;
    const auto state = QuorlenPatches::factoryState(patch.name);
    preset.state = state.toBase64Encoding();
    QuorlenProcessor processor;
    processor.setStateInformation(state.getData(), (int)state.getSize());
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            preset.values.push_back(
                processor.parameters.getRawParameterValue(ranged->getParameterID())->load());
    return preset;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
    {
        std::cerr << "usage: quorlen-lv2-ttl BUNDLE_DIR BINARY URI MINOR_VERSION MICRO_VERSION RELEASE\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File bundleDir(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));

    qn::lv2::Bundle bundle;
    bundle.binary = argv[2];
    bundle.uri = argv[3];
    bundle.minorVersion = juce::String(argv[4]).getIntValue();
    bundle.microVersion = juce::String(argv[5]).getIntValue();
    bundle.release = argv[6];
    {
        QuorlenProcessor processor;
        bundle.ports = qn::lv2::describeParameters(processor.getParameters());
    }
    if (bundle.ports.size() != qn::lv2::kParameterCount)
    {
        std::cerr << "quorlen-lv2-ttl: " << bundle.ports.size() << " parameters, the ports expect "
                  << qn::lv2::kParameterCount << "\n";
        return 1;
    }

    // Each preset is the state choosing the patch in the menu leaves ("init" included).
    for (const auto& patch : qn::factoryLibrary())
        bundle.presets.push_back(presetOf(patch));

    const auto files = qn::lv2::writeTurtle(bundle);
    bool ok = bundleDir.createDirectory().wasOk();
    // Turtle files of an earlier build would still be read by validators and some hosts.
    for (const auto& old : bundleDir.findChildFiles(juce::File::findFiles, false, "*.ttl"))
        if (!juce::StringArray{"manifest.ttl", "quorlen.ttl", "presets.ttl"}.contains(old.getFileName()))
            ok = ok && old.deleteFile();
    for (auto [name, text] :
         {std::pair{"manifest.ttl", &files.manifest}, std::pair{"quorlen.ttl", &files.plugin},
          std::pair{"presets.ttl", &files.presets}})
        ok = ok && bundleDir.getChildFile(name).replaceWithText(*text, false, false, "\n");
    if (!ok)
    {
        std::cerr << "quorlen-lv2-ttl: could not write into " << bundleDir.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
