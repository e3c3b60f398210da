// How a move of each parameter reaches the sound: knobs glide over about 20 ms, so automation
// never zips; stepped parameters (the chord and the switches) take effect at once; quality,
// source and mode, which restart the engine, wait for the output to fade out.
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"

#include <gtest/gtest.h>

namespace
{
namespace ids = qn::ids;

constexpr double kRate = 48000.0;
constexpr int kChunk = 64;

void runChunks(QuorlenProcessor& p, int chunks)
{
    for (int i = 0; i < chunks; ++i)
        p.lfoBank.glide.step(kChunk, kRate);
}
} // namespace

TEST(ParameterGlide, KnobsGlideSteppedParametersJumpAndEngineSwitchesWaitForTheFade)
{
    QuorlenProcessor p;
    const int chunksPer100ms = (int)(0.1 * kRate / kChunk);
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        const auto id = ranged->paramID;
        const auto* handle = p.parameters.getRawParameterValue(id);
        SCOPED_TRACE(id);

        parameter->setValueNotifyingHost(0.0f);
        runChunks(p, 5 * chunksPer100ms);
        const float from = p.lfoBank.value(handle);
        parameter->setValueNotifyingHost(1.0f);
        const float to = handle->load();
        ASSERT_NE(from, to);
        runChunks(p, 1);
        const float afterOneChunk = (p.lfoBank.value(handle) - from) / (to - from);
        runChunks(p, chunksPer100ms);
        const float after100ms = (p.lfoBank.value(handle) - from) / (to - from);

        const bool engineSwitch = id == ids::quality || id == ids::source || id == ids::mode;
        const bool stepped =
            id == ids::chord || dynamic_cast<juce::AudioParameterFloat*>(parameter) == nullptr;
        if (engineSwitch)
        {
            EXPECT_EQ(afterOneChunk, 0.0f) << "held while the output fades out";
            EXPECT_EQ(after100ms, 1.0f);
        }
        else if (stepped)
        {
            EXPECT_EQ(afterOneChunk, 1.0f) << "takes effect at once";
        }
        else
        {
            EXPECT_GT(afterOneChunk, 0.0f) << "moves at once";
            EXPECT_LT(afterOneChunk, 0.2f) << "but glides, instead of jumping";
            EXPECT_GT(after100ms, 0.99f) << "and is there within 100 ms";
        }
    }
}
