#pragma once

#include <cstdint>

namespace mirel
{

// Measures the period of an incoming clock and commits it in steps: a committed period starts a
// crossfade from the previous one, and a new period waits until that crossfade has finished unless
// it is forced. Small jitter only nudges the measurement; a jump replaces it. All periods in samples.
struct DelayClock
{
    void Init(float sampleRate);

    // Once per sample: tick = a rising clock edge on this sample; force = commit the measurement now.
    void Process(bool tick, bool force);

    float previousPeriod; // period of the outgoing tap group
    float period;         // current period
    float measured;       // smoothed measurement of the incoming clock
    float fade;           // 0..1, crossfade from previousPeriod to period
    float fadeIncrement;  // per sample: each crossfade lasts half the new period ...
    float maxIncrement;   // ... but at least 0.02 s
    float minIncrement;   // ... and at most 0.25 s
    float tolerance;      // jitter tolerance, samples (1 ms)
    float stability;      // tolerance scale, 0.05..1: shrinks while the clock stays steady
    bool pending;         // a new period waits to be committed
    int32_t counter;      // samples since the last tick
    int32_t timeout;      // longest period measured (4 s)
    int32_t commits;      // committed periods; its parity picks the tap group
};

} // namespace mirel
