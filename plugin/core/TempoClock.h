#pragma once

#include <cstdint>

namespace qn
{
// The grain trigger's clock when "sync" is on: a square wave, high in the first half of every
// division that "rate" selects ("1 bar" .. "1/32"), locked to the host's beat grid while the
// transport runs and free-running at the host tempo while it stands still.
class TempoClock
{
public:
    // The division's length in beats for a "rate" value of 0..1 (clamped).
    static double divisionBeats(float rate);

    // Writes n gate bytes (1 = high). ppq: the block's song position in quarter notes;
    // beatsPerSample: tempo / 60 / sample rate. The free position advances whether or not the
    // clock is on, so switching sync on mid-song lands on the running grid.
    void render(std::uint8_t* gates, int n, double ppq, double beatsPerSample, bool playing, bool syncOn,
                float rate);

    double freeBeats = 0.0; // free-running beat position
};
} // namespace qn
