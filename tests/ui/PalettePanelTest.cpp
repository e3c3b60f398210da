/*
 * Checks the colour editor against a real settings file in a scratch location. A typed colour
 * passes from a field to the theme and the swatch at once, but reaches the file only through the
 * save button, after which another theme built on that file picks it up. Reset goes the other way
 * and clears the stored colours while leaving other settings alone. Since the theme keeps its own
 * copy of the settings, tests that write the file from outside reload the family settings before
 * they refill the panel. The title and signature views, which are plain click targets, are tested
 * at the end.
 */
#include "ui/kit/PalettePanel.h"
#include "ui/kit/SignatureView.h"
#include "ui/kit/TitleView.h"

#include "ControlHarness.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using tessel::family::FamilySettings;
using tessel::ui::PalettePanel;
using tessel::ui::Theme;

namespace
{
// Token numbers as field(), swatchColour() and colourKey() take them; in the layout, token 5 is
// the first row of the right column.
constexpr int kTeal = 5;
constexpr int kKeyInk = 2;

class PaletteEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel.setSize(536, 185);
        panel.onChange = [this] { ++changes; };
    }

    // Types into a field as a user would: the field reports edits through posted messages.
    void type(bool light, int token, const juce::String& text)
    {
        // Selecting everything first makes the text replace the old content instead of joining it.
        // The message loop must run before a test looks at changes or the theme, or the edit has
        // not been reported yet.
        auto& f = panel.field(light, token);
        f.selectAll();
        testsupport::typeInto(f, text);
        testsupport::runMessageLoopFor(20);
    }
    // What another plug-in of the family reads from the file now.
    juce::StringPairArray onDisk() const
    {
        // A new reader on each call sees what is stored, not the unsaved edits that the theme
        // holds in memory.
        FamilySettings reader(scratch.getFile());
        return reader.properties().getAllProperties();
    }
    static juce::uint32 argb(juce::Colour c) { return c.getARGB(); }

    // The order of these members matters: the theme is built on the scratch file and the panel on
    // the theme, and they are destroyed in reverse.
    juce::TemporaryFile scratch{".settings"};
    Theme theme{scratch.getFile()};
    PalettePanel panel{theme};
    int changes = 0;
};
} // namespace

TEST_F(PaletteEditor, FieldsShowBothVariantsAsStored)
{
    {
        FamilySettings writer(scratch.getFile());
        writer.properties().setValue(tessel::ui::colourKey(true, kKeyInk), "112233");
        ASSERT_TRUE(writer.save());
    }
    // The theme was built before the writer saved, so it has to reload first; fill() then takes
    // the fields from the reloaded settings.
    theme.family->reload();
    panel.fill();
    EXPECT_EQ(panel.field(true, kKeyInk).getText(), "112233");
    EXPECT_EQ(panel.field(false, kKeyInk).getText(), "ece6d8"); // the dark default
    EXPECT_EQ(panel.field(false, 0).getText(), "121012");
    EXPECT_EQ(panel.field(true, 8).getText(), "6b52a8");
    // Stored text has no alpha; the swatch is opaque, so "112233" becomes 0xff112233.
    EXPECT_EQ(argb(panel.swatchColour(true, kKeyInk)), 0xff112233u);
    // Filling writes nothing.
    EXPECT_EQ(changes, 0);
    // The one entry is the key written above; the defaults shown in the other fields are not
    // stored.
    EXPECT_EQ(onDisk().size(), 1);
}

TEST_F(PaletteEditor, SixDigitsInTheDarkTealRecolourTheDarkPaletteAtOnce)
{
    // theme.palette is the variant on show, so the dark one has to be active for the edit to
    // appear there.
    theme.setLight(false);
    const auto lightTeal = theme.paletteFor(true).teal;

    type(false, kTeal, "ff00");
    EXPECT_EQ(changes, 0); // half-typed: nothing applied
    type(false, kTeal, "FF0000");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(argb(theme.palette.teal), 0xffff0000u);
    EXPECT_EQ(argb(theme.palette.focusOutline), 0xffff0000u); // the roles that follow teal too
    EXPECT_EQ(argb(theme.palette.lfoAccent[3]), 0xffff0000u);
    EXPECT_EQ(argb(panel.swatchColour(false, kTeal)), 0xffff0000u);
    EXPECT_EQ(panel.swatchColour(true, kTeal), lightTeal);
    EXPECT_EQ(theme.paletteFor(true).teal, lightTeal);

    // Only hex digits get in, at most six.
    type(false, kTeal, "zz12g34567");
    // The two z and the g are dropped, which leaves 1234567, and the seventh digit is cut off.
    EXPECT_EQ(panel.field(false, kTeal).getText(), "123456");

    // Not in the file until saved; then a second editor of the family sees it.
    type(false, kTeal, "ff0000");
    EXPECT_FALSE(onDisk().containsKey(tessel::ui::colourKey(false, kTeal)));
    panel.saveButton().onClick();
    EXPECT_EQ(onDisk()[tessel::ui::colourKey(false, kTeal)], "ff0000");
    Theme second(scratch.getFile());
    EXPECT_EQ(argb(second.paletteFor(false).teal), 0xffff0000u);
    EXPECT_EQ(second.paletteFor(true).teal, lightTeal);
}

