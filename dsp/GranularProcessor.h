#pragma once

#include "dsp/DelayController.h"
#include "dsp/DelayLine.h"
#include "dsp/DspMath.h"
#include "dsp/Frame.h"
#include "dsp/GranularPlayer.h"
#include "dsp/MultitapDelay.h"
#include "dsp/Parameters.h"
#include "dsp/PeakLimiter.h"
#include "dsp/SampleRateConverter.h"
#include "dsp/Simd.h"
#include "dsp/SoftClip.h"
#include "dsp/Svf.h"
#include "dsp/TriggerGenerator.h"

#include <cstddef>
#include <cstdint>

namespace mirel
{

// How the feedback loop of a recording format behaves. The saturating formats put their drive in
// front of the soft clipper and divide the loop gain by it, so that drive x gain is the same 3.0
// (grains) and 1.5 (taps) as the clean 16-bit loop.
template <Resolution res> struct FeedbackCharacter;

template <> struct FeedbackCharacter<RESOLUTION_MU_LAW_8>
{
    static constexpr bool kSaturates = true;
    static constexpr float kDrive = 1.75f;
    static constexpr float kGrainGain = 12.0f / 7.0f; // 3.0 / 1.75
    static constexpr float kTapGain = 6.0f / 7.0f;    // 1.5 / 1.75
    static constexpr float kSmoothing = 0.75f;        // one-pole on the fed-back wet signal
};

template <> struct FeedbackCharacter<RESOLUTION_LINEAR_12>
{
    static constexpr bool kSaturates = true;
    static constexpr float kDrive = 1.3f;
    static constexpr float kGrainGain = 30.0f / 13.0f; // 3.0 / 1.3
    static constexpr float kTapGain = 15.0f / 13.0f;   // 1.5 / 1.3
    static constexpr float kSmoothing = 0.9f;
};

template <> struct FeedbackCharacter<RESOLUTION_LINEAR_16>
{
    static constexpr bool kSaturates = false;
    static constexpr float kDrive = 1.0f;
    static constexpr float kGrainGain = 3.0f;
    static constexpr float kTapGain = 1.5f;
    static constexpr float kSmoothing = 0.999f; // almost transparent
};

namespace detail
{

// Scratch and converters of the path that runs the recording at half the codec rate; empty for
// the full-rate formats.
template <int decimation> struct HalfRatePath
{
};

template <> struct HalfRatePath<2>
{
    static constexpr size_t kMaxBlock = 24; // codec samples per pass; even
    static constexpr size_t kMaxHalf = kMaxBlock / 2;

    using Down = tarnlib::SampleRateConverter<tarnlib::RATE_CONVERSION_DECIMATE, 2, 48>;
    using Up = tarnlib::SampleRateConverter<tarnlib::RATE_CONVERSION_INTERPOLATE, 2, 48>;
    Down down[2];
    Up up[2];

    float codec[2][kMaxBlock];
    float half[2][kMaxHalf];
    Frame<float> halfIn[kMaxHalf];
    Frame<float> halfOut[kMaxHalf];
    bool freeze[kMaxHalf];
    TriggerGenerator::Output triggers[kMaxHalf];
    DelayController::Output taps[kMaxHalf];
};

inline tarnlib::Float4 Pair(Frame<float> f)
{
    return tarnlib::Float4{f.l, f.r, 0.0f, 0.0f};
}

// Limits written so that NaN lands on the lower bound.
inline float ClampUnit(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

} // namespace detail

// The recording-and-playback engine of one quality: adds the high-passed wet signal back to the
// input, limits and (for the reduced formats) saturates the sum, records it, and plays it back as
// grains or as delay taps. With decimation 2 the whole engine runs at half the codec rate between
// 2:1 converters.
template <Resolution res, int length, int decimation> class GranularProcessor
{
public:
    static_assert(decimation == 1 || decimation == 2, "full or half codec rate");

    using Character = FeedbackCharacter<res>;
    using StereoLine = RecordingLine<res, length, 2>;
    using MonoLine = RecordingLine<res, 2 * length, 1>;

    static constexpr Resolution kResolution = res;
    static constexpr int kLength = length; // stereo frames; the mono line holds twice as many samples
    static constexpr int kDecimation = decimation;

    GranularProcessor() = default;
    // The lines point into memory owned elsewhere; a copy would record over the same bytes.
    GranularProcessor(const GranularProcessor&) = delete;
    GranularProcessor& operator=(const GranularProcessor&) = delete;

    // sampleRate: the rate the engine runs at (the codec rate divided by decimation), Hz.
    // blocks: the three recording blocks, cleared here.
    void Init(float sampleRate, uint8_t** blocks)
    {
        sampleRate_ = sampleRate;
        stereoLine.Init(blocks);
        monoLine.Init(blocks);
        player.Init(sampleRate);
        multitap.Init();
        feedbackRamp = 0.0f;
        tapRatio = 0.0f; // the first delay block glides up from a standstill
        tone = 0.0f;
        feedbackState = {0.0f, 0.0f};
        Svf highPass;
        highPass.Init();
        highPass.SetFrequencyAndResonance(40.0f / sampleRate, 0.5f); // 40 Hz, damping 2
        feedbackFilter.Init();
        feedbackFilter.SetCoefficients(highPass);
        pitchWalk = {0.0f, 0.2f / sampleRate, 0.0f, 1.0f};
        limiter.Init(0.5f, 0.5f, 1.0f / sampleRate, 0.95f);
        if constexpr (decimation == 2)
        {
            for (int c = 0; c < 2; ++c)
            {
                halfRate_.down[c].Init();
                halfRate_.up[c].Init();
            }
        }
    }

    // Erases the recording and restarts the grain pool and the taps, keeping filters, ramps,
    // walk, limiter and converters as they are.
    void Reset(uint8_t** blocks)
    {
        stereoLine.Init(blocks);
        monoLine.Init(blocks);
        player.Init(sampleRate_);
        multitap.Init();
    }

    // n samples at the engine's own rate. Exactly one of triggers (grain mode) and taps (delay mode)
    // is non-null. feedback: 0..1. out receives the wet signal only; it may alias in.
    void ProcessInternal(const TriggerGenerator::Output* triggers, const DelayController::Output* taps,
                         const bool* freeze, const Parameters& parameters, float feedback, bool mono,
                         const Frame<float>* in, Frame<float>* out, size_t n)
    {
        if (n == 0)
            return;
        // The tap pitch is read in every block, grain mode included, so its walk keeps moving.
        const float semitones = parameters.pitch.value(&pitchWalk, n, 24.0f, false);
        const float targetRatio = SemitonesToRatio(QuantizeToChord(semitones));
        // In delay mode the size randomisation knob is the tone control, 0.5 neutral.
        const RandomizedParameter& size = parameters.size;
        const float targetTone =
            detail::ClampUnit((size.amount + 1.0f) * 0.5f + (size.cvConnected ? size.cv : 0.0f));

        const float inverseN = 1.0f / static_cast<float>(n);
        const float feedbackStep = (detail::ClampUnit(feedback) - feedbackRamp) * inverseN;
        const float ratioStep = (targetRatio - tapRatio) * inverseN;
        const float toneStep = (targetTone - tone) * inverseN;

        const bool delayMode = taps != nullptr;
        if (mono)
        {
            if (delayMode)
                Run<true>(monoLine, triggers, taps, freeze, parameters, feedbackStep, ratioStep, toneStep, in,
                          out, n);
            else
                Run<false>(monoLine, triggers, taps, freeze, parameters, feedbackStep, ratioStep, toneStep,
                           in, out, n);
        }
        else
        {
            if (delayMode)
                Run<true>(stereoLine, triggers, taps, freeze, parameters, feedbackStep, ratioStep, toneStep,
                          in, out, n);
            else
                Run<false>(stereoLine, triggers, taps, freeze, parameters, feedbackStep, ratioStep, toneStep,
                           in, out, n);
        }
    }

    // n samples at the codec rate. At full rate this is ProcessInternal; at half rate the input is
    // decimated, the control arrays are reduced to one record per pair of samples, and the wet
    // signal is interpolated back. The half-rate path needs pairs: the last sample of an odd block
    // gets no wet signal.
    void Process(const TriggerGenerator::Output* triggers, const DelayController::Output* taps,
                 const bool* freeze, const Parameters& parameters, float feedback, bool mono,
                 const Frame<float>* in, Frame<float>* out, size_t n)
    {
        if constexpr (decimation == 1)
        {
            ProcessInternal(triggers, taps, freeze, parameters, feedback, mono, in, out, n);
        }
        else
        {
            using Path = detail::HalfRatePath<2>;
            size_t done = 0;
            while (n - done >= 2)
            {
                const size_t m = (n - done < Path::kMaxBlock ? n - done : Path::kMaxBlock) & ~size_t(1);
                ProcessHalfRate(triggers != nullptr ? triggers + done : nullptr,
                                taps != nullptr ? taps + done : nullptr, freeze + done, parameters, feedback,
                                mono, in + done, out + done, m);
                done += m;
            }
            for (; done < n; ++done)
                out[done] = {0.0f, 0.0f};
        }
    }

    // One half-rate trigger per pair of codec-rate triggers: the pair fires if either sample does,
    // the gate is high if either is, and the regularity is the first sample's.
    static void ReduceTriggers(const TriggerGenerator::Output* in, TriggerGenerator::Output* out,
                               size_t pairs)
    {
        for (size_t j = 0; j < pairs; ++j)
        {
            const TriggerGenerator::Output& a = in[2 * j];
            const TriggerGenerator::Output& b = in[2 * j + 1];
            TriggerGenerator::Output& o = out[j];
            o.gate = a.gate || b.gate;
            o.regularity = a.regularity;
            o.phase = 0.0f; // not used by the grains
            if (a.trigger)
            {
                o.trigger = true;
                o.subsample = a.subsample * 0.5f;
            }
            else if (b.trigger)
            {
                o.trigger = true;
                o.subsample = (b.subsample + 1.0f) * 0.5f;
            }
            else
            {
                o.trigger = false;
                o.subsample = 0.0f;
            }
        }
    }

    // One half-rate tap record per pair: the first of the pair, with its delays (codec samples,
    // 10 fractional bits) converted to half-rate samples.
    static void ReduceTaps(const DelayController::Output* in, DelayController::Output* out, size_t pairs)
    {
        for (size_t j = 0; j < pairs; ++j)
        {
            out[j] = in[2 * j];
            for (auto& tap : out[j].tap)
                tap.delay /= 2;
            out[j].flag = false;
        }
    }

    DelayGranularPlayer player;
    MultitapDelay multitap;
    StereoLine stereoLine;
    MonoLine monoLine;
    float feedbackRamp = 0.0f;                 // feedback amount, ramped per sample across each block
    float tapRatio = 0.0f;                     // tap pitch ratio, ramped likewise in delay-mode blocks
    float tone = 0.0f;                         // tone control 0..1, ramped likewise in delay-mode blocks
    Frame<float> feedbackState = {0.0f, 0.0f}; // high-passed, smoothed wet signal fed back
    StereoSvf feedbackFilter;                  // 40 Hz high-pass, left and right
    RandomWalkModulation pitchWalk = {0.0f, 0.0f, 0.0f, 1.0f};
    PeakLimiter limiter = {0.5f, 0.5f, 0.0f, 0.95f}; // on the recorded sum

private:
    template <bool delayMode, typename Line>
    void Run(Line& line, const TriggerGenerator::Output* triggers, const DelayController::Output* taps,
             const bool* freeze, const Parameters& parameters, float feedbackStep, float ratioStep,
             float toneStep, const Frame<float>* in, Frame<float>* out, size_t n)
    {
        // Grains are rendered ahead of the block's writes wherever they read nothing those writes
        // touch, which leaves only the feedback loop itself sample by sample.
        constexpr int kAhead = DelayGranularPlayer::kMaxAhead;
        for (size_t done = 0; done < n; done += kAhead)
        {
            const int m = static_cast<int>(n - done < kAhead ? n - done : kAhead);
            RunAhead<delayMode>(line, triggers != nullptr ? triggers + done : nullptr,
                                taps != nullptr ? taps + done : nullptr, freeze + done, parameters,
                                feedbackStep, ratioStep, toneStep, in + done, out + done, m);
        }
    }

    template <bool delayMode, typename Line>
    void RunAhead(Line& line, const TriggerGenerator::Output* triggers, const DelayController::Output* taps,
                  const bool* freeze, const Parameters& parameters, float feedbackStep, float ratioStep,
                  float toneStep, const Frame<float>* in, Frame<float>* out, int n)
    {
        Frame<float> ahead[DelayGranularPlayer::kMaxAhead];
        typename DelayGranularPlayer::Ahead rendered = {0, false, 0};
        if constexpr (!delayMode)
        {
            for (int i = 0; i < n; ++i)
                ahead[i] = {0.0f, 0.0f};
            rendered = player.RenderAhead(&line, triggers, freeze, parameters, n, ahead);
        }
        const float loopGain = delayMode ? Character::kTapGain : Character::kGrainGain;
        // The loop's state in locals: the recording's byte stores could alias any member, which
        // would send every running sum through memory on each sample.
        float ramp = feedbackRamp;
        float ratioNow = tapRatio;
        float toneNow = tone;
        tarnlib::Float4 fedBackState = detail::Pair(feedbackState);
        PeakLimiter recordLimiter = limiter;
        // Both channels' feedback path in one vector, lane by lane.
        StereoSvf highPass = feedbackFilter;
        for (int i = 0; i < n; ++i)
        {
            const tarnlib::Float4 input = detail::Pair(in[i]);
            ramp += feedbackStep;
            const float f = ramp;
            // The clean loop rises with the square of the knob; the saturating ones linearly, their
            // clipper taking the top off.
            const float fedBack = Character::kSaturates ? f * loopGain : f * f * loopGain;
            const tarnlib::Float4 sum = input + fedBackState * fedBack;
            const float g = recordLimiter.Gain(sum);
            tarnlib::Float4 recorded;
            if constexpr (Character::kSaturates)
            {
                // With no feedback the input is recorded clean; with full feedback all of it is
                // saturated.
                const float gain = Character::kDrive * g;
                recorded = input + f * (SoftClipFour(gain * sum) - input);
            }
            else
            {
                recorded = g * sum;
            }

            Frame<float> wet = {0.0f, 0.0f};
            line.Write({recorded[0], recorded[1]}, freeze[i]);
            if constexpr (delayMode)
            {
                ratioNow += ratioStep;
                toneNow += toneStep;
                multitap.Render(&line, taps[i], ratioNow, toneNow, &wet);
            }
            else if (i < rendered.rendered)
            {
                wet = ahead[i];
            }
            else
            {
                TriggerGenerator::Output trigger = triggers[i];
                if (i == rendered.rendered && rendered.started)
                    trigger.trigger = false;
                player.RenderAfterWrite(&line, trigger, parameters, &wet);
            }
            out[i] = wet;

            const tarnlib::Float4 hp = highPass.Process(detail::Pair(wet)).hp;
            fedBackState += (hp - fedBackState) * Character::kSmoothing;
        }
        feedbackRamp = ramp;
        tapRatio = ratioNow;
        tone = toneNow;
        feedbackState = {fedBackState[0], fedBackState[1]};
        limiter = recordLimiter;
        feedbackFilter = highPass;
    }

    void ProcessHalfRate(const TriggerGenerator::Output* triggers, const DelayController::Output* taps,
                         const bool* freeze, const Parameters& parameters, float feedback, bool mono,
                         const Frame<float>* in, Frame<float>* out, size_t n)
    {
        detail::HalfRatePath<2>& p = halfRate_;
        const size_t h = n / 2;
        for (size_t j = 0; j < h; ++j)
            p.freeze[j] = freeze[2 * j] || freeze[2 * j + 1];
        if (triggers != nullptr)
            ReduceTriggers(triggers, p.triggers, h);
        if (taps != nullptr)
            ReduceTaps(taps, p.taps, h);

        for (size_t i = 0; i < n; ++i)
        {
            p.codec[0][i] = in[i].l;
            p.codec[1][i] = in[i].r;
        }
        detail::HalfRatePath<2>::Down::ProcessStereo(p.down[0], p.down[1], p.codec[0], p.codec[1], p.half[0],
                                                     p.half[1], n);
        for (size_t j = 0; j < h; ++j)
            p.halfIn[j] = {p.half[0][j], p.half[1][j]};

        ProcessInternal(triggers != nullptr ? p.triggers : nullptr, taps != nullptr ? p.taps : nullptr,
                        p.freeze, parameters, feedback, mono, p.halfIn, p.halfOut, h);

        for (size_t j = 0; j < h; ++j)
        {
            p.half[0][j] = p.halfOut[j].l;
            p.half[1][j] = p.halfOut[j].r;
        }
        detail::HalfRatePath<2>::Up::ProcessStereo(p.up[0], p.up[1], p.half[0], p.half[1], p.codec[0],
                                                   p.codec[1], h);
        for (size_t i = 0; i < n; ++i)
            out[i] = {p.codec[0][i], p.codec[1][i]};
    }

    float sampleRate_ = 48000.0f;
    detail::HalfRatePath<decimation> halfRate_;
};

} // namespace mirel
