// The recording loop of each quality's engine on its own: grain mode with no grain sounding, so
// each sample is the feedback high-pass, the limiter, the saturation of the reduced formats and
// the write into the recording, in the core's quarter-millisecond blocks.
#include "dsp/Processor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using mirel::Frame;

template <typename Engine> void BM_RecordingLoopPerSample(benchmark::State& state)
{
    std::vector<uint8_t> memory(mirel::kRecordingBytes);
    uint8_t* blocks[mirel::kBlockCount];
    for (size_t b = 0; b < mirel::kBlockCount; ++b)
        blocks[b] = memory.data() + b * mirel::kBlockBytes;
    const float rate = static_cast<float>(state.range(0));
    auto engine = std::make_unique<Engine>();
    engine->Init(rate / Engine::kDecimation, blocks);
    const mirel::RandomizedParameter knob = {0.5f, 0.0f, 0.0f, false};
    const mirel::Parameters parameters = {knob, knob, knob, {0.0f, 0.0f, 0.0f, false}, false};
    const size_t n = static_cast<size_t>(rate) / 4000;
    mirel::TriggerGenerator::Output triggers[mirel::Processor::kMaxBlock] = {};
    bool freeze[mirel::Processor::kMaxBlock] = {};
    Frame<float> in[mirel::Processor::kMaxBlock];
    Frame<float> out[mirel::Processor::kMaxBlock];
    uint32_t seed = 12345;
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            in[i].l = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            seed = seed * 1664525u + 1013904223u;
            in[i].r = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        engine->Process(triggers, nullptr, freeze, parameters, 0.6f, false, in, out, n);
        benchmark::DoNotOptimize(out);
    }
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_RecordingLoopPerSample, mirel::Processor::DirtyTapeEngine)->Arg(24000);
BENCHMARK_TEMPLATE(BM_RecordingLoopPerSample, mirel::Processor::CleanTapeEngine)->Arg(48000);
BENCHMARK_TEMPLATE(BM_RecordingLoopPerSample, mirel::Processor::VintageDigitalEngine)->Arg(32000);
BENCHMARK_TEMPLATE(BM_RecordingLoopPerSample, mirel::Processor::DigitalEngine)->Arg(48000);

} // namespace
