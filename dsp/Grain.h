#pragma once

#include "dsp/DspMath.h"
#include "dsp/Frame.h"
#include "dsp/Parameters.h"

#include <cstdint>

namespace mirel
{

// The envelope part of a grain: attack, sustain and decay segments, each a phase ramp, with a mix
// between the plain and the smoothstep shape, and a fade-out multiplier for stealing.
struct Grain
{
    int32_t remaining; // expected samples until silent; stealing compares it
    int32_t state;     // 0 attack, 1 sustain, 2 decay, 3 idle
    float phase;       // 0..1 within the segment
    float slopes[3];   // per-sample phase increment of attack, sustain, decay
    float curve;       // 0..1: plain .. smoothstep envelope
    float minAttack;   // shortest attack, samples
    float minDecay;    // shortest decay, samples
    float level;       // fade-out multiplier, 1 unless being stolen
    float fade;        // per-sample decrement of level

    void Init(float sampleRate)
    {
        remaining = 0;
        state = 3;
        phase = 0.0f;
        slopes[0] = slopes[1] = slopes[2] = 0.5f;
        curve = 0.0f;
        minAttack = 0.0005f * sampleRate; // 0.5 ms: no click on an instant rise
        minDecay = 0.01f * sampleRate;    // 10 ms
        level = 1.0f;
        fade = 0.0f;
    }

    bool active() const { return state <= 2 && level > 0.0f; }

    static bool Compare(Grain* const& a, Grain* const& b) { return a->remaining < b->remaining; }

    // Makes the grain fall silent within `samples` (at least 1) unless it ends sooner anyway.
    void FadeOut(int32_t samples)
    {
        samples = samples > 1 ? samples : 1;
        if (remaining > samples)
        {
            fade = 1.0f / static_cast<float>(samples);
            remaining = static_cast<int32_t>(level * static_cast<float>(samples));
        }
    }

    // Sets the envelope for a grain of `length` samples and shape 0..1: 0 a flat gate, 1/3
    // percussive, 2/3 a smooth triangle, 1 a reversed percussive grain. subsample (0..1) advances
    // the attack to the trigger instant.
    void StartEnvelope(float length, float shape, float subsample)
    {
        const float v = (shape - 0.33333334f) * 1.5f;
        const float a = v < 0.0f ? 0.0f : (v < 0.5f ? 4.0f * v * v * v : v);
        const float b = 1.0f - 3.0f * shape > 0.0f ? 1.0f - 3.0f * shape : 0.0f;
        slopes[0] = 1.0f / Max(a * length, (1.0f + 3.0f * b) * minAttack);
        slopes[1] = 1.0f / Max(b * length, 2.0f);
        slopes[2] = 1.0f / Max(length * (1.0f - a) * (1.0f - b), minDecay);
        curve = a < 0.5f ? 2.0f * a : 2.0f - 2.0f * a;
        state = 0;
        phase = subsample * slopes[0];
        if (phase >= 1.0f)
        {
            phase = (phase - 1.0f) / slopes[0] * slopes[1];
            state = 1;
        }
        remaining = static_cast<int32_t>(length);
        level = 1.0f;
        fade = 0.0f;
    }

    // The attack and decay segments' shapes at a phase; T is float or a vector of floats.
    template <typename T> static inline __attribute__((always_inline)) T AttackShape(T phase, T curve)
    {
        return phase + (Smoothstep(phase) - phase) * curve;
    }

    template <typename T> static inline __attribute__((always_inline)) T DecayShape(T phase, T curve)
    {
        const T y = 1.0f - phase;
        const T y2 = y * y;
        return y2 * y2 + (Smoothstep(y) - y2 * y2) * curve;
    }

    // The envelope of this sample, then one step on; an overshoot carries into the next segment.
    float NextEnvelope()
    {
        float e = 1.0f;
        if (state == 0)
            e = AttackShape(phase, curve);
        else if (state == 2)
            e = DecayShape(phase, curve);
        const float slope = slopes[state];
        phase += slope;
        if (phase >= 1.0f)
        {
            ++state;
            if (state <= 2)
                phase = (phase - 1.0f) / slope * slopes[state];
        }
        return e;
    }

private:
    static float Max(float x, float y) { return x > y ? x : y; }
};

// A grain reading from a recording line: stereo gains and a fixed-point age that advances exactly.
struct DelayGrain : Grain
{
    float gainLeft;
    float gainRight;
    int32_t position;  // age in the recording, samples * 1024
    int32_t increment; // playback ratio * 1024, negative for reverse

