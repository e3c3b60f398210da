/*
 * Checks the curve of the scalar soft clipper, then uses that scalar function as the reference for
 * the four-lane one. Edge values and a fine sweep go through both, and the results must match bit
 * for bit, so a change in the rounding of either needs the same change in the other.
 */
#include "dsp/SoftClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mirel
{
namespace
{

TEST(SoftClip, IsOddMonotonicAndReachesFullScaleAtThree)
{
    EXPECT_EQ(SoftClip(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(SoftClip(3.0f), 1.0f);
    EXPECT_EQ(SoftClip(7.0f), 1.0f);
    EXPECT_EQ(SoftClip(-7.0f), -1.0f);
    // The sweep starts at -3, where the curve is at -1, so the first comparison is already a real
    // one.
    float previous = -1.0f;
    for (float z = -3.0f; z <= 3.0f; z += 0.01f)
    {
        const float y = SoftClip(z);
        EXPECT_GE(y, previous - 1e-6f) << z; // flat to float rounding at the ends
        EXPECT_FLOAT_EQ(y, -SoftClip(-z)) << z;
        previous = y;
    }
    EXPECT_NEAR(SoftClip(0.01f), 0.01f, 1e-6f); // unity slope at the centre
}

TEST(SoftClip, FourLanesAreSoftClipOfEach)
{
    // The sweep crosses the clip points and the centre; the ends include infinities and NaN.
    std::vector<float> z = {3.0f,
                            -3.0f,
                            std::nextafter(3.0f, 0.0f),
                            std::nextafter(-3.0f, 0.0f),
                            std::nextafter(3.0f, 4.0f),
                            INFINITY,
                            -INFINITY,
                            NAN,
                            -0.0f,
                            1e-30f};
    // The step is 1/512, exact in binary, so x lands on -3, 0 and 3 without drift.
    for (float x = -4.0f; x <= 4.0f; x += 0.001953125f)
        z.push_back(x);
    // Whole groups of four keep z[i + 3] in range: 10 + 4097 values need one filler.
    while (z.size() % 4 != 0)
        z.push_back(0.5f);
    for (size_t i = 0; i < z.size(); i += 4)
    {
        const tarnlib::Float4 y = SoftClipFour(tarnlib::Float4{z[i], z[i + 1], z[i + 2], z[i + 3]});
        for (int m = 0; m < 4; ++m)
        {
            const float expected = SoftClip(z[i + m]);
            // Compared as bits because NaN never equals itself and -0 equals +0 as floats.
            uint32_t a, b;
            std::memcpy(&a, &expected, sizeof a);
            std::memcpy(&b, &y[m], sizeof b);
            ASSERT_EQ(a, b) << z[i + m];
        }
    }
}

} // namespace
} // namespace mirel
