#include "dsp/DelayLine.h"
#include "dsp/GranularPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using namespace mirel;

// The 32-grain player with all grains sounding (long grains at assorted ratios, so every read is a
// fractional Hermite read), plus the recording's write, per core sample, in blocks as long as the
// granular processor's at the format's rate: "ahead" renders each block before writing it as the
// processor does, with as many grains per vector as this CPU takes (the plug-in's path),
// "ahead4" the same four grains per vector, "each" renders every sample after its write (the path
// the processor takes near the write head). The pool is restarted every half second so that no
// grain ends during the run; the starts cost well under 0.1 ns per sample.
// The grain engine's rate for each format (the 12-bit one also runs at 24 kHz in clean tape).
constexpr float CoreRate(Resolution res)
{
    return res == RESOLUTION_MU_LAW_8 ? 24000.0f : (res == RESOLUTION_LINEAR_12 ? 32000.0f : 48000.0f);
}

enum class Path
{
    kAhead,       // RenderAhead, lanes as wide as the CPU allows
    kAheadNarrow, // RenderAhead, four lanes
    kEach,        // Render after each write
};

template <Resolution res, int length, int channels, Path path>
void BM_GranularPlayer32(benchmark::State& state)
{
    constexpr float sr = CoreRate(res);
    // The processor's blocks: 24 samples at the full codec rate, 12 on the 2:1 path (24 kHz).
    constexpr int kBlock = sr > 24000.0f ? 24 : 12;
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
    player.UseWideLanes(path != Path::kAheadNarrow);
    if (path == Path::kAhead && GrainLanes::WideSupported() != player.WideLanes())
        state.SkipWithError("lanes not as wide as the CPU allows");
    auto restart = [&]()
    {
        for (int g = 0; g < 32; ++g)
        {
            const float ratio = (g % 2 == 0 ? 1.0f : -1.0f) * (0.5f + 0.0371f * static_cast<float>(g));
            player.grains[g].Start(&line, 1000.0f + 0.02f * static_cast<float>(g) * length, ratio,
                                   player.maxLength, 0.3f, 0.18f, static_cast<float>(g) / 31.0f, 0.3f);
        }
        ++player.changes;
    };
    restart();
    TriggerGenerator::Output idle[kBlock];
    for (TriggerGenerator::Output& t : idle)
        t = {false, false, 0.0f, 1.0f, 0.0f};
    const bool freeze[kBlock] = {};
    const Parameters parameters{};
    const int restartInterval = static_cast<int>(0.5f * sr);
    int sinceRestart = 0;
    Frame<float> sum{0.0f, 0.0f};
    for (auto _ : state)
    {
        Frame<float> out[kBlock] = {};
        int rendered = 0;
        if (path != Path::kEach)
            rendered = player.RenderAhead(&line, idle, freeze, parameters, kBlock, out).rendered;
        for (int i = 0; i < kBlock; ++i)
        {
            line.Write({0.1f, -0.1f}, false);
            if (path == Path::kEach)
                player.Render(&line, idle[i], parameters, &out[i]);
            else if (i >= rendered)
                player.RenderAfterWrite(&line, idle[i], parameters, &out[i]);
            sum.l += out[i].l;
            sum.r += out[i].r;
        }
        sinceRestart += kBlock;
        if (sinceRestart >= restartInterval)
        {
            restart();
            sinceRestart = 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    if (player.ActiveCount() != 32)
        state.SkipWithError("grains ended during the run");
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#define QUORLEN_PLAYER_BENCH(res, length, channels, name)                                                    \
    BENCHMARK_TEMPLATE(BM_GranularPlayer32, res, length, channels, Path::kAhead)                             \
        ->Name("GranularPlayer32/" name "/ahead");                                                           \
    BENCHMARK_TEMPLATE(BM_GranularPlayer32, res, length, channels, Path::kAheadNarrow)                       \
        ->Name("GranularPlayer32/" name "/ahead4");                                                          \
    BENCHMARK_TEMPLATE(BM_GranularPlayer32, res, length, channels, Path::kEach)                              \
        ->Name("GranularPlayer32/" name "/each")

QUORLEN_PLAYER_BENCH(RESOLUTION_MU_LAW_8, 384000, 2, "mulaw8/stereo");
QUORLEN_PLAYER_BENCH(RESOLUTION_MU_LAW_8, 768000, 1, "mulaw8/mono");
QUORLEN_PLAYER_BENCH(RESOLUTION_LINEAR_12, 256000, 2, "linear12/stereo");
QUORLEN_PLAYER_BENCH(RESOLUTION_LINEAR_12, 512000, 1, "linear12/mono");
QUORLEN_PLAYER_BENCH(RESOLUTION_LINEAR_16, 192000, 2, "linear16/stereo");
QUORLEN_PLAYER_BENCH(RESOLUTION_LINEAR_16, 384000, 1, "linear16/mono");

} // namespace
