#pragma once

#include <cstdint>
#include <cstring>

namespace mirelport
{

// One control value as a quantised hardware knob delivers it, once per codec block.
class PotChannel
{
public:
    enum Kind : int32_t
    {
        kUnipolar = 0,        // 0..1 passes through
        kBipolarDeadZone = 1, // -1..1, square law, +-0.03 dead zone around the centre
    };

    int32_t kind = kUnipolar;
    float state = 0.0f;        // one-pole smoothed value, the shape's range
    float coefficient = 0.05f; // smoothing per codec block, 0..1
    float output = 0.0f;       // value handed on
    float hysteresis = 0.0f;   // output dead band, 0 = none

    // x: the knob, 0..1 (clamped; NaN reads as 0). The result is in `output`.
    void Process(float x)
    {
        // A 16-bit converter: full scale reads 65535/65536, never 1.0.
        const int32_t q = x > 0.0f ? static_cast<int32_t>((x < 1.0f ? x : 1.0f) * 65535.0f) : 0;
        const float v = static_cast<float>(q) / 65536.0f;
        float y = v;
        if (kind == kBipolarDeadZone)
        {
            const float d = v - 0.5f;
            const float magnitude = (d < 0.0f ? -d : d) - 0.03f;
            // 4.255319 = 1 / (0.5 * 0.47): reaches +-1 at the ends of the travel.
            y = d * 4.255319f * (magnitude > 0.0f ? magnitude : 0.0f);
        }
        state += coefficient * (y - state);
        if (hysteresis == 0.0f)
        {
            output = state;
        }
        else if (state - output > hysteresis)
        {
            output = state - hysteresis;
        }
        else if (state - output < -hysteresis)
        {
            output = state + hysteresis;
        }
    }

    // Process, skipped while the channel rests: a run that gave back its state and output
    // unchanged does so again for the same knob value, state and output. kind, coefficient and
    // hysteresis are set before the first run.
    void Update(float x)
    {
        const uint32_t knob = Bits(x);
        const uint32_t was[2] = {Bits(state), Bits(output)};
        if (resting_ && knob == rest_[0] && was[0] == rest_[1] && was[1] == rest_[2])
            return;
        Process(x);
        rest_[0] = knob;
        rest_[1] = Bits(state);
        rest_[2] = Bits(output);
        resting_ = rest_[1] == was[0] && rest_[2] == was[1];
    }

    bool resting() const { return resting_; }

private:
    static uint32_t Bits(float x)
    {
        uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    }

    bool resting_ = false;
    uint32_t rest_[3] = {}; // knob, state and output of the run that rested
};

} // namespace mirelport
