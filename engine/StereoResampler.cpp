#include "engine/StereoResampler.h"

#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirelport
{
namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kKaiserBeta = 8.0; // about 80 dB side-lobe rejection for the 32-tap window

// Modified Bessel function of the first kind, order 0, by its power series; 32 terms are far beyond
// double precision for the arguments the window uses (<= 8).
double besselI0(double z)
{
    double sum = 0.0;
    double term = 1.0; // (z/2)^k / k!
    for (int k = 0; k < 32; ++k)
    {
        if (k > 0)
        {
            term *= (z * 0.5) / k;
        }
        sum += term * term;
    }
    return sum;
}

double clampRate(double rate)
{
    if (!(rate >= 1.0)) // also catches NaN
    {
        return 1.0;
    }
    return std::min(rate, 1.0e7);
}

double ClampCutoff(double cutoff)
{
    return std::isfinite(cutoff) ? std::clamp(cutoff, 0.001, 0.5) : 0.5;
}

// The kernel table of cutoff fc (already clamped) into table.
void BuildKernel(float* table, double fc)
{
    constexpr int kTaps = StereoResampler::kTaps;
    constexpr int kPhases = StereoResampler::kPhases;
    constexpr int kLookBack = StereoResampler::kLookBack;
    const double norm = besselI0(kKaiserBeta);
    // Rows are built one ahead: each stored row needs the next one (phase 1.0 for the last) for its
    // differences.
    float previous[kTaps];
    for (int j = 0; j <= kPhases; ++j)
    {
        double row[kTaps];
        double sum = 0.0;
        for (int k = 0; k < kTaps; ++k)
        {
            // Distance of tap k's sample from the output position, in input samples.
            const double t = k - (kLookBack - 1) - static_cast<double>(j) / kPhases;
            const double x = t / kLookBack;
            const double window =
                std::abs(x) < 1.0 ? besselI0(kKaiserBeta * std::sqrt(1.0 - x * x)) / norm : 0.0;
            const double a = 2.0 * fc * t;
            const double sinc = std::abs(a) < 1e-9 ? 1.0 : std::sin(kPi * a) / (kPi * a);
            row[k] = window * 2.0 * fc * sinc;
            sum += row[k];
        }
        float current[kTaps];
        for (int k = 0; k < kTaps; ++k)
        {
            current[k] = static_cast<float>(row[k] / sum);
        }
        if (j > 0)
        {
            float* out = table + (j - 1) * StereoResampler::kRowFloats;
            for (int k = 0; k < kTaps; ++k)
            {
                out[k] = previous[k];
                out[kTaps + k] = current[k] - previous[k];
            }
        }
        std::memcpy(previous, current, sizeof previous);
    }
}

// Index of cutoff fc among cutoffs, or -1.
int FindCutoff(const std::vector<double>& cutoffs, double fc)
{
    const auto found = std::find(cutoffs.begin(), cutoffs.end(), fc);
    return found == cutoffs.end() ? -1 : static_cast<int>(found - cutoffs.begin());
}

} // namespace

StereoResampler::StereoResampler()
    : tables_(static_cast<size_t>(kTableFloats), 0.0f), cutoffs_(1, -1.0), table_(tables_.data()),
      left_(kCapacity, 0.0f), right_(kCapacity, 0.0f), wide_(tarnlib::EightLanesSupported())
{
    configure(48000.0, 48000.0, 0.46);
}

void StereoResampler::configure(double inputRate, double outputRate, double cutoff)
{
    inputRate_ = clampRate(inputRate);
    outputRate_ = clampRate(outputRate);
    step_ = inputRate_ / outputRate_;
    // Scaling by the power of two kPhases is exact.
    stepOnPhases_ = std::floor(step_ * kPhases) == step_ * kPhases;
    buildTable(cutoff);
    restart();
}

void StereoResampler::buildTable(double cutoff)
{
    const double fc = ClampCutoff(cutoff);
    const int found = FindCutoff(cutoffs_, fc);
    if (found >= 0)
    {
        table_ = tables_.data() + static_cast<size_t>(found) * kTableFloats;
        return;
    }
    cutoffs_[selected()] = fc;
    BuildKernel(table_, fc);
    ++kernelBuilds_;
}

