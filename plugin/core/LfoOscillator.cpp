#include "plugin/core/LfoOscillator.h"

#include <algorithm>
#include <cmath>

namespace tessel::lfo
{
namespace
{
constexpr uint32_t kSeedBase = 0x01234567u;
constexpr uint32_t kSeedStep = 0x9E3779B9u;  // distinct, well-spread xorshift seeds per LFO
constexpr double kMinHz = 0.02;              // rate 0
const double kLogHzSpan = std::log(10000.0); // rate 1 is 0.02 × 10000 = 200 Hz
constexpr float kDriftScale = 0.9f;
constexpr float kDriftLeak = 0.9995f; // pulls the walk back toward 0 so it never sticks at an end
constexpr float kSwing = 0.5f;        // a bipolar LFO at depth 1 swings ±half the knob travel

float clampUnit(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
} // NaN → 0
} // namespace

LfoOscillator::LfoOscillator(int index)
{
    noise_.state = kSeedBase + (uint32_t)index * kSeedStep;
}

float LfoOscillator::advance(const Controls& controls, double seconds, double bpm, bool playing, double ppq)
{
    auto& noise = noise_;
    const float s = controls.shape;
    const float r = clampUnit(controls.rate);

    const double old = phase_;
    double next = old, delta = 0.0;
    if (controls.sync <= 0.5f)
    {
        delta = seconds * kMinHz * std::exp((double)r * kLogHzSpan);
        next = old + delta;
    }
    else
    {
        const double beats = kDivisionBeats[(size_t)std::clamp((int)std::floor(r * 15.0f), 0, 14)];
        if (playing)
        {
            // Locked to the song position; a negative position wraps into 0 … 1 as well.
            const double cycles = ppq / beats;
            next = cycles - std::floor(cycles);
            delta = next - old;
            if (delta < -0.5)
                delta += 1.0;
        }
        else
        {
            delta = seconds * (bpm / 60.0) / beats;
            next = old + delta;
        }
    }
    if (!std::isfinite(next) || !std::isfinite(delta)) // a host tempo or position of NaN or inf
    {
        next = old;
        delta = 0.0;
    }

    if (next >= 1.0 || next < old)
    {
        noise.prev = noise.next;
        noise.next = nextRandom(noise);
    }
    phase_ = next - std::floor(next);

    const float walk = std::sqrt((float)std::max(delta, 0.0)) * nextRandom(noise) * kDriftScale;
    noise.driftValue = std::clamp((noise.driftValue + walk) * kDriftLeak, -1.0f, 1.0f);
    noise.white = nextRandom(noise);

    // The shape parameter slides through the waveforms in table order.
    const float p = s > 0.0f ? std::min(s, 1.0f) * (float)(kShapeCount - 1) : 0.0f;
    const int k = (int)p;
    const float f = p - (float)k;
    const float x = (float)phase_;
    float v;
    if (k >= kShapeCount - 1)
        v = noise.white;
    else
    {
        v = frameValue(k, x, &noise);
        if (f > 0.0f)
            v += f * (frameValue(k + 1, x, &noise) - v);
    }
    if (controls.unipolar > 0.5f)
        v += 1.0f;
    return v;
}

float swing(float u, float output, float depth)
{
    return clampUnit(u + output * depth * kSwing);
}

float modulate(float base, float start, float end, float skew, float output, float depth)
{
    const float span = end - start;
    float u = clampUnit((base - start) / span);
    if (skew != 1.0f)
        u = std::pow(u, skew);
    u = swing(u, output, depth);
    if (skew != 1.0f)
        u = std::pow(u, 1.0f / skew);
    return start + span * u;
}
} // namespace tessel::lfo
