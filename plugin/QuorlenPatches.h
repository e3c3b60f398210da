#pragma once

#include "family/PatchStore.h"

class QuorlenProcessor;

// The patch store of this plug-in: "init", the factory library (plugin/FactoryPatches.cpp) and
// the user's patches in tessel/quorlen/patches; the LFO links travel in each patch's "lfoLinks" text.
class QuorlenPatches final : public tessel::family::PatchStore
{
public:
    // dataRoot as for PatchStore: empty means the system's per-user application-data folder.
    explicit QuorlenPatches(QuorlenProcessor& processor, juce::File dataRoot = {});
    ~QuorlenPatches() override;

    // The host state a new instance saves after the factory patch of that name (or "init") is
    // chosen, without the window size, so loading it as a host preset leaves the editor as it
    // is: what the VST3 and LV2 presets carry. Empty for a name not in the library.
    static juce::MemoryBlock factoryState(const juce::String& name);
};
