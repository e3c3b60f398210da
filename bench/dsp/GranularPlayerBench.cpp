#include "dsp/DelayLine.h"
#include "dsp/GranularPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using namespace mirel;

// DelayGranularPlayer::Render with all 32 grains sounding (long grains at assorted ratios, so every
// read is a fractional Hermite read), plus the recording's write, per core sample. The pool is
// restarted every half second so that no grain ends during the run; the starts cost well under
// 0.1 ns per sample.
// The grain engine's rate for each format (the 12-bit one also runs at 24 kHz in clean tape).
constexpr float CoreRate(Resolution res)
{
    return res == RESOLUTION_MU_LAW_8 ? 24000.0f : (res == RESOLUTION_LINEAR_12 ? 32000.0f : 48000.0f);
}

template <Resolution res, int length, int channels> void BM_GranularPlayer32(benchmark::State& state)
{
    constexpr float sr = CoreRate(res);
    using Line = RecordingLine<res, length, channels>;
    std::vector<uint8_t> memory(kRecordingBytes);
    uint8_t* blocks[kBlockCount];
    for (size_t b = 0; b < kBlockCount; ++b)
        blocks[b] = memory.data() + b * kBlockBytes;
    static Line line;
    line.Init(blocks);
    for (int i = 0; i < length + 16; ++i)
        line.Write({0.4f * std::sin(0.011f * static_cast<float>(i)),
                    0.4f * std::sin(0.007f * static_cast<float>(i))},
                   false);
    static DelayGranularPlayer player;
    player.Init(sr);
    auto restart = [&]()
    {
        for (int g = 0; g < 32; ++g)
        {
            const float ratio = (g % 2 == 0 ? 1.0f : -1.0f) * (0.5f + 0.0371f * static_cast<float>(g));
            player.grains[g].Start(&line, 1000.0f + 0.02f * static_cast<float>(g) * length, ratio,
                                   player.maxLength, 0.3f, 0.18f, static_cast<float>(g) / 31.0f, 0.3f);
        }
    };
    restart();
    const TriggerGenerator::Output idle{false, false, 0.0f, 1.0f, 0.0f};
    const Parameters parameters{};
    const int restartInterval = static_cast<int>(0.5f * sr);
    int sinceRestart = 0;
    Frame<float> sum{0.0f, 0.0f};
    for (auto _ : state)
    {
        for (int i = 0; i < 12; ++i)
        {
            Frame<float> out{0.0f, 0.0f};
            line.Write({0.1f, -0.1f}, false);
            player.Render(&line, idle, parameters, &out);
            sum.l += out.l;
            sum.r += out.r;
        }
        sinceRestart += 12;
        if (sinceRestart >= restartInterval)
        {
            restart();
            sinceRestart = 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    if (player.ActiveCount() != 32)
        state.SkipWithError("grains ended during the run");
    state.SetItemsProcessed(state.iterations() * 12);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 12),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_GranularPlayer32, RESOLUTION_MU_LAW_8, 384000, 2)
    ->Name("GranularPlayer32/mulaw8/stereo");
BENCHMARK_TEMPLATE(BM_GranularPlayer32, RESOLUTION_MU_LAW_8, 768000, 1)->Name("GranularPlayer32/mulaw8/mono");
BENCHMARK_TEMPLATE(BM_GranularPlayer32, RESOLUTION_LINEAR_12, 256000, 2)
    ->Name("GranularPlayer32/linear12/stereo");
BENCHMARK_TEMPLATE(BM_GranularPlayer32, RESOLUTION_LINEAR_12, 512000, 1)
    ->Name("GranularPlayer32/linear12/mono");
BENCHMARK_TEMPLATE(BM_GranularPlayer32, RESOLUTION_LINEAR_16, 192000, 2)
    ->Name("GranularPlayer32/linear16/stereo");
BENCHMARK_TEMPLATE(BM_GranularPlayer32, RESOLUTION_LINEAR_16, 384000, 1)
    ->Name("GranularPlayer32/linear16/mono");

} // namespace
