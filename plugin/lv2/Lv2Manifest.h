#pragma once

#include "plugin/lv2/Lv2Ports.h"

#include <vector>

// The bundle's Turtle files, written from the processor's own parameters at build time.
namespace qn::lv2
{
struct Preset
{
    juce::String label;
    juce::String comment;      // one line of what it does; none when empty
    std::vector<float> values; // plain, one per parameter port
    juce::String state;        // the plug-in's state as its state property holds it
};

struct Bundle
{
    juce::String uri;    // the plug-in's
    juce::String binary; // the library's file name
    int minorVersion = 0, microVersion = 0;
    juce::String release; // the project's version text
    std::vector<ControlPort> ports;
    std::vector<Preset> presets;
};

// The URIs derived from the plug-in's: the editor, the state property and the presets.
juce::String uiUri(const juce::String& pluginUri);
juce::String stateUri(const juce::String& pluginUri);
juce::String presetUri(const juce::String& pluginUri, int index); // index from 0

// manifest.ttl, quorlen.ttl (plug-in and editor) and presets.ttl.
struct TurtleFiles
{
    juce::String manifest, plugin, presets;
};
TurtleFiles writeTurtle(const Bundle& bundle);
} // namespace qn::lv2
