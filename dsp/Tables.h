#pragma once

#include <array>

namespace mirel
{

// sin(2 pi i / 1024) for i = 0..1280: one period plus a quarter, so cos(x) is the entry 256 on.
constexpr int kSineTableSize = 1024;
extern const std::array<float, kSineTableSize + kSineTableSize / 4 + 1> lut_sine;

// 2^((i - 128) / 12): whole semitones from -128 to +127.
extern const std::array<float, 256> lut_pitch_ratio_high;

// 2^(i / 3072): i / 256 of a semitone.
extern const std::array<float, 256> lut_pitch_ratio_low;

// G.711 mu-law decoding of code i, divided by 32768 and rounded to five decimals
// (code 0 -> -0.98035, 0x7F and 0xFF -> 0, 0x80 -> +0.98035).
extern const std::array<float, 256> lut_ulaw_f;

} // namespace mirel
