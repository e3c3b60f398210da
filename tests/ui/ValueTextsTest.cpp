#include "ui/ValueTexts.h"

#include <gtest/gtest.h>

namespace texts = qn::ui::texts;

namespace
{
const juce::String kOwn = "own";
juce::String divide(int ratio)
{
    return juce::String::fromUTF8("\xc3\xb7") + juce::String(ratio);
}
} // namespace

TEST(ValueTexts, SyncedDensityIsADividerOffOrAProbability)
{
    struct Case
    {
        float value;
        juce::String text;
    };
    // Values next to each other pin the edges of the off zone: -4 is still a divider and 4 already
    // a probability, while -3.99 and 3.99 read off.
    const Case cases[] = {
        {-100.0f, divide(1)}, {-90.0f, divide(2)}, {-50.0f, divide(6)}, {-20.0f, divide(12)},
        {-4.0f, divide(16)},  {-3.99f, "off"},     {0.0f, "off"},       {3.99f, "off"},
        {4.0f, "0%"},         {40.0f, "15%"},      {60.0f, "36%"},      {100.0f, "100%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts::density(c.value, false, true, 0.5f, 4.0f, kOwn), c.text) << c.value;
    // The same in delay mode: synced wins over the delay time.
    EXPECT_EQ(texts::density(-100.0f, true, true, 0.5f, 4.0f, kOwn), divide(1));
    // Free running in grain mode: the parameter's own text.
    EXPECT_EQ(texts::density(40.0f, false, false, 0.5f, 4.0f, kOwn), kOwn);
}

TEST(ValueTexts, DelayModeDensityIsTheDelayTime)
{
    struct Case
    {
        float value, rate, seconds;
        juce::String text;
    };
    // The exponent falls in proportion to the distance from the centre, from 0 to -9 at either
    // end, so 50 gives 2^-4.5 * 4 s = 0.177 s. The rate then divides the time by 2^(4 * (rate -
    // 0.5)), which is 1 at 0.5 and 4 at 1.0.
    const Case cases[] = {
        {0.0f, 0.5f, 4.0f, "4.0 s"},    // the centre is the whole buffer
        {0.0f, 0.5f, 16.0f, "16.0 s"},  // "dirty tape"
        {0.0f, 0.75f, 4.0f, "2.0 s"},   // rate 2x halves it
        {0.0f, 1.0f, 4.0f, "1.0 s"},    // rate 4x
        {100.0f, 0.5f, 4.0f, "8 ms"},   // 2^-9 of 4 s = 7.8 ms
        {-100.0f, 0.5f, 4.0f, "8 ms"},  // both sides get shorter
        {50.0f, 0.5f, 4.0f, "177 ms"},  // 2^(-18 * 0.25) * 4 s
        {100.0f, 1.0f, 0.001f, "1 ms"}, // never reads 0 ms
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts::density(c.value, true, false, c.rate, c.seconds, kOwn), c.text)
            << c.value << " " << c.rate << " " << c.seconds;
}

TEST(ValueTexts, GrainClockRateAndSize)
{
    struct Case
    {
        float norm;
        const char* text;
    };
    const Case synced[] = {{0.0f, "1 bar"},   {0.05f, "1 bar"}, {0.09f, "1/2"}, {0.5f, "1/8"},
                           {0.84f, "1/16 t"}, {0.92f, "1/32"},  {1.0f, "1/32"}, {-1.0f, "1 bar"}};
    for (const auto& c : synced)
        EXPECT_EQ(texts::rate(true, c.norm, kOwn), c.text) << c.norm;
    EXPECT_EQ(texts::rate(false, 1.0f, kOwn), kOwn);
    EXPECT_EQ(texts::size(true, kOwn), "off");
    EXPECT_EQ(texts::size(false, kOwn), kOwn);
}

// A value typed in the units a readout shows reads back as that readout.
TEST(ValueTexts, TypedReadoutUnitsReadBackAsShown)
{
    for (const char* division : {"1 bar", "1/2", "1/4 d", "1/4", "1/8 d", "1/4 t", "1/8", "1/16 d", "1/8 t",
                                 "1/16", "1/16 t", "1/32"})
    {
        const auto v = texts::rateValue(juce::String(division).toUpperCase());
        ASSERT_TRUE(v) << division;
        EXPECT_EQ(texts::rate(true, *v, kOwn), division);
    }
    for (const char* other : {"2 bars", "8 bars", "2x", "1/7", ""}) // beyond the grain clock, or no division
        EXPECT_FALSE(texts::rateValue(other)) << other;

    // Synced: every divider and a sweep of probabilities, typed as shown or with "/".
    const auto synced = [](const juce::String& text, float current)
    { return texts::densityValue(text, current, false, true, 0.5f, 4.0f); };
    for (int ratio : {1, 2, 3, 4, 6, 8, 12, 16})
        for (const auto& typed : {divide(ratio), "/" + juce::String(ratio), divide(ratio) + " "})
        {
            const auto v = synced(typed, 50.0f);
            ASSERT_TRUE(v) << typed;
            EXPECT_EQ(texts::density(*v, false, true, 0.5f, 4.0f, kOwn), divide(ratio)) << typed;
        }
    for (int percent = 0; percent <= 100; percent += 3)
    {
        const juce::String text = juce::String(percent) + "%";
        const auto v = synced(text, -50.0f);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(texts::density(*v, false, true, 0.5f, 4.0f, kOwn), text);
    }
    EXPECT_EQ(texts::density(*synced("250%", 0.0f), false, true, 0.5f, 4.0f, kOwn), "100%");
    for (const char* other : {"off", "40", "/5", "Ã·", "x%", "nan%"}) // the parameter's own, or nothing
        EXPECT_FALSE(synced(juce::String::fromUTF8(other), 0.0f)) << other;

    // Delay mode, free running: times in ms or s; a bare number in the unit on show; the side of
    // the centre the knob is on stays.
    struct Case
    {
        const char* text;
        float current, rate, seconds;
        const char* shown;
    };
    const Case delays[] = {
        {"330 ms", 50.0f, 0.5f, 4.0f, "330 ms"},   {"330MS", -50.0f, 0.5f, 4.0f, "330 ms"},
        {"1.5 s", 10.0f, 0.5f, 4.0f, "1.5 s"},     {"250", 50.0f, 0.5f, 4.0f, "250 ms"}, // shows 177 ms
        {"2", 0.0f, 0.5f, 4.0f, "2.0 s"},                                                // shows 4.0 s
        {"330 ms", 30.0f, 0.75f, 16.0f, "330 ms"}, {"1 ms", 50.0f, 0.5f, 4.0f, "8 ms"},  // the shortest
        {"60 s", 50.0f, 0.5f, 4.0f, "4.0 s"},                                            // the longest
        {"0 ms", 50.0f, 0.5f, 4.0f, "8 ms"},
    };
    for (const auto& c : delays)
    {
        const auto v = texts::densityValue(c.text, c.current, true, false, c.rate, c.seconds);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(*v < 0.0f, c.current < 0.0f) << c.text;
        EXPECT_EQ(texts::density(*v, true, false, c.rate, c.seconds, kOwn), c.shown) << c.text;
    }
    for (const char* other : {"off", "abc", "3 hz", "nan ms"})
        EXPECT_FALSE(texts::densityValue(other, 50.0f, true, false, 0.5f, 4.0f)) << other;
    // Grain mode, free running: the parameter's own numbers.
    EXPECT_FALSE(texts::densityValue("330 ms", 50.0f, false, false, 0.5f, 4.0f));
}
