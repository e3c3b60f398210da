/*
 * Checks the conversions between parameter values and their displayed text: a general reader for a
 * number with an optional unit, and the LFO shape, rate and depth texts in both directions. The
 * first two tests compare fixed tables of input and output. The third sends text through the
 * parser and back through the formatter, so the two directions have to agree. The functions are
 * called directly, without a processor, and a failed parse shows up as an empty optional.
 */
#include "plugin/ParameterTexts.h"

#include "plugin/core/LfoShapes.h"

#include <gtest/gtest.h>

namespace texts = qn::texts;

TEST(ParameterTexts, NumbersReadAloneOrWithTheirUnitAndNothingElse)
{
    struct Case
    {
        const char* text;
        bool reads;
        double value;
        // Index into the unit list handed to number(): with {"db", "hz"}, "+3db" gives 0 and ".5
        // hz" gives 1.
        int unit; // -1 bare
    };
    const Case cases[] = {
        {"42", true, 42, -1},    {" -6.5 ", true, -6.5, -1}, {"+3db", true, 3, 0},     {"3 DB", true, 3, 0},
        {".5 hz", true, 0.5, 1}, {"1e3", true, 1000, -1},    {"330  ms", false, 0, 0}, {"abc", false, 0, 0},
        {"40abc", false, 0, 0},  {"", false, 0, 0},          {"db", false, 0, 0},      {"nan", false, 0, 0},
        {"inf db", false, 0, 0}, {"-inf", false, 0, 0},      {"1e999", false, 0, 0},   {"0x10", false, 0, 0},
        {"- 3", false, 0, 0},    {"3 db hz", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Matches none of the expected units, so a bare "42" passes only if number() really wrote
        // -1.
        int unit = -7;
        const auto v = texts::number(c.text, {"db", "hz"}, &unit);
        ASSERT_EQ(v.has_value(), c.reads) << "'" << c.text << "'";
        if (!c.reads)
            continue;
        EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        EXPECT_EQ(unit, c.unit) << c.text;
    }
    // A unit the caller does not list is trailing text.
    EXPECT_FALSE(texts::number("330 ms", {"s"}));
    EXPECT_TRUE(texts::number("330 ms", {"s", "ms"}));
}

TEST(ParameterTexts, LfoTexts)
{
    // Positions scale to steps of 1/17: 0.5 * 17 = 8.5 goes up to step 9, while a position just
    // under 0.5 / 17 still rounds down to step 0. Positions outside 0 to 1 take the nearer end.
    const std::pair<float, const char*> shapes[] = {{0.0f, "sine"},
                                                    {0.5f, "rise"}, // 8.5 rounds up
                                                    {0.5f / 17.0f - 1e-4f, "sine"},
                                                    {1.0f, "noise"},
                                                    {7.0f, "noise"},
                                                    {-1.0f, "sine"}};
    for (const auto& [position, text] : shapes)
        EXPECT_EQ(texts::lfoShape(position), text) << position;

    struct Case
    {
        float rate;
        bool synced;
        const char* text;
    };
    // The unsynced rate is exponential, 0.02 * 10^(4 * rate) hz, so 0.7 gives 0.02 * 10^2.8 =
    // 12.6. Decimals drop as the number grows: 2.00, 12.6, 126.
    const Case rates[] = {
        {0.0f, false, "0.02 hz"}, {0.5f, false, "2.00 hz"}, {0.7f, false, "12.6 hz"},
        {0.8f, false, "31.7 hz"}, {1.0f, false, "200 hz"},  {0.9f, false, "79.6 hz"},
        {0.95f, false, "126 hz"}, {0.0f, true, "8 bars"},   {0.5f, true, "1/8 d"},
        {1.0f, true, "1/32"},     {0.99f, true, "1/32"},
    };
    for (const auto& c : rates)
        EXPECT_EQ(texts::lfoRate(c.rate, c.synced), c.text) << c.rate << " " << c.synced;

    const std::pair<float, const char*> depths[] = {
        {0.5f, "50%"}, {-1.0f, "-100%"}, {0.004f, "0%"}, {-0.256f, "-26%"}};
    for (const auto& [depth, text] : depths)
        EXPECT_EQ(texts::lfoDepth(depth), text) << depth;
}

// What an LFO text shows reads back as a value that shows it again, in any case and spacing.
TEST(ParameterTexts, LfoTextsReadBackAsTheyAreShown)
{
    for (int i = 0; i < tessel::lfo::kShapeCount; ++i)
    {
        const juce::String name = tessel::lfo::frameName(i);
        for (const auto& typed : {name, name.toUpperCase(), "  " + name.replace(" ", "   ") + " "})
        {
            const auto v = texts::lfoShapeValue(typed);
            ASSERT_TRUE(v) << typed;
            EXPECT_FLOAT_EQ(*v, (float)i / 17.0f) << typed;
            EXPECT_EQ(texts::lfoShape(*v), name);
        }
    }
    for (int d = 0; d < tessel::lfo::kDivisionCount; ++d)
    {
        const juce::String name = tessel::lfo::kDivisionNames[(size_t)d];
        EXPECT_EQ(texts::division(name.toUpperCase()), d) << name;
        const auto v = texts::lfoRateValue(name);
        ASSERT_TRUE(v) << name;
        EXPECT_EQ(texts::lfoRate(*v, true), name);
    }
    struct Typed
    {
        const char* text;
        const char* shown; // unsynced
    };
    // A bare number counts as hertz, and values beyond the range are pulled to its ends: 500 reads
    // as 200 hz and -3 as 0.02 hz.
    const Typed hz[] = {{"0.81 hz", "0.81 hz"}, {"0.81HZ", "0.81 hz"}, {"2", "2.00 hz"},
                        {"12.6 Hz", "12.6 hz"}, {"126 hz", "126 hz"},  {"500 hz", "200 hz"},
                        {"0 hz", "0.02 hz"},    {"-3", "0.02 hz"}};
    for (const auto& c : hz)
    {
        const auto v = texts::lfoRateValue(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(texts::lfoRate(*v, false), c.shown) << c.text;
    }
    const Typed depths[] = {
        {"-25%", "-25%"}, {"40", "40%"}, {"+7 %", "7%"}, {"250%", "100%"}, {"-1000", "-100%"}};
    for (const auto& c : depths)
    {
        const auto v = texts::lfoDepthValue(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(texts::lfoDepth(*v), c.shown) << c.text;
    }

    // A shape has to be named in full: neither the shortened "squar" nor a numeric position is
    // accepted.
    for (const char* junk : {"", "sine wave", "squar", "0.5", "1/8"})
        EXPECT_FALSE(texts::lfoShapeValue(junk)) << junk;
    for (const char* junk : {"", "1/7", "1/8 x", "nan hz", "inf", "fast", "3 s"})
        EXPECT_FALSE(texts::lfoRateValue(junk)) << junk;
    for (const char* junk : {"", "50 db", "nan%", "half", "%"})
        EXPECT_FALSE(texts::lfoDepthValue(junk)) << junk;
}
