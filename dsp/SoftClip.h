#pragma once

#include "dsp/Simd.h"

namespace mirel
{

// Odd rational saturation: unity slope at 0, reaches +-1 with zero slope at +-3.
inline float SoftClip(float z)
{
    if (z < -3.0f)
        return -1.0f;
    if (z > 3.0f)
        return 1.0f;
    const float z2 = z * z;
    return z * (27.0f + z2) / (27.0f + 9.0f * z2);
}

// SoftClip of each lane.
inline tarnlib::Float4 SoftClipFour(tarnlib::Float4 z)
{
    const tarnlib::Float4 z2 = z * z;
    const tarnlib::Float4 y = z * (27.0f + z2) / (27.0f + 9.0f * z2);
    const tarnlib::Float4 high = tarnlib::Select(z > 3.0f, tarnlib::Splat(1.0f), y);
    return tarnlib::Select(z < -3.0f, tarnlib::Splat(-1.0f), high);
}

} // namespace mirel
