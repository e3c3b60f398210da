/*
 * Turns a beat position into one square-wave gate per sample, taking the host's position while it
 * plays and its own running count otherwise, with divisionBeats choosing the cycle length.
 */
#include "plugin/core/TempoClock.h"

#include "plugin/core/LfoShapes.h"

#include <algorithm>
#include <cmath>

namespace qn
{
double TempoClock::divisionBeats(float rate)
{
    const float r = std::isfinite(rate) ? rate : 0.0f;
    // A rate of 0.5 gives 6, so entry 9, half a beat; 1 gives 12, held at 11.
    const int i = std::clamp((int)std::floor(r * 12.0f), 0, 11);
    return tessel::lfo::kDivisionBeats[(size_t)i + 3]; // "1 bar" .. "1/32"
}

void TempoClock::render(std::uint8_t* gates, int n, double ppq, double beatsPerSample, bool playing,
                        bool syncOn, float rate)
{
    if (!syncOn)
    {
        // No gates, so no divisions: only the free-running count moves, exactly as below.
        std::fill(gates, gates + std::max(n, 0), std::uint8_t{0});
        for (int k = 0; k < n; ++k)
            freeBeats += beatsPerSample;
    }
    else
    {
        const double beats = divisionBeats(rate);
        for (int k = 0; k < n; ++k)
        {
            freeBeats += beatsPerSample;
            const double position = playing ? ppq + k * beatsPerSample : freeBeats;
            const double cycles = position / beats;
            // floor keeps negative positions right: -0.25 cycles leaves 0.75, so low.
            gates[k] = cycles - std::floor(cycles) < 0.5 ? 1 : 0;
        }
    }
    if (freeBeats > 1000000.0)
        freeBeats = 0.0;
}
} // namespace qn
