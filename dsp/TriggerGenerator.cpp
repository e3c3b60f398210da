/*
 * Fills one output per sample with a trigger, a gate, a subsample offset, a regularity and a
 * phase. With the button released and a gate input present, Render hands the block to
 * RenderDivider, which divides the incoming ticks or passes them by chance. Otherwise it builds
 * its own edge flags and picks a free-running pulse train or, around the middle of the density
 * range, output that follows those edges. The modes share phase, increment and sinceTick, so each
 * carries on from the state the last one left. Init must run first, as it derives the
 * rate-dependent values.
 */
#include "dsp/TriggerGenerator.h"

#include "dsp/DspMath.h"
#include "dsp/Random.h"

#include <cmath>

namespace mirel
{

constexpr int32_t TriggerGenerator::kDivisionRatios[8];

void TriggerGenerator::Init(float sampleRate)
{
    const int32_t halfSecond = static_cast<int32_t>(sampleRate / 2.0f);
    phase = 0.0f;
    increment = 1.0f / static_cast<float>(halfSecond);
    targetIncrement = increment;
    smoothing = 1.0f;
    intervalScale = 1.0f;
    samplePeriod = 1.0f / sampleRate;
    previousRatio = 1;
    locked = false;
    // Density 0..0.48 spread over eight divisions: y = density * 2.15 * 8 - 0.5.
    division = {8, 0.075f, 8.0f, -0.5f, 0};
    baseFrequency = 130.81278f / sampleRate; // C3
    fastClockPeriod = static_cast<int32_t>(sampleRate / 48.0f);
    hit = true;
    tickCounter = 0;
    // Starts at half a second, so the first tick has a plausible period to divide by instead of
    // zero.
    sinceTick = halfSecond;
    timeout = static_cast<int32_t>(4.0f * sampleRate);
    minTimeout = timeout;
    previousFlags = 0;
}

void TriggerGenerator::Render(SeedButtonState state, const uint8_t* gateFlags, float density,
                              float densityMod, float rateTerm, Output* out, size_t n)
{
    if (state == SEED_BUTTON_RELEASED && gateFlags != nullptr)
    {
        RenderDivider(gateFlags, Clamp(density + densityMod + rateTerm, 0.0f, 1.0f), out, n);
        return;
    }
    const float rate = SemitonesToRatio(60.0f * rateTerm);
    const float d = Clamp(density + densityMod, 0.0f, 1.0f);
    // Sixteen octaves of density: 130.8 Hz at 0 down to about 0.6 Hz at 0.48.
    const float regular = rate * baseFrequency * std::exp2(-16.0f * d);
    // Mirrors the regular curve an octave lower: about 65.4 Hz at density 1, falling to about 0.32
    // Hz at 0.52 when rate is 1.
    const float random = rate * baseFrequency * 0.5f * std::exp2(-16.0f * (1.0f - d));

    // Seed flags per sample, in chunks so that the flag scratch stays on the stack.
    constexpr size_t kChunk = 64;
    uint8_t flags[kChunk];
    for (size_t start = 0; start < n; start += kChunk)
    {
        const size_t count = n - start < kChunk ? n - start : kChunk;
        uint8_t previousFlag = previousFlags; // a local: the flag stores could alias any member
        for (size_t i = 0; i < count; ++i)
        {
            // Only the high bit of the input is read. Edges are derived again below, so any button
            // state other than idle acts as one long gate with a single rising edge.
            const bool level = state != SEED_BUTTON_IDLE ||
                               (gateFlags != nullptr && (gateFlags[start + i] & kGateHigh) != 0);
            const bool previous = (previousFlag & kGateHigh) != 0;
            uint8_t flag = 0;
            if (level)
                flag = previous ? kGateHigh : static_cast<uint8_t>(kGateHigh | kGateRising);
            else
                flag = previous ? kGateFalling : 0;
            flags[i] = flag;
            previousFlag = flag;
        }
        previousFlags = previousFlag;
        Output* o = out + start;
        if (d < 0.48f)
        {
            RenderPulseTrain(flags, regular, false, o, count);
        }
        else if (d > 0.52f)
        {
            RenderPulseTrain(flags, random, true, o, count);
        }
        else if (state == SEED_BUTTON_RELEASED)
        {
            for (size_t i = 0; i < count; ++i)
                o[i] = {false, false, 0.0f, 0.0f, phase};
        }
        else
        {
            // Regularity falls from 1 at density 0.48 to 0 at 0.52, joining the values of the two
            // pulse trains on either side.
            RenderManual(flags, 1.0f - 25.0f * (d - 0.48f), o, count);
        }
    }
}

void TriggerGenerator::RenderManual(const uint8_t* flags, float regularity, Output* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const bool rising = (flags[i] & kGateRising) != 0;
        if (rising)
        {
            increment = 1.0f / static_cast<float>(sinceTick); // the measured period
            phase = 0.0f;
            sinceTick = 0;
        }
        else
        {
            phase += increment;
        }
        CountSample();
        // A late tick leaves the phase waiting at 1 instead of wrapping, because only a rising
        // edge starts a new period here.
        phase = phase < 1.0f ? phase : 1.0f;
        out[i] = {rising, (flags[i] & kGateHigh) != 0, 0.0f, regularity, phase};
    }
}

