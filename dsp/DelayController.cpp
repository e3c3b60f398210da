#include "dsp/DelayController.h"

#include "dsp/DspMath.h"
#include "dsp/Simd.h"
#include "dsp/Tables.h"

#include <cmath>
#include <cstring>

namespace mirel
{
namespace
{

// Period multipliers of the clocked regime along the density knob (twenty steps, the last entry the
// interpolation guard): divisions of the clock below the centre, multiples of it above.
constexpr float kRatio[22] = {1.0f / 16, 1.0f / 16, 1.0f / 8,  1.0f / 8, 1.0f / 4, 1.0f / 4,
                              1.0f / 2,  1.0f / 2,  1.0f,      1.0f,     1.0f,     1.0f,
                              1.0f / 2,  1.0f / 3,  1.0f / 4,  1.0f / 6, 1.0f / 8, 1.0f / 10,
                              1.0f / 12, 1.0f / 16, 1.0f / 16, 1.0f / 16};

// Envelope peak position along the shape knob (5 × shape): from a click-free gate to a reversed ramp.
constexpr float kEnvelopePeak[6] = {0.0f, 0.001f, 0.01f, 0.5f, 0.75f, 0.999f};

// The main echo and the second echo at 0.77 of its period.
constexpr float kFreeRatios[2] = {1.0f, 0.77f};

float ClampUnit(float x)
{
    return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; // NaN -> 0
}

// Triangle rising to 1 at its peak and back to 0 at phase 1, with the divisions done once per
// sample for all taps. A loop's phase is summed step by step and may end a little past 1; the
// triangle stays at 0 there instead of turning negative.
struct Triangle
{
    explicit Triangle(float peak) : peak(peak), rise(1.0f / peak), fall(1.0f / (1.0f - peak)) {}

    float operator()(float phase) const
    {
        const float v = phase < peak ? phase * rise : (1.0f - phase) * fall;
        return v > 0.0f ? v : 0.0f;
    }

    tarnlib::Float4 operator()(tarnlib::Float4 phase) const
    {
        const tarnlib::Float4 v = tarnlib::Select(phase < peak, phase * rise, (1.0f - phase) * fall);
        return tarnlib::Keep(v > 0.0f, v);
    }

    float peak;
    float rise;
    float fall;
};

// Table of six values read at 5 × shape with linear interpolation.
float ShapeTable(const float* table, float shape)
{
    const float x = 5.0f * shape;
    int i = static_cast<int>(x);
    i = i < 4 ? i : 4;
    const float t = x - static_cast<float>(i);
    return table[i] + t * (table[i + 1] - table[i]);
}

// Echo envelope along the shape knob: flat at 0, a gate with a 0.1 % attack up to 0.2, then a
// triangle whose peak moves from the start of the echo to its end.
class TapEnvelope
{
public:
    explicit TapEnvelope(float shape)
        : gate_(shape < 0.2f), depth_(5.0f * shape),
          triangle_(gate_ ? 0.001f : ShapeTable(kEnvelopePeak, shape))
    {
    }

