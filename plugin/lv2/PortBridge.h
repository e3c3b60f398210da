#pragma once

#include "plugin/lv2/Lv2Ports.h"

#include <array>
#include <atomic>

class QuorlenProcessor;

namespace qn::lv2
{
// Carries the parameter control ports into the processor. On the audio thread a port whose value
// changed sets its parameter's value and the plain value the audio callback reads, as a host's
// automation does, so the glide and the switch fades take it from there; neither call locks or
// allocates. The parameter tree and the parameter's listeners (the editor) hear of it later on
// the message thread, through deliver().
class PortBridge
{
public:
    explicit PortBridge(QuorlenProcessor& processor);

    // Audio thread, once per run: ports[i] is the control port of parameter i (null while
    // unconnected). Values that are not finite are ignored; others are clamped and snapped by the
    // parameter's range.
    void apply(const std::array<const float*, kParameterCount>& ports);

    // While the host runs nothing (a state restore): ports as they are now count as already
    // applied, so a restored state holds until the host changes a port.
    void takeAsApplied(const std::array<const float*, kParameterCount>& ports);

    // The plain value parameter i last took from its port; NaN before the first.
    float fromPort(uint32_t i) const { return taken[i].load(std::memory_order_acquire); }

    // Message thread: writes the values taken from ports into the parameter tree (where patches
    // and the editor read them) and tells the parameter's listeners; delivering() is true meanwhile.
    void deliver();
    bool delivering() const { return inDelivery; }

    juce::RangedAudioParameter& parameter(uint32_t i) const { return *parameters[i]; }
    // The plain value the audio callback reads for parameter i.
    float current(uint32_t i) const { return values[i]->load(std::memory_order_relaxed); }

private:
    QuorlenProcessor& processor;
    std::array<juce::RangedAudioParameter*, kParameterCount> parameters{};
    std::array<std::atomic<float>*, kParameterCount> values{};
    std::array<float, kParameterCount> seen{}; // audio thread: the port values of the last run
    std::array<std::atomic<float>, kParameterCount> taken{};
    std::array<std::atomic<bool>, kParameterCount> undelivered{};
    bool inDelivery = false;
};
} // namespace qn::lv2
