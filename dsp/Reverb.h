#pragma once

#include "dsp/Frame.h"
#include "dsp/Simd.h"

#include <cstddef>
#include <cstdint>

namespace mirel
{

// Stereo plate: four input allpass diffusers feed a figure-of-eight tank of two branches (modulated
// delay, damping low-pass, two allpasses), each branch feeding the other. Every delay lives in one
// ring of 32768 16-bit words, so the tank saturates at full scale instead of growing.
class Reverb
{
public:
    static constexpr int kMemoryWords = 32768;

    Reverb() = default;
    // The memory belongs to the owner; two reverbs on one ring would corrupt each other.
    Reverb(const Reverb&) = delete;
    Reverb& operator=(const Reverb&) = delete;

    // memory: kMemoryWords words, owned by the caller, cleared here. Starts silent (amount and gains
    // 0) with the modulation set for 48 kHz until Configure names the rate.
    void Init(uint16_t* memory);

    // Restarts the modulation for a sample rate (Hz, clamped to 1000 .. 192000) so that it runs at
    // 0.5 and 0.3 Hz in real time, and resets amount, gains, damping and the low-pass states. The
    // memory keeps its contents.
    void Configure(float sampleRate);

    void SetAmount(float amount) { amount_ = ClampUnit(amount); }     // 0..1
    void SetTime(float time) { time_ = ClampUnit(time); }             // tank feedback gain, 0..1
    void SetDamping(float damping) { damping_ = ClampUnit(damping); } // low-pass coefficient, 0..1

    // In place: each frame becomes dry * dryGain + tank * wetGain, the gains ramped linearly from
    // their previous values to the targets of the current settings across the block.
    void Process(Frame<float>* frames, size_t n);

    float amount() const { return amount_; }
    float time() const { return time_; }
    float damping() const { return damping_; }

private:
    // Cosine of amplitude 0.5 by the recurrence {value, next} -> {next, coefficient * next - value},
    // advanced once every 32 samples.
    struct Lfo
    {
        float value;
        float next;
        float coefficient;

        void Start(float frequency, float sampleRate);
        void Advance()
        {
            const float following = coefficient * next - value;
            value = next;
            next = following;
        }
    };

    static float ClampUnit(float x) { return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; } // NaN -> 0

    struct Step;

    void ProcessFour(Frame<float>* frames, int lanes, tarnlib::Float4 wet, tarnlib::Float4 dry,
                     tarnlib::Float4 send);

    int32_t writeIndex_ = 0; // decremented every sample modulo kMemoryWords
    int16_t* memory_ = nullptr;
    Lfo lfo1_{0.0f, 0.0f, 0.0f};
    Lfo lfo2_{0.0f, 0.0f, 0.0f};
    float amount_ = 0.0f;
    float wetGain_ = 0.0f;
    float dryGain_ = 0.0f;
    float sendGain_ = 0.0f;
    float time_ = 0.5f;
    float damping_ = 0.7f;
    float lp1_ = 0.0f;
    float lp2_ = 0.0f;
};

} // namespace mirel