void StereoResampler::prepareKernels(const double* cutoffs, int n)
{
    std::vector<double> wanted;
    for (int c = 0; c < n; ++c)
    {
        const double fc = ClampCutoff(cutoffs[c]);
        if (FindCutoff(wanted, fc) < 0)
        {
            wanted.push_back(fc);
        }
    }
    if (wanted.empty())
    {
        return;
    }
    std::vector<float> tables(wanted.size() * kTableFloats);
    for (size_t s = 0; s < wanted.size(); ++s)
    {
        float* table = tables.data() + s * kTableFloats;
        const int old = FindCutoff(cutoffs_, wanted[s]);
        if (old >= 0)
        {
            std::memcpy(table, tables_.data() + static_cast<size_t>(old) * kTableFloats,
                        kTableFloats * sizeof(float));
        }
        else
        {
            BuildKernel(table, wanted[s]);
            ++kernelBuilds_;
        }
    }
    const double inUse = cutoffs_[selected()];
    const int keep = std::max(FindCutoff(wanted, inUse), 0);
    tables_.swap(tables);
    cutoffs_.swap(wanted);
    table_ = tables_.data() + static_cast<size_t>(keep) * kTableFloats;
}

void StereoResampler::restart()
{
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    count_ = kLookBack;
    readPosition_ = kLookBack - 1;
}

void StereoResampler::compact(int shift)
{
    shift = std::min(shift, count_);
    if (shift <= 0)
    {
        return;
    }
    const size_t keep = static_cast<size_t>(count_ - shift);
    std::memmove(left_.data(), left_.data() + shift, keep * sizeof(float));
    std::memmove(right_.data(), right_.data() + shift, keep * sizeof(float));
    count_ -= shift;
    readPosition_ -= shift;
}

int StereoResampler::push(const float* inL, const float* inR, int n)
{
    if (n <= 0)
    {
        return 0;
    }
    if (count_ + n > kCapacity && static_cast<int>(readPosition_) > kLookBack)
    {
        compact(static_cast<int>(readPosition_) - kLookBack);
    }
    const int taken = std::min(n, kCapacity - count_);
    std::memcpy(left_.data() + count_, inL, static_cast<size_t>(taken) * sizeof(float));
    std::memcpy(right_.data() + count_, inR, static_cast<size_t>(taken) * sizeof(float));
    count_ += taken;
    return taken;
}

