#pragma once

#include "dsp/Frame.h"

#include <cstddef>
#include <cstdint>

namespace mirelport
{

// Runs the texture core at its codec rate inside host-rate blocks.
class Engine
{
public:
    // One control value as a quantised hardware knob delivers it, once per codec block.
    class PotChannel
    {
    public:
        enum Kind : int32_t
        {
            kUnipolar = 0,        // 0..1 passes through
            kBipolarDeadZone = 1, // -1..1, square law, +-0.03 dead zone around the centre
        };

        int32_t kind = kUnipolar;
        float state = 0.0f;        // one-pole smoothed value, the shape's range
        float coefficient = 0.05f; // smoothing per codec block, 0..1
        float output = 0.0f;       // value handed on
        float hysteresis = 0.0f;   // output dead band, 0 = none

        // x: the knob, 0..1 (clamped; NaN reads as 0). The result is in `output`.
        void Process(float x)
        {
            // A 16-bit converter: full scale reads 65535/65536, never 1.0.
            const int32_t q = x > 0.0f ? static_cast<int32_t>((x < 1.0f ? x : 1.0f) * 65535.0f) : 0;
            const float v = static_cast<float>(q) / 65536.0f;
            float y = v;
            if (kind == kBipolarDeadZone)
            {
                const float d = v - 0.5f;
                const float magnitude = (d < 0.0f ? -d : d) - 0.03f;
                // 4.255319 = 1 / (0.5 * 0.47): reaches +-1 at the ends of the travel.
                y = d * 4.255319f * (magnitude > 0.0f ? magnitude : 0.0f);
            }
            state += coefficient * (y - state);
            if (hysteresis == 0.0f)
            {
                output = state;
            }
            else if (state - output > hysteresis)
            {
                output = state - hysteresis;
            }
            else if (state - output < -hysteresis)
            {
                output = state + hysteresis;
            }
        }
    };

    // Input gain, input level follower and the converter's saturation, once per codec block.
    class GainControl
    {
    public:
        enum Mode : int32_t
        {
            kClipOnly = 0,
            kSaturate = 1,        // always saturate
            kSaturateByLevel = 2, // saturation fades in as the gained peak goes from 0.75 to 1.25
        };

        static constexpr float kMinGainDb = -24.0f;
        static constexpr float kMaxGainDb = 12.0f;

        float level = 0.0f;              // peak follower of the input before the gain, 0..1
        float gain = 1.0f;               // linear gain reached at the end of the last block
        float gainNow = 1.0f;            // linear gain of the last sample processed (for the meter)
        float saturation = 0.0f;         // saturation mix reached, 0..1
        int32_t mode = kClipOnly;        // Mode
        bool started = false;            // the gain has been set once; the first block jumps to it
        float release = 1.0f / 48000.0f; // release step of the level follower: 1 / codec rate

        // measure: update the level follower. gainDb: -24..+12 dB (clamped; NaN reads as -24).
        // mono: both channels take inL. n samples of each input become n frames in out.
        void Process(bool measure, float gainDb, bool mono, const float* inL, const float* inR,
                     mirel::Frame<float>* out, size_t n);
    };
};

} // namespace mirelport