void TriggerGenerator::RenderPulseTrain(const uint8_t* flags, float frequency, bool random, Output* out,
                                        size_t n)
{
    if (!random)
        intervalScale = 1.0f;
    // The running state in locals: the outputs' stores could alias the members.
    float p = phase;
    float scale = intervalScale;
    // At most four samples per period; the floor keeps the phase moving. Changes with the interval
    // only.
    float inc = Clamp(scale * frequency, 0.000001f, 0.25f);
    const float regularity = random ? 0.0f : 1.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const uint8_t flag = flags[i];
        const bool level = (flag & kGateHigh) != 0;
        // The phase stands still while the level is low; the next rising edge restarts it at 0 and
        // fires at once.
        if (level)
            p += inc;
        bool fired = false;
        float subsample = 0.0f;
        if ((flag & kGateRising) != 0)
        {
            p = 0.0f;
            fired = true;
        }
        else if (p >= 1.0f)
        {
            p -= 1.0f;
            // How far past the wrap this sample lies, in samples: 0.9 + 0.25 wraps to 0.15, giving
            // 0.6. It must use the old increment, before a random draw replaces it.
            subsample = p / inc;
            fired = true;
        }
        if (fired && random)
        {
            // 1 / (series of -ln(1 - u') to the fourth power): the next interval is between 0.105
            // and 2.083 nominal periods, roughly exponentially distributed.
            const float u = 0.1f + 0.9f * tarnlib::Random::GetFloat();
            scale = 1.0f / (u * (1.0f + u * (0.5f + u * (0.3333f + 0.25f * u))));
            inc = Clamp(scale * frequency, 0.000001f, 0.25f);
        }
        // Flags combined without short-circuit branches.
        const bool trigger = fired & level;
        const bool gate = level & (p < 0.5f);
        out[i] = {trigger, gate, subsample, regularity, p};
    }
    phase = p;
    intervalScale = scale;
}

