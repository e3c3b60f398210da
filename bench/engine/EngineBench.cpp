#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using mirelport::Engine;

constexpr int kChunk = 64;      // the plug-in hands the engine at most 64 samples at a time
constexpr int kHostBlock = 512; // one host callback per iteration

// The engine in the plug-in's calling pattern, as a real-time factor (seconds of audio per second
// of one core). Grain mode runs regular triggers at 130 Hz with grains of several seconds, so the
// whole 32-grain pool sounds; delay mode runs its eight taps.
void BM_EngineProcess(benchmark::State& state)
{
    const double hostRate = static_cast<double>(state.range(0));
    const int quality = static_cast<int>(state.range(1));
    const bool delayMode = state.range(2) != 0;

    auto engine = std::make_unique<Engine>();
    Engine::Inputs& in = engine->inputs;
    in.quality = quality;
    in.delayMode = delayMode;
    in.density = 0.0f;
    in.size = 0.9f;
    in.dryWet = 0.6f;
    in.feedback = 0.4f;
    in.reverb = 0.3f;
    in.pitch = 7.0f;
    engine->prepare(hostRate, kHostBlock);

    std::vector<float> inL(kHostBlock), inR(kHostBlock), outL(kHostBlock), outR(kHostBlock);
    uint32_t noise = 1;
    auto fill = [&]
    {
        for (int i = 0; i < kHostBlock; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            inL[i] = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
            inR[i] = 0.5f * inL[i];
        }
    };
    auto run = [&]
    {
        for (int c = 0; c < kHostBlock; c += kChunk)
            engine->process(inL.data() + c, inR.data() + c, outL.data() + c, outR.data() + c, nullptr,
                            kChunk);
    };
    // Past the start-up silence and, in delay mode, the 1.5 s fade into it; grains fill the pool.
    fill();
    for (double t = 0.0; t < 2.5 * hostRate; t += kHostBlock)
        run();

    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kHostBlock / hostRate, benchmark::Counter::kIsRate);
}

void EngineArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rate", "quality", "delay"});
    for (int64_t rate : {44100, 48000, 96000})
        for (int64_t quality = 0; quality < 4; ++quality)
            for (int64_t delay = 0; delay < 2; ++delay)
                b->Args({rate, quality, delay});
}

BENCHMARK(BM_EngineProcess)->Apply(EngineArguments)->Unit(benchmark::kMicrosecond);

// The host chunk in which a quality change restarts the codec, as the audio thread sees it. The
// engine alternates between quality 3 (48 kHz codec) and `other`: 3 is a chunk with no restart, 1 a
// restart at the same codec rate, 0 a restart to 24 kHz, whose resampler kernels differ. Between
// timed chunks the engine runs out the start-up silence, which holds the next change back.
void BM_EngineCodecRestart(benchmark::State& state)
{
    const double hostRate = static_cast<double>(state.range(0));
    const int other = static_cast<int>(state.range(1));
    auto engine = std::make_unique<Engine>();
    engine->inputs.quality = 3;
    engine->prepare(hostRate, kHostBlock);
    std::vector<float> in(kChunk, 0.0f), outL(kChunk), outR(kChunk);
    auto chunk = [&] { engine->process(in.data(), in.data(), outL.data(), outR.data(), nullptr, kChunk); };
    for (auto _ : state)
    {
        state.PauseTiming();
        for (double t = 0.0; t < 0.26 * hostRate; t += kChunk)
            chunk();
        engine->inputs.quality = engine->inputs.quality == 3 ? other : 3;
        state.ResumeTiming();
        chunk();
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_EngineCodecRestart)
    ->ArgNames({"rate", "other"})
    ->ArgsProduct({{44100, 48000, 96000}, {3, 1, 0}})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// Memory one engine holds: the object and everything it allocates.
void BM_EngineMemory(benchmark::State& state)
{
    double bytes = 0.0;
    for (auto _ : state)
    {
        const struct mallinfo2 before = mallinfo2();
        auto engine = std::make_unique<Engine>();
        engine->prepare(48000.0, 512);
        const struct mallinfo2 after = mallinfo2();
        bytes = static_cast<double>((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
        benchmark::DoNotOptimize(engine.get());
    }
    state.counters["bytes"] = bytes;
}

BENCHMARK(BM_EngineMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
