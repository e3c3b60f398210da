#include "dsp/SampleRateConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using Decimator = tarnlib::SampleRateConverter<tarnlib::RATE_CONVERSION_DECIMATE, 2, 48>;
using Interpolator = tarnlib::SampleRateConverter<tarnlib::RATE_CONVERSION_INTERPOLATE, 2, 48>;

constexpr double kTwoPi = 6.283185307179586;

std::vector<float> Sine(double cyclesPerSample, size_t n)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
    {
        x[i] = static_cast<float>(std::sin(kTwoPi * cyclesPerSample * static_cast<double>(i)));
    }
    return x;
}

double Rms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// Gain in dB of a unit sine through the decimator, measured on the settled output. Fed in blocks of
// 12 like the core does.
double DecimatorGainDb(double cyclesPerInputSample)
{
    const size_t n = 48000;
    const std::vector<float> in = Sine(cyclesPerInputSample, n);
    std::vector<float> out(n / 2);
    Decimator decimator;
    for (size_t i = 0; i < n; i += 12)
    {
        decimator.Process(&in[i], &out[i / 2], 12);
    }
    return 20.0 * std::log10(Rms(out, 100) / std::sqrt(0.5));
}

TEST(SampleRateConverter, DecimatorRejectsEverythingFromTheLowRateNyquistUp)
{
    // 0.279 is the worst side-lobe of the stop band.
    for (double f : {0.25, 0.26, 0.279, 0.3, 0.35, 0.4, 0.45, 0.49})
    {
        EXPECT_LT(DecimatorGainDb(f), -72.0) << "at " << f << " of the input rate";
    }
}

TEST(SampleRateConverter, DecimatorPassBandIsFlat)
{
    for (double f : {0.01, 0.05, 0.1, 0.15})
    {
        EXPECT_NEAR(DecimatorGainDb(f), 0.0, 0.02) << "at " << f << " of the input rate";
    }
    EXPECT_NEAR(DecimatorGainDb(0.2), -3.84, 0.05);
}

TEST(SampleRateConverter, BothDirectionsKeepDc)
{
    std::vector<float> ones(96, 1.0f);
    std::vector<float> half(48), doubled(192);
    Decimator decimator;
    Interpolator interpolator;
    decimator.Process(ones.data(), half.data(), ones.size());
    interpolator.Process(ones.data(), doubled.data(), ones.size());
    // Once the 48-tap window (24 low-rate samples) is full, every output is the filter's DC gain.
    for (size_t i = 24; i < half.size(); ++i)
    {
        EXPECT_NEAR(half[i], 1.0f, 1e-6f) << i;
    }
    for (size_t i = 48; i < doubled.size(); ++i)
    {
        EXPECT_NEAR(doubled[i], 1.0f, 1e-6f) << i;
    }
}

TEST(SampleRateConverter, DecimatorIgnoresAnOddSize)
{
    const std::vector<float> in = Sine(0.03, 240);
    Decimator touched, fresh;
    std::vector<float> a(120), b(120);

    touched.Process(in.data(), a.data(), 24);
    fresh.Process(in.data(), b.data(), 24);
    float sentinel[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    touched.Process(in.data() + 24, sentinel, 3);
    for (float s : sentinel)
    {
        EXPECT_EQ(s, 7.0f);
    }
    touched.Process(in.data() + 24, a.data() + 12, 216);
    fresh.Process(in.data() + 24, b.data() + 12, 216);
    EXPECT_EQ(a, b);
}

TEST(SampleRateConverter, RoundTripDelaysALowSineByAFixedAmount)
{
    // Each linear-phase stage delays by 23.5 samples of its high rate; the decimator's output stands
    // for the odd input positions, which takes one sample off: 46 samples in all.
    const double f = 0.03;
    const size_t n = 4800;
    const std::vector<float> in = Sine(f, n);
    std::vector<float> half(n / 2), out(n);
    Decimator decimator;
    Interpolator interpolator;
    for (size_t i = 0; i < n; i += 12)
    {
        decimator.Process(&in[i], &half[i / 2], 12);
        interpolator.Process(&half[i / 2], &out[i], 6);
    }
    double worst = 0.0;
    for (size_t i = 200; i < n; ++i)
    {
        const double expected = std::sin(kTwoPi * f * (static_cast<double>(i) - 46.0));
        worst = std::max(worst, std::abs(out[i] - expected));
    }
    EXPECT_LT(worst, 2e-3);
}

TEST(SampleRateConverter, BlocksOfAnySizeGiveTheFilterSumsInTapOrder)
{
    // Each output is the plain sum over the taps, newest input first, whatever the block sizes.
    std::vector<float> in(3000);
    uint32_t s = 7;
    for (float& x : in)
    {
        s = s * 1664525u + 1013904223u;
        x = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
    }
    const auto tap = [](int j) { return tarnlib::RateConversionFilter<2, 48>::Tap(j); };
    const auto at = [&](long t) { return t >= 0 ? in[t] : 0.0f; };
    Decimator decimator;
    Interpolator interpolator;
    std::vector<float> half(in.size() / 2), twice(in.size() * 2);
    const size_t sizes[] = {12, 2, 24, 6, 40, 8, 18};
    for (size_t done = 0, k = 0; done < in.size(); k = (k + 1) % 7)
    {
        const size_t n = std::min(sizes[k], in.size() - done);
        decimator.Process(&in[done], &half[done / 2], n);
        interpolator.Process(&in[done], &twice[2 * done], n);
        done += n;
    }
    for (size_t o = 0; o < half.size(); ++o)
    {
        float sum = 0.0f;
        for (int j = 0; j < 48; ++j)
            sum += tap(j) * at(static_cast<long>(2 * o + 1) - j);
        ASSERT_EQ(half[o], sum) << o;
    }
    for (size_t i = 0; i < in.size(); ++i)
    {
        for (int p = 0; p < 2; ++p)
        {
            float sum = 0.0f;
            for (int k = 0; k < 24; ++k)
                sum += 2.0f * tap(2 * k + p) * at(static_cast<long>(i) - k);
            ASSERT_EQ(twice[2 * i + p], sum) << i << " " << p;
        }
    }
}

TEST(SampleRateConverter, InitClearsTheHistory)
{
    const std::vector<float> in = Sine(0.1, 96);
    std::vector<float> out(192);
    Interpolator interpolator;
    interpolator.Process(in.data(), out.data(), in.size());
    interpolator.Init();
    const float zeros[4] = {};
    float after[8];
    interpolator.Process(zeros, after, 4);
    for (float v : after)
    {
        EXPECT_EQ(v, 0.0f);
    }
}

} // namespace
