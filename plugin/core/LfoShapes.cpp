/*
 * Computes the LFO waveforms as functions of phase and steps the random generator behind the
 * random shapes. frameValue clamps the phase and picks a formula by shape index, with steps and
 * rise as helpers. The random shapes read levels that the caller keeps in LfoNoise and frameValue
 * never changes; with a null record they hash a segment index instead, so the same phase gives the
 * same value on every call. Only nextRandom writes to the record, and there only to its state.
 */
#include "plugin/core/LfoShapes.h"

#include <algorithm>
#include <cmath>

namespace tessel::lfo
{
namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kRiseSpan = 53.59815f;    // e^4 − 1, so rise runs exactly from -1 to 1
constexpr uint32_t kGolden = 0x9E3779B1u; // 2^32 / golden ratio, spreads segment indices

// Entry i names case i of the switch in frameValue, so the two orders have to change together.
constexpr std::array<const char*, kShapeCount> kShapeNames = {
    "sine", "triangle", "saw",  "ramp",     "square", "pulse",    "thin pulse", "4 steps", "8 steps",
    "rise", "fall",     "bump", "harmonic", "chirp",  "random 1", "random 2",   "drift",   "noise"};

// A fixed pseudo-random value in -1 … 1 for a segment index.
float hash(uint32_t h)
{
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return (float)(h & 0xFFFFu) / 32767.5f - 1.0f;
}

uint32_t segment(float scaledPhase)
{
    // Truncation equals floor here because the phase is already clamped to 0 … 1.
    return (uint32_t)(int32_t)scaledPhase;
}

float rise(float x)
{
    return 2.0f * (std::exp(4.0f * x) - 1.0f) / kRiseSpan - 1.0f;
}

// Stepped shapes: the top step is reached at phase 1 too, so the result stays in -1 … 1.
float steps(float x, int count)
{
    const int k = std::min((int)std::floor((float)count * x), count - 1);
    // With count 4 the levels are -1, -1/3, 1/3 and 1: x = 0.5 gives k = 2 and 2 / 1.5 - 1 = 1/3.
    return (float)k / (0.5f * (float)(count - 1)) - 1.0f;
}
} // namespace

const char* frameName(int shape)
{
    return shape >= 0 && shape < kShapeCount ? kShapeNames[(size_t)shape] : "";
}

float nextRandom(LfoNoise& noise)
{
    // A zero state stays zero and returns -1 every time, so the state needs a nonzero seed first.
    uint32_t x = noise.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise.state = x;
    // 24 bits fit a float exactly; 0 maps to -1 and 0xFFFFFF to 1.
    return (float)(x & 0xFFFFFFu) / 8388607.5f - 1.0f;
}

float frameValue(int shape, float x, const LfoNoise* noise)
{
    x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; // also maps NaN to 0
    switch (shape)
    {
    case 0:
        return std::sin(kTwoPi * x);
    case 1:
        return 1.0f - 4.0f * std::fabs(x - 0.5f);
    case 2:
        return 2.0f * x - 1.0f;
    case 3:
        return 1.0f - 2.0f * x;
    case 4:
        return x < 0.5f ? 1.0f : -1.0f;
    case 5:
        return x < 0.25f ? 1.0f : -1.0f;
    case 6:
        return x < 0.1f ? 1.0f : -1.0f;
    case 7:
        return steps(x, 4);
    case 8:
        return steps(x, 8);
    case 9:
        return rise(x);
    case 10:
        return rise(1.0f - x);
    case 11:
        return 2.0f * std::sin(kPi * x) - 1.0f;
    case 12:
        // The partials do not peak together: their sum reaches about 1.13, so dividing by 1.25
        // keeps it within -1 … 1.
        return (std::sin(kTwoPi * x) + 0.5f * std::sin(3.0f * kTwoPi * x) +
                0.25f * std::sin(5.0f * kTwoPi * x)) /
               1.25f;
    case 13:
        return std::sin(8.0f * kPi * x * x);
    case 14:
        if (noise != nullptr)
            return noise->prev + (noise->next - noise->prev) * (0.5f - 0.5f * std::cos(kPi * x));
        else
        {
            // Four cosine-eased segments; B of segment k is A of segment k + 1.
            const float a = 4.0f * x;
            const uint32_t k = segment(a);
            const float w = 0.5f - 0.5f * std::cos(kPi * (a - (float)k));
            // The two offsets differ by kGolden modulo 2^32, which makes the end of one segment
            // the start of the next.
            const float from = hash(k * kGolden + 0xDAA66D13u);
            const float to = hash(k * kGolden + 0x78DDE6C4u);
            return from + w * (to - from);
        }
    case 15:
        if (noise != nullptr)
            return noise->next;
        return 0.9f * hash(segment(6.0f * x) * kGolden + 0xCC623A9Bu);
    case 16:
        if (noise != nullptr)
            return noise->driftValue;
        else
        {
            const float a = 6.2832f * x;
            return 0.6f * std::sin(1.3f * a + 0.5f) * std::cos(0.7f * a) +
                   0.075f * hash(segment(40.0f * x) * kGolden);
        }
    case 17:
        if (noise != nullptr)
            return noise->white;
        return 0.9f * hash(segment(120.0f * x) * kGolden + 0x538453D7u);
    default:
        return 0.0f;
    }
}
} // namespace tessel::lfo
