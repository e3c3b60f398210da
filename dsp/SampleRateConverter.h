#pragma once

#include "dsp/Simd.h"

#include <array>
#include <cstddef>

namespace tarnlib
{

enum RateConversionDirection
{
    RATE_CONVERSION_DECIMATE = 0,
    RATE_CONVERSION_INTERPOLATE = 1,
};

// Calls run(first, count) for consecutive runs of at most maxRun of size items.
template <typename Run> inline void ForEachRun(size_t size, size_t maxRun, Run&& run)
{
    for (size_t first = 0; first < size; first += maxRun)
        run(first, size - first < maxRun ? size - first : maxRun);
}

// Linear-phase low-pass shared by both directions of a fixed-ratio converter.
template <int ratio, int length> struct RateConversionFilter;

// 48-tap symmetric low-pass for 2:1: flat to 0.15 of the high rate, -3.8 dB at 0.2, at least 72 dB down
// from 0.25 (the low rate's Nyquist frequency). The taps sum to 1; even and odd taps each sum to 0.5,
// so both interpolation phases keep DC once scaled by 2.
template <> struct RateConversionFilter<2, 48>
{
    static constexpr std::array<float, 24> kHalf = {
        -0.00021437288f, -0.00041132435f, 0.00035500262f, 0.0011235888f,  0.00020137902f, -0.00213589f,
        -0.0019465361f,  0.002421958f,    0.005099674f,   -0.0004847194f, -0.008638297f,  -0.005137745f,
        0.010005974f,    0.014645018f,    -0.0054193395f, -0.02582248f,   -0.0091069555f, 0.033355214f,
        0.037021723f,    -0.028024143f,   -0.08416884f,   -0.011926567f,  0.19550307f,    0.3837046f,
    };

    static constexpr float Tap(int j) { return j < 24 ? kHalf[j] : kHalf[47 - j]; }
};

template <RateConversionDirection direction, int ratio, int length> class SampleRateConverter;

// Decimator: each output is the filter over the newest `length` inputs, taken at the last input of
// every group of `ratio`. The history is stored twice in a row so the window never wraps.
template <int ratio, int length> class SampleRateConverter<RATE_CONVERSION_DECIMATE, ratio, length>
{
    static_assert(ratio == 2, "the vector runs take the inputs in even and odd pairs");

public:
    SampleRateConverter() { Init(); }

    void Init()
    {
        history_.fill(0.0f);
        newest_ = 0;
    }

    // size inputs -> size / ratio outputs. A size that is not a multiple of ratio is ignored (state and
    // output untouched). out may alias in.
    void Process(const float* in, float* out, size_t size)
    {
        if (size % ratio != 0)
        {
            return;
        }
        SampleRateConverter* self = this;
        ProcessRuns<1>(&self, &in, &out, size);
    }

    // The two channels of a stereo signal, each as its converter's Process would convert it. Their
    // filter sums are independent, so they are taken together and their latencies overlap.
    static void ProcessStereo(SampleRateConverter& left, SampleRateConverter& right, const float* inLeft,
                              const float* inRight, float* outLeft, float* outRight, size_t size)
    {
        if (size % ratio != 0)
        {
            return;
        }
        SampleRateConverter* converters[2] = {&left, &right};
        const float* in[2] = {inLeft, inRight};
        float* out[2] = {outLeft, outRight};
        ProcessRuns<2>(converters, in, out, size);
    }

private:
    using Filter = RateConversionFilter<ratio, length>;
    static constexpr size_t kMaxRun = 32; // inputs per run; even
    static constexpr int kHalf = length / 2;
    static constexpr int kSplit = kHalf + kMaxRun / 2 + 4; // split inputs of a run, with spare lanes

    // Four outputs at a time, one per vector lane, each summed over the taps in the same order as one
    // at a time, from the even and the odd inputs kept apart; channels converters at once.
    template <int channels>
    static void ProcessRuns(SampleRateConverter* const* converters, const float* const* in, float* const* out,
                            size_t size)
    {
        ForEachRun(size, kMaxRun,
                   [&](size_t done, size_t n)
                   {
                       float even[channels][kSplit];
                       float odd[channels][kSplit];
                       // Every input of the run is read before the first output is written, as out
                       // may alias in.
                       for (int c = 0; c < channels; ++c)
                       {
                           converters[c]->Split(in[c] + done, n, even[c], odd[c]);
                           converters[c]->Remember(in[c] + done, n);
                       }
                       const int pairs = static_cast<int>(n / 2);
                       int p = 0;
                       // Two vectors of outputs per channel while there are more than four.
                       for (; p + 4 < pairs; p += 8)
                           FilterPairs<channels, 2>(even, odd, p, pairs, out, done / 2);
                       for (; p < pairs; p += 4)
                           FilterPairs<channels, 1>(even, odd, p, pairs, out, done / 2);
                   });
    }

    // Outputs p .. p + 4 vectors - 1 (those below pairs) of each channel, at out[c] + offset + p.
    template <int channels, int vectors>
    static void FilterPairs(const float (*even)[kSplit], const float (*odd)[kSplit], int p, int pairs,
                            float* const* out, size_t offset)
    {
        // Output p is taken at the odd input of pair p: tap 2i reads the odd input i pairs back,
        // tap 2i + 1 the even one.
        tarnlib::Float4 sum[channels][vectors] = {};
        for (int i = 0; i < kHalf; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                for (int v = 0; v < vectors; ++v)
                {
                    sum[c][v] += kTapVectors[2 * i] * tarnlib::Load4(odd[c] + kHalf + p + 4 * v - i);
                    sum[c][v] += kTapVectors[2 * i + 1] * tarnlib::Load4(even[c] + kHalf + p + 4 * v - i);
                }
            }
        }
        for (int c = 0; c < channels; ++c)
        {
            for (int v = 0; v < vectors; ++v)
            {
                float lanes[4];
                tarnlib::Store4(lanes, sum[c][v]);
                for (int m = 0; m < 4 && p + 4 * v + m < pairs; ++m)
                    out[c][offset + p + 4 * v + m] = lanes[m];
            }
        }
    }