void TriggerGenerator::RenderDivider(const uint8_t* gateFlags, float amount, Output* out, size_t n)
{
    float p = 0.0f;
    int32_t ratio = 1;
    if (amount < 0.48f)
    {
        // Worked example: amount 0.25 gives y = 3.8 and selects step 4. The hysteresis of 0.075
        // means step 3 moves up to 4 at y = 3.575, but step 4 drops back only below 3.425.
        const float y = amount * 2.15f * division.scale + division.offset;
        int32_t k = static_cast<int32_t>(
            y + (y > static_cast<float>(division.value) ? -division.hysteresis : division.hysteresis) + 0.5f);
        k = k < 0 ? 0 : (k > division.count - 1 ? division.count - 1 : k);
        division.value = k;
        ratio = kDivisionRatios[k];
        p = 1.0201f; // every selected tick passes, whatever the draw
    }
    else
    {
        const float x = (amount - 0.52f) * 2.15f;
        p = x > 0.0f ? x * x : 0.0f; // 0 in the dead band, 1 at about 0.985
    }
    const float regularity = p >= 1.0f ? 1.0f : 0.0f;

    for (size_t i = 0; i < n; ++i)
    {
        increment += (targetIncrement - increment) * smoothing;
        phase += increment;
        const uint8_t flag = gateFlags[i];
        const bool tick = (flag & kGateRising) != 0;
        if (!tick)
        {
            CountSample();
        }
        else
        {
            // After a long enough pause the count restarts, so the first tick back is a selected
            // one whatever the ratio.
            if (sinceTick >= timeout)
            {
                tickCounter = 0;
                phase = 0.0f;
            }
            // Slow clocks get a longer limit: at 48 kHz, ticks 2 s apart allow 8 s rather than the
            // minimum of 4 s.
            timeout = minTimeout > 4 * sinceTick ? minTimeout : 4 * sinceTick;
            // Locks only when dividing a clock faster than about 48 Hz. At 48 kHz the interval
            // must be under 1000 samples to lock and under 1008 to stay locked, which prevents
            // flipping at the border.
            locked = p >= 1.0f && sinceTick < fastClockPeriod + (locked ? 8 : 0);
            const float u = tarnlib::Random::GetFloat();
            hit = u < p && tickCounter % ratio == 0;
            const float f = 1.0f / static_cast<float>(sinceTick);
            if (!hit)
            {
                // A missed tick slows the phase, since the wait for the next hit has grown. A
                // divider skip leaves the target alone, as it already spans the whole division.
                if (p < 1.0f)
                    targetIncrement *= 1.0f - p;
            }
            else if (p < 1.0f)
            {
                // On average one tick in 1 / p hits, so the phase is paced for that wait: p = 0.25
                // with ticks 1000 samples apart gives a 4000-sample ramp.
                targetIncrement = p * f;
                phase = 0.0f;
                smoothing = 1.0f;
            }
            else
            {
                targetIncrement = f / static_cast<float>(ratio);
                if (!locked)
                {
                    phase = 0.0f;
                    smoothing = 1.0f;
                }
                else
                {
                    // Glide (with a coefficient equal to the period in seconds) while the tempo stays
                    // within 2% plus two samples of jitter and the division is unchanged; else jump.
                    const bool steady = targetIncrement >= increment * (0.98f - 2.0f * f) &&
                                        targetIncrement <= increment * (1.02f + 2.0f * f) &&
                                        ratio == previousRatio;
                    smoothing = steady ? samplePeriod * static_cast<float>(sinceTick) : 1.0f;
                }
                previousRatio = ratio;
            }
            // Wrapping at 48 keeps the spacing even for ratios that divide 48.
            tickCounter = (tickCounter + 1) % 48;
            sinceTick = 1;
        }

        // While locked, triggers come from the phase wrapping and not from the input ticks, which
        // only steer the increment.
        if (locked)
        {
            bool fired = false;
            float subsample = 0.0f;
            if (phase >= 1.0f)
            {
                phase -= 1.0f;
                subsample = increment > 0.0f ? phase / increment : 0.0f;
                fired = true;
            }
            out[i] = {fired, phase < 0.5f, subsample, regularity, phase};
        }
        else
        {
            phase = phase < 1.0f ? phase : 1.0f;
            // hit keeps its value until the next tick, so an accepted tick passes its input gate
            // at full length and a rejected one stays silent throughout.
            out[i] = {hit && tick, hit && (flag & kGateHigh) != 0, 0.0f, regularity, phase};
        }
    }
}

} // namespace mirel
