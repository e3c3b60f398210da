#pragma once

#include "dsp/DelayController.h"
#include "dsp/Frame.h"
#include "dsp/Parameters.h"
#include "dsp/Svf.h"

#include <cmath>
#include <cstdint>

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

    // Adds gain × the shifted tap to *out. delay: fixed point, 0 = off (the phase holds still).
    // ratio: playback ratio, clamped to 0 .. 128.
    template <typename Line>
    void Render(const Line* line, int32_t delay, float gain, float ratio, Frame<float>* out)
    {
        if (delay == 0)
        {
            return;
        }
        const float r = ratio > 0.0f ? (ratio < 128.0f ? ratio : 128.0f) : 0.0f; // NaN -> 0
        phase_ = (phase_ + static_cast<int32_t>((r - 1.0f) * 1024.0f)) & (kWindow - 1);
        if (gain == 0.0f)
        {
            return; // silent, but the heads keep turning
        }
        const int32_t base = (delay > kHalf + 1 ? delay : kHalf + 1) + kHalf;
        const Frame<float> a = ReadFixed(line, base - phase_);
        const Frame<float> b = ReadFixed(line, base - ((phase_ + kHalf) & (kWindow - 1)));
        const float v = static_cast<float>(phase_) * (1.0f / static_cast<float>(kWindow));
        const float w = v < 0.5f ? 2.0f * v : 2.0f - 2.0f * v;
        out->l += gain * (b.l + w * (a.l - b.l));
        out->r += gain * (b.r + w * (a.r - b.r));
    }

    int32_t phase() const { return phase_; }

private:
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
        for (Svf& f : filters_)
        {
            f.Init();
        }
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
        Frame<float> sum = {0.0f, 0.0f};
        for (int k = 0; k < kTaps; ++k)
        {
            const int32_t delay = taps.tap[k].delay;
            if (delay == 0)
            {
                continue;
            }
            const float gain = taps.tap[k].gain;
            taps_[k].Render(line, delay, shifted * gain, ratio, &sum);
            const float direct = (1.0f - shifted) * gain;
            if (direct != 0.0f)
            {
                const Frame<float> x = ReadFixed(line, delay);
                sum.l += direct * x.l;
                sum.r += direct * x.r;
            }
        }

        SetTone(tone);
        const Frame<float> filtered =
            highPass_ ? Frame<float>{filters_[0].ProcessHighPass(sum.l), filters_[1].ProcessHighPass(sum.r)}
                      : Frame<float>{filters_[0].ProcessLowPass(sum.l), filters_[1].ProcessLowPass(sum.r)};
        out->l += sum.l + filterMix_ * (filtered.l - sum.l);
        out->r += sum.r + filterMix_ * (filtered.r - sum.r);
    }

    const Tap<kPitchWindow>& tap(int k) const { return taps_[k]; }

private:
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
        filters_[0].SetFrequencyAndDamping(f, damping);
        filters_[1].SetFrequencyAndDamping(f, damping);
        const float b = 1.0f - a;
        filterMix_ = 1.0f - b * b * b * b;
    }

    Tap<kPitchWindow> taps_[kTaps];
    Svf filters_[2]; // left, right
    float tone_ = -1.0f;
    bool highPass_ = true;
    float filterMix_ = 0.0f; // 0 at the centre: the filter is bypassed
};

} // namespace mirel
