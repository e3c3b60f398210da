/*
 * Runs a reverb over a looping 1200-sample sine, the right channel being the left inverted, and
 * reports time per stereo sample. The reverb works in a buffer the benchmark owns, and its
 * settings are made once before timing, so the loop measures the block copy and Process.
 */
#include "dsp/Reverb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Cost per stereo sample at a full amount, in the core's 12-sample blocks.
void BM_ReverbPerSample(benchmark::State& state)
{
    std::vector<uint16_t> memory(mirel::Reverb::kMemoryWords);
    mirel::Reverb reverb;
    reverb.Init(memory.data());
    reverb.Configure(48000.0f);
    reverb.SetAmount(0.9f);
    reverb.SetTime(0.9f);
    reverb.SetDamping(0.6f);
    std::vector<mirel::Frame<float>> input(1200);
    for (size_t i = 0; i < input.size(); ++i)
    {
        input[i].l = 0.3f * std::sin(0.01f * static_cast<float>(i));
        input[i].r = -input[i].l;
    }
    mirel::Frame<float> block[12];
    size_t offset = 0;
    for (auto _ : state)
    {
        std::copy(&input[offset], &input[offset] + 12, block);
        // 1200 is a multiple of 12, so offset steps from 0 to 1188 and back to 0, and the copy
        // stays inside input.
        offset = (offset + 12) % input.size();
        reverb.Process(block, 12);
        benchmark::DoNotOptimize(block);
    }
    state.SetItemsProcessed(state.iterations() * 12);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 12),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ReverbPerSample);

} // namespace
