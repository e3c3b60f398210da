#include "engine/StereoResampler.h"
#include "tests/engine/EngineDriver.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using mirelport::StereoResampler;

constexpr double kTwoPi = 6.283185307179586;

double DefaultCutoff(double inputRate, double outputRate)
{
    return std::min(outputRate / inputRate, 1.0) * 0.5 * 0.92;
}

// Streams a generated input through the resampler in uneven chunks, as the engine does, and collects
// everything it produces.
template <typename Signal>
void Stream(StereoResampler& resampler, Signal signal, size_t inputs, std::vector<float>& left,
            std::vector<float>& right)
{
    const int chunks[] = {1, 64, 7, 1024, 333, 12};
    std::vector<float> inL(1024), inR(1024), outL(4096), outR(4096);
    size_t done = 0;
    for (size_t c = 0; done < inputs; ++c)
    {
        const int m = static_cast<int>(std::min<size_t>(chunks[c % 6], inputs - done));
        for (int i = 0; i < m; ++i)
        {
            inL[i] = signal(done + i);
            inR[i] = -inL[i];
        }
        ASSERT_EQ(resampler.push(inL.data(), inR.data(), m), m);
        done += m;
        const int made = resampler.pull(outL.data(), outR.data(), 4096);
        left.insert(left.end(), outL.begin(), outL.begin() + made);
        right.insert(right.end(), outR.begin(), outR.begin() + made);
    }
}

struct Rates
{
    double in, out;
};

const Rates kRates[] = {{44100, 24000}, {48000, 44100},  {24000, 96000}, {44100, 32000},
                        {48000, 48000}, {32000, 192000}, {96000, 48000}};

TEST(StereoResampler, ConstantInputComesOutAtUnityFromEveryPhase)
{
    auto resampler = std::make_unique<StereoResampler>();
    for (const Rates& r : kRates)
    {
        resampler->configure(r.in, r.out, DefaultCutoff(r.in, r.out));
        std::vector<float> left, right;
        Stream(
            *resampler, [](size_t) { return 1.0f; }, 40000, left, right);
        // The first outputs still overlap the zero look-back.
        const size_t settled = static_cast<size_t>(std::ceil(17.0 * r.out / r.in)) + 1;
        ASSERT_GT(left.size(), settled + 1000);
        for (size_t i = settled; i < left.size(); ++i)
        {
            ASSERT_NEAR(left[i], 1.0f, 1e-6f) << r.in << " -> " << r.out << " output " << i;
            ASSERT_NEAR(right[i], -1.0f, 1e-6f) << r.in << " -> " << r.out << " output " << i;
        }
    }
}

// A low sine comes out as the same sine sampled at the output times: output k stands for input time
// k * step - 1 (one sample before the first input, see restart). Long enough to compact many times.
TEST(StereoResampler, LowSineKeepsItsTimingAcrossCompactions)
{
    auto resampler = std::make_unique<StereoResampler>();
    for (const Rates& r : kRates)
    {
        resampler->configure(r.in, r.out, DefaultCutoff(r.in, r.out));
        const double f = 1000.0 / r.in; // 1 kHz, in cycles per input sample
        std::vector<float> left, right;
        Stream(
            *resampler, [f](size_t i) { return static_cast<float>(std::sin(kTwoPi * f * i)); }, 100000, left,
            right);
        const double expectedCount = 100000.0 * r.out / r.in;
        EXPECT_NEAR(static_cast<double>(left.size()), expectedCount, 17.0 * r.out / r.in + 2.0);
        double worst = 0.0;
        for (size_t k = static_cast<size_t>(40.0 * r.out / r.in); k < left.size(); ++k)
        {
            const double expected = std::sin(kTwoPi * f * (static_cast<double>(k) * resampler->step() - 1.0));
            worst = std::max({worst, std::abs(left[k] - expected), std::abs(right[k] + expected)});
        }
        EXPECT_LT(worst, 2e-3) << r.in << " -> " << r.out;
    }
}

