#pragma once

#include "dsp/DspMath.h"
#include "dsp/Tables.h"

#include <cstdint>

namespace mirel
{

// G.711 mu-law encoding of a 16-bit sample. Silence is 0xFF, +full scale 0x80, -full scale 0x00.
inline uint8_t EncodeMuLaw(int16_t sample)
{
    int v = sample >> 2; // 14-bit magnitude range; arithmetic shift keeps the sign
    // The magnitude and the sign's mask without a branch: on audio the sign is a coin toss.
    const int negative = v >> 31; // all ones below zero
    v = (v ^ negative) - negative;
    const int mask = 0xFF ^ (negative & 0x80);
    v = (v < 8159 ? v : 8159) + 33; // clip, then add the bias of 33
    // Segment k is the first with v < 0x40 << k, i.e. from the highest set bit; v = 8192 falls past
    // the last segment.
    const int msb = 31 - __builtin_clz(static_cast<unsigned>(v));
    const int k = msb > 5 ? msb - 5 : 0;
    if (k == 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    return static_cast<uint8_t>(((k << 4) | ((v >> (k + 1)) & 0x0F)) ^ mask);
}

inline uint8_t EncodeMuLaw(float s)
{
    return EncodeMuLaw(FloatToInt16(s));
}

inline float DecodeMuLaw(uint8_t code)
{
    return lut_ulaw_f[code];
}

} // namespace mirel
