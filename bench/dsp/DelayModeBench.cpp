#include "dsp/DelayController.h"
#include "dsp/DelayLine.h"
#include "dsp/MultitapDelay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using Line = mirel::RecordingLine<mirel::RESOLUTION_LINEAR_16, 192000, 2>;

// Delay mode per sample at 48 kHz in 12-sample blocks: the controller placing eight taps, the
// recording being written and the multitap delay reading them, with the pitch shifter engaged
// (ratio 1.5) or out (ratio 1).
void BM_DelayModePerSample(benchmark::State& state)
{
    const float ratio = state.range(0) != 0 ? 1.5f : 1.0f;
    std::vector<uint8_t> memory(mirel::kRecordingBytes);
    uint8_t* blocks[mirel::kBlockCount] = {&memory[0], &memory[mirel::kBlockBytes],
                                           &memory[2 * mirel::kBlockBytes]};
    auto line = std::make_unique<Line>();
    line->Init(blocks);
    auto controller = std::make_unique<mirel::DelayController>();
    controller->Init(48000.0f, 192000);
    mirel::MultitapDelay delay;
    delay.Init();
    const mirel::RandomizedParameter time{0.3f, 0.0f, 0.0f, false};
    const mirel::RandomizedParameter shape{0.3f, 0.0f, 0.0f, false};
    mirel::DelayController::Output taps[12];
    bool freeze[12] = {};
    mirel::Frame<float> out[12];
    int64_t t = 0;
    for (auto _ : state)
    {
        // Density 0.75: both echoes sound, eight taps with their reads.
        controller->Render(mirel::SEED_BUTTON_RELEASED, nullptr, freeze, 0.75f, 0.0f, 0.0f, time, shape, taps,
                           12);
        for (int i = 0; i < 12; ++i)
        {
            const float x = 0.4f * std::sin(0.01f * static_cast<float>(t++ & 4095));
            line->Write({x, -x}, false);
            out[i] = {0.0f, 0.0f};
            delay.Render(line.get(), taps[i], ratio, 0.6f, &out[i]);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 12);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 12),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DelayModePerSample)->Arg(0)->Arg(1);

} // namespace