using mirelport::test::Bits;

// Output at read position x, computed one tap at a time: the row interpolated at the fraction, lane
// k of four summing taps k, k + 4, ... . history[0] is the resampler's first sample since restart.
float ReferenceOutput(const StereoResampler& resampler, const float* history, double x)
{
    const int i = static_cast<int>(x);
    const double scaled = (x - i) * StereoResampler::kPhases;
    const int p = static_cast<int>(scaled);
    const float t = static_cast<float>(scaled - p);
    const float* row = resampler.row(p);
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < StereoResampler::kTaps; ++k)
    {
        const float tap = row[k] + row[StereoResampler::kTaps + k] * t;
        lanes[k % 4] += tap * history[i - (StereoResampler::kLookBack - 1) + k];
    }
    return (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
}

// Whole-phase steps skip the interpolation and outputs are summed four or eight at a time; none of
// that may change a bit, even where the input holds signed zeros, denormals, infinities or NaN.
TEST(StereoResampler, EveryStepAndPullSizeMatchesTheTapByTapSum)
{
    const Rates rates[] = {{48000, 48000}, {96000, 48000}, {48000, 96000}, {192000, 48000},
                           {44100, 48000}, {48000, 44100}, {32000, 48000}, {44100, 24000}};
    const int pushes[] = {1, 64, 7, 1024, 333, 12, 3};
    const int pulls[] = {4096, 1, 2, 3, 5, 8, 4096, 6, 7, 4};
    auto resampler = std::make_unique<StereoResampler>();
    // Eight outputs at a time where the CPU has the vectors, and four.
    for (int pass = 0; pass < 2 * static_cast<int>(std::size(rates)); ++pass)
    {
        const Rates& r = rates[pass / 2];
        resampler->useWideVectors(pass % 2 == 0);
        resampler->configure(r.in, r.out, DefaultCutoff(r.in, r.out));
        // Everything pushed since the restart, after its look-back zeros.
        std::vector<float> historyL(StereoResampler::kLookBack, 0.0f), historyR = historyL;
        std::vector<float> inL(1024), inR(1024), outL(4096), outR(4096);
        size_t compacted = 0; // history samples the resampler has dropped
        size_t checked = 0;
        uint32_t noise = 1;
        for (size_t c = 0; historyL.size() < 40000; ++c)
        {
            const int m = pushes[c % 7];
            for (int k = 0; k < m; ++k)
            {
                noise = noise * 1664525u + 1013904223u;
                const uint32_t pick = noise >> 20;
                float v = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
                if (pick < 400)
                    v = 0.0f; // runs of exact zeros around the specials below
                else if (pick < 420)
                    v = -0.0f;
                else if (pick < 430)
                    v = 1e-41f;
                else if (pick == 430)
                    v = std::numeric_limits<float>::infinity();
                else if (pick == 431)
                    v = std::numeric_limits<float>::quiet_NaN();
                inL[k] = v;
                inR[k] = pick % 3 == 0 ? -v : 0.5f * v;
                historyL.push_back(inL[k]);
                historyR.push_back(inR[k]);
            }
            ASSERT_EQ(resampler->push(inL.data(), inR.data(), m), m);
            double x = resampler->readPosition();
            const int made = resampler->pull(outL.data(), outR.data(), pulls[c % 10]);
            for (int n = 0; n < made; ++n, x += resampler->step())
            {
                ASSERT_EQ(Bits(outL[n]), Bits(ReferenceOutput(*resampler, historyL.data() + compacted, x)))
                    << r.in << " -> " << r.out << " output " << checked + n;
                ASSERT_EQ(Bits(outR[n]), Bits(ReferenceOutput(*resampler, historyR.data() + compacted, x)))
                    << r.in << " -> " << r.out << " output " << checked + n;
            }
            checked += static_cast<size_t>(made);
            compacted += static_cast<size_t>(x - resampler->readPosition());
        }
        EXPECT_GT(compacted, 0u) << r.in << " -> " << r.out;
        EXPECT_GT(static_cast<double>(checked), 0.9 * 40000.0 * r.out / r.in) << r.in << " -> " << r.out;
    }
}

