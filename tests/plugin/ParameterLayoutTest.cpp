/*
 * Holds the processor's parameters to a fixed table, then checks how their values turn into text
 * and back. The table is compared with both the processor's list and the ids in qn::ids, so an id
 * or a change of order has to be made in all three. The fixture's helpers convert between plain
 * values and the 0 to 1 values JUCE works in, which lets the cases be written in the units a user
 * sees. The last tests set values first, because unreadable text gives back the current value and
 * a rate's text depends on its LFO's sync switch.
 */
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row for each parameter, in plain units, not 0 to 1. For a choice the end is the last index,
// so 0 to 3 means four items.
struct Expected
{
    const char* id;
    const char* name;
    char kind; // f float, c choice, b bool
    float start, end, defaultValue;
};

// Creation order is what hosts and saved automation rely on. The ids are spelt out here on purpose:
// they are what saved states, patches and hosts hold, so a change to the id table shows up here.
const Expected kExpected[] = {
    {"time", "time", 'f', 0, 100, 10},
    {"size", "size", 'f', -100, 100, 30},
    {"shape", "shape", 'f', 0, 100, 50},
    {"pitch", "pitch", 'f', -24, 24, 0},
    {"timeRnd", "time random", 'f', -100, 100, 0},
    {"sizeRnd", "size random", 'f', -100, 100, 0},
    {"shapeRnd", "shape random", 'f', -100, 100, 0},
    {"pitchRnd", "pitch random", 'f', -100, 100, 0},
    {"chord", "chord", 'f', 0, 12, 2},
    {"mode", "mode", 'c', 0, 1, 0},
    {"density", "density", 'f', -100, 100, 40},
    {"rate", "rate", 'f', 0, 1, 0.5f},
    {"sync", "sync", 'b', 0, 1, 0},
    {"seed", "seed", 'b', 0, 1, 0},
    {"quality", "quality", 'c', 0, 3, 3},
    {"source", "source", 'c', 0, 1, 0},
    {"gain", "input gain", 'f', -24, 12, 0},
    {"freeze", "freeze", 'b', 0, 1, 0},
    {"feedback", "feedback", 'f', 0, 100, 0},
    {"dryWet", "dry/wet", 'f', 0, 100, 50},
    {"reverb", "reverb", 'f', 0, 100, 20},
    {"volume", "volume", 'f', -36, 6, 0},
    {"limit", "limit", 'b', 0, 1, 1},
    {"lfo1Shape", "LFO 1a Shape", 'f', 0, 1, 0},
    {"lfo1Rate", "LFO 1a Rate", 'f', 0, 1, 0.34f},
    {"lfo1Sync", "LFO 1a Sync", 'b', 0, 1, 0},
    {"lfo1Depth", "LFO 1a Depth", 'f', -1, 1, 0.5f},
    {"lfo2Shape", "LFO 2a Shape", 'f', 0, 1, 0},
    {"lfo2Rate", "LFO 2a Rate", 'f', 0, 1, 0.45f},
    {"lfo2Sync", "LFO 2a Sync", 'b', 0, 1, 0},
    {"lfo2Depth", "LFO 2a Depth", 'f', -1, 1, 0.5f},
    {"lfo3Shape", "LFO 1b Shape", 'f', 0, 1, 0},
    {"lfo3Rate", "LFO 1b Rate", 'f', 0, 1, 0.45f},
    {"lfo3Sync", "LFO 1b Sync", 'b', 0, 1, 0},
    {"lfo3Depth", "LFO 1b Depth", 'f', -1, 1, 0.5f},
    {"lfo4Shape", "LFO 2b Shape", 'f', 0, 1, 0},
    {"lfo4Rate", "LFO 2b Rate", 'f', 0, 1, 0.45f},
    {"lfo4Sync", "LFO 2b Sync", 'b', 0, 1, 0},
    {"lfo4Depth", "LFO 2b Depth", 'f', -1, 1, 0.5f},
    {"lfo1Uni", "LFO 1a Unipolar", 'b', 0, 1, 0},
    {"lfo2Uni", "LFO 2a Unipolar", 'b', 0, 1, 0},
    {"lfo3Uni", "LFO 1b Unipolar", 'b', 0, 1, 0},
    {"lfo4Uni", "LFO 2b Unipolar", 'b', 0, 1, 0},
};

