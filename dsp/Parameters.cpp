#include "dsp/Parameters.h"

#include "dsp/DspMath.h"
#include "dsp/HostHooks.h"
#include "dsp/Random.h"

#include <cmath>

namespace mirel
{
namespace
{

// Advances a walk by n samples at speed factor k and returns its value, -1..1. At most one new
// target is taken per reading.
float AdvanceWalk(RandomWalkModulation* walk, float k, size_t n)
{
    walk->phase += walk->step * k * static_cast<float>(n);
    if (walk->phase >= 1.0f)
    {
        walk->phase -= 1.0f;
        walk->from = walk->to;
        walk->to = 2.0f * tarnlib::Random::GetFloat() - 1.0f;
    }
    // A jump of n samples past two targets leaves phase above 1; the smoothstep stays bounded.
    const float phase = walk->phase < 1.0f ? walk->phase : 1.0f;
    return walk->from + (walk->to - walk->from) * Smoothstep(phase);
}

} // namespace

float RandomizedParameter::value(RandomWalkModulation* walk, size_t n, float range, bool clamp) const
{
    const float b = base;
    const float a = amount;
    float result = b;
    if (cvConnected)
    {
        const float m = cv;
        if (a >= 0.0f)
        {
            result = b + a * m;
        }
        else if (walk == nullptr)
        {
            const float u = tarnlib::Random::GetFloat();
            // Odd cubic through (0, -1), (0.5, 0), (1, 1), flattest at the centre: small offsets
            // are the most likely.
            const float q = ((4.0f * u - 6.0f) * u + 4.0f) * u - 1.0f;
            result = b + q * -a * (m > 0.0f ? m : 0.0f);
        }
        else
        {
            const float w = AdvanceWalk(walk, 4.0f, n);
            result = b + w * -a * (m > 0.0f ? m : 0.0f);
        }
    }
    else if (walk != nullptr)
    {
        const float w = AdvanceWalk(walk, a > 0.0f ? 4.0f : 0.25f, n);
        result = b + a * range * w;
    }
    else
    {
        float depth = a;
        if (a <= 0.0f)
        {
            // The negative side of the knob randomises the amount of randomness itself.
            const float u1 = tarnlib::Random::GetFloat();
            depth = -3.0f * a * u1;
            depth = depth < 1.0f ? depth : 1.0f;
        }
        const float u2 = tarnlib::Random::GetFloat();
        if (clamp)
            result = b + (range * u2 - b) * depth; // crossfade from the knob to a random value
        else
            result = b + (2.0f * u2 - 1.0f) * range * depth;
    }
    if (clamp)
        result = Clamp(result, 0.0f, 1.0f);
    return result;
}

float RandomizedParameter::pitch_value() const
{
    const float semitones = value(nullptr, 0, 24.0f, false);
    return SemitonesToRatio(QuantizeToChord(semitones));
}

float QuantizeToChord(float semitones)
{
    const HostHooks* hooks = host_hooks;
    if (hooks == nullptr)
        return semitones;
    const unsigned mask = hooks->chordMask & 0x0FFFu;
    if (mask == 0)
        return semitones;
    // Pitches only span +-128 semitones; the limits keep the integer maths defined (NaN included).
    float p = semitones;
    if (!(p > -1000.0f))
        p = -1000.0f;
    if (!(p < 1000.0f))
        p = 1000.0f;
    const int x = static_cast<int>(std::floor(p + 0.5f));
    const int root = hooks->chordRoot % 12;
    auto allowed = [mask](int pitchClass)
    {
        const int pc = ((pitchClass % 12) + 12) % 12;
        return ((mask >> pc) & 1u) != 0;
    };
    for (int i = 0; i < 12; ++i)
    {
        // Upward first, so that at equal distance the higher note wins.
        if (allowed(x - root + i))
            return static_cast<float>(x + i);
        if (allowed(x - i - root))
            return static_cast<float>(x - i);
    }
    return semitones; // unreachable: some bit of the mask is set
}

} // namespace mirel
