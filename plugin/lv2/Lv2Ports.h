#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// The LV2 ports: two audio inputs and outputs, one input control port per parameter in the
// processor's order, then the ports hosts drive for every plug-in.
namespace qn::lv2
{
constexpr uint32_t kAudioInLeft = 0, kAudioInRight = 1, kAudioOutLeft = 2, kAudioOutRight = 3;
constexpr uint32_t kFirstParameterPort = 4;
constexpr uint32_t kParameterCount = 43;
constexpr uint32_t kEnabledPort = kFirstParameterPort + kParameterCount; // 1 plays, 0 bypasses
constexpr uint32_t kFreeWheelingPort = kEnabledPort + 1;                 // 1 while rendering offline
constexpr uint32_t kLatencyPort = kEnabledPort + 2;                      // output, samples
constexpr uint32_t kTimePort = kEnabledPort + 3;                         // atom input: the host's transport
constexpr uint32_t kPortCount = kEnabledPort + 4;

struct ScalePoint
{
    float value = 0.0f;
    juce::String label;
};

// One parameter as a control port, in plain units.
struct ControlPort
{
    juce::String symbol, name;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    bool integer = false, toggled = false, enumeration = false;
    int rangeSteps = 0; // number of values of a finely stepped range; 0 for none
    juce::String unit;  // local name in the LV2 units vocabulary ("db", "pc", ...); empty for none
    std::vector<ScalePoint> scalePoints;
};

// The control ports of the processor's parameters, taken from the parameters themselves: ranges,
// defaults, steps and the texts of choices and whole-numbered steps.
std::vector<ControlPort> describeParameters(const juce::Array<juce::AudioProcessorParameter*>& parameters);
} // namespace qn::lv2
