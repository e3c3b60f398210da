#pragma once

#include <array>
#include <cstddef>

namespace tarnlib
{

enum RateConversionDirection
{
    RATE_CONVERSION_DECIMATE = 0,
    RATE_CONVERSION_INTERPOLATE = 1,
};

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
        for (size_t i = 0; i < size; i += ratio)
        {
            for (int k = 0; k < ratio; ++k)
            {
                newest_ = newest_ == 0 ? length - 1 : newest_ - 1;
                history_[newest_] = in[i + k];
                history_[newest_ + length] = in[i + k];
            }
            const float* x = &history_[newest_];
            float sum = 0.0f;
            for (int j = 0; j < length; ++j)
            {
                sum += kTaps[j] * x[j];
            }
            *out++ = sum;
        }
    }

private:
    using Filter = RateConversionFilter<ratio, length>;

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

    std::array<float, 2 * length> history_{};
    int newest_ = 0; // x[newest_] is the newest input, x[newest_ + j] the one j samples older
};

// Interpolator: every input yields `ratio` outputs, phase p being the polyphase branch
// ratio * c[ratio * k + p] over the newest length / ratio inputs.
template <int ratio, int length> class SampleRateConverter<RATE_CONVERSION_INTERPOLATE, ratio, length>
{
    static_assert(length % ratio == 0, "each phase needs the same number of taps");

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
        for (size_t i = 0; i < size; ++i)
        {
            newest_ = newest_ == 0 ? kTapsPerPhase - 1 : newest_ - 1;
            history_[newest_] = in[i];
            history_[newest_ + kTapsPerPhase] = in[i];
            const float* x = &history_[newest_];
            for (int p = 0; p < ratio; ++p)
            {
                float sum = 0.0f;
                for (int k = 0; k < kTapsPerPhase; ++k)
                {
                    sum += kPhases[p][k] * x[k];
                }
                *out++ = sum;
            }
        }
    }

private:
    using Filter = RateConversionFilter<ratio, length>;
    static constexpr int kTapsPerPhase = length / ratio;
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

    std::array<float, 2 * kTapsPerPhase> history_{};
    int newest_ = 0;
};

} // namespace tarnlib
