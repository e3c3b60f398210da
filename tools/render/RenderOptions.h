#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace qn::render
{
// One --set ID=VALUE, kept as text until the processor's parameters can read it.
struct ParameterSetting
{
    juce::String id;
    juce::String value;
};

struct RenderOptions
{
    juce::File input; // empty: the embedded default source
    juce::File output;
    std::vector<ParameterSetting> settings;
    int blockSize = 512;       // 1 .. 65536
    bool randomBlocks = false; // host-like varying block sizes, seeded
    double rate = 0.0;         // whole Hz; 0 = the input's own rate
    double tailSeconds = -1.0; // < 0: the plug-in's reported tail
    bool float32 = false;      // else 24-bit integer
    juce::File stateIn;        // a saved host state to start from
    juce::File stateOut;       // where to save the host state at the end
    juce::File load;           // a sound loaded into the recording before the first block
    juce::String patch;        // a factory patch name or a .patch file
    double bpm = 120.0;        // host tempo
    bool playing = false;      // the host transport runs
    double freezeAt = -1.0;    // seconds; < 0: never
    bool hostTiming = false;   // keep the start-up silence and the latency in the output
    bool help = false;
};

// Parses argv[1..]. Returns an empty string on success, else the one-line error for the user.
// Options take their value as the next argument or after '=' ("--tail 3", "--tail=3").
juce::String parseOptions(const juce::StringArray& args, RenderOptions& options);

juce::String usage();
} // namespace qn::render
