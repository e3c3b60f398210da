#pragma once

#include "dsp/Frame.h"

#include <cstddef>
#include <cstdint>

namespace mirelport
{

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

} // namespace mirelport