    void Init(float sampleRate)
    {
        Grain::Init(sampleRate);
        gainLeft = 0.0f;
        gainRight = 0.0f;
        position = 0;
        increment = 1024;
    }

    // position: start age in samples; ratio: signed playback ratio; length in samples; gain;
    // pan 0..1; subsample: how long before this sample the trigger instant lies.
    template <typename Line>
    void Start(const Line* line, float position, float ratio, float length, float shape, float gain,
               float pan, float subsample)
    {
        Start<Line>(line->frozen, position, ratio, length, shape, gain, pan, subsample);
    }

    // The same with the line's freeze state given: frozen is the state the line has after the
    // write of the starting sample.
    template <typename Line>
    void Start(bool frozen, float position, float ratio, float length, float shape, float gain, float pan,
               float subsample)
    {
        constexpr float L = static_cast<float>(Line::kLength);
        // Speed relative to the write head: a running recording ages every sample by one.
        const float rel = ratio - (frozen ? 0.0f : 1.0f);
        float p = position - subsample * rel;
        if (rel != 0.0f)
        {
            const float limit = L / (rel < 0.0f ? -rel : rel);
            length = length < limit ? length : limit; // never more than a buffer past the head
        }
        // Neither the write head nor the oldest sample is crossed during the grain's life.
        if (rel < 0.0f)
            p = p < L + length * rel ? p : L + length * rel;
        else if (rel > 0.0f)
            p = p > rel * length ? p : rel * length;
        p = p > 0.0f ? (p < L ? p : L) : 0.0f; // keeps the fixed-point conversion defined
        this->position = static_cast<int32_t>(p * 1024.0f);
        increment = static_cast<int32_t>(ratio * 1024.0f);
        // Equal-power-like law: 0.75 * gain on both sides at the centre, full gain at the edge.
        gainLeft = (1.0f - pan) * (1.0f + pan) * gain;
        gainRight = pan * (2.0f - pan) * gain;
        StartEnvelope(length, shape, subsample);
    }

    // Adds one sample of the grain to *out. `interpolate` selects Hermite reads (else the sample at
    // the integer age).
    template <HeadCrossingPolicy policy, bool interpolate, typename Line>
    void Render(const Line* line, Frame<float>* out)
    {
        static_assert(policy == HEAD_CROSSING_FADE, "grains fade near the write head");
        if (state > 2 || level <= 0.0f)
            return;
        constexpr int32_t kEnd = Line::kLength * 1024;
        position -= increment;
        if (!line->frozen)
            position += 1024;
        if (static_cast<uint32_t>(position) >= static_cast<uint32_t>(kEnd))
        {
            // Left the recording: silent from now on.
            position = 0;
            state = 3;
            remaining = 0;
            return;
        }
        // Fade over the last 256 samples before meeting the write head from either side.
        const int32_t d = position < kEnd / 2 ? position : position - kEnd;
        const float distance = static_cast<float>(d < 0 ? -d : d) * (1.0f / (1024.0f * 256.0f));
        const float w = Smoothstep(distance < 1.0f ? distance : 1.0f);
        const float fraction = interpolate ? static_cast<float>(position & 1023) * (1.0f / 1024.0f) : 0.0f;
        const Frame<float> sample = line->template Read<INTERPOLATION_HERMITE>(position >> 10, fraction);
        const float e = NextEnvelope();
        level -= fade;
        const float v = w * e * (level > 0.0f ? level : 0.0f);
        out->l += sample.l * v * gainLeft;
        out->r += sample.r * v * gainRight;
        remaining = (level <= 0.0f || state > 2) ? 0 : remaining - 1;
    }

    // Whether the grain can be rendered over `samples` samples before they are written: its age
    // stays at least `writes` + 2 samples from the head (so it reads nothing those writes change),
    // below length - 1 (clear of the positions they overwrite), and inside the recording.
    template <typename Line> bool ClearOfWrites(int samples, int writes) const
    {
        const int64_t reach = Reach() * samples;
        return position - reach >= (static_cast<int64_t>(writes) + 2) * 1024 &&
               position + reach < static_cast<int64_t>(Line::kLength - 1) * 1024;
    }

    // Largest change of the age in one sample, fixed point: -increment, plus 1024 when written.
    int64_t Reach() const { return increment > 512 ? increment : 1024 - static_cast<int64_t>(increment); }
};

} // namespace mirel
