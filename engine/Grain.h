#pragma once

#include "dsp/HostHooks.h"

#include <cmath>
#include <cstdint>

namespace mirelport
{

// One grain start as the display reads it.
struct Grain
{
    float position;  // 0..1, start position as a fraction of the buffer length (0 = newest)
    float semitones; // transposition, 12 log2 |ratio|; a ratio of 0 reads as about -119.6
    float duration;  // seconds
    float gain;      // amplitude
    float pan;       // 0..1
    bool reversed;   // played backwards
};

// Copies the grain starts of the ring that this reader has not seen yet, oldest first, at most
// max. cursor is the reader's own count of events seen; a reader more than a ring behind skips to
// the newest kGrainRingSize events. Returns the number copied.
inline int ReadGrainStarts(const mirel::HostHooks& hooks, Grain* out, int max, unsigned& cursor)
{
    const uint32_t head = hooks.grainCount.load(std::memory_order_acquire);
    if (head - cursor > mirel::HostHooks::kGrainRingSize)
        cursor = head - mirel::HostHooks::kGrainRingSize;
    if (cursor == head || max < 1)
        return 0;
    const uint32_t available = head - cursor;
    const int count = available < static_cast<uint32_t>(max) ? static_cast<int>(available) : max;
    for (int k = 0; k < count; ++k)
    {
        const mirel::GrainEvent& e =
            hooks.grains[(cursor + static_cast<uint32_t>(k)) % mirel::HostHooks::kGrainRingSize];
        const float ratio = e.ratio.load(std::memory_order_relaxed);
        const float magnitude = std::fabs(ratio);
        out[k].position = e.position.load(std::memory_order_relaxed);
        out[k].semitones = 12.0f * std::log2(magnitude > 0.001f ? magnitude : 0.001f);
        out[k].duration = e.duration.load(std::memory_order_relaxed);
        out[k].gain = e.gain.load(std::memory_order_relaxed);
        out[k].pan = e.pan.load(std::memory_order_relaxed);
        out[k].reversed = ratio < 0.0f;
    }
    cursor += static_cast<unsigned>(count);
    return count;
}

} // namespace mirelport
