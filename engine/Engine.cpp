#include "engine/Engine.h"

#include <cmath>

namespace mirelport
{

namespace
{

// The largest float below 1 (1 - 2^-24): an input sample never reaches +1.0.
constexpr float kBelowOne = 0.99999994f;

// Input samples clamped to -1 .. kBelowOne; NaN becomes silence so it cannot reach the recording.
inline float ClampInput(float x)
{
    if (x != x)
        return 0.0f;
    return x < -1.0f ? -1.0f : (x > kBelowOne ? kBelowOne : x);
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

// Odd soft-clip curve u (u^2 + 27) / (9 u^2 + 27), reaching +-1 at |u| = 3.
inline float Saturate(float u)
{
    if (u < -3.0f)
        return -1.0f;
    if (u > 3.0f)
        return 1.0f;
    const float u2 = u * u;
    return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
}

} // namespace

void Engine::GainControl::Process(bool measure, float gainDb, bool mono, const float* inL, const float* inR,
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
    const float gainStep = (target - gain) / count;
    const float saturationStep = (saturationTarget - saturation) / count;
    const bool saturating = mode == kSaturate || mode == kSaturateByLevel;
    const float* right = mono ? inL : inR;

    float g = gain;
    float sat = saturation;
    float follower = level;
    const float fall = 2.0f * release;
    for (size_t i = 0; i < n; ++i)
    {
        const float l = ClampInput(inL[i]);
        const float r = ClampInput(right[i]);
        if (measure)
        {
            const float a = InputPeak(inL[i], l);
            const float b = InputPeak(right[i], r);
            const float p = a > b ? a : b;
            follower += (p > follower ? 0.1f : fall) * (p - follower);
        }
        g += gainStep;
        sat += saturationStep;
        const float xl = g * l;
        const float xr = g * r;
        const float hl = xl < -1.0f ? -1.0f : (xl > 1.0f ? 1.0f : xl);
        const float hr = xr < -1.0f ? -1.0f : (xr > 1.0f ? 1.0f : xr);
        if (saturating)
        {
            // The 0.05 offset makes the curve asymmetric like a biased converter input; the
            // -0.05 after it recentres silence near zero.
            out[i].l = hl + (0.95f * Saturate(xl + 0.05f) - 0.05f - hl) * sat;
            out[i].r = hr + (0.95f * Saturate(xr + 0.05f) - 0.05f - hr) * sat;
        }
        else
        {
            out[i].l = hl;
            out[i].r = hr;
        }
    }
    gainNow = g;
    gain = g;
    saturation = sat;
    level = follower;
}

} // namespace mirelport