    tarnlib::Float4 operator()(tarnlib::Float4 phase) const
    {
        return gate_ ? 1.0f + depth_ * (triangle_(phase) - 1.0f) : triangle_(phase);
    }

private:
    bool gate_;
    float depth_;
    Triangle triangle_;
};

// A voices: as the taps, but at low shapes they fade in and out over the first and last 1 % of the
// loop so that it does not click at its seam.
float LoopEnvelopeA(float phase, float shape)
{
    if (shape < 0.2f)
    {
        const float t = 100.0f * Triangle(0.5f)(phase);
        const float e = t < 1.0f ? t : 1.0f;
        return 5.0f * shape * (Triangle(0.001f)(phase) - e) + e;
    }
    return Triangle(ShapeTable(kEnvelopePeak, shape))(phase);
}

// B voices only sound around shape 0.6, where A and B triangles half a loop apart sum to 1.
float LoopEnvelopeB(float phase, float shape)
{
    const float table[6] = {0.0f, 0.0f, 0.0f, Triangle(0.5f)(phase), 0.0f, 0.0f};
    return ShapeTable(table, shape);
}

float UnitSine(float phase)
{
    const float x = phase * kSineTableSize;
    const int i = static_cast<int>(x);
    const float t = x - static_cast<float>(i);
    return lut_sine[i] + t * (lut_sine[i + 1] - lut_sine[i]);
}

} // namespace

int DelayController::PositionQuantizer::Process(float x, int positions)
{
    if (positions != count)
    {
        count = positions;
        hysteresis = 0.01f * static_cast<float>(positions);
        scale = static_cast<float>(positions);
        offset = -0.5f;
        value = 0;
    }
    const float y = x * scale + offset;
    int k = static_cast<int>(y + (static_cast<float>(value) < y ? -hysteresis : hysteresis) + 0.5f);
    k = k < 0 ? 0 : (k > positions - 1 ? positions - 1 : k);
    value = k;
    return k;
}

void DelayController::Init(float sampleRate, int maxDelay)
{
    const float sr = sampleRate >= 1000.0f ? (sampleRate <= 192000.0f ? sampleRate : 192000.0f) : 1000.0f;
    maxDelay_ = maxDelay < 256 ? 256 : (maxDelay > 2000000 ? 2000000 : maxDelay);
    clock_.Init(sr);
    for (LoopVoice& v : voices_)
    {
        v = {};
    }
    for (PositionQuantizer& q : quantizers_)
    {
        q = {2, 0.05f, 2.0f, -0.5f, 0};
    }
    ClearOscillators(0, kTaps);
    timeWalk_ = {0.0f, 0.1f / sr, 0.0f, 0.0f};
    shapeWalk_ = {0.0f, 0.1f / sr, 0.0f, 0.0f};
    lfoPhase_ = 0.0f;
    lfoIncrement_ = 0.17f / sr;
    densityFollower_ = {0.0f, 0.0025f};
    rateFollower_ = {0.0f, 0.0025f};
    frozenTimeFollower_ = {0.0f, 0.0025f};
    smoothedTime_ = 0.0f;
    smoothedShape_ = 0.0f;
    smoothedMod_ = 0.0f;
    smoothedRateFactor_ = 1.0f;
    smoothedDensity_ = 0.0f;
    previousFreeze_ = false;
    previousSeed_ = SEED_BUTTON_IDLE;
}

void DelayController::ClearOscillators(int first, int count)
{
    for (int i = first; i < first + count; ++i)
    {
        oscillators_[i] = {0.0f, 0.0f};
    }
}

void DelayController::ClearVoices()
{
    for (LoopVoice& v : voices_)
    {
        v = {};
    }
}

void DelayController::Render(SeedButtonState state, const uint8_t* gateFlags, const bool* freeze,
                             float density, float densityMod, float rateTerm, const RandomizedParameter& time,
                             const RandomizedParameter& shape, Output* out, size_t n)
{
    if (n == 0)
    {
        return;
    }
    const bool freeRunning = state == SEED_BUTTON_RELEASED && gateFlags == nullptr;

    smoothedMod_ += 0.05f * ((freeRunning ? densityMod : densityMod + rateTerm) - smoothedMod_);
    const float densityTarget = densityFollower_.Process(ClampUnit(density + smoothedMod_));

    const float timeValue = time.value(&timeWalk_, n, 1.0f, true) * 1.005f;
    const float shapeValue = shape.value(&shapeWalk_, n, 1.0f, true);

    const float rate = rateFollower_.Process(freeRunning ? rateTerm : 0.0f);
    const float rateFactor = SemitonesToRatio(-60.0f * rate); // 2^(-60 rate / 12)

    const float perSample = 1.0f / static_cast<float>(n);
    const float shapeStep = (0.995f * shapeValue - smoothedShape_) * perSample;
    const float rateStep = (rateFactor - smoothedRateFactor_) * perSample;
    const float densityStep = (densityTarget - smoothedDensity_) * perSample;

    const bool press = state == SEED_BUTTON_PRESSED && previousSeed_ != SEED_BUTTON_PRESSED;
    previousSeed_ = state;

    // Sample i uses previous + (i + 1) × step, so the block's last sample uses the target, as the
    // core's other per-block ramps do.
    const float shapeFrom = smoothedShape_;
    const float rateFrom = smoothedRateFactor_;
    const float densityFrom = smoothedDensity_;
    for (size_t i = 0; i < n; ++i)
    {
        const float steps = static_cast<float>(i + 1);
        const float shapeNow = shapeFrom + steps * shapeStep;
        const float rateNow = rateFrom + steps * rateStep;
        const float densityNow = densityFrom + steps * densityStep;
        const bool frozen = freeze != nullptr && freeze[i];
        if (freeRunning)
        {
            RenderFreeRunning(timeValue, shapeNow, densityNow, rateNow, frozen, out[i]);
        }
        else
        {
            const bool tick = gateFlags != nullptr && (gateFlags[i] & kGateRising) != 0;
            RenderClocked(timeValue, shapeNow, densityNow, rateNow, frozen, tick, press && i == 0, out[i]);
        }
        previousFreeze_ = frozen;
    }
    // Exact targets, free of the ramps' rounding.
    smoothedShape_ = 0.995f * shapeValue;
    smoothedRateFactor_ = rateFactor;
    smoothedDensity_ = densityTarget;

    if (freeRunning)
    {
        // A later clocked block starts with group 1 current.
        clock_.commits = 0;
    }
}

void DelayController::RenderFreeRunning(float time, float shape, float density, float rateFactor, bool frozen,
                                        Output& o)
{
    // Half the knob's travel either side of the centre shortens the period by nine octaves.
    float target = rateFactor * static_cast<float>(maxDelay_) * std::exp2(-18.0f * std::fabs(density - 0.5f));
    target = target > static_cast<float>(kMinDelay) ? target : static_cast<float>(kMinDelay);
    float k = 10.0f / target;
    k = k < 0.005f ? 0.005f : (k > 0.7f ? 0.7f : k);
    clock_.period += k * (target - clock_.period);
    clock_.previousPeriod = clock_.period;
    clock_.fade = 1.0f;

    // The second echo fades in above the centre and sways with a slow LFO.
    lfoPhase_ += lfoIncrement_;
    lfoPhase_ -= lfoPhase_ >= 1.0f ? 1.0f : 0.0f;
    float w = (density - 0.5f) * 25.0f;
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    w *= 0.25f + 0.75f * (0.5f + 0.5f * UnitSine(lfoPhase_));
    const float groupGain[2] = {1.0f - 0.2f * w, 0.8f * w};

    if (frozen)
    {
        const float periods[4] = {clock_.previousPeriod, clock_.previousPeriod, clock_.period, clock_.period};
        const float ratios[4] = {kFreeRatios[0], kFreeRatios[1], kFreeRatios[0], kFreeRatios[1]};
        const float gains[4] = {0.0f, 0.0f, groupGain[0], groupGain[1]};
        RenderFrozen(periods, ratios, gains, time, shape, o);
        o.flag = voices_[2].phase < 0.5f;
        return;
    }
    if (previousFreeze_)
    {
        ClearOscillators(0, kTaps);
    }
    float periods[kTaps], ratios[kTaps], gains[kTaps];
    for (int i = 0; i < kTaps; ++i)
    {
        periods[i] = i < 4 ? clock_.previousPeriod : clock_.period;
        ratios[i] = kFreeRatios[(i >> 1) & 1];
        gains[i] = i < 4 ? 0.0f : groupGain[(i >> 1) & 1];
    }
    o.flag = PlaceTaps(periods, ratios, gains, time, shape, o);
}

void DelayController::RenderClocked(float time, float shape, float density, float rateFactor, bool frozen,
                                    bool tick, bool force, Output& o)
{
    const int32_t commitsBefore = clock_.commits;
    clock_.Process(tick, force);
    const bool committedOnTick = tick && clock_.commits != commitsBefore;

    // Twenty steps of clock division or multiplication along the density knob, crossfaded near each
    // step's middle (more sharply below the centre).
    const float x = 20.0f * density;
    int e = static_cast<int>(x);
    e = e < 0 ? 0 : (e > 20 ? 20 : e);
    float f = (density < 0.5f ? 4.0f : 1.5f) * (x - static_cast<float>(e) - 0.5f) + 0.5f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    float r[2], q[2];
    r[e & 1] = kRatio[e] * rateFactor;
    r[1 - (e & 1)] = kRatio[e + 1] * rateFactor;
    q[e & 1] = 1.0f - f;
    q[1 - (e & 1)] = f;

    const int32_t commits = clock_.commits;
    const float fade = clock_.fade;
    if (frozen)
    {
        float periods[4], ratios[4], gains[4];
        for (int i = 0; i < 4; ++i)
        {
            const bool incoming = ((commits + (i >> 1)) & 1) != 0;
            periods[i] = incoming ? clock_.period : clock_.previousPeriod;
            ratios[i] = r[i & 1];
            gains[i] = q[i & 1] * (incoming ? fade : 1.0f - fade);
            if (committedOnTick && incoming)
            {
                voices_[i] = {};
                voices_[i + 4] = {};
            }
        }
        RenderFrozen(periods, ratios, gains, time, shape, o);
        o.flag = voices_[2 * ((commits + 1) & 1)].phase < 0.5f;
        return;
    }
    if (previousFreeze_)
    {
        ClearOscillators(0, kTaps);
    }
    float periods[kTaps], ratios[kTaps], gains[kTaps];
    for (int i = 0; i < kTaps; ++i)
    {
        const bool incoming = ((commits + (i >> 2)) & 1) != 0;
        periods[i] = incoming ? clock_.period : clock_.previousPeriod;
        ratios[i] = r[(i >> 1) & 1];
        gains[i] = (incoming ? fade : 1.0f - fade) * q[(i >> 1) & 1];
        if (committedOnTick && incoming && (i & 3) == 0)
        {
            ClearOscillators(i, 4); // the group starting on the new period restarts its envelopes
        }
    }
    o.flag = PlaceTaps(periods, ratios, gains, time, shape, o);
}

bool DelayController::PlaceTaps(const float* periods, const float* ratios, const float* gains, float time,
                                float shape, Output& o)
{
    // The time knob picks the multiple m of the period (1..16); in the middle eighth of each step the
    // echo crossfades from m to m + 1 periods.
    smoothedTime_ += 0.01f * (time - smoothedTime_);
    float z = 1.0f + 15.0f * smoothedTime_;
    z = z < 1.0f ? 1.0f : (z > 16.0f ? 16.0f : z);
    const int m = static_cast<int>(z);
    float x = (z - static_cast<float>(m) - 0.5f) * 8.0f + 0.5f;
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);

