#include "engine/PotChannel.h"

#include "engine/Engine.h"
#include "tests/engine/EngineDriver.h"
#include "tests/engine/EngineTestSeam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mirelport
{
namespace
{

struct ShapeCase
{
    const char* name;
    int32_t kind;
    float knob;
    float expected;
};

// With a smoothing coefficient of 1 the output is the quantised, shaped knob itself.
TEST(PotChannel, QuantisesAndShapesLikeAHardwareKnob)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ShapeCase cases[] = {
        {"full scale is one step short of 1", PotChannel::kUnipolar, 1.0f, 65535.0f / 65536.0f},
        {"above full scale clamps", PotChannel::kUnipolar, 7.0f, 65535.0f / 65536.0f},
        {"below zero reads 0", PotChannel::kUnipolar, -0.25f, 0.0f},
        {"NaN reads 0", PotChannel::kUnipolar, nan, 0.0f},
        {"codes are truncated", PotChannel::kUnipolar, 0.5f, 32767.0f / 65536.0f},
        {"bipolar centre is 0", PotChannel::kBipolarDeadZone, 0.5f, 0.0f},
        {"bipolar dead zone above", PotChannel::kBipolarDeadZone, 0.529f, 0.0f},
        {"bipolar dead zone below", PotChannel::kBipolarDeadZone, 0.471f, 0.0f},
        {"bipolar bottom is -1", PotChannel::kBipolarDeadZone, 0.0f, -1.0f},
        {"bipolar top is +1", PotChannel::kBipolarDeadZone, 1.0f, 1.0f},
        // d = 49151/65536 - 0.5; square law beyond the dead zone.
        {"bipolar square law", PotChannel::kBipolarDeadZone, 0.75f,
         (49151.0f / 65536.0f - 0.5f) * 4.255319f * (49151.0f / 65536.0f - 0.5f - 0.03f)},
    };
    for (const ShapeCase& c : cases)
    {
        PotChannel pot;
        pot.kind = c.kind;
        pot.coefficient = 1.0f;
        pot.Process(c.knob);
        EXPECT_NEAR(pot.output, c.expected, 1e-4f) << c.name;
        if (c.expected == 0.0f)
        {
            EXPECT_EQ(pot.output, 0.0f) << c.name;
        }
    }
}

TEST(PotChannel, GlidesUpFromZeroWithTheBlockCoefficient)
{
    PotChannel pot;
    const float v = 65535.0f / 65536.0f;
    for (int k = 1; k <= 40; ++k)
    {
        pot.Process(1.0f);
        EXPECT_NEAR(pot.output, v * (1.0f - std::pow(0.95f, static_cast<float>(k))), 1e-5f) << k;
    }
}

// The time channel's output ignores moves inside its 0.001 band and trails larger ones by it.
TEST(PotChannel, HysteresisHoldsSmallMoves)
{
    struct Step
    {
        float knob;
        float expected;
    };
    auto code = [](float x) { return std::trunc(x * 65535.0f) / 65536.0f; };
    const Step steps[] = {
        {0.5f, code(0.5f) - 0.001f},       // a jump up: trails by the band
        {0.4995f, code(0.5f) - 0.001f},    // back inside the band: held
        {0.4985f, code(0.5f) - 0.001f},    // the bottom of the band: still held
        {0.4975f, code(0.4975f) + 0.001f}, // through it: trails from above
        {0.4982f, code(0.4975f) + 0.001f}, // a small rise: held
        {0.5f, code(0.5f) - 0.001f},       // through the top again
    };
    PotChannel pot;
    pot.coefficient = 1.0f;
    pot.hysteresis = 0.001f;
    for (const Step& s : steps)
    {
        pot.Process(s.knob);
        EXPECT_NEAR(pot.output, s.expected, 1e-6f) << s.knob;
    }
}

using mirelport::test::Bits;

// Update skips runs while the channel rests; block for block it must match running Process every
// time, through holds, jumps, moves too small to change the code, ramps, NaN and a state written
// from outside.
TEST(PotChannel, UpdateMatchesProcessEveryBlock)
{
    struct Config
    {
        int32_t kind;
        float coefficient;
        float hysteresis;
    };
    const Config configs[] = {{PotChannel::kUnipolar, 0.05f, 0.0f},
                              {PotChannel::kUnipolar, 0.05f, 0.001f},
                              {PotChannel::kBipolarDeadZone, 0.05f, 0.0f},
                              {PotChannel::kUnipolar, 1.0f, 0.0f}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto knobAt = [nan](int b) -> float
    {
        if (b < 600)
            return 0.3f;
        if (b < 1200)
            return 0.8f;
        if (b < 1800)
            return 0.8f + 1e-7f * static_cast<float>(b % 3); // the same 16-bit code
        if (b < 2000)
            return 0.8f - 0.002f * static_cast<float>(b - 1800); // a ramp down to 0.4
        if (b < 2600)
            return 0.4f;
        if (b < 2700)
            return nan;
        return 0.52f; // inside the bipolar dead zone
    };
    for (const Config& c : configs)
    {
        PotChannel updated, processed;
        updated.kind = processed.kind = c.kind;
        updated.coefficient = processed.coefficient = c.coefficient;
        updated.hysteresis = processed.hysteresis = c.hysteresis;
        int resting = 0;
        for (int b = 0; b < 3400; ++b)
        {
            if (b == 3000)
                updated.state = processed.state = 0.9f; // written from outside while resting
            const float knob = knobAt(b);
            updated.Update(knob);
            processed.Process(knob);
            ASSERT_EQ(Bits(updated.state), Bits(processed.state))
                << c.kind << ", " << c.hysteresis << ", block " << b;
            ASSERT_EQ(Bits(updated.output), Bits(processed.output))
                << c.kind << ", " << c.hysteresis << ", block " << b;
            resting += updated.resting() ? 1 : 0;
        }
        // The holds are long enough to settle: a good part of the blocks skip the run.
        EXPECT_GT(resting, 1200) << c.kind << ", " << c.hysteresis << ": " << resting;
    }
}

// The engine's eleven channels as a hardware panel has them: the four random amounts bipolar with
// the dead zone, the rest unipolar, and only "time" with an output dead band (0.001). Each input
// gets its own knob value so that a channel fed from the wrong input shows too; every channel
// glides up from 0, so a channel with a dead band ends that band below its state.
TEST(PotChannel, EngineChannelsHaveTheirKindAndDeadBand)
{
    struct Channel
    {
        const char* name;
        float Engine::Inputs::*input;
        float knob;
        int32_t kind;
        float hysteresis;
    };
    using I = Engine::Inputs;
    const Channel channels[Engine::kPotCount] = {
        {"time", &I::time, 0.61f, PotChannel::kUnipolar, 0.001f},
        {"size", &I::size, 0.62f, PotChannel::kUnipolar, 0.0f},
        {"shape", &I::shape, 0.63f, PotChannel::kUnipolar, 0.0f},
        {"timeRandom", &I::timeRandom, 0.72f, PotChannel::kBipolarDeadZone, 0.0f},
        {"sizeRandom", &I::sizeRandom, 0.76f, PotChannel::kBipolarDeadZone, 0.0f},
        {"shapeRandom", &I::shapeRandom, 0.81f, PotChannel::kBipolarDeadZone, 0.0f},
        {"pitchRandom", &I::pitchRandom, 0.87f, PotChannel::kBipolarDeadZone, 0.0f},
        {"density", &I::density, 0.64f, PotChannel::kUnipolar, 0.0f},
        {"feedback", &I::feedback, 0.65f, PotChannel::kUnipolar, 0.0f},
        {"dryWet", &I::dryWet, 0.66f, PotChannel::kUnipolar, 0.0f},
        {"reverb", &I::reverb, 0.67f, PotChannel::kUnipolar, 0.0f},
    };
    Engine engine;
    engine.prepare(48000.0, 512);
    for (const Channel& c : channels)
        engine.inputs.*c.input = c.knob;
    test::Drive(engine, 48000, 512, test::Silence); // 4000 codec blocks: settled

    for (int k = 0; k < Engine::kPotCount; ++k)
    {
        const Channel& c = channels[k];
        const PotChannel& pot = EngineTestSeam::potChannel(engine, k);
        const float v = std::trunc(c.knob * 65535.0f) / 65536.0f;
        const float d = v - 0.5f;
        const float shaped = c.kind == PotChannel::kUnipolar ? v : d * 4.255319f * (std::fabs(d) - 0.03f);
        EXPECT_EQ(pot.kind, c.kind) << c.name;
        EXPECT_EQ(pot.hysteresis, c.hysteresis) << c.name;
        EXPECT_NEAR(pot.state, shaped, 1e-5f) << c.name;
        EXPECT_NEAR(pot.state - pot.output, c.hysteresis, 1e-6f) << c.name;
    }
}

} // namespace
} // namespace mirelport
