#include "dsp/Processor.h"

#include "dsp/DspMath.h"
#include "dsp/HostHooks.h"
#include "dsp/MuLaw.h"

#include <cmath>

namespace mirel
{
namespace
{

// Longest tap delay per quality, codec samples: the stereo recording's length at the codec rate
// (the half-rate clean tape engine holds 256000 frames = 512000 codec samples). Doubled in mono.
constexpr int32_t kMaxDelay[Processor::kMediaCount] = {384000, 512000, 256000, 192000};

// Mode fade: the wet signal is fully open while |modeFade| >= 0.75 and the fade runs at one unit
// per second, so a mode change is 0.75 s of fade-out, the switch, and 0.75 s of fade-in.
constexpr float kModeFadeLimit = 1.5f;
constexpr float kModeFadeOpen = 0.75f;
// Size above which delay mode is entered, and above which it is kept once entered.
constexpr float kEnterDelayMode = 0.99f;
constexpr float kStayInDelayMode = 0.98f;

// Right channel of the trigger output while the gate is high.
constexpr float kGateOutLevel = -0.8f;

} // namespace

void Processor::Init(uint8_t** blocks, uint16_t* reverbMemory)
{
    for (size_t b = 0; b < kBlockCount; ++b)
        blocks_[b] = blocks[b];
    random_ = tarnlib::RandomState{};
    // Every engine shares the same memory; Configure clears it again for the selected one.
    digital_.Init(48000.0f, blocks_);
    vintageDigital_.Init(32000.0f, blocks_);
    cleanTape_.Init(24000.0f, blocks_);
    dirtyTape_.Init(24000.0f, blocks_);
    dryLevel_ = 0.0f;
    wetLevel_ = 0.0f;
    reverb_.Init(reverbMemory);
    wowAndFlutter_.Init();
    Configure(MEDIA_DIGITAL, false);
    modeFade_ = -kModeFadeLimit; // grain mode, wet fully open
}

void Processor::Configure(Media media, bool mono)
{
    const int index = static_cast<int>(media);
    media_ = static_cast<Media>(index < 0 ? 0 : (index >= kMediaCount ? kMediaCount - 1 : index));
    mono_ = mono;
    ForSelected(*this, [this](auto& engine) { engine.Reset(blocks_); });
    const float c = kCodecRates[media_];
    // Release time constants of 4 s and 6 s.
    outputLimiter_.Init(0.5f, 0.5f, 1.0f / (4.0f * c), 0.9f);
    finalLimiter_.Init(0.5f, 0.5f, 1.0f / (6.0f * c), 0.9f);
    triggerGenerator_.Init(c);
    delayController_.Init(c, kMaxDelay[media_] * (mono_ ? 2 : 1));
    reverb_.Configure(c);
}

void Processor::Process(SeedButtonState state, const uint8_t* gateFlags, const bool* freeze,
                        const ModulatedParameter& density, const Parameters& parameters,
                        const MixParameters& mix, const Frame<float>* in, Frame<float>* out, size_t n)
{
    tarnlib::Random::Scope random(random_);
    while (n > 0)
    {
        const size_t m = n < kMaxBlock ? n : kMaxBlock;
        ProcessBlock(state, gateFlags, freeze != nullptr ? freeze : noFreeze_, density, parameters, mix, in,
                     out, m);
        if (gateFlags != nullptr)
            gateFlags += m;
        if (freeze != nullptr)
            freeze += m;
        in += m;
        out += m;
        n -= m;
    }
}

void Processor::ProcessBlock(SeedButtonState state, const uint8_t* gateFlags, const bool* freeze,
                             const ModulatedParameter& density, const Parameters& parameters,
                             const MixParameters& mix, const Frame<float>* in, Frame<float>* out, size_t n)
{
    const float c = kCodecRates[media_];
    const float blockSeconds = static_cast<float>(n) / c;
    HostHooks* hooks = host_hooks;

    // Mode, with hysteresis: the state before this block decides.
    const bool inDelayMode = modeFade_ > 0.0f;
    const float threshold = inDelayMode ? kStayInDelayMode : kEnterDelayMode;
    modeFade_ += parameters.size.base > threshold ? blockSeconds : -blockSeconds;
    modeFade_ = Clamp(modeFade_, -kModeFadeLimit, kModeFadeLimit);

    // Near the centre of the density knob its modulation moves the density, further out the rate.
    const float densityValue = detail::ClampUnit(density.value);
    const float densityCv = density.cv == density.cv ? Clamp(density.cv, -1.0f, 1.0f) : 0.0f;
    const float offCentre = std::fabs(densityValue - 0.5f);
    const float w = detail::ClampUnit((offCentre - 0.225f) * 20.0f);
    const float densityMod = (1.0f - w) * densityCv;
    float rateTerm = w * densityCv;
    if (gateFlags == nullptr && hooks != nullptr)
        rateTerm += hooks->rateOffset / 60.0f; // semitones; the rate term counts in units of 60

    // Triggers or taps for this block, and the gate they make.
    if (inDelayMode)
    {
        delayController_.Render(state, gateFlags, freeze, densityValue, densityMod, rateTerm, parameters.time,
                                parameters.shape, taps_, n);
        for (size_t i = 0; i < n; ++i)
            gateOut_[i] = taps_[i].flag ? 1 : 0;
        if (hooks != nullptr)
        {
            const DelayController::Output& last = taps_[n - 1];
            for (int k = 0; k < DelayController::kTaps; ++k)
            {
                hooks->tapTimes[k].store(static_cast<float>(last.tap[k].delay) / 1024.0f / c,
                                         std::memory_order_relaxed);
                hooks->tapLevels[k].store(last.tap[k].gain, std::memory_order_relaxed);
            }
            hooks->tapCount.store(DelayController::kTaps, std::memory_order_relaxed);
        }
    }
    else
    {
        triggerGenerator_.Render(state, gateFlags, densityValue, densityMod, rateTerm, triggers_, n);
        for (size_t i = 0; i < n; ++i)
            gateOut_[i] = triggers_[i].gate ? 1 : 0;
        if (hooks != nullptr)
            hooks->tapCount.store(0, std::memory_order_relaxed);
    }

    // The dry copy, taken before the wet path so that out may alias in: the converter's
    // character without the recording.
    switch (media_)
    {
    case MEDIA_DIRTY_TAPE:
        for (size_t i = 0; i < n; ++i)
            dry_[i] = {DecodeMuLaw(EncodeMuLaw(in[i].l)), DecodeMuLaw(EncodeMuLaw(in[i].r))};
        break;
    case MEDIA_VINTAGE_DIGITAL:
        for (size_t i = 0; i < n; ++i)
            dry_[i] = {std::trunc(in[i].l * 4096.0f) / 4096.0f, std::trunc(in[i].r * 4096.0f) / 4096.0f};
        break;
    default:
        for (size_t i = 0; i < n; ++i)
            dry_[i] = in[i];
        break;
    }

    // The wet signal from the engine of the selected quality.
    const TriggerGenerator::Output* triggers = inDelayMode ? nullptr : triggers_;
    const DelayController::Output* taps = inDelayMode ? taps_ : nullptr;
    ForSelected(*this, [&](auto& engine)
                { engine.Process(triggers, taps, freeze, parameters, mix.feedback, mono_, in, out, n); });

    // Mix. The wet signal closes within the 0.75 s before a mode switch and opens in the 0.75 s
    // after it.
    const float x = std::fabs(modeFade_) / kModeFadeOpen;
    const float m = detail::ClampUnit(mix.dryWet);
    const float dryTarget = 0.75f * (1.0f - m * m);
    const float wetTarget = 1.5f * m * (2.0f - m) * Smoothstep(x < 1.0f ? x : 1.0f);
    const float inverseN = 1.0f / static_cast<float>(n);
    const float dryFrom = dryLevel_;
    const float wetFrom = wetLevel_;
    const float dryStep = (dryTarget - dryFrom) * inverseN;
    const float wetStep = (wetTarget - wetFrom) * inverseN;
    for (size_t i = 0; i < n; ++i)
    {
        const float k = static_cast<float>(i + 1);
        const float d = dryFrom + k * dryStep;
        const float g = wetFrom + k * wetStep;
        out[i] = {dry_[i].l * d + out[i].l * g, dry_[i].r * d + out[i].r * g};
    }
    dryLevel_ = dryTarget;
    wetLevel_ = wetTarget;

    // Tape speed variation at dirty tape only, then limiter, reverb and final limiter.
    if (media_ == MEDIA_DIRTY_TAPE)
        wowAndFlutter_.Process(out, n);
    outputLimiter_.Process(out, n);
    const float r = detail::ClampUnit(mix.reverb);
    reverb_.SetAmount(0.9f * r * r);
    if (media_ == MEDIA_DIGITAL)
    {
        reverb_.SetTime(0.3f + 0.6f * r * r * r);
        reverb_.SetDamping(0.6f);
    }
    else
    {
        reverb_.SetTime(0.45f + 0.5f * r * r * r);
        reverb_.SetDamping(0.4f);
    }
    reverb_.Process(out, n);
    finalLimiter_.Process(out, n);

    // The right channel becomes the trigger gate, the left one the mono sum.
    if (mix.triggerOutput)
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = {(out[i].l + out[i].r) * 0.5f, gateOut_[i] != 0 ? kGateOutLevel : 0.0f};
    }
}

int32_t Processor::recordingHead() const
{
    int32_t head = 0;
    ForSelected(*this,
                [&](const auto& engine) { head = mono_ ? engine.monoLine.head : engine.stereoLine.head; });
    return head;
}

int32_t Processor::recordingWritten() const
{
    int32_t written = 0;
    ForSelected(*this, [&](const auto& engine)
                { written = mono_ ? engine.monoLine.written : engine.stereoLine.written; });
    return written;
}

void Processor::RestoreFrozenRecording(int32_t head)
{
    ForSelected(*this,
                [&](auto& engine)
                {
                    auto place = [head](auto& line)
                    {
                        const int32_t last = line.length - 1;
                        line.head = head < 0 ? 0 : (head > last ? last : head);
                        line.Hold();
                    };
                    if (mono_)
                        place(engine.monoLine);
                    else
                        place(engine.stereoLine);
                });
}

} // namespace mirel
