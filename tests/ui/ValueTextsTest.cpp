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

TEST(ValueTexts, LfoShapeRateAndDepth)
{
    EXPECT_EQ(texts::lfoShape(0.0f), "sine");
    EXPECT_EQ(texts::lfoShape(0.5f), "rise"); // 8.5 rounds up
    EXPECT_EQ(texts::lfoShape(0.5f / 17.0f - 1e-4f), "sine");
    EXPECT_EQ(texts::lfoShape(1.0f), "noise");
    EXPECT_EQ(texts::lfoShape(7.0f), "noise");
    EXPECT_EQ(texts::lfoShape(-1.0f), "sine");

    struct Case
    {
        float norm;
        bool synced;
        const char* text;
    };
    const Case rates[] = {
        {0.0f, false, "0.02 hz"}, {0.5f, false, "2.00 hz"}, {0.7f, false, "12.6 hz"},
        {0.8f, false, "31.7 hz"}, {1.0f, false, "200 hz"},  {0.9f, false, "79.6 hz"},
        {0.95f, false, "126 hz"}, {0.0f, true, "8 bars"},   {0.5f, true, "1/8 d"},
        {1.0f, true, "1/32"},     {0.99f, true, "1/32"},
    };
    for (const auto& c : rates)
        EXPECT_EQ(texts::lfoRate(c.norm, c.synced), c.text) << c.norm << " " << c.synced;

    EXPECT_EQ(texts::lfoDepth(0.5f), "50");
    EXPECT_EQ(texts::lfoDepth(-1.0f), "-100");
    EXPECT_EQ(texts::lfoDepth(0.004f), "0");
    EXPECT_EQ(texts::lfoDepth(-0.256f), "-26");
}