    const float longest = static_cast<float>(maxDelay_);
    const TapEnvelope envelope(shape);
    // The tap at multiple k keeps its slot when m moves on, so a step of the knob does not jump:
    // slot = tap ^ 1 for an even m, the tap itself for an odd one. Four slots at a time.
    const bool swap = (m & 1) == 0;
    const auto bySlot = [swap](tarnlib::Float4 v)
    { return swap ? __builtin_shufflevector(v, v, 1, 0, 3, 2) : v; };
    const tarnlib::Float4 multiple = bySlot(tarnlib::Float4{0.0f, 1.0f, 0.0f, 1.0f} + static_cast<float>(m));
    const tarnlib::Float4 fade = bySlot(tarnlib::Float4{1.0f - x, x, 1.0f - x, x});
    static_assert(sizeof(EnvelopeOscillator) == 2 * sizeof(float), "phase and increment pairs");
    static_assert(sizeof(TapSetting) == 2 * sizeof(float), "delay and gain pairs");
    float slotGains[kTaps];
    for (int first = 0; first < kTaps; first += 4)
    {
        tarnlib::Float4 delay =
            bySlot(tarnlib::Load4(periods + first)) * bySlot(tarnlib::Load4(ratios + first)) * multiple;
        delay = tarnlib::Select(delay > static_cast<float>(kMinDelay),
                                tarnlib::Select(delay < longest, delay, tarnlib::Splat(longest)),
                                tarnlib::Splat(static_cast<float>(kMinDelay))); // NaN -> shortest
        const tarnlib::Float4 increment = 1.0f / delay;
        const tarnlib::Float4 gain = bySlot(tarnlib::Load4(gains + first)) * fade;
        const tarnlib::Int4 fixed = __builtin_convertvector(delay * 1024.0f, tarnlib::Int4);
        // Oscillators and settings are (phase, increment) and (delay, gain) pairs, two per vector.
        tarnlib::Float4 pairs[2];
        std::memcpy(pairs, &oscillators_[first], sizeof pairs);
        tarnlib::Float4 phase = __builtin_shufflevector(pairs[0], pairs[1], 0, 2, 4, 6);
        const tarnlib::Float4 level = gain * envelope(phase);
        phase += increment;
        phase -= tarnlib::Keep(phase >= 1.0f, tarnlib::Splat(1.0f));
        pairs[0] = __builtin_shufflevector(phase, increment, 0, 4, 1, 5);
        pairs[1] = __builtin_shufflevector(phase, increment, 2, 6, 3, 7);
        std::memcpy(&oscillators_[first], pairs, sizeof pairs);
        const tarnlib::Float4 bits = (tarnlib::Float4)fixed;
        pairs[0] = __builtin_shufflevector(bits, level, 0, 4, 1, 5);
        pairs[1] = __builtin_shufflevector(bits, level, 2, 6, 3, 7);
        std::memcpy(&o.tap[first], pairs, sizeof pairs);
        tarnlib::Store4(slotGains + first, gain);
    }
    int loudest = 0;
    for (int slot = 1; slot < kTaps; ++slot)
    {
        if (slotGains[slot] > slotGains[loudest])
        {
            loudest = slot;
        }
    }
    return oscillators_[loudest].phase < 0.5f;
}

