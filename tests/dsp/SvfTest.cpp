#include "dsp/Svf.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirel
{
namespace
{

// Steady-state amplitude of each output for a unit sine at frequency f (fraction of the rate),
// from the RMS over whole periods.
Svf::Outputs Response(float cutoff, float resonance, float f)
{
    Svf svf;
    svf.Init();
    svf.SetFrequencyAndResonance(cutoff, resonance);
    double lp = 0, bp = 0, hp = 0;
    const int settle = static_cast<int>(20.0f / std::min(cutoff, f));
    const int measured = static_cast<int>(std::lround(4.0 / f));
    for (int i = 0; i < settle + measured; ++i)
    {
        const Svf::Outputs o = svf.Process(static_cast<float>(std::sin(2.0 * M_PI * f * i)));
        if (i >= settle)
        {
            lp += o.lp * o.lp;
            bp += o.bp * o.bp;
            hp += o.hp * o.hp;
        }
    }
    auto amplitude = [measured](double sum) { return static_cast<float>(std::sqrt(2.0 * sum / measured)); };
    return {amplitude(lp), amplitude(bp), amplitude(hp)};
}

TEST(Svf, TangentApproximationTracksTanPiF)
{
    Svf svf;
    svf.Init();
    for (float f = 0.001f; f < 0.25f; f *= 1.5f)
    {
        svf.SetFrequencyAndDamping(f, 2.0f);
        EXPECT_NEAR(svf.g(), std::tan(M_PI * f), 0.01 * std::tan(M_PI * f)) << f;
        EXPECT_FLOAT_EQ(svf.h(), 1.0f / (1.0f + 2.0f * svf.g() + svf.g() * svf.g()));
    }
}

TEST(Svf, OutputsHaveTheirTwoPoleResponses)
{
    // At the cutoff the low- and high-pass gains equal the resonance; far from it they pass or
    // block.
    const Svf::Outputs atCutoff = Response(0.01f, 0.5f, 0.01f);
    EXPECT_NEAR(atCutoff.lp, 0.5f, 0.01f);
    EXPECT_NEAR(atCutoff.hp, 0.5f, 0.01f);
    const Svf::Outputs below = Response(0.1f, 0.7071f, 0.001f);
    EXPECT_NEAR(below.lp, 1.0f, 0.01f);
    EXPECT_LT(below.hp, 0.001f);
    const Svf::Outputs above = Response(0.001f, 0.7071f, 0.1f);
    EXPECT_LT(above.lp, 0.001f);
    EXPECT_NEAR(above.hp, 1.0f, 0.01f);

    // DC is fully removed by the high-pass and fully passed by the low-pass.
    Svf svf;
    svf.Init();
    svf.SetFrequencyAndResonance(40.0f / 48000.0f, 0.5f);
    Svf::Outputs o{0, 0, 0};
    for (int i = 0; i < 48000; ++i)
        o = svf.Process(0.25f);
    EXPECT_NEAR(o.hp, 0.0f, 1e-6);
    EXPECT_NEAR(o.lp, 0.25f, 1e-5);
}

} // namespace
} // namespace mirel
