// The plug-in as a host runs it: the output stage alone per sample, and a whole 60 s stereo
// render in 512-sample blocks as a real-time factor.
#include "plugin/OutputStage.h"
#include "plugin/QuorlenProcessor.h"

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
    state.counters["per_sample"] = benchmark::Counter((double)state.iterations() * 512,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(OutputStagePerSample)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);

void Render60sStereo(benchmark::State& state)
{
    const int total = (int)(60 * kRate);
    const int block = 512;
    juce::AudioBuffer<float> input(2, total);
    for (int k = 0; k < total; ++k)
    {
        input.setSample(0, k, 0.3f * std::sin(0.031f * (float)k));
        input.setSample(1, k, 0.3f * std::sin(0.017f * (float)k));
    }
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        QuorlenProcessor processor;
        processor.setRateAndBufferSizeDetails(kRate, block);
        processor.prepareToPlay(kRate, block);
        for (int pos = 0; pos + block <= total; pos += block)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, input, c, pos, block);
            processor.processBlock(buffer, midi);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["realtime_x"] = benchmark::Counter(60.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Render60sStereo)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
