#include "dsp/Reverb.h"

#include "dsp/Simd.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mirel
{
namespace
{

constexpr int kMask = Reverb::kMemoryWords - 1;
constexpr float kDiffusion = 0.625f;
constexpr int kLfoInterval = 32; // samples between two steps of the modulation recurrences

// Word positions relative to the write index. Each delay runs from its head (written) to its tail
// (read), the tail being the older end.
struct Allpass
{
    int head;
    int tail;
};
constexpr Allpass kInputDiffusers[4] = {{0, 149}, {151, 364}, {366, 684}, {686, 1212}};
constexpr int kSmearRead = 10; // + 80 * lfo1
constexpr float kSmearDepth = 80.0f;
constexpr int kSmearWrite = 100; // inside the first diffuser, which it thereby modulates
constexpr Allpass kLeftAllpass1 = {1214, 3395};
constexpr Allpass kLeftAllpass2 = {3397, 6086};
constexpr int kLeftDelayHead = 6088;
constexpr Allpass kRightAllpass1 = {10590, 13114};
constexpr Allpass kRightAllpass2 = {13116, 15312};
constexpr int kRightDelayHead = 15314;
// Each branch reads the other branch's delay: the left one 6261 words behind the right head, the
// right one 4460 behind the left head, both swayed by the modulation.
constexpr float kLeftTankRead = kRightDelayHead + 6261;
constexpr float kLeftTankDepth = 50.0f;
constexpr float kRightTankRead = kLeftDelayHead + 4460;
constexpr float kRightTankDepth = 40.0f;

static_assert(kLeftTankRead + kLeftTankDepth + 1 < Reverb::kMemoryWords, "the tank fits the ring");

// Four words memory[a - 3 .. a], newest (highest address) first, sign-extended.
inline tarnlib::Int4 LoadFalling(const int16_t* memory, int a)
{
#if defined(__SSE2__)
    const __m128i run = _mm_shufflelo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(memory + a - 3)),
                                            _MM_SHUFFLE(0, 1, 2, 3));
    return (tarnlib::Int4)_mm_srai_epi32(_mm_unpacklo_epi16(run, run), 16);
#else
    tarnlib::Short4 run;
    std::memcpy(&run, memory + a - 3, sizeof run);
    return __builtin_convertvector(__builtin_shufflevector(run, run, 3, 2, 1, 0), tarnlib::Int4);
#endif
}

