#pragma once

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace mirelport::test
{

// Block sizes a host might use: any of these, or 0 for host-like random sizes.
constexpr int kRandomBlocks = 0;

struct Stereo
{
    std::vector<float> l;
    std::vector<float> r;
};

// Feeds an engine with `frames` host samples of signal(t) -> {l, r} in blocks of `blockSize` (or
// random sizes from 1 to 1500, so that the engine's 1024-sample chunking is crossed too), calling
// control(t) before each block with the index of its first sample. Returns the output.
template <typename Signal, typename Control>
Stereo Drive(Engine& engine, int64_t frames, int blockSize, Signal signal, Control control, uint32_t seed = 7)
{
    Stereo out;
    out.l.assign(static_cast<size_t>(frames), 0.0f);
    out.r.assign(static_cast<size_t>(frames), 0.0f);
    std::vector<float> inL(2048), inR(2048);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sizes(1, 1500);
    for (int64_t t = 0; t < frames;)
    {
        int n = blockSize > 0 ? blockSize : sizes(random);
        n = static_cast<int>(std::min<int64_t>(n, frames - t));
        for (int i = 0; i < n; ++i)
        {
            const auto [l, r] = signal(t + i);
            inL[static_cast<size_t>(i)] = l;
            inR[static_cast<size_t>(i)] = r;
        }
        control(t);
        engine.process(inL.data(), inR.data(), out.l.data() + t, out.r.data() + t, nullptr, n);
        t += n;
    }
    return out;
}

template <typename Signal> Stereo Drive(Engine& engine, int64_t frames, int blockSize, Signal signal)
{
    return Drive(engine, frames, blockSize, signal, [](int64_t) {});
}

inline std::pair<float, float> Silence(int64_t)
{
    return {0.0f, 0.0f};
}

// Centre of energy of y over [from, to): for the engine's linear-phase resamplers this is where an
// impulse arrives, to a small fraction of a sample.
inline double EnergyCentre(const std::vector<float>& y, int64_t from, int64_t to)
{
    double sum = 0.0, weighted = 0.0;
    for (int64_t t = std::max<int64_t>(from, 0); t < std::min<int64_t>(to, static_cast<int64_t>(y.size()));
         ++t)
    {
        const double e = static_cast<double>(y[static_cast<size_t>(t)]) * y[static_cast<size_t>(t)];
        sum += e;
        weighted += e * static_cast<double>(t);
    }
    return sum > 0.0 ? weighted / sum : -1.0;
}

inline float Peak(const std::vector<float>& y, int64_t from, int64_t to)
{
    float peak = 0.0f;
    for (int64_t t = std::max<int64_t>(from, 0); t < std::min<int64_t>(to, static_cast<int64_t>(y.size()));
         ++t)
        peak = std::max(peak, std::fabs(y[static_cast<size_t>(t)]));
    return peak;
}

// Host samples the codec start-up silence lasts: 1000 blocks of 0.25 ms.
inline int64_t StartupSamples(double hostRate)
{
    return static_cast<int64_t>(std::llround(0.25 * hostRate));
}

// A cheap hash as a test signal: different in every sample and channel, within +-0.5.
inline std::pair<float, float> Noise(int64_t t)
{
    const uint32_t h = static_cast<uint32_t>(t) * 2654435761u;
    return {static_cast<float>(h >> 8) / 16777216.0f - 0.5f,
            static_cast<float>((h >> 4) & 0xFFFF) / 65536.0f - 0.5f};
}

// The bit pattern of a float, for comparisons that must tell -0 from +0 and NaN from NaN.
inline uint32_t Bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
} // namespace mirelport::test
