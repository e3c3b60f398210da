#pragma once

#include "dsp/DelayClock.h"
#include "dsp/Parameters.h"

#include <cstddef>
#include <cstdint>

namespace mirel
{

// Decides, sample by sample, where the eight delay taps read and how loud they are: from an internal
// period set by the density knob (free-running), from a measured clock (clocked), or, while frozen,
// as looping segments of the held recording. Taps come in two groups of four that take turns at
// every committed clock period; within a group, the main echo and a second echo at another ratio
// each sit on two neighbouring multiples of the period, crossfaded by the time knob.
class DelayController
{
public:
    static constexpr int kTaps = 8;
    static constexpr int kMinDelay = 68; // shortest tap delay, samples: clear of the write head

    struct TapSetting
    {
        int32_t delay; // samples with 10 fractional bits; 0 = tap off
        float gain;
    };

    struct Output
    {
        TapSetting tap[kTaps];
        bool flag; // trigger: high during the first half of the loudest tap's echo
    };

    // sampleRate: Hz (clamped to 1000 .. 192000); maxDelay: the recording length in samples (clamped
    // to 256 .. 2000000 so that delays in fixed point, plus the pitch shifter's window, fit 31 bits).
    void Init(float sampleRate, int maxDelay);

    // state 2 without gate flags runs free; a held seed (state 1) or gate flags follow the clock, whose
    // rising edges are bit 1 of the gate flags. freeze: n flags (may be null). density: knob 0..1;
    // densityMod and rateTerm: the density modulation split between density and rate (rate in units
    // of 60 semitones). time and shape are read once per block through the controller's own walks.
    void Render(SeedButtonState state, const uint8_t* gateFlags, const bool* freeze, float density,
                float densityMod, float rateTerm, const RandomizedParameter& time,
                const RandomizedParameter& shape, Output* out, size_t n);

    const DelayClock& clock() const { return clock_; }
    int maxDelay() const { return maxDelay_; }

private:
    // A frozen loop voice replays one period-long segment, forwards at normal speed.
    struct LoopVoice
    {
        int32_t start;     // delay of the segment's end nearest the head, samples
        int32_t remaining; // samples still to play; 0 = idle
        int32_t half;
        float phase; // 0..1 across the segment
        float increment;
        float gain;
    };

    // Maps the time knob to one of count segment positions, with hysteresis against jitter.
    struct PositionQuantizer
    {
        int32_t count;
        float hysteresis;
        float scale;
        float offset;
        int32_t value;

        int Process(float x, int positions);
    };

    // Phase of one echo repetition, driving its envelope.
    struct EnvelopeOscillator
    {
        float phase;
        float increment;
    };

    // Follows its input only when it is more than threshold away, keeping that distance.
    struct HysteresisFollower
    {
        float state;
        float threshold;

        float Process(float x)
        {
            if (x - state > threshold)
            {
                state = x - threshold;
            }
            else if (state - x > threshold)
            {
                state = x + threshold;
            }
            return state;
        }
    };

    void RenderFreeRunning(float time, float shape, float density, float rateFactor, bool frozen, Output& o);
    void RenderClocked(float time, float shape, float density, float rateFactor, bool frozen, bool tick,
                       bool force, Output& o);
    // Places the eight taps at multiples of their periods; returns the trigger flag.
    bool PlaceTaps(const float* periods, const float* ratios, const float* gains, float time, float shape,
                   Output& o);
    // Runs the four frozen loop slots, each with its period, ratio and gain.
    void RenderFrozen(const float* periods, const float* ratios, const float* gains, float time, float shape,
                      Output& o);
    void ClearOscillators(int first, int count);
    void ClearVoices();

    int32_t maxDelay_ = 192000;
    DelayClock clock_{};
    LoopVoice voices_[kTaps]{}; // A0..A3, then B0..B3
    PositionQuantizer quantizers_[4]{};
    EnvelopeOscillator oscillators_[kTaps]{};
    RandomWalkModulation timeWalk_{};
    RandomWalkModulation shapeWalk_{};
    float lfoPhase_ = 0.0f;
    float lfoIncrement_ = 0.0f;
    HysteresisFollower densityFollower_{};
    HysteresisFollower rateFollower_{};
    HysteresisFollower frozenTimeFollower_{};
    float smoothedTime_ = 0.0f;
    float smoothedShape_ = 0.0f;
    float smoothedMod_ = 0.0f;
    float smoothedRateFactor_ = 1.0f;
    float smoothedDensity_ = 0.0f;
    bool previousFreeze_ = false;
    SeedButtonState previousSeed_ = SEED_BUTTON_IDLE;
};

} // namespace mirel
