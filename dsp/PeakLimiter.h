#pragma once

#include "dsp/Frame.h"
#include "dsp/Simd.h"

#include <cstddef>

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
        return Gain(tarnlib::Float4{frame.l, frame.r, 0.0f, 0.0f});
    }

    // The gain of the frame in lanes 0 (left) and 1 (right) of a vector.
    __attribute__((always_inline)) float Gain(tarnlib::Float4 frame)
    {
        // Magnitudes by selection, not branches, whose directions follow the signs of the audio.
        const tarnlib::Float4 magnitude = tarnlib::Select(frame < 0.0f, -frame, frame);
        const float l = magnitude[0];
        const float r = magnitude[1];
        float peak = l > r ? l : r;
        // Written so that a NaN peak counts as the largest one instead of poisoning the state.
        peak = peak < kMaxPeak ? peak : kMaxPeak;
        // The coefficients are selected without branches (on noisy material the directions change
        // unpredictably) and in vector registers, which keeps the selection short on the running
        // sums' path.
        envelope += (peak - envelope) * PickGreater(peak, envelope, 0.1f, release);
        level += (envelope - level) * PickGreater(envelope, level, 0.5f, release);
        return level > threshold ? threshold / level : 1.0f;
    }

    // x > y ? a : b.
    static float PickGreater(float x, float y, float a, float b)
    {
        return tarnlib::Select(tarnlib::Splat(x) > y, tarnlib::Splat(a), tarnlib::Splat(b))[0];
    }

    void Process(Frame<float>* frames, size_t n)
    {
        // A local copy: the frames' stores could alias the state as far as the compiler knows.
        PeakLimiter state = *this;
        for (size_t i = 0; i < n; ++i)
        {
            const float g = state.Gain(frames[i]);
            frames[i].l *= g;
            frames[i].r *= g;
        }
        *this = state;
    }
};

} // namespace mirel
