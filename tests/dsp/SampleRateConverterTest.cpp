/*
 * Checks a factor-2 decimator and a factor-2 interpolator, both with 48 taps, by gain, by delay
 * and by exact comparison with directly computed tap sums. Sine and noise signals go through the
 * converters in consecutive blocks, and the results are judged by RMS level or sample by sample. A
 * converter carries its input history from one Process call to the next, so blocks must arrive in
 * stream order. The first outputs still mix in the silence before the stream, which is why the
 * level and delay measurements skip them.
 */
#include "dsp/SampleRateConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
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
        // The phase is computed from the index in double precision rather than accumulated, so
        // long signals don't drift in frequency.
        x[i] = static_cast<float>(std::sin(kTwoPi * cyclesPerSample * static_cast<double>(i)));
    }
    return x;
}

// Needs from to be below x.size(); otherwise the divisor is zero or wraps around.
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
    // n is a multiple of 12 and i stays even, so i / 2 is exactly the number of outputs already
    // written.
    for (size_t i = 0; i < n; i += 12)
    {
        decimator.Process(&in[i], &out[i / 2], 12);
    }
    // A unit sine has an RMS of sqrt(0.5), so an unchanged level reads 0 dB. Skipping 100 outputs
    // clears the 48-tap window, which spans only 24 of them.
    return 20.0 * std::log10(Rms(out, 100) / std::sqrt(0.5));
}

TEST(SampleRateConverter, DecimatorRejectsEverythingFromTheLowRateNyquistUp)
{
    // 0.279 is the worst side-lobe of the stop band.
    for (double f : {0.25, 0.26, 0.279, 0.3, 0.35, 0.4, 0.45, 0.49})
    {
        // A tone at or above a quarter of the input rate folds back into the decimated band, so
        // whatever the filter leaves of it still counts in the RMS. -72 dB is an amplitude of
        // about 0.00025.
        EXPECT_LT(DecimatorGainDb(f), -72.0) << "at " << f << " of the input rate";
    }
}

TEST(SampleRateConverter, DecimatorPassBandIsFlat)
{
    for (double f : {0.01, 0.05, 0.1, 0.15})
    {
        EXPECT_NEAR(DecimatorGainDb(f), 0.0, 0.02) << "at " << f << " of the input rate";
    }
    // 0.2 lies in the transition between pass band and stop band; -3.84 dB is a gain of about
    // 0.64. This pins the slope of the filter as well as its two ends.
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
    // Three samples can't form whole pairs. The call must write no output, and it must also leave
    // the history alone, which the sentinels can't show; the exact comparison of the two continued
    // streams does.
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
        // Twelve inputs become six low-rate samples and then twelve outputs again, so in and out
        // share the same index.
        interpolator.Process(&half[i / 2], &out[i], 6);
    }
    double worst = 0.0;
    for (size_t i = 200; i < n; ++i)
    {
        // The tolerance is tight enough to pin the delay: at f = 0.03, being one sample off would
        // give an error of up to 2 sin(0.03 pi), about 0.19.
        const double expected = std::sin(kTwoPi * f * (static_cast<double>(i) - 46.0));
        worst = std::max(worst, std::abs(out[i] - expected));
    }
    EXPECT_LT(worst, 2e-3);
}

std::vector<float> Noise(uint32_t seed, size_t n)
{
    std::vector<float> x(n);
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, giving values from -1 up to just below 1.
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

// Each output is the plain sum over the taps, newest input first.
void ExpectTapSums(const std::vector<float>& in, const std::vector<float>& half,
                   const std::vector<float>& twice)
{
    const auto tap = [](int j) { return tarnlib::RateConversionFilter<2, 48>::Tap(j); };
    // Positions before the stream read as zero, matching the history of a new converter.
    const auto at = [&](long t) { return t >= 0 ? in[t] : 0.0f; };
    for (size_t o = 0; o < half.size(); ++o)
    {
        // Summed in float and in tap order, because the comparison below is exact and another
        // order of additions could round differently.
        float sum = 0.0f;
        for (int j = 0; j < 48; ++j)
            sum += tap(j) * at(static_cast<long>(2 * o + 1) - j);
        ASSERT_EQ(half[o], sum) << o;
    }
    for (size_t i = 0; i < in.size(); ++i)
    {
        for (int p = 0; p < 2; ++p)
        {
            // Output 2i + p uses every second tap, starting at p. Output 5, for example, has i = 2
            // and p = 1, so taps 1, 3 and 5 weight inputs 2, 1 and 0. The factor 2 makes up for
            // each phase holding only half of the taps.
            float sum = 0.0f;
            for (int k = 0; k < 24; ++k)
                sum += 2.0f * tap(2 * k + p) * at(static_cast<long>(i) - k);
            ASSERT_EQ(twice[2 * i + p], sum) << i << " " << p;
        }
    }
}

TEST(SampleRateConverter, BlocksOfAnySizeGiveTheFilterSumsInTapOrder)
{
    // Whatever the block sizes, one channel at a time, both channels of a stereo pair together, and
    // the decimator in place.
    const std::vector<float> in[2] = {Noise(7, 3000), Noise(8, 3000)};
    // The sizes must be even for the decimator. As 3000 is even too, the shortened last block also
    // stays even. Each is below 48, so decimator windows keep reaching back across block borders.
    const size_t sizes[] = {12, 2, 24, 6, 40, 8, 18, 10, 34, 14};
    Decimator decimator, pairDown[2], inPlace;
    Interpolator interpolator, pairUp[2];
    std::vector<float> half(in[0].size() / 2), twice(in[0].size() * 2);
    std::vector<float> pairHalf[2] = {half, half}, pairTwice[2] = {twice, twice};
    std::vector<float> overwritten = in[0], inPlaceHalf(half.size());
    for (size_t done = 0, k = 0; done < in[0].size(); k = (k + 1) % std::size(sizes))
    {
        const size_t n = std::min(sizes[k], in[0].size() - done);
        decimator.Process(&in[0][done], &half[done / 2], n);
        interpolator.Process(&in[0][done], &twice[2 * done], n);
        Decimator::ProcessStereo(pairDown[0], pairDown[1], &in[0][done], &in[1][done], &pairHalf[0][done / 2],
                                 &pairHalf[1][done / 2], n);
        Interpolator::ProcessStereo(pairUp[0], pairUp[1], &in[0][done], &in[1][done], &pairTwice[0][2 * done],
                                    &pairTwice[1][2 * done], n);
        // The n / 2 results overwrite the front of the block just read, so they are copied out
        // before moving on. The next block starts n samples further and is still untouched input.
        inPlace.Process(&overwritten[done], &overwritten[done], n);
        std::copy(&overwritten[done], &overwritten[done] + n / 2, &inPlaceHalf[done / 2]);
        done += n;
    }
    ExpectTapSums(in[0], half, twice);
    ExpectTapSums(in[0], pairHalf[0], pairTwice[0]);
    // The two channels carry different noise, so swapped or mixed histories in the stereo calls
    // would fail here.
    ExpectTapSums(in[1], pairHalf[1], pairTwice[1]);
    EXPECT_EQ(inPlaceHalf, half);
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
    // Four new samples fill only part of the 24-sample window, so any input left from before Init
    // would show up in these outputs.
    interpolator.Process(zeros, after, 4);
    for (float v : after)
    {
        EXPECT_EQ(v, 0.0f);
    }
}

} // namespace
