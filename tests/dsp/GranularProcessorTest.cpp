#include "dsp/GranularProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace mirel
{
namespace
{

struct Memory
{
    Memory() : bytes(kRecordingBytes)
    {
        for (size_t b = 0; b < kBlockCount; ++b)
            blocks[b] = bytes.data() + b * kBlockBytes;
    }
    std::vector<uint8_t> bytes;
    uint8_t* blocks[kBlockCount];
};

Parameters QuietParameters()
{
    const RandomizedParameter knob = {0.5f, 0.0f, 0.0f, false};
    return {knob, knob, knob, {0.0f, 0.0f, 0.0f, false}, false};
}

// Runs an engine in grain mode with no grain ever starting, so the wet path is silent and the
// recording holds exactly what the feedback path makes of the input. Returns the newest frame.
template <typename Engine> Frame<float> RecordConstant(Frame<float> input, float feedback, float rate)
{
    Memory memory;
    auto engine = std::make_unique<Engine>();
    engine->Init(rate, memory.blocks);
    const Parameters parameters = QuietParameters();
    constexpr size_t n = 8;
    TriggerGenerator::Output triggers[n] = {};
    bool freeze[n] = {};
    Frame<float> in[n];
    Frame<float> out[n];
    for (Frame<float>& f : in)
        f = input;
    for (int block = 0; block < 64; ++block)
    {
        engine->ProcessInternal(triggers, nullptr, freeze, parameters, feedback, false, in, out, n);
        for (const Frame<float>& f : out)
        {
            EXPECT_EQ(f.l, 0.0f);
            EXPECT_EQ(f.r, 0.0f);
        }
    }
    return engine->stereoLine.template Read<INTERPOLATION_HERMITE>(1, 0.0f);
}

TEST(GranularProcessor, FeedbackSaturatesTheRecordingOnlyInTheReducedFormats)
{
    using MuLaw = GranularProcessor<RESOLUTION_MU_LAW_8, 384000, 1>;
    using Twelve = GranularProcessor<RESOLUTION_LINEAR_12, 256000, 1>;
    using Sixteen = GranularProcessor<RESOLUTION_LINEAR_16, 192000, 1>;
    const Frame<float> input = {0.5f, -0.25f};
    struct Case
    {
        const char* name;
        Frame<float> recorded;
        Frame<float> expected;
        float tolerance; // the format's quantisation error around the expected value
    };
    const Case cases[] = {
        // No feedback: the input goes in clean at every format.
        {"mu-law, none", RecordConstant<MuLaw>(input, 0.0f, 24000.0f), input, 1.0f / 32.0f},
        {"12-bit, none", RecordConstant<Twelve>(input, 0.0f, 32000.0f), input, 1.5f / 2048.0f},
        {"16-bit, none", RecordConstant<Sixteen>(input, 0.0f, 48000.0f), input, 1.0f / 32768.0f},
        // Full feedback: the whole recorded signal passes the format's drive and soft clipper.
        {"mu-law, full",
         RecordConstant<MuLaw>(input, 1.0f, 24000.0f),
         {SoftClip(1.75f * 0.5f), SoftClip(1.75f * -0.25f)},
         1.0f / 32.0f},
        {"12-bit, full",
         RecordConstant<Twelve>(input, 1.0f, 32000.0f),
         {SoftClip(1.3f * 0.5f), SoftClip(1.3f * -0.25f)},
         1.5f / 2048.0f},
        {"16-bit, full", RecordConstant<Sixteen>(input, 1.0f, 48000.0f), input, 1.0f / 32768.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(c.recorded.l, c.expected.l, c.tolerance) << c.name;
        EXPECT_NEAR(c.recorded.r, c.expected.r, c.tolerance) << c.name;
    }
}

using HalfRate = GranularProcessor<RESOLUTION_LINEAR_12, 256000, 2>;

TEST(GranularProcessor, HalfRateTriggersKeepTheirInstantWithinThePair)
{
    using T = TriggerGenerator::Output;
    struct Case
    {
        T first;
        T second;
        T expected; // phase is not carried
    };
    const Case cases[] = {
        // A trigger on the first sample keeps half its offset.
        {{true, true, 0.5f, 1.0f, 0.3f}, {false, true, 0.0f, 0.0f, 0.4f}, {true, true, 0.25f, 1.0f, 0.0f}},
        // On the second sample the offset lies in the upper half.
        {{false, false, 0.0f, 0.0f, 0.1f}, {true, true, 0.4f, 1.0f, 0.2f}, {true, true, 0.7f, 0.0f, 0.0f}},
        // Both fire: the first wins.
        {{true, false, 0.2f, 0.5f, 0.0f}, {true, true, 0.8f, 1.0f, 0.0f}, {true, true, 0.1f, 0.5f, 0.0f}},
        // Neither: no trigger, the gate of either sample, the first regularity.
        {{false, false, 0.9f, 0.25f, 0.0f},
         {false, true, 0.9f, 1.0f, 0.0f},
         {false, true, 0.0f, 0.25f, 0.0f}},
        {{false, false, 0.0f, 1.0f, 0.0f},
         {false, false, 0.0f, 0.0f, 0.0f},
         {false, false, 0.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        const T in[2] = {c.first, c.second};
        T out[1];
        out[0] = {false, false, -1.0f, -1.0f, -1.0f};
        HalfRate::ReduceTriggers(in, out, 1);
        EXPECT_EQ(out[0].trigger, c.expected.trigger);
        EXPECT_EQ(out[0].gate, c.expected.gate);
        EXPECT_FLOAT_EQ(out[0].subsample, c.expected.subsample);
        EXPECT_EQ(out[0].regularity, c.expected.regularity);
        EXPECT_EQ(out[0].phase, 0.0f);
    }
}

TEST(GranularProcessor, HalfRateTapsTakeTheFirstOfEachPairAtHalfTheDelay)
{
    DelayController::Output in[4] = {};
    const int32_t delays[8] = {0, 1023, 1024, 68 * 1024 + 1, 2048 * 1024, 511, 1, 512000 * 1024};
    for (int k = 0; k < 8; ++k)
    {
        in[0].tap[k] = {delays[k], 0.125f * static_cast<float>(k)};
        in[1].tap[k] = {777 * 1024, 1.0f}; // the second of the pair is dropped
        in[2].tap[k] = {2 * delays[k] + 1, 0.5f};
    }
    in[0].flag = true;
    DelayController::Output out[2];
    HalfRate::ReduceTaps(in, out, 2);
    const int32_t halved[8] = {0, 511, 512, 34 * 1024, 1024 * 1024, 255, 0, 256000 * 1024};
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(out[0].tap[k].delay, halved[k]) << k;
        EXPECT_EQ(out[0].tap[k].gain, 0.125f * static_cast<float>(k)) << k;
        EXPECT_EQ(out[1].tap[k].delay, delays[k]) << k; // (2d + 1) / 2 truncates to d
        EXPECT_EQ(out[1].tap[k].gain, 0.5f) << k;
    }
    EXPECT_FALSE(out[0].flag);
}

} // namespace
} // namespace mirel
