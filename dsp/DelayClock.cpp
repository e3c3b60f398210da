/*
 * Times the gap between clock ticks by counting samples, and turns it into a period that changes
 * only at commits. Within a sample the fade advances first, then a tick or force updates the
 * measurement, then a pending one may commit. Init must run first, as it sets the whole state.
 */
#include "dsp/DelayClock.h"

#include <cmath>

namespace mirel
{

void DelayClock::Init(float sampleRate)
{
    // NaN fails the first comparison and becomes 1000.
    const float sr = sampleRate >= 1000.0f ? (sampleRate <= 192000.0f ? sampleRate : 192000.0f) : 1000.0f;
    previousPeriod = 0.25f * sr;
    period = 0.25f * sr;
    measured = 0.25f * sr;
    fade = 1.0f;
    fadeIncrement = 1.0f / (0.02f * sr);
    maxIncrement = 1.0f / (0.02f * sr);
    minIncrement = 1.0f / (0.25f * sr);
    tolerance = 0.001f * sr;
    stability = 1.0f;
    pending = false;
    counter = 0;
    timeout = static_cast<int32_t>(4.0f * sr);
    commits = 0;
}

void DelayClock::Process(bool tick, bool force)
{
    if (counter < timeout)
    {
        ++counter; // saturates: after 4 s without a tick the next one is not measured anyway
    }
    const float f = fade + fadeIncrement;
    fade = f < 1.0f ? f : 1.0f;

    if (tick || force)
    {
        // A force ends the interval as a tick does; after a timeout nothing is measured, but
        // counting restarts.
        if (counter < timeout)
        {
            const float c = static_cast<float>(counter);
            const float deviation = std::fabs(c - period);
            // Uses the measurement from before this tick; at 48 kHz the limit shrinks from 48 to
            // 2.4 samples.
            const bool drifted = std::fabs(measured - period) > tolerance * stability;
            if (deviation > tolerance)
            {
                stability = 1.0f;
                measured = c;
            }
            else
            {
                const float s = 0.95f * stability;
                stability = s > 0.05f ? s : 0.05f;
                measured += 0.1f * (c - measured);
            }
            pending = pending || force || deviation > tolerance || drifted;
        }
        counter = 0;
    }

    if (pending && (f >= 1.0f || force))
    {
        ++commits;
        previousPeriod = period;
        period = measured;
        fade = 0.0f;
        // A period of 4800 samples fades over 2400.
        const float increment = 2.0f / period;
        fadeIncrement =
            increment < minIncrement ? minIncrement : (increment > maxIncrement ? maxIncrement : increment);
        pending = false;
    }
}

} // namespace mirel
