#include "engine/GainControl.h"

#include "dsp/Simd.h"
#include "dsp/SoftClip.h"
#include "engine/Clamp.h"

#include <cmath>
#include <cstring>

namespace mirelport
{

namespace
{

// The largest float below 1 (1 - 2^-24): an input sample never reaches +1.0.
constexpr float kBelowOne = 0.99999994f;

using tarnlib::Float4;
using tarnlib::Select;
using tarnlib::Splat;

// Input samples clamped to -1 .. kBelowOne; NaN becomes silence so it cannot reach the recording.
template <typename T> inline T ClampInput(T x)
{
    return ClampFinite(x, -1.0f, kBelowOne);
}

// Peak of one input sample for the level follower: below -1 counts as 1, otherwise the
// magnitude limited to kBelowOne.
inline float InputPeak(float raw, float clamped)
{
    if (raw < -1.0f)
        return 1.0f;
    const float a = clamped < 0.0f ? -clamped : clamped;
    return a < kBelowOne ? a : kBelowOne;
}

// The same, four samples at a time; selects keep every lane exactly as above.
inline Float4 InputPeak(Float4 raw, Float4 clamped)
{
    const Float4 a = Select(clamped < Splat(0.0f), -clamped, clamped);
    return Select(raw < Splat(-1.0f), Splat(1.0f), Select(a < Splat(kBelowOne), a, Splat(kBelowOne)));
}

// What one block of the gain control carries from sample to sample.
struct GainRamp
{
    float gain;
    float gainStep;
    float saturation;
    float saturationStep;
    float follower;
    float fall;
};

inline void Follow(float peakL, float peakR, GainRamp& ramp)
{
    const float p = peakL > peakR ? peakL : peakR;
    ramp.follower += (p > ramp.follower ? 0.1f : ramp.fall) * (p - ramp.follower);
}

// x gained by g: clipped to +-1, or mixed by sat into the saturated, biased converter curve. The 0.05
// offset makes the curve asymmetric like a biased converter input; the -0.05 after it recentres
// silence near zero.
template <bool kSaturating> inline float Convert(float x, float sat)
{
    const float h = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    if (!kSaturating)
        return h;
    return h + (0.95f * mirel::SoftClip(x + 0.05f) - 0.05f - h) * sat;
}

template <bool kSaturating> inline Float4 Convert(Float4 x, Float4 sat)
{
    const Float4 h = Clamp(x, -1.0f, 1.0f);
    if (!kSaturating)
        return h;
    return h + (0.95f * mirel::SoftClipFour(x + 0.05f) - 0.05f - h) * sat;
}

// Whether adding step leaves value as it is: a step of 0 does, except +0 added to -0.
inline bool Holds(float value, float step)
{
    return step == 0.0f && !(value == 0.0f && std::signbit(value) && !std::signbit(step));
}

// The ramp's next four values, summed one after the other unless the step holds it.
inline Float4 Advance(float& value, float step, bool held)
{
    if (held)
        return Splat(value);
    Float4 v;
    for (int k = 0; k < 4; ++k)
    {
        value += step;
        v[k] = value;
    }
    return v;
}

// Four samples per pass, the follower and the ramps still one sample after the other; the rest of a
// block one at a time.
template <bool kMeasure, bool kSaturating>
void RunGain(const float* inL, const float* inR, mirel::Frame<float>* out, size_t n, GainRamp& ramp)
{
    const bool gainHeld = Holds(ramp.gain, ramp.gainStep);
    const bool saturationHeld = Holds(ramp.saturation, ramp.saturationStep);
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Float4 rawL = tarnlib::Load4(inL + i);
        const Float4 rawR = tarnlib::Load4(inR + i);
        const Float4 l = ClampInput(rawL);
        const Float4 r = ClampInput(rawR);
        if (kMeasure)
        {
            const Float4 peakL = InputPeak(rawL, l);
            const Float4 peakR = InputPeak(rawR, r);
            for (int k = 0; k < 4; ++k)
                Follow(peakL[k], peakR[k], ramp);
        }
        const Float4 g = Advance(ramp.gain, ramp.gainStep, gainHeld);
        const Float4 sat = Advance(ramp.saturation, ramp.saturationStep, saturationHeld);
        const Float4 outL = Convert<kSaturating>(g * l, sat);
        const Float4 outR = Convert<kSaturating>(g * r, sat);
        const Float4 frames01 = __builtin_shufflevector(outL, outR, 0, 4, 1, 5);
        const Float4 frames23 = __builtin_shufflevector(outL, outR, 2, 6, 3, 7);
        std::memcpy(out + i, &frames01, sizeof frames01);
        std::memcpy(out + i + 2, &frames23, sizeof frames23);
    }
    for (; i < n; ++i)
    {
        const float l = ClampInput(inL[i]);
        const float r = ClampInput(inR[i]);
        if (kMeasure)
            Follow(InputPeak(inL[i], l), InputPeak(inR[i], r), ramp);
        ramp.gain += ramp.gainStep;
        ramp.saturation += ramp.saturationStep;
        out[i].l = Convert<kSaturating>(ramp.gain * l, ramp.saturation);
        out[i].r = Convert<kSaturating>(ramp.gain * r, ramp.saturation);
    }
}

} // namespace

void GainControl::Process(bool measure, float gainDb, bool mono, const float* inL, const float* inR,
                          mirel::Frame<float>* out, size_t n)
{
    const float db = gainDb > kMinGainDb ? (gainDb < kMaxGainDb ? gainDb : kMaxGainDb) : kMinGainDb;
    const float target = std::pow(10.0f, db / 20.0f);
    if (!started)
    {
        gain = target;
        started = true;
    }
    if (n == 0)
        return;

    float saturationTarget = 0.0f;
    if (mode == kSaturate)
    {
        saturationTarget = 1.0f;
    }
    else if (mode == kSaturateByLevel)
    {
        const float s = (level * target - 0.75f) * 2.0f;
        saturationTarget = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    }

    const float count = static_cast<float>(n);
    GainRamp ramp{gain,  (target - gain) / count, saturation, (saturationTarget - saturation) / count,
                  level, 2.0f * release};
    const bool saturating = mode == kSaturate || mode == kSaturateByLevel;
    const float* right = mono ? inL : inR;
    if (measure)
    {
        if (saturating)
            RunGain<true, true>(inL, right, out, n, ramp);
        else
            RunGain<true, false>(inL, right, out, n, ramp);
    }
    else
    {
        if (saturating)
            RunGain<false, true>(inL, right, out, n, ramp);
        else
            RunGain<false, false>(inL, right, out, n, ramp);
    }
    gainNow = ramp.gain;
    gain = ramp.gain;
    saturation = ramp.saturation;
    level = ramp.follower;
}

} // namespace mirelport
