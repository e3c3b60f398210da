/*
 * Ties the patch store to one processor: construction adds the factory patches and sets two
 * callbacks that carry the LFO links out of and into the bank. factoryState takes the same route
 * on a temporary processor to get the state a host would save.
 */
#include "plugin/QuorlenPatches.h"

#include "plugin/FactoryPatches.h"
#include "plugin/QuorlenProcessor.h"
QuorlenPatches::QuorlenPatches(QuorlenProcessor& processor, juce::File dataRoot)
    : PatchStore(processor.parameters, processor.stateLock, "quorlen", std::move(dataRoot))
{
    for (const auto& patch : qn::factoryLibrary())
        if (patch.xml != nullptr) // "init" is the store's own
            shipped.push_back({patch.name, patch.xml});
    // The callbacks keep a reference to the bank, so the processor must outlive this store. In
    // factoryState the order of declaration sees to that.
    auto& bank = processor.lfoBank;
    onCapture = [&bank](juce::ValueTree& state)
    { state.setProperty("lfoLinks", bank.assignmentsToString(), nullptr); };
    // A patch without links (or "init") removes every link.
    onApply = [&bank](const juce::ValueTree& patch)
    { bank.assignmentsFromString(patch.getProperty("lfoLinks").toString()); };
}

QuorlenPatches::~QuorlenPatches() = default;

juce::MemoryBlock QuorlenPatches::factoryState(const juce::String& name)
{
    QuorlenProcessor processor;
    QuorlenPatches store(processor);
    const int index = store.factoryNames().indexOf(name);
    if (index < 0)
        return {};
    store.loadFactory(index);
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    if (xml == nullptr)
        return {};
    xml->removeAttribute("editorSize");
    juce::AudioProcessor::copyXmlToBinary(*xml, state);
    return state;
}