    // The signal in time order: the last length inputs, then the run's n (even, <= kMaxRun), split
    // into the inputs at even and at odd times (the history starts at an even time), zeros after.
    void Split(const float* in, size_t n, float* even, float* odd) const
    {
        static_assert(length % 2 == 0, "whole pairs of history");
        const float* oldest = &history_[newest_ + length - 1];
        for (int i = 0; i < kHalf; ++i)
        {
            even[i] = oldest[-2 * i];
            odd[i] = oldest[-2 * i - 1];
        }
        const int pairs = static_cast<int>(n / 2);
        for (int p = 0; p < pairs; ++p)
        {
            even[kHalf + p] = in[2 * p];
            odd[kHalf + p] = in[2 * p + 1];
        }
        for (int p = pairs; p < pairs + 4; ++p)
            even[kHalf + p] = odd[kHalf + p] = 0.0f; // lanes past the run
    }

    // The history as the loop over pairs leaves it after n inputs.
    void Remember(const float* in, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            newest_ = newest_ == 0 ? length - 1 : newest_ - 1;
            history_[newest_] = in[i];
            history_[newest_ + length] = in[i];
        }
    }

    static constexpr std::array<float, length> MakeTaps()
    {
        std::array<float, length> taps{};
        for (int j = 0; j < length; ++j)
        {
            taps[j] = Filter::Tap(j);
        }
        return taps;
    }

    static constexpr std::array<float, length> kTaps = MakeTaps();

    static constexpr std::array<tarnlib::Float4, length> MakeTapVectors()
    {
        std::array<tarnlib::Float4, length> v{};
        for (int j = 0; j < length; ++j)
            v[j] = tarnlib::Float4{kTaps[j], kTaps[j], kTaps[j], kTaps[j]};
        return v;
    }
    static constexpr std::array<tarnlib::Float4, length> kTapVectors = MakeTapVectors();

    std::array<float, 2 * length> history_{};
    int newest_ = 0; // x[newest_] is the newest input, x[newest_ + j] the one j samples older
};

