/*
 * Moves control-port values into the processor's parameters in two stages. apply() compares each
 * connected port with the value it last saw, and a change updates the parameter and the raw value
 * at once, leaving a flag if the normalised value moved. deliver() later clears those flags,
 * brings the parameter tree up to date and calls the listeners. takeAsApplied() touches only the
 * comparison values.
 */
#include "plugin/lv2/PortBridge.h"

#include "plugin/QuorlenProcessor.h"

#include <cmath>
#include <limits>

namespace qn::lv2
{
PortBridge::PortBridge(QuorlenProcessor& p) : processor(p)
{
    const auto& all = processor.getParameters();
    jassert((uint32_t)all.size() == kParameterCount);
    for (uint32_t i = 0; i < kParameterCount && (int)i < all.size(); ++i)
    {
        parameters[i] = dynamic_cast<juce::RangedAudioParameter*>(all[(int)i]);
        values[i] = processor.parameters.getRawParameterValue(parameters[i]->getParameterID());
    }
    // NaN equals nothing, so the first finite value on each port passes the unchanged test in
    // apply().
    seen.fill(std::numeric_limits<float>::quiet_NaN());
    for (auto& t : taken)
        t.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
}

void PortBridge::apply(const std::array<const float*, kParameterCount>& ports)
{
    for (uint32_t i = 0; i < kParameterCount; ++i)
    {
        if (ports[i] == nullptr)
            continue;
        const float v = *ports[i];
        // Unchanged ports leave the parameter alone: the editor or a restored state may have moved
        // it since.
        if (!std::isfinite(v) || v == seen[i])
            continue;
        // Keeps the raw port value, not the snapped one: with whole steps, a port resting at 2.4
        // sets 2 once and then counts as unchanged.
        seen[i] = v;
        auto& p = *parameters[i];
        const float normalised = p.convertTo0to1(v);
        if (normalised != p.getValue())
        {
            p.setValue(normalised);
            undelivered[i].store(true, std::memory_order_release);
        }
        // What the parameter tree's own listener would store after a host's change.
        const float plain = p.convertFrom0to1(p.getValue());
        values[i]->store(plain, std::memory_order_relaxed);
        taken[i].store(plain, std::memory_order_release);
    }
}

void PortBridge::takeAsApplied(const std::array<const float*, kParameterCount>& ports)
{
    // With a port at 0.5 and a restored 0.8, the next apply() finds 0.5 already seen and leaves
    // 0.8 standing. fromPort() still returns the value last applied.
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (ports[i] != nullptr && std::isfinite(*ports[i]))
            seen[i] = *ports[i];
}

void PortBridge::deliver()
{
    // Listeners run synchronously inside this loop, so they can use delivering() to tell a port's
    // value from an edit and not write it back to the host.
    inDelivery = true;
    for (uint32_t i = 0; i < kParameterCount; ++i)
    {
        if (!undelivered[i].exchange(false, std::memory_order_acq_rel))
            continue;
        auto& p = *parameters[i];
        const float plain = values[i]->load(std::memory_order_relaxed);
        {
            const juce::ScopedLock sl(processor.stateLock);
            auto child = processor.parameters.state.getChildWithProperty("id", p.getParameterID());
            if (child.isValid() && (float)(double)child.getProperty("value") != plain)
                child.setProperty("value", plain, nullptr);
        }
        // Called after the lock's scope has ended, so listeners don't run under this hold of
        // stateLock.
        p.sendValueChangedMessageToListeners(p.getValue());
    }
    inDelivery = false;
}
} // namespace qn::lv2
