// The DSP core as the engine runs it: codec blocks of a quarter of a millisecond through
// Processor::Process, reported as a real-time factor at the codec rate of each quality.
#include "dsp/HostHooks.h"
#include "dsp/Processor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using mirel::Frame;
using mirel::Processor;

struct Core
{
    Core() : memory(mirel::kRecordingBytes), reverbMemory(mirel::Reverb::kMemoryWords)
    {
        for (size_t b = 0; b < mirel::kBlockCount; ++b)
            blocks[b] = memory.data() + b * mirel::kBlockBytes;
        processor = std::make_unique<Processor>();
        processor->Init(blocks, reverbMemory.data());
    }
    std::vector<uint8_t> memory;
    std::vector<uint16_t> reverbMemory;
    uint8_t* blocks[mirel::kBlockCount];
    std::unique_ptr<Processor> processor;
};

int ActiveGrains(const Processor& p)
{
    switch (p.media())
    {
    case Processor::MEDIA_DIRTY_TAPE:
        return p.dirtyTape().player.ActiveCount();
    case Processor::MEDIA_CLEAN_TAPE:
        return p.cleanTape().player.ActiveCount();
    case Processor::MEDIA_VINTAGE_DIGITAL:
        return p.vintageDigital().player.ActiveCount();
    case Processor::MEDIA_DIGITAL:
        break;
    }
    return p.digital().player.ActiveCount();
}

// Grain mode with the pool full: the fastest regular trigger rate (130.8 Hz) and the longest
// grains (4 s), so every start steals; delay mode with the taps shifted up a fifth, which engages
// the rotating-head pitch shifter on every tap.
void ProcessorRealTime(benchmark::State& state)
{
    const auto media = static_cast<Processor::Media>(state.range(0));
    const bool delayMode = state.range(1) != 0;
    Core core;
    Processor& p = *core.processor;
    mirel::HostHooks hooks;
    mirel::HostHooks::Scope scope(&hooks);
    p.Configure(media, false);

    const float rate = mirel::kCodecRates[media];
    const size_t n = static_cast<size_t>(rate) / 4000;
    mirel::ModulatedParameter density = {delayMode ? 0.7f : 0.0f, 0.0f};
    mirel::Parameters parameters = {
        {0.3f, 0.2f, 0.0f, false},
        {delayMode ? 1.0f : 0.0f, 0.1f, 0.0f, false},
        {0.6f, 0.1f, 0.0f, false},
        {delayMode ? 7.0f : 0.0f, 0.1f, 0.0f, false},
        false,
    };
    const Processor::MixParameters mix = {0.5f, 0.7f, 0.4f, false};

    // Noise at -12 dB, as fresh material under the grains.
    const size_t period = static_cast<size_t>(rate);
    std::vector<Frame<float>> input(period);
    uint32_t seed = 12345;
    for (Frame<float>& f : input)
    {
        seed = seed * 1664525u + 1013904223u;
        f.l = 0.25f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        seed = seed * 1664525u + 1013904223u;
        f.r = 0.25f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    bool freeze[Processor::kMaxBlock] = {};
    Frame<float> out[Processor::kMaxBlock];
    size_t position = 0;
    auto runBlocks = [&](size_t blocks)
    {
        for (size_t b = 0; b < blocks; ++b)
        {
            if (position + n > period)
                position = 0;
            p.Process(mirel::SEED_BUTTON_RELEASED, nullptr, freeze, density, parameters, mix,
                      &input[position], out, n);
            position += n;
        }
    };
    // Past the mode fade (1.5 s) and long enough for the pool to fill.
    runBlocks(static_cast<size_t>(3.0f * rate) / n);

    const size_t blocksPerIteration = static_cast<size_t>(0.1f * rate) / n; // 0.1 s of audio
    for (auto _ : state)
    {
        runBlocks(blocksPerIteration);
        benchmark::DoNotOptimize(out);
    }
    const double seconds = static_cast<double>(blocksPerIteration * n) / rate;
    state.counters["realtime_x"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["delay_mode"] = p.delayMode() ? 1.0 : 0.0;
    if (!delayMode)
        state.counters["grains"] = ActiveGrains(p); // sounding at the end, of 32
}

BENCHMARK(ProcessorRealTime)
    ->ArgNames({"quality", "delay"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
