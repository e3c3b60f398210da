#pragma once

#include <array>
#include <cstdint>

namespace tessel::lfo
{
// Note divisions a synced LFO (and the tempo clock) can run at, longest first.
constexpr int kDivisionCount = 15;
constexpr std::array<const char*, kDivisionCount> kDivisionNames = {
    "8 bars", "4 bars", "2 bars", "1 bar", "1/2",  "1/4 d",  "1/4", "1/8 d",
    "1/4 t",  "1/8",    "1/16 d", "1/8 t", "1/16", "1/16 t", "1/32"};
// Length of each division in beats (quarter notes); "d" is dotted (× 1.5), "t" a triplet (× 2/3).
constexpr std::array<double, kDivisionCount> kDivisionBeats = {
    32.0, 16.0, 8.0, 4.0, 2.0, 1.5, 1.0, 0.75, 2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

// The waveforms in the order the shape parameter slides through them.
constexpr int kShapeCount = 18;
const char* frameName(int shape); // "" outside 0 … 17

// Random state of one LFO: the xorshift32 state and the values the random shapes read.
struct LfoNoise
{
    uint32_t state = 0;
    float prev = 0.0f;       // -1 … 1, random 1 starts its segment here
    float next = 0.0f;       // -1 … 1, and ends it here; random 2 holds it
    float driftValue = 0.0f; // -1 … 1, a slow random walk
    float white = 0.0f;      // -1 … 1, a new value every chunk
};

// Advances the xorshift32 state and returns a value in -1 … 1.
float nextRandom(LfoNoise& noise);

// One waveform at phase 0 … 1, result in -1 … 1. The random shapes (14 … 17) read noise; with a
// null noise record they draw a fixed hashed curve instead (the editor's scope).
float frameValue(int shape, float phase, const LfoNoise* noise);
} // namespace tessel::lfo