TEST(StereoResampler, RowsHoldTheStepToTheNextPhase)
{
    auto resampler = std::make_unique<StereoResampler>();
    resampler->configure(44100, 48000, DefaultCutoff(44100, 48000));
    for (int j = 0; j + 1 < StereoResampler::kPhases; ++j)
    {
        const float* row = resampler->row(j);
        const float* next = resampler->row(j + 1);
        for (int k = 0; k < StereoResampler::kTaps; ++k)
            ASSERT_EQ(Bits(row[StereoResampler::kTaps + k]), Bits(next[k] - row[k])) << j << ", " << k;
    }
    // The last row steps to phase 1.0: the first row one tap later.
    const float* last = resampler->row(StereoResampler::kPhases - 1);
    const float* first = resampler->row(0);
    for (int k = 1; k < StereoResampler::kTaps; ++k)
        ASSERT_EQ(Bits(last[StereoResampler::kTaps + k]), Bits(first[k - 1] - last[k])) << k;
}

TEST(StereoResampler, EqualRatesRemoveTheTopOfTheBand)
{
    auto resampler = std::make_unique<StereoResampler>();
    resampler->configure(48000, 48000, DefaultCutoff(48000, 48000));
    std::vector<float> left, right;
    Stream(
        *resampler, [](size_t i) { return static_cast<float>(std::sin(kTwoPi * 0.49 * i)); }, 20000, left,
        right);
    double peak = 0.0;
    for (size_t k = 100; k < left.size(); ++k)
    {
        peak = std::max(peak, static_cast<double>(std::abs(left[k])));
    }
    // 0.49 cycles per sample lies above the 0.46 cutoff, in the window's transition band.
    EXPECT_LT(peak, 0.2);
}

TEST(StereoResampler, NothingComesOutUntilTheKernelReachesSixteenSamplesAhead)
{
    auto resampler = std::make_unique<StereoResampler>();
    resampler->configure(48000, 48000, 0.46);
    float in[16] = {}, outL[4], outR[4];
    EXPECT_EQ(resampler->pull(outL, outR, 4), 0);
    EXPECT_EQ(resampler->push(in, in, 15), 15);
    EXPECT_EQ(resampler->pull(outL, outR, 4), 0);
    EXPECT_EQ(resampler->push(in, in, 1), 1);
    EXPECT_EQ(resampler->pull(outL, outR, 4), 1);
    EXPECT_EQ(resampler->pull(outL, outR, 4), 0);
}

TEST(StereoResampler, FullHistoryDropsTheExcess)
{
    auto resampler = std::make_unique<StereoResampler>();
    resampler->configure(48000, 48000, 0.46);
    std::vector<float> in(StereoResampler::kCapacity, 0.5f);
    const int room = StereoResampler::kCapacity - StereoResampler::kLookBack;
    EXPECT_EQ(resampler->push(in.data(), in.data(), StereoResampler::kCapacity), room);
    EXPECT_EQ(resampler->push(in.data(), in.data(), 10), 0);

    // Reading makes room again: the next push compacts the consumed part away.
    std::vector<float> outL(1000), outR(1000);
    EXPECT_EQ(resampler->pull(outL.data(), outR.data(), 1000), 1000);
    EXPECT_EQ(resampler->push(in.data(), in.data(), 10), 10);
    EXPECT_LT(resampler->readPosition(), 17.0);
}

TEST(StereoResampler, OutOfRangeSettingsAreClamped)
{
    auto resampler = std::make_unique<StereoResampler>();
    resampler->configure(-5.0, std::nan(""), 3.0);
    EXPECT_EQ(resampler->step(), 1.0);
    std::vector<float> left, right;
    Stream(
        *resampler, [](size_t) { return 0.25f; }, 2000, left, right);
    ASSERT_GT(left.size(), 1900u);
    EXPECT_NEAR(left.back(), 0.25f, 1e-6f);
}

