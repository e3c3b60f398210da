/*
 * Tests a two-sided switch whose left half means unipolar. A press on the half that is not chosen
 * reports through onChange, the owner sets the parameter as one complete gesture, and the
 * attachment brings the new value back to the switch. The second test reads the face from single
 * pixels of a snapshot.
 */
#include "ui/kit/PolaritySwitch.h"
#include "plugin/ParameterIds.h"

#include "ControlHarness.h"

#include <gtest/gtest.h>

namespace ids = qn::ids;
using qn::ids::LfoPart;

using tessel::ui::PolaritySwitch;
using testsupport::GestureLog;
using testsupport::Pointer;

namespace
{
class PolaritySwitches : public testsupport::ControlTest
{
};
} // namespace

TEST_F(PolaritySwitches, PressOnTheOtherHalfReportsItAndTheOwnerSetsTheParameter)
{
    struct Case
    {
        bool uni;
        float x;
        int changes;
    };
    // The halves of the 36 wide switch meet at x = 18: from false, 17.9 makes a change and 18
    // makes none. A press on the chosen half must report nothing.
    const Case cases[] = {{false, 4, 1}, {false, 17.9f, 1}, {false, 18, 0}, {false, 30, 0},
                          {true, 30, 1}, {true, 18, 1},     {true, 2, 0}};
    for (const auto& c : cases)
    {
        auto& uniParam = param(ids::lfo(1, LfoPart::uni));
        setNormalised(uniParam, c.uni ? 1.0f : 0.0f);
        PolaritySwitch polarity(theme);
        polarity.setSize(36, PolaritySwitch::height);
        // Set by hand because the attachment calls back on changes and does not send the starting
        // value by itself.
        polarity.uni = c.uni;
        // Wired as the editor wires it: the switch follows the parameter.
        juce::ParameterAttachment attachment(uniParam, [&](float v) { polarity.uni = v > 0.5f; });
        std::vector<bool> told;
        polarity.onChange = [&](bool uni)
        {
            told.push_back(uni);
            attachment.setValueAsCompleteGesture(uni ? 1.0f : 0.0f);
        };
        // Starts after the parameter was given its starting value, so only the gesture from the
        // press is counted.
        GestureLog log(uniParam);
        Pointer mouse(polarity);
        mouse.press({c.x, 7});
        mouse.release({c.x, 7});
        // An ASSERT, because told[0] is read below.
        ASSERT_EQ((int)told.size(), c.changes) << c.x;
        if (c.changes > 0)
            EXPECT_EQ(told[0], !c.uni);
        EXPECT_EQ(polarity.uni, c.changes > 0 ? !c.uni : c.uni);
        log.expectPaired(c.changes, "polarity");
    }
}

TEST_F(PolaritySwitches, FaceCoversTheChosenHalf)
{
    for (const bool uni : {true, false})
    {
        PolaritySwitch polarity(theme);
        polarity.setSize(36, PolaritySwitch::height);
        polarity.uni = uni;
        const auto image = polarity.createComponentSnapshot(polarity.getLocalBounds());
        EXPECT_EQ(image.getPixelAt(3, 3) == theme.palette.teal, uni);
        EXPECT_EQ(image.getPixelAt(21, 3) == theme.palette.teal, !uni);
    }
}