// Interpolator: every input yields `ratio` outputs, phase p being the polyphase branch
// ratio * c[ratio * k + p] over the newest length / ratio inputs.
template <int ratio, int length> class SampleRateConverter<RATE_CONVERSION_INTERPOLATE, ratio, length>
{
    static_assert(length % ratio == 0, "each phase needs the same number of taps");
    static_assert(ratio == 2, "the vector runs make two outputs per input");

public:
    SampleRateConverter() { Init(); }

    void Init()
    {
        history_.fill(0.0f);
        newest_ = 0;
    }

    // size inputs -> ratio * size outputs; out must not alias in.
    void Process(const float* in, float* out, size_t size)
    {
        SampleRateConverter* self = this;
        ProcessRuns<1>(&self, &in, &out, size);
    }

    // The two channels of a stereo signal, each as its converter's Process would convert it, their
    // independent filter sums taken together.
    static void ProcessStereo(SampleRateConverter& left, SampleRateConverter& right, const float* inLeft,
                              const float* inRight, float* outLeft, float* outRight, size_t size)
    {
        SampleRateConverter* converters[2] = {&left, &right};
        const float* in[2] = {inLeft, inRight};
        float* out[2] = {outLeft, outRight};
        ProcessRuns<2>(converters, in, out, size);
    }

private:
    using Filter = RateConversionFilter<ratio, length>;
    static constexpr int kTapsPerPhase = length / ratio;
    static constexpr size_t kMaxRun = 32; // inputs per run
    static constexpr int kBack = kTapsPerPhase - 1;
    static constexpr int kSignal = kBack + kMaxRun + 4; // history and run, with spare lanes

    // Runs of up to kMaxRun inputs -> twice as many outputs, four inputs at a time, one per vector
    // lane, each phase summed over its taps in the same order as one input at a time; channels
    // converters at once.
    template <int channels>
    static void ProcessRuns(SampleRateConverter* const* converters, const float* const* in, float* const* out,
                            size_t size)
    {
        ForEachRun(size, kMaxRun,
                   [&](size_t done, size_t n)
                   {
                       float x[channels][kSignal];
                       for (int c = 0; c < channels; ++c)
                       {
                           converters[c]->Gather(in[c] + done, n, x[c]);
                           converters[c]->Remember(in[c] + done, n);
                       }
                       size_t i = 0;
                       // Two vectors of inputs per channel while there are more than four.
                       for (; i + 4 < n; i += 8)
                           FilterRun<channels, 2>(x, i, n, out, 2 * done);
                       for (; i < n; i += 4)
                           FilterRun<channels, 1>(x, i, n, out, 2 * done);
                   });
    }

    // The outputs of inputs i .. i + 4 vectors - 1 (those below n) of each channel, at
    // out[c] + offset + 2 i.
    template <int channels, int vectors>
    static void FilterRun(const float (*x)[kSignal], size_t i, size_t n, float* const* out, size_t offset)
    {
        tarnlib::Float4 phase0[channels][vectors] = {};
        tarnlib::Float4 phase1[channels][vectors] = {};
        for (int k = 0; k < kTapsPerPhase; ++k)
        {
            for (int c = 0; c < channels; ++c)
            {
                for (int v = 0; v < vectors; ++v)
                {
                    const tarnlib::Float4 s = tarnlib::Load4(x[c] + kBack + i + 4 * v - k);
                    phase0[c][v] += kPhaseVectors[0][k] * s;
                    phase1[c][v] += kPhaseVectors[1][k] * s;
                }
            }
        }
        for (int c = 0; c < channels; ++c)
        {
            for (int v = 0; v < vectors; ++v)
            {
                const size_t first = i + 4 * v;
                float pairs[8];
                tarnlib::Store4(pairs, __builtin_shufflevector(phase0[c][v], phase1[c][v], 0, 4, 1, 5));
                tarnlib::Store4(pairs + 4, __builtin_shufflevector(phase0[c][v], phase1[c][v], 2, 6, 3, 7));
                for (size_t m = 0; m < 8 && first + m / 2 < n; ++m)
                    out[c][offset + 2 * first + m] = pairs[m];
            }
        }
    }

    // The signal in time order: the last kTapsPerPhase - 1 inputs, then the run's n, zeros after.
    void Gather(const float* in, size_t n, float* x) const
    {
        const float* oldest = &history_[newest_ + kBack - 1];
        for (int k = 0; k < kBack; ++k)
            x[k] = oldest[-k];
        for (size_t i = 0; i < n; ++i)
            x[kBack + i] = in[i];
        for (size_t i = n; i < n + 4; ++i)
            x[kBack + i] = 0.0f; // lanes past the run
    }

    // The history as one input at a time leaves it after n inputs.
    void Remember(const float* in, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            newest_ = newest_ == 0 ? kTapsPerPhase - 1 : newest_ - 1;
            history_[newest_] = in[i];
            history_[newest_ + kTapsPerPhase] = in[i];
        }
    }

    using Phases = std::array<std::array<float, kTapsPerPhase>, ratio>;

    static constexpr Phases MakePhases()
    {
        Phases phases{};
        for (int p = 0; p < ratio; ++p)
        {
            for (int k = 0; k < kTapsPerPhase; ++k)
            {
                // Zero stuffing leaves 1/ratio of the energy; the gain restores unity.
                phases[p][k] = static_cast<float>(ratio) * Filter::Tap(ratio * k + p);
            }
        }
        return phases;
    }

    static constexpr Phases kPhases = MakePhases();

    using PhaseVectors = std::array<std::array<tarnlib::Float4, kTapsPerPhase>, ratio>;
    static constexpr PhaseVectors MakePhaseVectors()
    {
        PhaseVectors v{};
        for (int p = 0; p < ratio; ++p)
            for (int k = 0; k < kTapsPerPhase; ++k)
                v[p][k] = tarnlib::Float4{kPhases[p][k], kPhases[p][k], kPhases[p][k], kPhases[p][k]};
        return v;
    }
    static constexpr PhaseVectors kPhaseVectors = MakePhaseVectors();

    std::array<float, 2 * kTapsPerPhase> history_{};
    int newest_ = 0;
};

} // namespace tarnlib
