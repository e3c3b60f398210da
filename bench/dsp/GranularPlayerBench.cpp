#include "dsp/DelayLine.h"
#include "dsp/GranularPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using namespace mirel;

// The 32-grain player with all grains sounding (long grains at assorted ratios, so every read is a
// fractional Hermite read), plus the recording's write, per core sample, in 12-sample blocks:
// "ahead" renders each block before writing it as the granular processor does, "each" renders
// every sample after its write (the path the processor takes near the write head). The pool is
// restarted every half second so that no grain ends during the run; the starts cost well under
// 0.1 ns per sample.
// The grain engine's rate for each format (the 12-bit one also runs at 24 kHz in clean tape).
constexpr float CoreRate(Resolution res)
{
    return res == RESOLUTION_MU_LAW_8 ? 24000.0f : (res == RESOLUTION_LINEAR_12 ? 32000.0f : 48000.0f);
}

template <Resolution res, int length, int channels, bool ahead>
void BM_GranularPlayer32(benchmark::State& state)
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
    TriggerGenerator::Output idle[12];
    for (TriggerGenerator::Output& t : idle)
        t = {false, false, 0.0f, 1.0f, 0.0f};
    const bool freeze[12] = {};
    const Parameters parameters{};
    const int restartInterval = static_cast<int>(0.5f * sr);
    int sinceRestart = 0;
    Frame<float> sum{0.0f, 0.0f};
    for (auto _ : state)
    {
        Frame<float> out[12] = {};
        int rendered = 0;
        if (ahead)
            rendered = player.RenderAhead(&line, idle, freeze, parameters, 12, out).rendered;
        for (int i = 0; i < 12; ++i)
        {
            line.Write({0.1f, -0.1f}, false);
            if (i >= rendered)
                player.Render(&line, idle[i], parameters, &out[i]);
            sum.l += out[i].l;
            sum.r += out[i].r;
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

#define QUORLEN_PLAYER_BENCH(res, length, channels, name)                                                    \
    BENCHMARK_TEMPLATE(BM_GranularPlayer32, res, length, channels, true)                                     \
        ->Name("GranularPlayer32/" name "/ahead");                                                           \
    BENCHMARK_TEMPLATE(BM_GranularPlayer32, res, length, channels, false)                                    \
        ->Name("GranularPlayer32/" name "/each")

QUORLEN_PLAYER_BENCH(RESOLUTION_MU_LAW_8, 384000, 2, "mulaw8/stereo");
QUORLEN_PLAYER_BENCH(RESOLUTION_MU_LAW_8, 768000, 1, "mulaw8/mono");
QUORLEN_PLAYER_BENCH(RESOLUTION_LINEAR_12, 256000, 2, "linear12/stereo");
QUORLEN_PLAYER_BENCH(RESOLUTION_LINEAR_12, 512000, 1, "linear12/mono");
QUORLEN_PLAYER_BENCH(RESOLUTION_LINEAR_16, 192000, 2, "linear16/stereo");
QUORLEN_PLAYER_BENCH(RESOLUTION_LINEAR_16, 384000, 1, "linear16/mono");

} // namespace