TEST(StereoResampler, RestartingAndStreamingDoNotAllocate)
{
    auto resampler = std::make_unique<StereoResampler>();
    std::vector<float> in(1024, 0.1f), outL(4096), outR(4096);
    qn::test::AllocationCounter allocations;
    resampler->configure(44100, 24000, DefaultCutoff(44100, 24000));
    for (int i = 0; i < 100; ++i)
    {
        resampler->push(in.data(), in.data(), 1024);
        resampler->pull(outL.data(), outR.data(), 4096);
    }
    EXPECT_EQ(allocations.count(), 0);
}

// A prepared kernel is only selected: no allocation, no build, and the very table configure builds
// for that cutoff on its own. A cutoff not prepared is still built, in place of the kernel in use,
// and preparing again keeps the tables it already has.
TEST(StereoResampler, PreparedKernelsAreSelectedWithoutBuilding)
{
    const Rates pairs[] = {{44100, 24000}, {44100, 32000}, {48000, 44100}, {48000, 48000}, {96000, 24000}};
    std::vector<double> cutoffs;
    for (const Rates& r : pairs)
        cutoffs.push_back(DefaultCutoff(r.in, r.out));
    cutoffs.push_back(cutoffs[1]); // a repeat shares its table

    auto resampler = std::make_unique<StereoResampler>();
    const int constructed = resampler->kernelBuilds();
    resampler->prepareKernels(cutoffs.data(), static_cast<int>(cutoffs.size()));
    EXPECT_EQ(resampler->kernelCount(), 5);
    // 48000 to 48000 is the constructor's own kernel.
    EXPECT_EQ(resampler->kernelBuilds(), constructed + 4);
    const int prepared = resampler->kernelBuilds();

    auto expectTableOf = [&](const Rates& r)
    {
        auto fresh = std::make_unique<StereoResampler>();
        fresh->configure(r.in, r.out, DefaultCutoff(r.in, r.out));
        for (int j = 0; j < StereoResampler::kPhases; ++j)
            ASSERT_EQ(
                std::memcmp(resampler->row(j), fresh->row(j), StereoResampler::kRowFloats * sizeof(float)), 0)
                << r.in << " to " << r.out << ", row " << j;
    };
    {
        qn::test::AllocationCounter allocations;
        for (int round = 0; round < 2; ++round)
            for (const Rates& r : pairs)
                resampler->configure(r.in, r.out, DefaultCutoff(r.in, r.out));
        EXPECT_EQ(allocations.count(), 0);
    }
    EXPECT_EQ(resampler->kernelBuilds(), prepared);
    for (const Rates& r : pairs)
    {
        resampler->configure(r.in, r.out, DefaultCutoff(r.in, r.out));
        expectTableOf(r);
    }

    // The last configure selected 96000 to 24000; 96000 to 32000 replaces it.
    const Rates other = {96000, 32000};
    resampler->configure(other.in, other.out, DefaultCutoff(other.in, other.out));
    EXPECT_EQ(resampler->kernelBuilds(), prepared + 1);
    EXPECT_EQ(resampler->kernelCount(), 5);
    expectTableOf(other);
    resampler->configure(pairs[0].in, pairs[0].out, DefaultCutoff(pairs[0].in, pairs[0].out));
    expectTableOf(pairs[0]);
    EXPECT_EQ(resampler->kernelBuilds(), prepared + 1);

    // Preparing again builds only the cutoff it lacks (96000 to 24000, replaced above).
    resampler->prepareKernels(cutoffs.data(), static_cast<int>(cutoffs.size()));
    EXPECT_EQ(resampler->kernelBuilds(), prepared + 2);
    for (const Rates& r : pairs)
    {
        resampler->configure(r.in, r.out, DefaultCutoff(r.in, r.out));
        expectTableOf(r);
    }
    EXPECT_EQ(resampler->kernelBuilds(), prepared + 2);
}

} // namespace
