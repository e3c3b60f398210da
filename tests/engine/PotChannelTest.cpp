#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirelport
{
namespace
{

using PotChannel = Engine::PotChannel;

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

} // namespace
} // namespace mirelport
