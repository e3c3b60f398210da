// The plug-in as a host runs it: the output stage alone per sample, the whole effect as a
// real-time factor, and the memory one instance holds.
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenPatches.h"
#include "plugin/QuorlenProcessor.h"
#include "plugin/core/OutputStage.h"

#include <malloc.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void OutputStagePerSample(benchmark::State& state)
{
    const float volume = (float)state.range(0);
    qn::OutputStage stage;
    stage.prepare(kRate);
    std::vector<float> l(512), r(512);
    for (size_t k = 0; k < 512; ++k)
    {
        l[k] = 0.5f * std::sin(0.01f * (float)k);
        r[k] = 0.5f * std::cos(0.01f * (float)k);
    }
    for (auto _ : state)
    {
        stage.process(l.data(), r.data(), 512, kRate, volume, true);
        benchmark::DoNotOptimize(l.data());
    }
    // kIsRate | kInvert turns samples per second into seconds per sample.
    state.counters["per_sample"] = benchmark::Counter(
        (double)state.iterations() * 512, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(OutputStagePerSample)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);

// The whole plug-in as a host runs it, 20 s of stereo music in 512-sample blocks, as a real-time
// factor. Patch 0 is "bergen"; patch 1 keeps 32 grains sounding (density 100, size -100, wet only).
void WholePlugin(benchmark::State& state)
{
    const bool stress = state.range(0) == 1;
    const double rate = (double)state.range(1);
    const int total = (int)(20 * rate);
    const int block = 512;
    juce::AudioBuffer<float> input(2, total);
    for (int k = 0; k < total; ++k)
    {
        const double t = k / rate;
        input.setSample(0, k, (float)(0.3 * std::sin(2 * juce::MathConstants<double>::pi * 220.0 * t)));
        input.setSample(1, k, (float)(0.3 * std::sin(2 * juce::MathConstants<double>::pi * 330.0 * t)));
    }
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<QuorlenProcessor>();
        if (stress)
            for (auto [id, value] :
                 {std::pair{qn::ids::density, 100.0f}, {qn::ids::size, -100.0f}, {qn::ids::dryWet, 100.0f}})
            {
                auto* p = processor->parameters.getParameter(id);
                p->setValueNotifyingHost(p->convertTo0to1(value));
            }
        else
            QuorlenPatches(*processor).loadFactory(1);
        processor->setRateAndBufferSizeDetails(rate, block);
        processor->prepareToPlay(rate, block);
        state.ResumeTiming();
        for (int pos = 0; pos + block <= total; pos += block)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, input, c, pos, block);
            processor->processBlock(buffer, midi);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["realtime_x"] =
        benchmark::Counter(20.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(stress ? "32 grains" : "bergen");
}
BENCHMARK(WholePlugin)
    ->ArgsProduct({{0, 1}, {44100, 48000, 96000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Bytes the allocator has handed out: small chunks plus the large blocks it maps separately.
size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap held by one prepared instance (its engine, recording, resamplers, parameters, bank).
void MemoryPerInstance(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        const size_t before = heapInUse();
        auto processor = std::make_unique<QuorlenProcessor>();
        processor->setRateAndBufferSizeDetails(48000, 512);
        processor->prepareToPlay(48000, 512);
        bytes = heapInUse() - before;
        benchmark::DoNotOptimize(processor.get());
    }
    state.counters["bytes"] =
        benchmark::Counter((double)bytes, benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
}
BENCHMARK(MemoryPerInstance)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
