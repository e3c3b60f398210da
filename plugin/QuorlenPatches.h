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
};
