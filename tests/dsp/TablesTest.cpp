/*
 * Checks the lookup tables and the small math and mu-law functions against values computed
 * independently in double precision. Table entries are compared with their formulas first, and the
 * function tests then use some of those entries as expected results. Tolerances are used where
 * rounding is expected, while exact comparison marks values that must come out bit for bit, such
 * as unity ratios and saturation limits. Edge inputs such as NaN, infinity and out-of-range values
 * are covered too.
 */
#include "dsp/Tables.h"
#include "dsp/DspMath.h"
#include "dsp/MuLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace mirel
{
namespace
{

TEST(Tables, SineCoversAPeriodAndAQuarterWithExactQuadrants)
{
    // 1024 entries for the period, 256 for the extra quarter and one closing entry, so a cosine
    // lookup at offset 256 needs no wrapping.
    ASSERT_EQ(lut_sine.size(), 1281u);
    for (size_t i = 0; i < lut_sine.size(); ++i)
        EXPECT_NEAR(lut_sine[i], std::sin(2.0 * M_PI * static_cast<double>(i) / 1024.0), 1e-7) << i;
    // The quadrant points are compared exactly, since std::sin of a rounded multiple of pi need
    // not return a true zero.
    EXPECT_EQ(lut_sine[0], 0.0f);
    EXPECT_EQ(lut_sine[256], 1.0f);
    EXPECT_EQ(lut_sine[512], 0.0f);
    EXPECT_EQ(lut_sine[768], -1.0f);
    EXPECT_EQ(lut_sine[1280], 1.0f);
    // The cosine is the entry a quarter period further on.
    for (int i = 0; i <= 1024; i += 37)
        EXPECT_NEAR(lut_sine[i + 256], std::cos(2.0 * M_PI * i / 1024.0), 1e-7) << i;
}

TEST(Tables, PitchRatiosFollowTheirExponentials)
{
    for (int i = 0; i < 256; ++i)
    {
        // One entry is one semitone, with unity at index 128. In the low table one entry is 1/256
        // semitone, and 12 * 256 = 3072 steps make an octave.
        const double high = std::pow(2.0, (i - 128) / 12.0);
        const double low = std::pow(2.0, i / 3072.0);
        // The tolerance scales with the ratio because the high table spans more than 21 octaves.
        EXPECT_NEAR(lut_pitch_ratio_high[i], high, high * 1e-7) << i;
        EXPECT_NEAR(lut_pitch_ratio_low[i], low, low * 1e-7) << i;
    }
    EXPECT_EQ(lut_pitch_ratio_high[128], 1.0f);
    for (int octave = -10; octave <= 10; ++octave)
        EXPECT_EQ(lut_pitch_ratio_high[128 + 12 * octave], std::ldexp(1.0f, octave)) << octave;
    EXPECT_EQ(lut_pitch_ratio_low[0], 1.0f);
}

// Decoded G.711 level of a code, written from the segment/mantissa description in 14-bit units.
double MuLawLevel(int code)
{
    // Codes are stored with their bits inverted. Code 0x80 becomes 0x7F: positive, exponent 7,
    // mantissa 15, so the magnitude is (63 << 7) - 33 = 8031. Times 4 that is 32124 on the 16-bit
    // scale, or 0.98035.
    const int c = ~code & 0xFF;
    const int exponent = (c >> 4) & 7;
    const int mantissa = c & 15;
    const int magnitude14 = ((2 * mantissa + 33) << exponent) - 33;
    return ((c & 0x80) != 0 ? -4.0 : 4.0) * magnitude14 / 32768.0;
}

TEST(Tables, MuLawDecodingIsTheRoundedG711Level)
{
    for (int code = 0; code < 256; ++code)
    {
        // The table holds levels rounded to five decimals, so the reference is rounded the same
        // way.
        const double expected = std::round(MuLawLevel(code) * 100000.0) / 100000.0;
        EXPECT_FLOAT_EQ(lut_ulaw_f[code], static_cast<float>(expected)) << code;
        // Codes c and c ^ 0x80 are the same level with opposite signs.
        EXPECT_EQ(lut_ulaw_f[code], -lut_ulaw_f[code ^ 0x80]) << code;
    }
    struct Case
    {
        int code;
        float value;
    } cases[] = {{0x00, -0.98035f}, {0x70, -0.00366f}, {0x7E, -0.00024f},
                 {0x7F, 0.0f},      {0xFF, 0.0f},      {0x80, 0.98035f}};
    for (const Case& c : cases)
        EXPECT_EQ(lut_ulaw_f[c.code], c.value) << c.code;
}

TEST(MuLaw, EncodesTheFullSixteenBitRangeMonotonicallyWithinTheSegmentStep)
{
    std::set<int> codes;
    float previous = -2.0f;
    // The counter is an int because an int16_t could never exceed 32767 and end the loop.
    for (int x = -32768; x <= 32767; ++x)
    {
        const uint8_t code = EncodeMuLaw(static_cast<int16_t>(x));
        codes.insert(code);
        const float decoded = DecodeMuLaw(code);
        ASSERT_GE(decoded, previous) << x;
        previous = decoded;
        // Half a segment step (1/32 of the magnitude, at least 4) plus the bias and the >> 2.
        const double bound = (std::abs(x) / 32.0 + 12.0) / 32768.0 + 1e-5;
        // At x = 32767 the decoded peak is about 32124, an error of 643 steps, and the bound
        // allows about 1036. The final 1e-5 covers the five-decimal rounding of the table.
        ASSERT_LE(std::abs(decoded - x / 32768.0), bound) << x;
    }
    // Every code is used except 0x7F, the negative zero that only the decoder knows.
    EXPECT_EQ(codes.size(), 255u);
    EXPECT_EQ(codes.count(0x7F), 0u);
    // Each decoded level encodes back to its own code.
    for (int code = 0; code < 256; ++code)
    {
        // 0x7F decodes to zero, and zero encodes to 0xFF, so this code can't survive the round
        // trip.
        if (code == 0x7F)
            continue;
        const int level = static_cast<int>(std::lround(MuLawLevel(code) * 32768.0));
        EXPECT_EQ(EncodeMuLaw(static_cast<int16_t>(level)), code) << code;
    }
}

TEST(MuLaw, FloatEdgeValues)
{
    EXPECT_EQ(EncodeMuLaw(0.0f), 0xFF);
    EXPECT_EQ(DecodeMuLaw(0xFF), 0.0f);
    EXPECT_EQ(EncodeMuLaw(1.0f), 0x80);
    EXPECT_EQ(DecodeMuLaw(0x80), 0.98035f);
    EXPECT_EQ(EncodeMuLaw(-1.0f), 0x00);
    // Input beyond full scale saturates to the same codes as 1 and -1.
    EXPECT_EQ(EncodeMuLaw(5.0f), 0x80);
    EXPECT_EQ(EncodeMuLaw(-5.0f), 0x00);
}

TEST(DspMath, SemitonesToRatio)
{
    EXPECT_EQ(SemitonesToRatio(0.0f), 1.0f);
    EXPECT_EQ(SemitonesToRatio(12.0f), 2.0f);
    EXPECT_EQ(SemitonesToRatio(-12.0f), 0.5f);
    EXPECT_EQ(SemitonesToRatio(24.0f), 4.0f);
    EXPECT_EQ(SemitonesToRatio(0.5f), lut_pitch_ratio_low[128]);
    // The split rounds down, not toward zero: -0.5 is semitone -1 (entry 127) plus a fraction of
    // 0.5 (entry 128).
    EXPECT_EQ(SemitonesToRatio(-0.5f), lut_pitch_ratio_high[127] * lut_pitch_ratio_low[128]);
    // The fraction is truncated to 1/256 semitone, never rounded up.
    EXPECT_EQ(SemitonesToRatio(1.0f / 256.0f - 1e-5f), 1.0f);
    for (float s = -60.0f; s <= 60.0f; s += 0.37f)
    {
        const double exact = std::pow(2.0, s / 12.0);
        EXPECT_LE(SemitonesToRatio(s), exact * (1.0 + 1e-6)) << s;
        // Truncation can lose at most one fraction step, a factor of 2^(-1/3072), so the result
        // lies between that and the exact ratio.
        EXPECT_GE(SemitonesToRatio(s), exact * std::pow(2.0, -1.0 / 3072.0) * (1.0 - 1e-6)) << s;
    }
    // Out of range and NaN stay inside the tables.
    EXPECT_EQ(SemitonesToRatio(-500.0f), lut_pitch_ratio_high[0]);
    EXPECT_EQ(SemitonesToRatio(500.0f), lut_pitch_ratio_high[255] * lut_pitch_ratio_low[255]);
    EXPECT_EQ(SemitonesToRatio(NAN), lut_pitch_ratio_high[0]);
}

TEST(DspMath, SmoothstepAndHermite)
{
    EXPECT_EQ(Smoothstep(0.0f), 0.0f);
    EXPECT_EQ(Smoothstep(0.5f), 0.5f);
    EXPECT_EQ(Smoothstep(1.0f), 1.0f);
    for (float t = 0.0f; t < 1.0f; t += 0.125f)
    {
        EXPECT_FLOAT_EQ(Smoothstep(t) + Smoothstep(1.0f - t), 1.0f) << t;
        // Equal samples give that value everywhere.
        EXPECT_EQ(InterpolateHermite(0.3f, 0.3f, 0.3f, 0.3f, t), 0.3f) << t;
        // Central-difference tangents make the cubic exact on quadratics.
        auto q = [](float x) { return 0.5f * x * x - 2.0f * x + 1.0f; };
        // For q the tangent at 0 is (q(1) - q(-1)) / 2 = (-0.5 - 3.5) / 2 = -2, which equals the
        // true slope.
        EXPECT_NEAR(InterpolateHermite(q(-1), q(0), q(1), q(2), t), q(t), 1e-6) << t;
    }
    // At t = 0 the second sample must come back exactly, whatever its neighbours are.
    EXPECT_EQ(InterpolateHermite(5.0f, -0.25f, 9.0f, 2.0f, 0.0f), -0.25f);
}

TEST(DspMath, FloatToInt16TruncatesAndSaturates)
{
    // The scale is 32768, so 1.0 lands one past the largest int16 and saturates while -1.0 just
    // fits. Fractions are dropped toward zero: -100.9 becomes -100, not -101. NaN maps to 0.
    struct Case
    {
        float in;
        int out;
    } cases[] = {{0.0f, 0},
                 {1.0f, 32767},
                 {-1.0f, -32768},
                 {0.5f, 16384},
                 {-0.5f, -16384},
                 {2.0f, 32767},
                 {-2.0f, -32768},
                 {1e-6f, 0},
                 {-1e-6f, 0},
                 {100.0f / 32768.0f + 1e-7f, 100},
                 {-100.9f / 32768.0f, -100},
                 {NAN, 0},
                 {INFINITY, 32767},
                 {-INFINITY, -32768}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToInt16(c.in), c.out) << c.in;
}

} // namespace
} // namespace mirel
