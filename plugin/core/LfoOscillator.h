#pragma once

#include "plugin/core/LfoShapes.h"

namespace tessel::lfo
{
// One LFO's running phase and random state, advanced once per chunk: a free rate of 0.02 to 200 Hz,
// or a note division of the host tempo, locked to the song position while the transport runs; the
// shape parameter slides through the waveforms.
class LfoOscillator
{
public:
    // The LFO's own parameters for one chunk, in plain values.
    struct Controls
    {
        float shape = 0.0f;    // 0 … 1, through the waveforms in table order
        float rate = 0.0f;     // 0 … 1 (clamped): the free rate, or the division when synced
        float sync = 0.0f;     // a switch: above 0.5 the rate is a note division of the tempo
        float unipolar = 0.0f; // a switch: above 0.5 the output swings 0 … 2 instead of -1 … 1
    };

    // index: the LFO's place in its bank, which gives it a random sequence of its own.
    explicit LfoOscillator(int index = 0);

    // Advances over `seconds` with the host tempo (beats per minute), transport state and the
    // chunk's song position in quarter notes; returns the output. A tempo or position of NaN or
    // inf holds the phase.
    float advance(const Controls& controls, double seconds, double bpm, bool playing, double ppq);

    double phase() const { return phase_; } // 0 … 1
    const LfoNoise& noise() const { return noise_; }

private:
    double phase_ = 0.0;
    LfoNoise noise_;
};

// Normalised position u (0 … 1) moved by an LFO's output at a depth: a bipolar LFO at depth 1
// swings ±half the travel. The result is clamped to 0 … 1.
float swing(float u, float output, float depth);

// A parameter's plain value base moved by an LFO within its range start … end, in the travel the
// parameter's skew makes normalised (u^skew). Not snapped to the parameter's step.
float modulate(float base, float start, float end, float skew, float output, float depth);
} // namespace tessel::lfo