// GoogleTest builds the fixture anew for each test, so a value set in one test does not reach the
// next.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    QuorlenProcessor processor;

    // The id must be one the processor has, since the result is a reference.
    juce::RangedAudioParameter& param(const char* id)
    {
        auto* p = processor.parameters.getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }

    // getText takes a 0 to 1 value, so the plain one is converted first; 100 is the longest text
    // allowed.
    juce::String textAt(const char* id, float plain)
    {
        auto& p = param(id);
        return p.getText(p.convertTo0to1(plain), 100);
    }

    // getValueForText answers in 0 to 1, which is turned back into plain units: "42" for time
    // becomes 0.42 and then 42. Text that cannot be read comes back as the parameter's current
    // value.
    float parsed(const char* id, const char* text)
    {
        auto& p = param(id);
        return p.convertFrom0to1(p.getValueForText(text));
    }
};
} // namespace

TEST_F(ParameterLayoutTest, PublishesEveryParameterInCreationOrder)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ(params.size(), 43);
    // Both counts are asserted before the loop, because the processor's index i is also used to
    // read kExpected.
    ASSERT_EQ(std::size(kExpected), 43u);
    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = kExpected[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(e.id);
        EXPECT_EQ(p->getParameterID(), e.id);
        EXPECT_EQ(p->getName(100), e.name);
        // The label stays empty because the unit is already part of the value's text, as in "+12
        // st".
        EXPECT_EQ(p->getLabel(), "");
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());
        // The first 23 parameters, "time" to "limit", carry hint 1 and the 20 LFO parameters carry
        // 0. JUCE uses the hint when it orders AudioUnit parameters, so a changed hint can disturb
        // hosts as a changed order does.
        EXPECT_EQ(p->getVersionHint(), i < 23 ? 1 : 0);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, e.start);
        EXPECT_FLOAT_EQ(range.end, e.end);
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), e.defaultValue, 1e-5);
        switch (e.kind)
        {
        case 'f':
            EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr);
            break;
        case 'c':
            EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(p), nullptr);
            break;
        default:
            EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(p), nullptr);
            break;
        }
    }
}

// The id table the code names parameters by is the published vocabulary above, in its order.
TEST_F(ParameterLayoutTest, IdTableSpellsThePublishedIds)
{
    using qn::ids::LfoPart;
    // Rebuilds the published order: the 23 main ids, then four parts for each LFO, then the four
    // unipolar switches. So "lfo1Shape" is index 23, "lfo4Depth" 38 and "lfo1Uni" 39; putting the
    // switches with their LFOs would shift the ids after them.
    std::vector<juce::String> table(qn::ids::mainList.begin(), qn::ids::mainList.end());
    for (int n = 1; n <= 4; ++n)
        for (const auto part : {LfoPart::shape, LfoPart::rate, LfoPart::sync, LfoPart::depth})
            table.push_back(qn::ids::lfo(n, part));
    for (int n = 1; n <= 4; ++n)
        table.push_back(qn::ids::lfo(n, LfoPart::uni));
    // Stops on a different length, so that the loop cannot read past the end of kExpected.
    ASSERT_EQ(table.size(), std::size(kExpected));
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i], kExpected[i].id) << i;
}