namespace
{

using tarnlib::Float4;
using tarnlib::Load4;
using tarnlib::Store4;

// Accumulators of one output: lane j sums taps j, j + 4, ... of a channel.
struct Sums
{
    Float4 l;
    Float4 r;
};

// One output of both channels at read position `position` (its integer part i has kLookBack input
// samples after it): the kernel of the two neighbouring phase rows interpolated once, both channels
// summed four taps at a time. On a phase the fraction t is exactly 0 and a + d * 0 differs from a at
// most in the sign of a zero tap: its product is a zero or NaN either way, and a sum started from +0
// comes out the same for a zero of either sign.
template <bool kOnPhase>
inline Sums Accumulate(const float* table, const float* left, const float* right, double position)
{
    constexpr int kTaps = StereoResampler::kTaps;
    const int i = static_cast<int>(position);
    const double scaled = (position - i) * StereoResampler::kPhases;
    const int p = static_cast<int>(scaled);
    const float* a = table + p * StereoResampler::kRowFloats;
    const float* l = left + (i - (StereoResampler::kLookBack - 1));
    const float* r = right + (i - (StereoResampler::kLookBack - 1));
    Sums s = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    if (kOnPhase)
    {
        for (int k = 0; k < kTaps; k += 4)
        {
            const Float4 tap = Load4(a + k);
            s.l += tap * Load4(l + k);
            s.r += tap * Load4(r + k);
        }
    }
    else
    {
        const float t = static_cast<float>(scaled - p);
        for (int k = 0; k < kTaps; k += 4)
        {
            const Float4 tap = Load4(a + k) + Load4(a + kTaps + k) * t;
            s.l += tap * Load4(l + k);
            s.r += tap * Load4(r + k);
        }
    }
    return s;
}

inline float Reduce(Float4 s)
{
    return (s[0] + s[2]) + (s[1] + s[3]);
}

// Reduce of four accumulators at once, in the same order: lane k is Reduce(s[k]).
inline Float4 Reduce(Float4 s0, Float4 s1, Float4 s2, Float4 s3)
{
    const Float4 h01 =
        __builtin_shufflevector(s0, s1, 0, 1, 4, 5) + __builtin_shufflevector(s0, s1, 2, 3, 6, 7);
    const Float4 h23 =
        __builtin_shufflevector(s2, s3, 0, 1, 4, 5) + __builtin_shufflevector(s2, s3, 2, 3, 6, 7);
    return __builtin_shufflevector(h01, h23, 0, 2, 4, 6) + __builtin_shufflevector(h01, h23, 1, 3, 5, 7);
}

// Outputs while the history reaches kLookBack samples past the read position; four at a time where
// all four have their input: independent, so their sums overlap.
template <bool kOnPhase>
int Run(const float* table, const float* left, const float* right, int count, double step, double& position,
        float* outL, float* outR, int maxOut)
{
    constexpr int kLookBack = StereoResampler::kLookBack;
    int made = 0;
    double x = position;
    while (made + 4 <= maxOut)
    {
        const double x1 = x + step;
        const double x2 = x1 + step;
        const double x3 = x2 + step;
        if (static_cast<int>(x3) + kLookBack >= count)
        {
            break;
        }
        const Sums s0 = Accumulate<kOnPhase>(table, left, right, x);
        const Sums s1 = Accumulate<kOnPhase>(table, left, right, x1);
        const Sums s2 = Accumulate<kOnPhase>(table, left, right, x2);
        const Sums s3 = Accumulate<kOnPhase>(table, left, right, x3);
        Store4(outL + made, Reduce(s0.l, s1.l, s2.l, s3.l));
        Store4(outR + made, Reduce(s0.r, s1.r, s2.r, s3.r));
        made += 4;
        x = x3 + step;
    }
    while (made < maxOut && static_cast<int>(x) + kLookBack < count)
    {
        const Sums s = Accumulate<kOnPhase>(table, left, right, x);
        outL[made] = Reduce(s.l);
        outR[made] = Reduce(s.r);
        ++made;
        x += step;
    }
    position = x;
    return made;
}

// W (4 or 8) outputs one input sample apart on one phase row, the outputs in the lanes: lane q of
// accumulator j sums what lane j of Accumulate sums for output q, in the same order, and the
// accumulators are reduced as Reduce does. Four lanes take each of the row's kernel values from
// taps, where it is held four times (one load each); eight lanes broadcast it from the row.
template <int W>
TARNLIB_INLINE void Consecutive(const float* taps, const float* row, const float* l, const float* r,
                                typename tarnlib::Vectors<W>::Float& outL,
                                typename tarnlib::Vectors<W>::Float& outR)
{
    using F = typename tarnlib::Vectors<W>::Float;
    using tarnlib::LoadAs;
    constexpr int kTaps = StereoResampler::kTaps;
    const F zero = tarnlib::SplatAs<F>(0.0f);
    F l0 = zero, l1 = zero, l2 = zero, l3 = zero;
    F r0 = zero, r1 = zero, r2 = zero, r3 = zero;
    for (int k = 0; k < kTaps; k += 4)
    {
        F t[4];
        for (int j = 0; j < 4; ++j)
        {
            if constexpr (W == 4)
                t[j] = Load4(taps + 4 * (k + j));
            else
                t[j] = tarnlib::SplatAs<F>(row[k + j]);
        }
        l0 += t[0] * LoadAs<F>(l + k);
        r0 += t[0] * LoadAs<F>(r + k);
        l1 += t[1] * LoadAs<F>(l + k + 1);
        r1 += t[1] * LoadAs<F>(r + k + 1);
        l2 += t[2] * LoadAs<F>(l + k + 2);
        r2 += t[2] * LoadAs<F>(r + k + 2);
        l3 += t[3] * LoadAs<F>(l + k + 3);
        r3 += t[3] * LoadAs<F>(r + k + 3);
    }
    outL = (l0 + l2) + (l1 + l3);
    outR = (r0 + r2) + (r1 + r3);
}

// Output samples first and first + 1 of W * 2 from streams a (even outputs) and b (odd outputs).
template <typename F> TARNLIB_INLINE void Interleave(F a, F b, float* out)
{
    if constexpr (sizeof(F) == sizeof(Float4))
    {
        Store4(out, __builtin_shufflevector(a, b, 0, 4, 1, 5));
        Store4(out + 4, __builtin_shufflevector(a, b, 2, 6, 3, 7));
    }
    else
    {
        tarnlib::StoreAs(out, __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11));
        tarnlib::StoreAs(out + 8, __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15));
    }
}

