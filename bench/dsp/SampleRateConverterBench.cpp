// The 2:1 converters around the half-rate engine: a stereo block of 12 codec samples (a quarter of
// a millisecond at 48 kHz) decimated to 6 and interpolated back, one channel at a time or both
// channels together.
#include "dsp/SampleRateConverter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

using Down = tarnlib::SampleRateConverter<tarnlib::RATE_CONVERSION_DECIMATE, 2, 48>;
using Up = tarnlib::SampleRateConverter<tarnlib::RATE_CONVERSION_INTERPOLATE, 2, 48>;

void BM_HalfRateConvertersPerSample(benchmark::State& state)
{
    const bool together = state.range(0) != 0;
    constexpr size_t kBlock = 12;
    Down down[2];
    Up up[2];
    float codec[2][kBlock];
    float half[2][kBlock / 2];
    float back[2][kBlock];
    int64_t t = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kBlock; ++i, ++t)
        {
            codec[0][i] = 0.4f * std::sin(0.01f * static_cast<float>(t & 4095));
            codec[1][i] = -codec[0][i];
        }
        if (together)
        {
            Down::ProcessStereo(down[0], down[1], codec[0], codec[1], half[0], half[1], kBlock);
            Up::ProcessStereo(up[0], up[1], half[0], half[1], back[0], back[1], kBlock / 2);
        }
        else
        {
            for (int c = 0; c < 2; ++c)
            {
                down[c].Process(codec[c], half[c], kBlock);
                up[c].Process(half[c], back[c], kBlock / 2);
            }
        }
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_HalfRateConvertersPerSample)->ArgName("stereo")->Arg(0)->Arg(1);

} // namespace