TEST_F(ParameterLayoutTest, StepsSkewAndChoiceItems)
{
    EXPECT_FLOAT_EQ(param("chord").getNormalisableRange().interval, 1.0f);
    EXPECT_FLOAT_EQ(param("gain").getNormalisableRange().interval, 0.1f);
    // A skew other than 1 bends the volume's travel, while time, with skew 1 and interval 0, is
    // linear and has no steps.
    EXPECT_FLOAT_EQ(param("volume").getNormalisableRange().skew, 1.6f);
    EXPECT_FLOAT_EQ(param("time").getNormalisableRange().skew, 1.0f);
    EXPECT_FLOAT_EQ(param("time").getNormalisableRange().interval, 0.0f);

    auto* quality = dynamic_cast<juce::AudioParameterChoice*>(&param("quality"));
    ASSERT_NE(quality, nullptr);
    // A choice's value is its index in this list, so changing the order of the items would change
    // what a saved index selects.
    EXPECT_EQ(quality->choices,
              juce::StringArray({"dirty tape", "clean tape", "vintage digital", "digital"}));
    auto* mode = dynamic_cast<juce::AudioParameterChoice*>(&param("mode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->choices, juce::StringArray({"grains", "delay"}));
    // The state's type is the root tag of the saved XML, so states and patches depend on this
    // word.
    EXPECT_EQ(processor.parameters.state.getType().toString(), "quorlen");
}

TEST_F(ParameterLayoutTest, ValueToText)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Halves round to the even neighbour: 10.5 reads "10" and 11.5 reads "12". A value that rounds
    // to zero loses its sign, and pitch shows a decimal only if one is left after rounding, so
    // 11.97 is "+12 st" but 11.9 is "+11.9 st". Density reads "off" closer to zero than 4. The
    // rate's text follows 4 to the power (2v - 1), giving 0.25, 1 and 4 at 0, 0.5 and 1. Volume
    // above 0 is called drive instead of db.
    const Case cases[] = {
        {"time", 10.4f, "10"},
        {"time", 10.5f, "10"},
        {"time", 11.5f, "12"},
        {"size", 30, "+30"},
        {"size", 0, "0"},
        {"size", -35, "-35"},
        {"size", 0.4f, "0"},
        {"pitch", 12, "+12 st"},
        {"pitch", 0, "0 st"},
        {"pitch", -7, "-7 st"},
        {"pitch", 3.5f, "+3.5 st"},
        {"pitch", -0.26f, "-0.3 st"},
        {"pitch", 11.97f, "+12 st"},
        {"pitch", 11.9f, "+11.9 st"},
        {"chord", 12, "6/9"},
        {"chord", 0, "off"},
        {"chord", 8, "minor 7"},
        {"density", 3.9f, "off"},
        {"density", -3.9f, "off"},
        {"density", -4, "-4"},
        {"density", 40, "+40"},
        {"rate", 0, "0.25x"},
        {"rate", 0.5f, "1.00x"},
        {"rate", 1, "4.00x"},
        {"gain", 3, "+3.0 db"},
        {"gain", 0, "0.0 db"},
        {"gain", -12.5f, "-12.5 db"},
        {"volume", -36, "-36.0 db"},
        {"volume", 0, "0 db"},
        {"volume", 6, "+6.0 drive"},
        {"volume", 3, "+3.0 drive"},
        {"feedback", 99.6f, "100"},
        {"mode", 1, "delay"},
        {"quality", 0, "dirty tape"},
        {"source", 1, "mono"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textAt(c.id, c.value), c.text) << c.id << " at " << c.value;

    // A chord beyond the table's end reads as its last entry (values between steps snap first).
    EXPECT_EQ(param("chord").getText(1.0f, 100), "6/9");
}

TEST_F(ParameterLayoutTest, TextToValue)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    // A chord name is tried whole, ignoring case and outer spaces, before any number: "6/9" gives
    // 12, not 6, while "7th" gives 7. Numbers beyond the range stop at its end, so chord "99"
    // gives 12 and gain "-100" gives -24. A rate is typed as its multiplier: "2" lies halfway
    // between 1x at 0.5 and 4x at 1, hence 0.75.
    const Case cases[] = {
        {"chord", "Minor 7", 8},      {"chord", " 6/9 ", 12}, {"chord", "5", 5},
        {"chord", "hello", 2}, // no value: stays at the default
        {"chord", "7th", 7},          {"chord", "-3", 0},     {"chord", "99", 12},
        {"density", "off", 0},        {"density", "OFF", 0},  {"density", "-25", -25},
        {"rate", "2", 0.75f},         {"rate", "10", 1},      {"rate", "0.25x", 0},
        {"rate", "1.00x", 0.5f},      {"gain", "30", 12},     {"gain", "-3.5 db", -3.5f},
        {"gain", "-100", -24},        {"time", "42", 42},     {"mode", "delay", 1},
        {"quality", "clean tape", 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(parsed(c.id, c.text), c.value, 1e-4) << c.id << " from '" << c.text << "'";
}

// Typed text that reads as a number that is not finite ("nan", "inf") counts as text that does not
// parse, on every continuous parameter, so it never reaches the parameter or the saved state.
TEST_F(ParameterLayoutTest, TextThatIsNotAFiniteNumberReadsAsUnparsedText)
{
    for (auto* p : processor.getParameters())
    {
        // Choices and switches are passed over, as the rule concerns only the float parameters,
        // the chord among them.
        if (dynamic_cast<juce::AudioParameterFloat*>(p) == nullptr)
            continue;
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        SCOPED_TRACE(ranged->getParameterID());
        // The answer for plain nonsense is the yardstick. It has to be finite itself, or an
        // infinite result could match it and pass.
        const float unparsed = ranged->getValueForText("hello");
        ASSERT_TRUE(std::isfinite(unparsed));
        for (const char* text : {"nan", "NaN", "-nan", " nan db", "inf", "-inf", "+INF x", "inf st"})
            EXPECT_EQ(ranged->getValueForText(text), unparsed) << "'" << text << "'";
        // A huge finite number, one too large for a float too, still clamps to the end of the range.
        for (const char* text : {"1e30", "1e39", "-1e39"})
            EXPECT_EQ(ranged->getValueForText(text), ranged->getValueForText(text[0] == '-' ? "-1e6" : "1e6"))
                << text;
    }
}

// Hosts show and take the LFO parameters in the editor's words; a rate reads as a note division
// while its LFO is synced.
TEST_F(ParameterLayoutTest, LfoParametersSpeakTheEditorsWords)
{
    for (int n = 1; n <= 4; ++n)
    {
        const auto id = [n](const char* part) { return "lfo" + juce::String(n) + part; };
        SCOPED_TRACE(n);
        // The strings are kept in variables because toRawUTF8 points into them and the helpers
        // take bare pointers.
        const auto shape = id("Shape"), rate = id("Rate"), depth = id("Depth"), sync = id("Sync");
        // The 18 waveforms sit 1/17 apart over 0 to 1, so "saw" is number 2 and "thin pulse"
        // number 6, counted from 0.
        EXPECT_EQ(textAt(shape.toRawUTF8(), 2.0f / 17.0f), "saw");
        EXPECT_NEAR(parsed(shape.toRawUTF8(), "Thin Pulse"), 6.0f / 17.0f, 1e-6);
        EXPECT_EQ(textAt(depth.toRawUTF8(), -0.42f), "-42%");
        EXPECT_NEAR(parsed(depth.toRawUTF8(), "-42%"), -0.42f, 1e-6);
        // A bare number is a percentage as well: "75" means 0.75 and is not cut off at the range's
        // end of 1.
        EXPECT_NEAR(parsed(depth.toRawUTF8(), "75"), 0.75f, 1e-6);

        EXPECT_EQ(textAt(rate.toRawUTF8(), 0.5f), "2.00 hz");
        EXPECT_NEAR(parsed(rate.toRawUTF8(), "2 hz"), 0.5f, 1e-6);
        // Only the switch changes here. The same rate of 0.5 then reads as a division, and typed
        // divisions are understood too.
        param(sync.toRawUTF8()).setValueNotifyingHost(1.0f);
        EXPECT_EQ(textAt(rate.toRawUTF8(), 0.5f), "1/8 d");
        // Goes from text to value and back, so the test need not know where "1/16" lies on the
        // range.
        EXPECT_EQ(textAt(rate.toRawUTF8(), parsed(rate.toRawUTF8(), "1/16")), "1/16");
        // Switching sync off brings the hz text back, which shows that the wording follows the
        // switch at the moment of asking.
        param(sync.toRawUTF8()).setValueNotifyingHost(0.0f);
        EXPECT_EQ(textAt(rate.toRawUTF8(), 0.5f), "2.00 hz");
    }
}

// Text that is no value leaves every continuous parameter where it was, in a host's field as in
// the editor's.
TEST_F(ParameterLayoutTest, TextThatIsNoValueLeavesTheParameterWhereItWas)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (dynamic_cast<juce::AudioParameterFloat*>(p) == nullptr)
            continue;
        SCOPED_TRACE(ranged->getParameterID());
        // Two positions are tried so that a fixed answer, such as the default, cannot pass for the
        // held value at both.
        for (const float at : {0.3f, 0.8f})
        {
            ranged->setValueNotifyingHost(at);
            // Read back instead of using at, because a stepped parameter snaps: for the chord 0.3
            // x 12 = 3.6 becomes step 4, which is held as 0.333.
            const float held = ranged->getValue();
            for (const char* text : {"abc", "", "  ", "x40", "nan", "- 5", "furlongs"})
                EXPECT_EQ(ranged->getValueForText(text), held) << "'" << text << "'";
            // A number with something after it that is not its unit; "chord" reads leading digits.
            if (ranged->getParameterID() != "chord")
                for (const char* text : {"0x1p3", "40 furlongs", "40abc", "3 db st"})
                    EXPECT_EQ(ranged->getValueForText(text), held) << "'" << text << "'";
        }
    }
}