void DelayController::RenderFrozen(const float* periods, const float* ratios, const float* gains, float time,
                                   float shape, Output& o)
{
    if (!previousFreeze_)
    {
        ClearVoices();
    }
    const float c = frozenTimeFollower_.Process(time);
    for (int i = 0; i < 4; ++i)
    {
        LoopVoice& a = voices_[i];
        LoopVoice& b = voices_[i + 4];
        if (a.remaining == 0 || a.remaining == a.half)
        {
            LoopVoice& v = a.remaining == 0 ? a : b;
            // A segment of one period; the time knob picks one of the maxDelay / d positions. The
            // segment is kept inside the recording: at least kMinDelay and at most maxDelay back.
            int d = static_cast<int>(periods[i] * ratios[i]);
            d = d < 1 ? 1 : (d > maxDelay_ - kMinDelay ? maxDelay_ - kMinDelay : d);
            const int positions = maxDelay_ / d;
            const int k = quantizers_[i].Process(c, positions);
            int start = k * d + kMinDelay;
            start = start < maxDelay_ - d ? start : maxDelay_ - d;
            v.start = start;
            v.remaining = d;
            v.half = d / 2;
            v.phase = 0.0f;
            v.increment = 1.0f / static_cast<float>(d);
            v.gain = gains[i];
        }
        if (a.remaining > 0)
        {
            o.tap[2 * i] = {(a.remaining + a.start) * 1024, LoopEnvelopeA(a.phase, shape) * a.gain};
            --a.remaining;
            a.phase += a.increment;
        }
        else
        {
            o.tap[2 * i] = {0, 0.0f};
        }
        if (b.remaining > 0)
        {
            o.tap[2 * i + 1] = {(b.remaining + b.start) * 1024, LoopEnvelopeB(b.phase, shape) * b.gain};
            --b.remaining;
            b.phase += b.increment;
        }
        else
        {
            o.tap[2 * i + 1] = {0, 0.0f};
        }
    }
}

} // namespace mirel