TEST_F(PaletteEditor, EditingTheOtherVariantLeavesTheShownPaletteAlone)
{
    // With light on show, an edit of the dark ink still counts as a change and recolours its
    // swatch, but theme.palette must not move.
    theme.setLight(true);
    const auto shownBefore = theme.palette.keyInk;
    type(false, kKeyInk, "00ff00");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(theme.palette.keyInk, shownBefore);
    EXPECT_EQ(argb(panel.swatchColour(false, kKeyInk)), 0xff00ff00u);
}

TEST_F(PaletteEditor, ResetRemovesEveryOverrideFromTheFile)
{
    {
        FamilySettings writer(scratch.getFile());
        // Overrides every token in both variants, so a reset that missed one would leave its key
        // in the file.
        for (int token = 0; token < tessel::ui::tokenCount; ++token)
            for (const bool light : {false, true})
                writer.properties().setValue(tessel::ui::colourKey(light, token), "123456");
        writer.properties().setValue(FamilySettings::lightKey, true);
        writer.properties().setValue("checkUpdates", false);
        ASSERT_TRUE(writer.save());
    }
    theme.family->reload();
    theme.setLight(false);
    panel.fill();
    // Proves that the overrides took effect; without this the checks for defaults below could pass
    // with nothing to reset.
    ASSERT_EQ(argb(theme.palette.paper), 0xff123456u);
    type(true, 0, "abcdef"); // an unsaved edit goes too

    panel.resetButton().onClick();
    const auto stored = onDisk();
    for (const auto& key : stored.getAllKeys())
        EXPECT_FALSE(key.startsWith("riso.")) << key;
    // These two also show that the file was not simply emptied, which would satisfy the loop
    // above.
    EXPECT_TRUE(stored.containsKey(FamilySettings::lightKey)); // other settings stay
    EXPECT_TRUE(stored.containsKey("checkUpdates"));
    for (const bool light : {false, true})
    {
        const auto defaults = tessel::ui::Palette::defaults(light);
        for (int token = 0; token < tessel::ui::tokenCount; ++token)
        {
            EXPECT_EQ(panel.field(light, token).getText(),
                      tessel::ui::colourText(tessel::ui::tokenColour(defaults, token)));
            EXPECT_EQ(panel.swatchColour(light, token), tessel::ui::tokenColour(defaults, token));
        }
    }
    EXPECT_EQ(theme.palette.paper, tessel::ui::Palette::defaults(false).paper);
    // One change comes from the typed edit, so at least one more must come from the reset.
    EXPECT_GE(changes, 2);
}

TEST_F(PaletteEditor, LayoutInTwoColumns)
{
    struct Case
    {
        int token;
        juce::Rectangle<int> row;
    };
    // Rows are 20 high and start at y = 36. Token 4 ends the left column at 36 + 4 * 20 = 116,
    // token 5 starts the right one at 36 again, and token 8 sits three rows further down at 96.
    for (const auto& c : {Case{0, {8, 36, 252, 20}}, Case{4, {8, 116, 252, 20}}, Case{5, {268, 36, 252, 20}},
                          Case{8, {268, 96, 252, 20}}})
    {
        EXPECT_EQ(panel.rowBounds(c.token), c.row) << c.token;
        EXPECT_EQ(panel.field(false, c.token).getBounds(),
                  juce::Rectangle<int>(c.row.getX() + 76, c.row.getY() + 2, 50, 16));
        EXPECT_EQ(panel.field(true, c.token).getBounds(),
                  juce::Rectangle<int>(c.row.getX() + 152, c.row.getY() + 2, 50, 16));
    }
    EXPECT_EQ(panel.saveButton().getBounds(), juce::Rectangle<int>(412, 7, 36, 14));
    EXPECT_EQ(panel.resetButton().getBounds(), juce::Rectangle<int>(452, 7, 36, 14));
    EXPECT_EQ(panel.closeButton().getBounds(), juce::Rectangle<int>(492, 7, 36, 14));

    int closes = 0;
    panel.onClose = [&] { ++closes; };
    panel.closeButton().onClick();
    EXPECT_EQ(closes, 1);
}

TEST(TitleAndSignature, ClickInsideCallsTheHook)
{
    juce::TemporaryFile scratch(".settings");
    Theme theme(scratch.getFile());
    tessel::ui::TitleView title(theme, "quorlen");
    tessel::ui::SignatureView signature(theme);
    title.setSize(330, 24);
    signature.setSize(100, 16);
    EXPECT_EQ(title.getTitle(), "quorlen, switch light or dark");
    EXPECT_EQ(title.getTooltip(), "click to switch light and dark");
    EXPECT_EQ(signature.getTitle(), "tessel, open the palette");
    EXPECT_EQ(signature.getTooltip(), "click to edit the colours");

    int titleClicks = 0, signatureClicks = 0;
    title.onClick = [&] { ++titleClicks; };
    signature.onClick = [&] { ++signatureClicks; };
    testsupport::Pointer onTitle(title), onSignature(signature);
    onTitle.click({20, 12});
    onTitle.press({20, 12});
    // A click needs its release inside too: x = 400 is past the width of 330, and below y = -5 is
    // above the signature, so each counter stays at 1.
    onTitle.release({400, 12}); // released outside
    onSignature.click({90, 8});
    onSignature.press({90, 8});
    onSignature.release({90, -5});
    EXPECT_EQ(titleClicks, 1);
    EXPECT_EQ(signatureClicks, 1);
}
