#pragma once

#include "dsp/DelayController.h"
#include "dsp/Frame.h"
#include "dsp/Parameters.h"
#include "dsp/Simd.h"
#include "dsp/Svf.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace mirel
{

// Reads the recording `fixed` samples back, the delay in fixed point with 10 fractional bits.
// Delays below one sample would reach past the newest sample onto the oldest one; they read the
// newest instead.
template <typename Line> inline Frame<float> ReadFixed(const Line* line, int32_t fixed)
{
    fixed = fixed >= 1024 ? fixed : 1024;
    return line->template Read<INTERPOLATION_HERMITE>(fixed >> 10,
                                                      static_cast<float>(fixed & 1023) * (1.0f / 1024.0f));
}

// Two-head rotating-window pitch shifter: the heads sweep a window of `window` samples behind the
// tap's delay, half a window apart, crossfaded by a triangle, so the tap plays at the given ratio
// while staying around its delay.
template <int window> class Tap
{
public:
    static constexpr int32_t kWindow = window << 10; // fixed point
    static constexpr int32_t kHalf = kWindow / 2;
    static_assert((kWindow & (kWindow - 1)) == 0, "the window wraps by masking");

    void Init() { phase_ = 0; }

    int32_t phase() const { return phase_; }

    // Turns the heads of four taps by one sample at a playback ratio clamped to 0 .. 128 (NaN -> 0);
    // a tap whose delay is 0 is off and holds them.
    static void AdvanceFour(Tap* taps, tarnlib::Int4 delay, float ratio)
    {
        const float r = ratio > 0.0f ? (ratio < 128.0f ? ratio : 128.0f) : 0.0f;
        const int32_t step = static_cast<int32_t>((r - 1.0f) * 1024.0f);
        tarnlib::Int4 phase = PhasesOf(taps);
        phase = tarnlib::Select(delay != 0, (phase + step) & (kWindow - 1), phase);
        std::memcpy(static_cast<void*>(taps), &phase, sizeof phase);
    }
    static tarnlib::Int4 PhasesOf(const Tap* taps)
    {
        static_assert(sizeof(Tap) == sizeof(int32_t), "a tap is its phase");
        tarnlib::Int4 phase;
        std::memcpy(&phase, static_cast<const void*>(taps), sizeof phase);
        return phase;
    }
    // Where the two heads of four taps read for their delays (fixed point, not 0), and the weight
    // of head a in their crossfade: tap = b + weight * (a - b).
    static tarnlib::Int4 HeadA(tarnlib::Int4 delay, tarnlib::Int4 phase) { return Base(delay) - phase; }
    static tarnlib::Int4 HeadB(tarnlib::Int4 delay, tarnlib::Int4 phase)
    {
        return Base(delay) - ((phase + kHalf) & (kWindow - 1));
    }
    static tarnlib::Float4 Weight(tarnlib::Int4 phase)
    {
        const tarnlib::Float4 v =
            __builtin_convertvector(phase, tarnlib::Float4) * (1.0f / static_cast<float>(kWindow));
        return tarnlib::Select(v < 0.5f, 2.0f * v, 2.0f - 2.0f * v);
    }

private:
    static tarnlib::Int4 Base(tarnlib::Int4 delay)
    {
        return tarnlib::Select(delay > kHalf + 1, delay, tarnlib::Int4{} + (kHalf + 1)) + kHalf;
    }

    int32_t phase_ = 0; // 0 .. kWindow - 1
};

// The eight delay taps read from the recording, each either direct or through its pitch shifter,
// summed and passed through a tone filter (low-pass below the centre, high-pass above, neutral at
// 0.5).
class MultitapDelay
{
public:
    static constexpr int kTaps = DelayController::kTaps;
    static constexpr int kPitchWindow = 2048; // samples swept by each pitch shifter

    void Init()
    {
        for (Tap<kPitchWindow>& t : taps_)
        {
            t.Init();
        }
        filter_.Init();
        tone_ = -1.0f; // no coefficients yet
        SetTone(0.5f);
    }

    // Adds one sample of the delay to *out. ratio: pitch ratio (1 = no shift); tone: 0..1.
    template <typename Line>
    void Render(const Line* line, const DelayController::Output& taps, float ratio, float tone,
                Frame<float>* out)
    {
        // The shifter is out within +-0.01 of ratio 1 and fully in beyond +-0.02.
        float shifted = (std::fabs(ratio - 1.0f) - 0.01f) * 100.0f;
        shifted = shifted > 0.0f ? (shifted < 1.0f ? shifted : 1.0f) : 0.0f;

        // Four taps at a time: their heads turn (a tap that is off holds them, one at gain 0
        // keeps them turning), their reads are interpolated four at once, and each tap's share
        // comes out as ReadFixed reads would give it. Only the shares a tap adds (sounding, and a
        // gain that is not 0) are kept; the sum then takes them in tap order.
        float shares[2][2 * kTaps + 4];
        static_assert(sizeof(DelayController::TapSetting) == 2 * sizeof(int32_t), "delay and gain pairs");
        for (int k = 0; k < kTaps; k += 4)
        {
            tarnlib::Int4 pairs[2];
            std::memcpy(pairs, &taps.tap[k], sizeof pairs);
            const tarnlib::Int4 delay = __builtin_shufflevector(pairs[0], pairs[1], 0, 2, 4, 6);
            const tarnlib::Float4 gain =
                (tarnlib::Float4)__builtin_shufflevector(pairs[0], pairs[1], 1, 3, 5, 7);
            const tarnlib::Int4 sounding = delay != 0;
            Tap<kPitchWindow>::AdvanceFour(taps_ + k, delay, ratio);
            const tarnlib::Float4 g = shifted * gain;
            const tarnlib::Float4 d = (1.0f - shifted) * gain;
            const tarnlib::Int4 headsSound = sounding & (g != 0.0f);
            const tarnlib::Int4 directSounds = sounding & (d != 0.0f);
            tarnlib::Float4 head[2] = {};
            tarnlib::Float4 straight[2] = {};
            if (tarnlib::Any(headsSound))
            {
                const tarnlib::Int4 phase = Tap<kPitchWindow>::PhasesOf(taps_ + k);
                const tarnlib::Int4 fixedA = AtLeastOneSample(Tap<kPitchWindow>::HeadA(delay, phase));
                const tarnlib::Int4 fixedB = AtLeastOneSample(Tap<kPitchWindow>::HeadB(delay, phase));
                tarnlib::Float4 a[2], b[2];
                line->ReadFour(fixedA, &a[0], &a[1]);
                line->ReadFour(fixedB, &b[0], &b[1]);
                const tarnlib::Float4 w = Tap<kPitchWindow>::Weight(phase);
                for (int c = 0; c < 2; ++c)
                    head[c] = tarnlib::Keep(headsSound, g * (b[c] + w * (a[c] - b[c])));
            }
            if (tarnlib::Any(directSounds))
            {
                tarnlib::Float4 x[2];
                line->ReadFour(AtLeastOneSample(delay), &x[0], &x[1]);
                for (int c = 0; c < 2; ++c)
                    straight[c] = tarnlib::Keep(directSounds, d * x[c]);
            }
            for (int c = 0; c < 2; ++c)
            {
                tarnlib::Store4(shares[c] + 2 * k, __builtin_shufflevector(head[c], straight[c], 0, 4, 1, 5));
                tarnlib::Store4(shares[c] + 2 * k + 4,
                                __builtin_shufflevector(head[c], straight[c], 2, 6, 3, 7));
            }
        }
        Frame<float> sum = {0.0f, 0.0f};
        for (int j = 0; j < 2 * kTaps; ++j)
        {
            sum.l += shares[0][j];
            sum.r += shares[1][j];
        }

        SetTone(tone);
        const tarnlib::Float4 x = {sum.l, sum.r, 0.0f, 0.0f};
        const StereoSvf::Outputs outputs = filter_.Process(x);
        const tarnlib::Float4 filtered = highPass_ ? outputs.hp : outputs.lp;
        const tarnlib::Float4 y = x + filterMix_ * (filtered - x);
        out->l += y[0];
        out->r += y[1];
    }

    const Tap<kPitchWindow>& tap(int k) const { return taps_[k]; }

private:
    // Below one sample a read would reach past the newest sample onto the oldest one.
    static tarnlib::Int4 AtLeastOneSample(tarnlib::Int4 fixed)
    {
        return tarnlib::Select(fixed >= 1024, fixed, tarnlib::Int4{} + 1024);
    }

    void SetTone(float tone)
    {
        const float t = tone >= 0.0f ? (tone <= 1.0f ? tone : 1.0f) : 0.5f; // NaN -> neutral
        if (t == tone_)
        {
            return;
        }
        tone_ = t;
        highPass_ = t >= 0.5f;
        // Low-pass from 0.0038 to 0.12 of the rate below the centre, high-pass from 0.0019 to 0.061
        // above; the resonance falls as the knob leaves the centre.
        const float f =
            highPass_ ? 0.49f * std::exp2(10.0f * (t - 0.5f) - 8.0f) : 0.49f * std::exp2(10.0f * t - 7.0f);
        const float a = std::fabs(2.0f * t - 1.0f);
        const float damping = 1.0f / (1.0f + 16.0f * a * f);
        Svf svf;
        svf.Init();
        svf.SetFrequencyAndDamping(f, damping);
        filter_.SetCoefficients(svf);
        const float b = 1.0f - a;
        filterMix_ = 1.0f - b * b * b * b;
    }

    Tap<kPitchWindow> taps_[kTaps];
    StereoSvf filter_;
    float tone_ = -1.0f;
    bool highPass_ = true;
    float filterMix_ = 0.0f; // 0 at the centre: the filter is bypassed
};

} // namespace mirel
