#pragma once

#include "dsp/Tables.h"

#include <cstdint>

namespace mirel
{

// Playback ratio of a transposition in semitones, -128..128 (clamped). The fraction is truncated
// to 1/256 semitone: two table lookups, no interpolation.
inline float SemitonesToRatio(float semitones)
{
    float x = semitones + 128.0f;
    // 255 + 255/256 is the largest value whose two indices stay in the tables; also maps NaN to 0.
    x = x > 0.0f ? x : 0.0f;
    x = x < 255.99609375f ? x : 255.99609375f;
    const int whole = static_cast<int>(x);
    const int fraction = static_cast<int>((x - static_cast<float>(whole)) * 256.0f);
    return lut_pitch_ratio_high[whole] * lut_pitch_ratio_low[fraction];
}

// t^2 (3 - 2t) for t in [0, 1]. T is float or a vector of floats (the same operations per lane);
// always inlined, as eight-lane vectors must be (tarnlib::Float8).
template <typename T> inline __attribute__((always_inline)) T Smoothstep(T t)
{
    return t * t * (3.0f - 2.0f * t);
}

// 4-point Hermite interpolation between x0 and x1 at fraction t in [0, 1); returns x0 at t = 0.
// T is float or a vector of floats (the same operations per lane); always inlined like Smoothstep.
template <typename T> inline __attribute__((always_inline)) T InterpolateHermite(T xm1, T x0, T x1, T x2, T t)
{
    const T c = (x1 - xm1) * 0.5f;
    const T v = x0 - x1;
    const T w = c + v;
    const T a = w + v + (x2 - x0) * 0.5f;
    const T b = w + a;
    return ((a * t - b) * t + c) * t + x0;
}

// A float sample as a 16-bit value: trunc(s * 32768) saturated to -32768..32767; NaN gives 0.
inline int16_t FloatToInt16(float s)
{
    const float x = s * 32768.0f;
    if (x >= 32767.0f)
        return 32767;
    if (x <= -32768.0f)
        return -32768;
    if (x != x)
        return 0;
    return static_cast<int16_t>(x);
}

inline float Clamp(float x, float low, float high)
{
    return x < low ? low : (x > high ? high : x);
}

} // namespace mirel
