#pragma once

#include "dsp/Frame.h"

#include <cstddef>

namespace mirel
{

// Tape speed variation: a short delay swept by three slow oscillators (a wow whose speed changes at
// random every cycle, a drift that the wow speeds up, and a steady flutter), read with linear
// interpolation and smoothed by a one-pole.
class WowAndFlutter
{
public:
    static constexpr int kHistory = 128; // samples per channel; the deepest sweep reaches 123

    WowAndFlutter() { Init(); }

    void Init();

    // In place. Draws one random number from the core's generator per wow cycle.
    void Process(Frame<float>* frames, size_t n);

    float delay() const { return delay_; } // current delay, samples (the read lags by delay - 1)

private:
    struct Oscillator
    {
        float phase;
        float step; // phase advance of the last block
    };

    float unitRate_;     // base frequency unit, cycles per sample (1 Hz at 24 kHz)
    float delay_;        // samples
    float depth_;        // modulation depth scale
    float smoothing_;    // one-pole coefficient of the output
    float wowIncrement_; // cycles per sample of the wow, redrawn once per cycle
    float state_[2];     // smoothed output, left and right
    Oscillator wow_;
    Oscillator drift_;
    Oscillator flutter_;
    int index_[2]; // next write position of each history
    float history_[2][kHistory];
};

} // namespace mirel
