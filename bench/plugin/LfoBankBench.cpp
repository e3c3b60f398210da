// Control-rate cost per 64-sample chunk: glide step, four LFO steps and reading every main parameter.
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using qn::ids::LfoPart;

void BM_BankChunk(benchmark::State& state)
{
    QuorlenProcessor proc;
    auto& bank = proc.lfoBank;
    const int links = (int)state.range(0);
    // Builds one space-separated string of id:number pairs, one per linked parameter. The number
    // cycles through 1 to 4, so i = 5 gives 2. The count indexes mainList directly and must not
    // exceed its length.
    juce::StringArray text;
    for (int i = 0; i < links; ++i)
        text.add(juce::String(qn::ids::mainList[i]) + ":" + juce::String(1 + i % 4));
    bank.assignmentsFromString(text.joinIntoString(" "));
    for (int n = 1; n <= 4; ++n) // every LFO on a different family of shapes, two of them synced
    {
        auto* shape = proc.parameters.getParameter(qn::ids::lfo(n, LfoPart::shape));
        // Normalized shape values are 0.23, 0.46, 0.69 and 0.92; sync is on for n = 1 and 3.
        shape->setValueNotifyingHost(0.23f * (float)n);
        proc.parameters.getParameter(qn::ids::lfo(n, LfoPart::sync))
            ->setValueNotifyingHost(n % 2 ? 1.0f : 0.0f);
    }
    // Looked up once before timing, so the loop measures bank.value on these pointers and not the
    // lookup by id.
    std::vector<const std::atomic<float>*> handles;
    for (const char* id : qn::ids::mainList)
        handles.push_back(proc.parameters.getRawParameterValue(id));

    double ppq = 0.0;
    float sink = 0.0f;
    for (auto _ : state)
    {
        bank.takeOverLinks();
        bank.glide.step(64, 48000.0);
        // At 120 BPM and 48 kHz a quarter note lasts 24000 samples, so each chunk moves ppq on by
        // 64 / 24000, before the call.
        bank.advance(64, 48000.0, 120.0, true, ppq += 64.0 / 24000.0);
        for (const auto* h : handles)
            sink += bank.value(h);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
} // namespace

BENCHMARK(BM_BankChunk)->Arg(0)->Arg(8)->Arg(23);
