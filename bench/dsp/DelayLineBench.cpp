#include "dsp/DelayLine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using namespace mirel;

// One write plus one Hermite read per core sample, in the engine's 12-sample blocks, with the read
// position sweeping the whole buffer so that block ends and the wrap are crossed.
template <Resolution res, int length, int channels> void BM_DelayLineWriteRead(benchmark::State& state)
{
    using Line = RecordingLine<res, length, channels>;
    std::vector<uint8_t> memory(kRecordingBytes);
    uint8_t* blocks[kBlockCount];
    for (size_t b = 0; b < kBlockCount; ++b)
        blocks[b] = memory.data() + b * kBlockBytes;
    static Line line; // a few hundred bytes; static keeps the fixture off the stack frame
    line.Init(blocks);
    std::vector<Frame<float>> input(1200);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = {0.5f * std::sin(0.013f * static_cast<float>(i)),
                    0.5f * std::cos(0.017f * static_cast<float>(i))};
    size_t n = 0;
    int32_t delay = 10 * 1024; // fixed point, 10 fractional bits
    Frame<float> sum{0.0f, 0.0f};
    for (auto _ : state)
    {
        for (int i = 0; i < 12; ++i)
        {
            line.Write(input[n], false);
            n = n + 1 == input.size() ? 0 : n + 1;
            const Frame<float> f = line.template Read<INTERPOLATION_HERMITE>(
                delay >> 10, static_cast<float>(delay & 1023) / 1024.0f);
            sum.l += f.l;
            sum.r += f.r;
            delay += 1024 + 1371; // drifts through every age
            if (delay >= (length - 8) * 1024)
                delay -= (length - 16) * 1024;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 12);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 12),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_DelayLineWriteRead, RESOLUTION_MU_LAW_8, 384000, 2)->Name("DelayLine/mulaw8/stereo");
BENCHMARK_TEMPLATE(BM_DelayLineWriteRead, RESOLUTION_MU_LAW_8, 768000, 1)->Name("DelayLine/mulaw8/mono");
BENCHMARK_TEMPLATE(BM_DelayLineWriteRead, RESOLUTION_LINEAR_12, 256000, 2)->Name("DelayLine/linear12/stereo");
BENCHMARK_TEMPLATE(BM_DelayLineWriteRead, RESOLUTION_LINEAR_12, 512000, 1)->Name("DelayLine/linear12/mono");
BENCHMARK_TEMPLATE(BM_DelayLineWriteRead, RESOLUTION_LINEAR_16, 192000, 2)->Name("DelayLine/linear16/stereo");
BENCHMARK_TEMPLATE(BM_DelayLineWriteRead, RESOLUTION_LINEAR_16, 384000, 1)->Name("DelayLine/linear16/mono");

} // namespace
