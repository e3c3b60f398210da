#include "engine/StereoResampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Cost per output sample (both channels) of streaming between a host and a codec rate in 64-sample
// host chunks, push and the rare compactions included.
void BM_StereoResamplerPerOutputSample(benchmark::State& state)
{
    const double in = static_cast<double>(state.range(0));
    const double out = static_cast<double>(state.range(1));
    auto resampler = std::make_unique<mirelport::StereoResampler>();
    resampler->configure(in, out, std::min(out / in, 1.0) * 0.5 * 0.92);
    std::vector<float> inL(64), inR(64), outL(1024), outR(1024);
    for (int i = 0; i < 64; ++i)
    {
        inL[i] = std::sin(0.05f * i);
        inR[i] = std::cos(0.05f * i);
    }
    int64_t made = 0;
    for (auto _ : state)
    {
        resampler->push(inL.data(), inR.data(), 64);
        made += resampler->pull(outL.data(), outR.data(), 1024);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    state.SetItemsProcessed(made);
    // Seconds per output sample, shown with an SI prefix (n = nanoseconds).
    state.counters["per_output"] = benchmark::Counter(
        static_cast<double>(made), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The digital quality's codec runs at 48 kHz: host 44.1 kHz both ways (interpolated phases), equal
// rates, and at 96 kHz 2:1 in and 1:2 out.
BENCHMARK(BM_StereoResamplerPerOutputSample)
    ->Args({48000, 24000})
    ->Args({24000, 48000})
    ->Args({44100, 32000})
    ->Args({44100, 48000})
    ->Args({48000, 44100})
    ->Args({48000, 48000})
    ->Args({96000, 48000})
    ->Args({48000, 96000});

} // namespace
