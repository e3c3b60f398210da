/*
 * Searches the dsp.ttl of a built LV2 bundle as plain text, without a Turtle parser, so the tests
 * depend on its line layout. They exist only when QUORLEN_LV2_BUNDLE is defined. A file that
 * cannot be read gives an empty string, so each test first asserts some text that must be there.
 */
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#ifdef QUORLEN_LV2_BUNDLE
namespace
{
juce::String manifest()
{
    return juce::File(QUORLEN_LV2_BUNDLE).getChildFile("dsp.ttl").loadFileAsString();
}

// Parses the number that follows the first occurrence of key and ignores the text after it. A
// missing key gives 0.
double numberAfter(const juce::String& statement, const char* key)
{
    return statement.fromFirstOccurrenceOf(key, false, false).trimStart().getDoubleValue();
}
} // namespace

// Hosts read an enumerated parameter's scale points in the units of its range: every point of
// every enumeration is a whole number inside the range, and "quality" lists its four items as 0 .. 3.
TEST(Lv2Manifest, ScalePointsAreInTheParametersPlainUnits)
{
    const auto text = manifest();
    ASSERT_TRUE(text.contains("plug:quality")) << "no manifest at " << QUORLEN_LV2_BUNDLE;
    int enumerations = 0;
    // A match begins at the newline, so stepping one character on is enough to find the next
    // statement.
    for (int start = 0; (start = text.indexOf(start, "\nplug:")) >= 0; ++start)
    {
        const auto block = text.substring(start + 1).upToFirstOccurrenceOf("\n\n", false, false);
        if (!block.contains("lv2:enumeration"))
            continue;
        ++enumerations;
        SCOPED_TRACE(block.upToFirstOccurrenceOf("\n", false, false));
        const double low = numberAfter(block, "lv2:minimum"), high = numberAfter(block, "lv2:maximum");
        juce::StringArray labels;
        std::vector<double> values;
        // Each step cuts through the "rdf:value" just read, so the next label found belongs to the
        // next point. This relies on the label preceding the value within a point.
        for (auto point = block.fromFirstOccurrenceOf("lv2:scalePoint", false, false);
             point.contains("rdf:value"); point = point.fromFirstOccurrenceOf("rdf:value", false, false))
        {
            labels.add(point.fromFirstOccurrenceOf("rdfs:label \"", false, false)
                           .upToFirstOccurrenceOf("\"", false, false));
            values.push_back(numberAfter(point, "rdf:value"));
        }
        // Without points the range checks below would pass without testing anything.
        ASSERT_FALSE(values.empty());
        for (size_t i = 0; i < values.size(); ++i)
        {
            // Normalised values would fail here: the second of four items would be 0.333 instead
            // of 1.
            EXPECT_EQ(values[i], std::round(values[i])) << labels[(int)i];
            EXPECT_GE(values[i], low);
            EXPECT_LE(values[i], high);
        }
        if (block.startsWith("plug:quality"))
        {
            EXPECT_EQ(labels, juce::StringArray({"dirty tape", "clean tape", "vintage digital", "digital"}));
            EXPECT_EQ(values, std::vector<double>({0, 1, 2, 3}));
        }
    }
    EXPECT_GE(enumerations, 3); // mode, quality, source and the switches
}

TEST(Lv2Manifest, HasNoEmptyAuthorEmail)
{
    const auto text = manifest();
    // Shows that the maintainer entry is present, so the two absence checks have something to
    // examine.
    ASSERT_TRUE(text.contains("doap:maintainer"));
    EXPECT_FALSE(text.contains("mbox <>"));
    EXPECT_FALSE(text.contains("mailto:>"));
}
#endif
