#include "engine/StereoResampler.h"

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

// Four floats in one vector register (SSE on x86, NEON on arm64).
typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 load4(const float* p)
{
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

double clampRate(double rate)
{
    if (!(rate >= 1.0)) // also catches NaN
    {
        return 1.0;
    }
    return std::min(rate, 1.0e7);
}

} // namespace

StereoResampler::StereoResampler()
    : table_(static_cast<size_t>(kRows * kTaps), 0.0f), left_(kCapacity, 0.0f), right_(kCapacity, 0.0f)
{
    configure(48000.0, 48000.0, 0.46);
}

void StereoResampler::configure(double inputRate, double outputRate, double cutoff)
{
    inputRate_ = clampRate(inputRate);
    outputRate_ = clampRate(outputRate);
    step_ = inputRate_ / outputRate_;
    buildTable(cutoff);
    restart();
}

void StereoResampler::buildTable(double cutoff)
{
    const double fc = std::isfinite(cutoff) ? std::clamp(cutoff, 0.001, 0.5) : 0.5;
    if (fc == tableCutoff_)
    {
        return;
    }
    tableCutoff_ = fc;
    const double norm = besselI0(kKaiserBeta);
    double row[kTaps];
    for (int j = 0; j < kRows; ++j)
    {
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
        float* out = &table_[static_cast<size_t>(j * kTaps)];
        for (int k = 0; k < kTaps; ++k)
        {
            out[k] = static_cast<float>(row[k] / sum);
        }
    }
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

// One output of both channels at read position `position` (its integer part i has kLookBack input
// samples after it): the kernel of the two neighbouring phase rows interpolated once, both channels
// summed four taps at a time.
inline void Interpolate(const float* table, const float* left, const float* right, double position,
                        float* outL, float* outR)
{
    constexpr int kTaps = StereoResampler::kTaps;
    const int i = static_cast<int>(position);
    const double scaled = (position - i) * StereoResampler::kPhases;
    const int p = static_cast<int>(scaled);
    const float t = static_cast<float>(scaled - p);
    const float* a = table + p * kTaps;
    const float* b = a + kTaps;
    const float* l = left + (i - (StereoResampler::kLookBack - 1));
    const float* r = right + (i - (StereoResampler::kLookBack - 1));
    Vec4 sumL = {0.0f, 0.0f, 0.0f, 0.0f};
    Vec4 sumR = sumL;
    for (int k = 0; k < kTaps; k += 4)
    {
        const Vec4 ta = load4(a + k);
        const Vec4 tap = ta + (load4(b + k) - ta) * t;
        sumL += tap * load4(l + k);
        sumR += tap * load4(r + k);
    }
    *outL = (sumL[0] + sumL[2]) + (sumL[1] + sumL[3]);
    *outR = (sumR[0] + sumR[2]) + (sumR[1] + sumR[3]);
}

} // namespace

int StereoResampler::pull(float* outL, float* outR, int maxOut)
{
    int made = 0;
    const float* table = table_.data();
    const float* left = left_.data();
    const float* right = right_.data();
    double position = readPosition_;
    // Two outputs at a time where both have their input: independent, so their sums overlap.
    while (made + 1 < maxOut)
    {
        const double next = position + step_;
        if (static_cast<int>(next) + kLookBack >= count_)
        {
            break;
        }
        Interpolate(table, left, right, position, outL + made, outR + made);
        Interpolate(table, left, right, next, outL + made + 1, outR + made + 1);
        made += 2;
        position = next + step_;
    }
    while (made < maxOut && static_cast<int>(position) + kLookBack < count_)
    {
        Interpolate(table, left, right, position, outL + made, outR + made);
        ++made;
        position += step_;
    }
    readPosition_ = position;
    if (readPosition_ > kCompactAt && static_cast<int>(readPosition_) > kLookBack)
    {
        compact(static_cast<int>(readPosition_) - kLookBack);
    }
    return made;
}

} // namespace mirelport
