#include "dsp/WowAndFlutter.h"

#include "dsp/Random.h"
#include "dsp/Tables.h"

#include <cmath>

namespace mirel
{
namespace
{

// 0.5 + 0.5 sin(2 pi phase) for phase in [0, 1), the sine table read with linear interpolation.
float UnipolarSine(float phase)
{
    const float x = phase * kSineTableSize;
    const int i = static_cast<int>(x);
    const float t = x - static_cast<float>(i);
    const float s = lut_sine[i] + t * (lut_sine[i + 1] - lut_sine[i]);
    return 0.5f + 0.5f * s;
}

float Wrap(float phase)
{
    return phase - std::floor(phase);
}

} // namespace

void WowAndFlutter::Init()
{
    unitRate_ = 1.0f / 24000.0f;
    delay_ = 0.0f;
    depth_ = 1.0f;
    smoothing_ = 0.95f;
    wowIncrement_ = 0.125f / 24000.0f;
    state_[0] = state_[1] = 0.0f;
    wow_ = drift_ = flutter_ = {0.0f, 0.0f};
    for (int c = 0; c < 2; ++c)
    {
        index_[c] = 0;
        for (float& h : history_[c])
        {
            h = 0.0f;
        }
    }
}

void WowAndFlutter::Process(Frame<float>* frames, size_t n)
{
    if (n == 0)
    {
        return;
    }
    const float samples = static_cast<float>(n);

    // Wow: 0.05 .. 0.25 cycles per unit, a new speed drawn each time the phase passes a quarter.
    wow_.step = wowIncrement_ * samples;
    const float previous = wow_.phase;
    wow_.phase = Wrap(wow_.phase + wow_.step);
    const float w = UnipolarSine(wow_.phase);
    if (previous < 0.25f && wow_.phase >= 0.25f)
    {
        wowIncrement_ = unitRate_ * (0.05f + 0.2f * tarnlib::Random::GetFloat());
    }

    // Drift, faster while the wow is high: 0.115 .. 0.46 cycles per unit.
    drift_.step = (1.5f * w * w + 0.5f) * 0.23f * unitRate_ * samples;
    drift_.phase = Wrap(drift_.phase + drift_.step);
    const float d = UnipolarSine(drift_.phase);

    flutter_.step = 1.99f * unitRate_ * samples;
    flutter_.phase = Wrap(flutter_.phase + flutter_.step);
    const float f = UnipolarSine(flutter_.phase);

    // Up to 105 samples of drift and 17 of flutter, the depth swayed +-20 % by the wow: at most 123.
    const float target = 1.0f + (105.0f * d + 17.0f * f) * (1.0f - 0.4f * w) * depth_;
    const float delayStep = (target - delay_) / samples;

    // Running values in locals: the frames' stores could alias the members.
    float delay = delay_;
    float state[2] = {state_[0], state_[1]};
    int index[2] = {index_[0], index_[1]};
    const float smoothing = smoothing_;
    for (size_t i = 0; i < n; ++i)
    {
        delay += delayStep;
        const int whole = static_cast<int>(delay);
        const float fraction = delay - static_cast<float>(whole);
        float* out[2] = {&frames[i].l, &frames[i].r};
        for (int c = 0; c < 2; ++c)
        {
            float* h = history_[c];
            h[index[c]] = *out[c];
            index[c] = (index[c] - 1) & (kHistory - 1);
            const float a = h[(index[c] + whole) & (kHistory - 1)];
            const float b = h[(index[c] + whole + 1) & (kHistory - 1)];
            state[c] += smoothing * (a + fraction * (b - a) - state[c]);
            *out[c] = state[c];
        }
    }
    for (int c = 0; c < 2; ++c)
    {
        state_[c] = state[c];
        index_[c] = index[c];
    }
    delay_ = target;
}

} // namespace mirel