// A sample as a word: x * 32768 limited to -32768 .. 32767 (NaN gives -32768), truncated. The lanes
// as stored, lane 0 at the highest address: words[3 - j] is lane j.
inline tarnlib::Short4 ToFallingWords(tarnlib::Float4 value)
{
    const tarnlib::Float4 x = value * 32768.0f;
#if defined(__SSE2__)
    // max(x, lo) is x > lo ? x : lo and min(y, hi) is y < hi ? y : hi, as the selections below;
    // in range, the saturating pack is the plain narrowing.
    const __m128 y = _mm_min_ps(_mm_max_ps((__m128)x, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    const __m128i whole = _mm_cvttps_epi32(y);
    const __m128i words = _mm_shufflelo_epi16(_mm_packs_epi32(whole, whole), _MM_SHUFFLE(0, 1, 2, 3));
    tarnlib::Short4 run;
    std::memcpy(&run, &words, sizeof run);
    return run;
#else
    tarnlib::Float4 y = tarnlib::Select(x > -32768.0f, x, tarnlib::Splat(-32768.0f));
    y = tarnlib::Select(y < 32767.0f, y, tarnlib::Splat(32767.0f));
    const tarnlib::Short4 words =
        __builtin_convertvector(__builtin_convertvector(y, tarnlib::Int4), tarnlib::Short4);
    return __builtin_shufflevector(words, words, 3, 2, 1, 0);
#endif
}

} // namespace

void Reverb::Lfo::Start(float frequency, float sampleRate)
{
    // A parabolic approximation of 2 cos(2 pi x) for the phase step x per recurrence step.
    const float x = frequency * kLfoInterval / sampleRate;
    const float d = x - 0.25f;
    const bool outer = d < 0.0f || d > 0.5f;
    const float e = d < 0.0f ? -d : (d > 0.5f ? d - 0.5f : d);
    coefficient = (outer ? 16.0f : -16.0f) * e * (1.0f - 2.0f * e);
    // value = 0.5 cos(-step), next = 0.5 cos(0): the recurrence continues a 0.5-amplitude cosine.
    value = coefficient / 4.0f;
    next = 0.5f;
}

void Reverb::Init(uint16_t* memory)
{
    // Signed and unsigned 16-bit words may alias; the ring holds two's complement samples.
    memory_ = reinterpret_cast<int16_t*>(memory);
    if (memory_ != nullptr)
    {
        std::memset(memory_, 0, sizeof(int16_t) * kMemoryWords);
    }
    writeIndex_ = 0;
    time_ = 0.5f;
    Configure(48000.0f);
}

void Reverb::Configure(float sampleRate)
{
    const float rate = sampleRate >= 1000.0f ? (sampleRate <= 192000.0f ? sampleRate : 192000.0f) : 1000.0f;
    lfo1_.Start(0.5f, rate);
    lfo2_.Start(0.3f, rate);
    damping_ = 0.7f;
    lp1_ = 0.0f;
    lp2_ = 0.0f;
    amount_ = 0.0f;
    wetGain_ = 0.0f;
    dryGain_ = 0.0f;
    sendGain_ = 0.0f;
}

// Four consecutive samples, lane j being sample j of the step: their write indices are
// base - 1 - j, so one ring position is four adjacent words in falling order.
struct Reverb::Step
{
    int16_t* memory;
    int32_t base; // the write index before the step
    int lanes;    // samples in the step, 1..4; the others are neither written nor used

    tarnlib::Float4 Read(int position) const
    {
        const int a = (base - 1 + position) & kMask;
        tarnlib::Int4 words;
        if (a >= 3)
        {
            words = LoadFalling(memory, a);
        }
        else
        {
            words = tarnlib::Int4{memory[a], memory[(a - 1) & kMask], memory[(a - 2) & kMask],
                                  memory[(a - 3) & kMask]};
        }
        return __builtin_convertvector(words, tarnlib::Float4) * (1.0f / 32768.0f);
    }

    // Linear interpolation between the two words around a fractional position per lane, the
    // fraction weighting the farther one.
    tarnlib::Float4 ReadInterpolated(tarnlib::Float4 position) const
    {
        const tarnlib::Int4 whole = __builtin_convertvector(position, tarnlib::Int4);
        const tarnlib::Float4 fraction = position - __builtin_convertvector(whole, tarnlib::Float4);
        tarnlib::Float4 nearer;
        tarnlib::Float4 next;
        if (!tarnlib::Any((tarnlib::Int4)(whole != __builtin_shufflevector(whole, whole, 0, 0, 0, 0))))
        {
            nearer = Read(whole[0]);
            next = Read(whole[0] + 1);
        }
        else
        {
            for (int j = 0; j < 4; ++j)
            {
                nearer[j] = memory[(base - 1 - j + whole[j]) & kMask] * (1.0f / 32768.0f);
                next[j] = memory[(base - j + whole[j]) & kMask] * (1.0f / 32768.0f);
            }
        }
        return nearer + fraction * (next - nearer);
    }

    void Write(int position, tarnlib::Float4 value) const
    {
        const tarnlib::Short4 run = ToFallingWords(value);
        const int a = (base - 1 + position) & kMask;
        if (a >= 3 && lanes == 4)
        {
            std::memcpy(memory + a - 3, &run, sizeof run);
        }
        else
        {
            for (int j = 0; j < lanes; ++j)
                memory[(a - j) & kMask] = run[3 - j];
        }
    }
};

// Up to four samples at once, stage by stage. Exact: every ring position read within four words of one
// written is read in an earlier stage of the sample than the one that writes it (so both orders
// read the old word), every other read and write is at least nine samples apart, and the damping
// low-passes, the only recursions, run sample by sample.
inline void Reverb::ProcessFour(Frame<float>* frames, int lanes, tarnlib::Float4 wet, tarnlib::Float4 dry,
                                tarnlib::Float4 send)
{
    using tarnlib::Float4;
    const Step step = {memory_, writeIndex_, lanes};
    // The running state in locals: the frames' stores could alias the members.
    int32_t writeIndex = writeIndex_;
    Lfo lfo1 = lfo1_;
    Lfo lfo2 = lfo2_;
    // The recurrences step at most once in a step, after the sample whose write index is a
    // multiple of the interval; the lanes from there on (unused ones included) take the new value.
    Float4 v1 = tarnlib::Splat(lfo1.value + 0.5f);
    Float4 v2 = tarnlib::Splat(lfo2.value + 0.5f);
    static_assert(kLfoInterval >= 4, "one step of the recurrences per step at most");
    const int advance = (writeIndex - 1) & (kLfoInterval - 1); // the lane of the step
    if (advance < lanes)
    {
        lfo1.Advance();
        lfo2.Advance();
        const tarnlib::Int4 after = tarnlib::Int4{0, 1, 2, 3} >= advance;
        v1 = tarnlib::Select(after, tarnlib::Splat(lfo1.value + 0.5f), v1);
        v2 = tarnlib::Select(after, tarnlib::Splat(lfo2.value + 0.5f), v2);
    }
    writeIndex_ = (writeIndex - lanes) & kMask;
    lfo1_ = lfo1;
    lfo2_ = lfo2;

    step.Write(kSmearWrite, step.ReadInterpolated(kSmearRead + kSmearDepth * v1));

    // The frames as vectors of left and right samples, loaded and stored whole: a vector put
    // together from lanes in memory waits for each of their stores.
    Float4 pairs[2] = {}; // l0 r0 l1 r1, l2 r2 l3 r3
    if (lanes == 4)
        std::memcpy(pairs, frames, sizeof pairs);
    else
        std::memcpy(pairs, frames, static_cast<size_t>(lanes) * sizeof(Frame<float>));
    const Float4 left = __builtin_shufflevector(pairs[0], pairs[1], 0, 2, 4, 6);
    const Float4 right = __builtin_shufflevector(pairs[0], pairs[1], 1, 3, 5, 7);
    Float4 x = (left + right) * send;
    for (const Allpass& ap : kInputDiffusers)
    {
        const Float4 t = step.Read(ap.tail);
        const Float4 head = x + kDiffusion * t;
        step.Write(ap.head, head);
        x = t - kDiffusion * head;
    }
    const Float4 diffused = x;

    const float time = time_;
    const float damping = damping_;
    const Float4 yLeft = step.ReadInterpolated(kLeftTankRead + kLeftTankDepth * v2) * time + diffused;
    const Float4 yRight = step.ReadInterpolated(kRightTankRead + kRightTankDepth * v1) * time + diffused;
    float lp1 = lp1_;
    float lp2 = lp2_;
    auto damp = [lanes, damping](Float4 y, float& lp)
    {
        const float s0 = lp += damping * (y[0] - lp);
        const float s1 = lanes > 1 ? lp += damping * (y[1] - lp) : 0.0f;
        const float s2 = lanes > 2 ? lp += damping * (y[2] - lp) : 0.0f;
        const float s3 = lanes > 3 ? lp += damping * (y[3] - lp) : 0.0f;
        return Float4{s0, s1, s2, s3};
    };
    const Float4 lpLeft = damp(yLeft, lp1);
    const Float4 lpRight = damp(yRight, lp2);
    lp1_ = lp1;
    lp2_ = lp2;
    Float4 outLeft, outRight;
    {
        Float4 t = step.Read(kLeftAllpass1.tail);
        Float4 head = lpLeft - kDiffusion * t;
        step.Write(kLeftAllpass1.head, head);
        x = t + kDiffusion * head;
        t = step.Read(kLeftAllpass2.tail);
        head = x + kDiffusion * t;
        step.Write(kLeftAllpass2.head, head);
        x = t - kDiffusion * head;
        step.Write(kLeftDelayHead, x);
        outLeft = left * dry + x * wet;
    }
    {
        Float4 t = step.Read(kRightAllpass1.tail);
        Float4 head = lpRight + kDiffusion * t;
        step.Write(kRightAllpass1.head, head);
        x = t - kDiffusion * head;
        t = step.Read(kRightAllpass2.tail);
        head = x - kDiffusion * t;
        step.Write(kRightAllpass2.head, head);
        x = t + kDiffusion * head;
        step.Write(kRightDelayHead, x);
        outRight = right * dry + x * wet;
    }
    const Float4 outPairs[2] = {__builtin_shufflevector(outLeft, outRight, 0, 4, 1, 5),
                                __builtin_shufflevector(outLeft, outRight, 2, 6, 3, 7)};
    if (lanes == 4)
        std::memcpy(frames, outPairs, sizeof outPairs);
    else
        std::memcpy(frames, outPairs, static_cast<size_t>(lanes) * sizeof(Frame<float>));
}

void Reverb::Process(Frame<float>* frames, size_t n)
{
    if (n == 0 || memory_ == nullptr)
    {
        return;
    }
    const float f = 0.2f * (1.0f - 0.333f * time_);
    const float a = amount_;
    const float dryTarget = (1.0f - a) * (1.0f + a);
    const float b = 1.0f - a;
    const float sendTarget = f * (1.0f - b * b * b * b);
    const float wetTarget = 0.4f / f;

    const float perSample = 1.0f / static_cast<float>(n);
    const float wetStep = (wetTarget - wetGain_) * perSample;
    const float dryStep = (dryTarget - dryGain_) * perSample;
    const float sendStep = (sendTarget - sendGain_) * perSample;

    for (size_t i = 0; i < n; i += 4)
    {
        const tarnlib::Float4 k = tarnlib::Float4{1.0f, 2.0f, 3.0f, 4.0f} + static_cast<float>(i);
        ProcessFour(frames + i, n - i < 4 ? static_cast<int>(n - i) : 4, wetGain_ + k * wetStep,
                    dryGain_ + k * dryStep, sendGain_ + k * sendStep);
    }
    wetGain_ = wetTarget;
    dryGain_ = dryTarget;
    sendGain_ = sendTarget;
}

} // namespace mirel
