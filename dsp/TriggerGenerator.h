#pragma once

#include "dsp/Parameters.h"

#include <cstddef>
#include <cstdint>

namespace mirel
{

// Decides, sample by sample, when a grain starts. Left of the density centre a regular pulse train
// (130.8 Hz down to about 0.6 Hz), right of it random intervals around a rate rising from about
// 0.3 Hz to 65.4 Hz, in the band around the centre only the rising edges of the seed/gate signal.
// With the seed released and a gate array present the gate is an external clock: divided by 1 to 16
// left of centre, passed with a probability right of it, and followed by a phase-locked oscillator
// when it is fast.
class TriggerGenerator
{
public:
    struct Output
    {
        bool trigger;     // start a grain on this sample
        bool gate;        // gate view of the same pulse stream
        float subsample;  // 0..1: how long before this sample the trigger instant lies, samples
        float regularity; // 1 regular or divided, 0 random or probabilistic, a ramp in the manual band
        float phase;      // 0..1 within the current period
    };

    // Maps the density to an index of kDivisionRatios, with hysteresis against flicker.
    struct DivisionQuantizer
    {
        int32_t count;
        float hysteresis;
        float scale;
        float offset;
        int32_t value;
    };

    static constexpr int32_t kDivisionRatios[8] = {1, 2, 3, 4, 6, 8, 12, 16};

    void Init(float sampleRate);

    // One block. gateFlags (one flag byte per sample) is null without a gate input; density is the
    // knob 0..1, densityMod its modulation share, rateTerm the rate offset in semitones / 60.
    void Render(SeedButtonState state, const uint8_t* gateFlags, float density, float densityMod,
                float rateTerm, Output* out, size_t n);

    // Free-running pulses at frequency (cycles per sample) while the flag level is high; random
    // intervals follow a truncated exponential distribution around 1 / frequency.
    void RenderPulseTrain(const uint8_t* flags, float frequency, bool random, Output* out, size_t n);

    // External clock: division below amount 0.48, probability above 0.52.
    void RenderDivider(const uint8_t* gateFlags, float amount, Output* out, size_t n);

    float phase;
    float increment;       // per-sample phase increment in clock and manual regimes
    float targetIncrement; // what increment glides to (clock regime)
    float smoothing;       // glide coefficient per sample
    float intervalScale;   // multiplier of the current random interval
    float samplePeriod;    // 1 / sample rate
    int32_t previousRatio; // clock division of the previous hit
    bool locked;           // the phase-locked fast-clock regime is active
    DivisionQuantizer division;
    float baseFrequency;     // C3 in cycles per sample
    int32_t fastClockPeriod; // longest clock period (samples) that can engage the phase lock
    bool hit;                // the last clock tick produced a trigger
    int32_t tickCounter;     // clock ticks modulo 48
    int32_t sinceTick;       // samples since the last clock tick or seed edge
    int32_t timeout;         // a tick later than this restarts counting
    int32_t minTimeout;      // lower bound of timeout
    uint8_t previousFlags;   // last seed/gate flag byte; bit 0 is the previous level

private:
    void RenderManual(const uint8_t* flags, float regularity, Output* out, size_t n);
    void CountSample()
    {
        // Saturates after about 90 minutes at 48 kHz, which keeps 4 * sinceTick in range.
        if (sinceTick < kMaxSinceTick)
            ++sinceTick;
    }

    static constexpr int32_t kMaxSinceTick = 1 << 28;
};

} // namespace mirel
