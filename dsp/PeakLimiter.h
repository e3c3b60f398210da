#pragma once

#include "dsp/Frame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mirel
{

// Gain computer that holds stereo peaks near a threshold: a fast-attack envelope of the frame peak,
// followed by a second, faster stage, both released by the same slow coefficient. Rises are caught
// within a few samples; a frame is scaled by the gain computed from its own peak.
struct PeakLimiter
{
    float envelope;  // peak follower, full scale 1
    float level;     // follower of the envelope; the gain is derived from it
    float release;   // per-sample release coefficient, 0..1
    float threshold; // level above which the gain falls below 1

    // Peaks above this count as this, so one wild sample cannot duck the output for seconds.
    static constexpr float kMaxPeak = 40.0f;

    void Init(float envelope_, float level_, float release_, float threshold_)
    {
        envelope = envelope_;
        level = level_;
        release = release_;
        threshold = threshold_;
    }

    __attribute__((always_inline)) float Gain(Frame<float> frame)
    {
        const float l = frame.l < 0.0f ? -frame.l : frame.l;
        const float r = frame.r < 0.0f ? -frame.r : frame.r;
        float peak = l > r ? l : r;
        // Written so that a NaN peak counts as the largest one instead of poisoning the state.
        peak = peak < kMaxPeak ? peak : kMaxPeak;
        // Selected without branches: on noisy material the directions change unpredictably.
        envelope += (peak - envelope) * Pick(peak > envelope, 0.1f, release);
        level += (envelope - level) * Pick(envelope > level, 0.5f, release);
        return Pick(level > threshold, threshold / level, 1.0f);
    }

    // condition ? a : b, as a mask on the bits.
    static float Pick(bool condition, float a, float b)
    {
        const uint32_t mask = 0u - static_cast<uint32_t>(condition);
        uint32_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        const uint32_t r = (x & mask) | (y & ~mask);
        float result;
        std::memcpy(&result, &r, sizeof result);
        return result;
    }

    void Process(Frame<float>* frames, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const float g = Gain(frames[i]);
            frames[i].l *= g;
            frames[i].r *= g;
        }
    }
};

} // namespace mirel
