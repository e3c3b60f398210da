#include "dsp/Reverb.h"

#include <cstring>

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

inline float Reverb::Read(int position) const
{
    return memory_[(writeIndex_ + position) & kMask] * (1.0f / 32768.0f);
}

inline float Reverb::ReadInterpolated(float position) const
{
    const int whole = static_cast<int>(position);
    const float fraction = position - static_cast<float>(whole);
    const float nearer = Read(whole);
    return nearer + fraction * (Read(whole + 1) - nearer);
}

inline void Reverb::Write(int position, float value)
{
    // trunc(value * 32768) saturated to the 16-bit range, without branches (NaN stores -32768).
    float x = value * 32768.0f;
    x = x > -32768.0f ? x : -32768.0f;
    x = x < 32767.0f ? x : 32767.0f;
    memory_[(writeIndex_ + position) & kMask] = static_cast<int16_t>(x);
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
    const float time = time_;
    const float damping = damping_;

    for (size_t i = 0; i < n; ++i)
    {
        const float k = static_cast<float>(i + 1);
        const float wet = wetGain_ + k * wetStep;
        const float dry = dryGain_ + k * dryStep;
        const float send = sendGain_ + k * sendStep;

        writeIndex_ = (writeIndex_ - 1) & kMask;
        if ((writeIndex_ & (kLfoInterval - 1)) == 0)
        {
            lfo1_.Advance();
            lfo2_.Advance();
        }
        const float v1 = lfo1_.value + 0.5f;
        const float v2 = lfo2_.value + 0.5f;

        Write(kSmearWrite, ReadInterpolated(kSmearRead + kSmearDepth * v1));

        float x = (frames[i].l + frames[i].r) * send;
        for (const Allpass& ap : kInputDiffusers)
        {
            const float t = Read(ap.tail);
            const float head = x + kDiffusion * t;
            Write(ap.head, head);
            x = t - kDiffusion * head;
        }
        const float diffused = x;

        // Left branch, fed by the right branch's delay.
        {
            const float y = ReadInterpolated(kLeftTankRead + kLeftTankDepth * v2) * time + diffused;
            lp1_ += damping * (y - lp1_);
            float t = Read(kLeftAllpass1.tail);
            float head = lp1_ - kDiffusion * t;
            Write(kLeftAllpass1.head, head);
            x = t + kDiffusion * head;
            t = Read(kLeftAllpass2.tail);
            head = x + kDiffusion * t;
            Write(kLeftAllpass2.head, head);
            x = t - kDiffusion * head;
            Write(kLeftDelayHead, x);
            frames[i].l = frames[i].l * dry + x * wet;
        }
        // Right branch, fed by the left branch's delay.
        {
            const float y = ReadInterpolated(kRightTankRead + kRightTankDepth * v1) * time + diffused;
            lp2_ += damping * (y - lp2_);
            float t = Read(kRightAllpass1.tail);
            float head = lp2_ + kDiffusion * t;
            Write(kRightAllpass1.head, head);
            x = t - kDiffusion * head;
            t = Read(kRightAllpass2.tail);
            head = x - kDiffusion * t;
            Write(kRightAllpass2.head, head);
            x = t + kDiffusion * head;
            Write(kRightDelayHead, x);
            frames[i].r = frames[i].r * dry + x * wet;
        }
    }
    wetGain_ = wetTarget;
    dryGain_ = dryTarget;
    sendGain_ = sendTarget;
}

} // namespace mirel
