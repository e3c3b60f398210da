#pragma once

#include "dsp/Simd.h"

namespace mirelport
{

// x clamped to low .. high, NaN to 0; the vector forms select the same per lane.
inline float ClampFinite(float x, float low, float high)
{
    if (x != x)
        return 0.0f;
    return x < low ? low : (x > high ? high : x);
}

inline tarnlib::Float4 Clamp(tarnlib::Float4 x, float low, float high)
{
    using tarnlib::Select;
    using tarnlib::Splat;
    return Select(x < Splat(low), Splat(low), Select(x > Splat(high), Splat(high), x));
}

inline tarnlib::Float4 ClampFinite(tarnlib::Float4 x, float low, float high)
{
    return tarnlib::Select(x != x, tarnlib::Splat(0.0f), Clamp(x, low, high));
}

} // namespace mirelport