// On a phase with a step of 1 / kRows input samples: output kRows * n + s reads row p_s at input
// sample i_s + n, so each of the kRows streams runs Consecutive, W outputs at a time. Positions are
// exact here, so x0 + n * step is the position the one-by-one sum reaches; with eight lanes the
// rest goes to four, with four to Run.
template <int W, int kRows>
TARNLIB_INLINE int RunConsecutiveLanes(const float* table, const float* left, const float* right, int count,
                                       double step, double& position, float* outL, float* outR, int maxOut)
{
    using F = typename tarnlib::Vectors<W>::Float;
    constexpr int kTaps = StereoResampler::kTaps;
    constexpr int kLookBack = StereoResampler::kLookBack;
    const double x0 = position;
    // Output n needs int(x0 + n * step) + kLookBack < count, that is x0 + n * step < count - kLookBack.
    const double limit = static_cast<double>(count - kLookBack);
    const double available = x0 < limit ? std::ceil((limit - x0) / step) : 0.0;
    const int made = static_cast<int>(std::min(available, static_cast<double>(std::max(maxOut, 0))));
    const int groups = made / (W * kRows);
    int done = 0;
    if (groups > 0)
    {
        float taps[kRows][W == 4 ? 4 * kTaps : 1];
        const float* rows[kRows];
        int start[kRows];
        for (int s = 0; s < kRows; ++s)
        {
            const double x = x0 + s * step;
            const int i = static_cast<int>(x);
            rows[s] =
                table + static_cast<int>((x - i) * StereoResampler::kPhases) * StereoResampler::kRowFloats;
            if constexpr (W == 4)
                for (int k = 0; k < kTaps; ++k)
                    for (int q = 0; q < 4; ++q)
                        taps[s][4 * k + q] = rows[s][k];
            start[s] = i - (kLookBack - 1);
        }
        for (int g = 0; g < groups; ++g)
        {
            F l[kRows], r[kRows];
            for (int s = 0; s < kRows; ++s)
                Consecutive<W>(taps[s], rows[s], left + start[s] + W * g, right + start[s] + W * g, l[s],
                               r[s]);
            float* toL = outL + W * kRows * g;
            float* toR = outR + W * kRows * g;
            if constexpr (kRows == 1)
            {
                tarnlib::StoreAs(toL, l[0]);
                tarnlib::StoreAs(toR, r[0]);
            }
            else
            {
                static_assert(kRows == 2);
                Interleave(l[0], l[1], toL);
                Interleave(r[0], r[1], toR);
            }
        }
        done = W * kRows * groups;
        position = x0 + done * step;
    }
    if constexpr (W == 8)
        return done + RunConsecutiveLanes<4, kRows>(table, left, right, count, step, position, outL + done,
                                                    outR + done, maxOut - done);
    else
        return done +
               Run<true>(table, left, right, count, step, position, outL + done, outR + done, maxOut - done);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight outputs per stream at a time, built for AVX2 (without FMA, so every product and sum rounds
// as with four): everything that takes eight lanes is inlined here.
template <int kRows>
__attribute__((target("avx2"), noinline)) int
RunConsecutiveWide(const float* table, const float* left, const float* right, int count, double step,
                   double& position, float* outL, float* outR, int maxOut)
{
    return RunConsecutiveLanes<8, kRows>(table, left, right, count, step, position, outL, outR, maxOut);
}
#define MIRELPORT_WIDE 1
#else
#define MIRELPORT_WIDE 0
#endif

} // namespace

int StereoResampler::pull(float* outL, float* outR, int maxOut)
{
    const float* table = table_;
    const float* left = left_.data();
    const float* right = right_.data();
    // A position on a phase stays on one: sums of multiples of 1 / kPhases this small are exact, and
    // compaction moves by whole samples.
    const bool onPhase = stepOnPhases_ && std::floor(readPosition_ * kPhases) == readPosition_ * kPhases;
    int made;
    if (onPhase && (step_ == 1.0 || step_ == 0.5))
    {
        // Equal rates or 1:2: one or two streams of consecutive reads.
        double& x = readPosition_;
#if MIRELPORT_WIDE
        if (wide_)
            made = step_ == 1.0
                       ? RunConsecutiveWide<1>(table, left, right, count_, step_, x, outL, outR, maxOut)
                       : RunConsecutiveWide<2>(table, left, right, count_, step_, x, outL, outR, maxOut);
        else
#endif
            made = step_ == 1.0
                       ? RunConsecutiveLanes<4, 1>(table, left, right, count_, step_, x, outL, outR, maxOut)
                       : RunConsecutiveLanes<4, 2>(table, left, right, count_, step_, x, outL, outR, maxOut);
    }
    else if (onPhase)
    {
        made = Run<true>(table, left, right, count_, step_, readPosition_, outL, outR, maxOut);
    }
    else
    {
        made = Run<false>(table, left, right, count_, step_, readPosition_, outL, outR, maxOut);
    }
    if (readPosition_ > kCompactAt && static_cast<int>(readPosition_) > kLookBack)
    {
        compact(static_cast<int>(readPosition_) - kLookBack);
    }
    return made;
}

} // namespace mirelport
