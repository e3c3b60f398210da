/*
 * Checks the colours and fonts that a Theme hands out, starting from the text in a settings file.
 * A stored colour is parsed into one token of one variant, and the roles that copy this token take
 * the same colour; a token with nothing stored keeps its default. The file tests share a scratch
 * fixture: they store values first and then build the Theme that reads them. Settings edits stay
 * in memory until they are saved, so some tests open the file again to see what was written.
 */
#include "ui/kit/Theme.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <functional>

using tessel::family::FamilySettings;
using tessel::ui::Palette;
using tessel::ui::Theme;

namespace
{
// A family settings file in a scratch folder; the user's own file is never touched.
class ScratchSettings : public ::testing::Test
{
protected:
    // Each test gets its own fixture and so its own file, which JUCE deletes with this object; no
    // stored key reaches another test.
    juce::TemporaryFile scratch{".settings"};
    juce::File file() const { return scratch.getFile(); }

    void store(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        // This instance is gone when store returns, so a Theme built afterwards can get the values
        // only from the disk.
        FamilySettings settings(file());
        for (const auto& [key, value] : values)
            settings.properties().setValue(key, value);
        // A failed ASSERT returns from store alone: the failure is recorded, but the calling test
        // runs on.
        ASSERT_TRUE(settings.save());
    }
};

using Role = std::function<juce::Colour(const Palette&)>;

// Every role that follows a token, by the token it copies.
const std::vector<std::pair<const char*, std::vector<Role>>>& followers()
{
    // lfoAccent[2] has no entry here; DefaultsOfBothVariants checks it by value instead. A role
    // added to this table is checked by both the defaults test and the stored colours test.
    static const std::vector<std::pair<const char*, std::vector<Role>>> table{
        {"key ink",
         {[](auto& p) { return p.alertOutline; }, [](auto& p) { return p.strongText; },
          [](auto& p) { return p.text; }, [](auto& p) { return p.outline; },
          [](auto& p) { return p.controlText; }, [](auto& p) { return p.buttonText; },
          [](auto& p) { return p.chevron; }, [](auto& p) { return p.menuHighlightText; }}},
        {"panel", {[](auto& p) { return p.controlFill; }, [](auto& p) { return p.scopeFill; }}},
        {"teal", {[](auto& p) { return p.focusOutline; }, [](auto& p) { return p.lfoAccent[3]; }}},
        {"pink", {[](auto& p) { return p.accentShadow; }, [](auto& p) { return p.lfoAccent[0]; }}},
        {"violet", {[](auto& p) { return p.lfoAccent[1]; }}},
    };
    return table;
}

int tokenIndex(const char* name)
{
    for (int i = 0; i < tessel::ui::tokenCount; ++i)
        if (juce::String(tessel::ui::tokenName(i)) == name)
            return i;
    // Callers pass the result straight to tokenColour, so the names in the tables must match
    // tokenName exactly.
    return -1;
}
} // namespace

TEST(Palette, TokensKeepTheirOrderAndNames)
{
    const char* expected[] = {"paper", "panel",  "key ink", "label", "value",
                              "teal",  "yellow", "pink",    "violet"};
    auto p = Palette::defaults(false);
    // All tokens are written before any is read back. If two shared one field, the later write
    // would show in the earlier token: index 2 must still read 0xff010205 after index 8 has
    // written 0xff01020b.
    for (int i = 0; i < tessel::ui::tokenCount; ++i)
    {
        EXPECT_STREQ(tessel::ui::tokenName(i), expected[i]);
        // Each token is its own role: writing one changes no other token.
        tokenColour(p, i) = juce::Colour(0xff010203u + (juce::uint32)i);
    }
    for (int i = 0; i < tessel::ui::tokenCount; ++i)
        EXPECT_EQ(tokenColour(p, i).getARGB(), 0xff010203u + (juce::uint32)i);
    // The round trip would also pass with two fields swapped, so the addresses tie an index to its
    // actual member.
    EXPECT_EQ(&tokenColour(p, 2), &p.keyInk);
    EXPECT_EQ(&tokenColour(p, 8), &p.violet);
}

TEST(Palette, DefaultsOfBothVariants)
{
    for (const bool light : {false, true})
    {
        SCOPED_TRACE(light ? "light" : "dark");
        const auto p = Palette::defaults(light);
        EXPECT_EQ(p.light, light);
        EXPECT_EQ(p.paper.getARGB(), light ? 0xffece5d6u : 0xff121012u);
        EXPECT_EQ(p.keyInk.getARGB(), light ? 0xff24263au : 0xffece6d8u);
        EXPECT_EQ(p.teal.getARGB(), light ? 0xff00838au : 0xff3ec4b6u);
        EXPECT_EQ(p.onAccent.getARGB(), light ? 0xffffffffu : 0xff121012u);
        EXPECT_EQ(p.lfoAccent[2].getARGB(), light ? 0xffd9a400u : 0xffebcb3cu);
        // The grid and the dot screen are the key ink's RGB with a lower alpha: 0x3d is about 24 %
        // in light, 0x33 is 20 % in dark.
        EXPECT_EQ(p.grid.getARGB(), light ? 0x3d24263au : 0x33ece6d8u);
        EXPECT_EQ(p.dotScreen.getARGB(), light ? 0x4224263au : 0x21ece6d8u);
        for (const auto& [token, roles] : followers())
            for (const auto& role : roles)
                EXPECT_EQ(role(p), tokenColour(p, tokenIndex(token))) << token;
    }
}

TEST_F(ScratchSettings, StoredColoursOverrideOneVariantAndMoveTheirDerivedRoles)
{
    store({{"riso.dark.key ink", "ffffff"},
           {"riso.light.teal", "123456"},
           {"riso.light.pink", "#ABCDEF"},
           {"riso.dark.violet", "80ff0000"},
           {"riso.dark.muted", "ff0000"}});
    Theme theme(file());
    // Both variants are read from one Theme, whichever of them its light flag has chosen.
    const auto dark = theme.paletteFor(false), light = theme.paletteFor(true);
    const auto darkDefault = Palette::defaults(false), lightDefault = Palette::defaults(true);

    struct Case
    {
        const Palette& palette;
        const char* token;
        juce::uint32 expected;
    };
    // The cases hold references to dark and light, so those two locals must outlive the array.
    const Case cases[] = {
        {dark, "key ink", 0xffffffffu},
        {light, "key ink", lightDefault.keyInk.getARGB()}, // the dark key does not leak into light
        {light, "teal", 0xff123456u},
        {dark, "teal", darkDefault.teal.getARGB()},
        {light, "pink", 0xffabcdefu},
        {dark, "violet", 0x80ff0000u}, // eight digits keep their own alpha
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.palette.light ? "light " : "dark ") + c.token);
        EXPECT_EQ(tokenColour(c.palette, tokenIndex(c.token)).getARGB(), c.expected);
        // A token without followers would simply pass here; for "light teal" the focus outline and
        // lfoAccent[3] must both be 0xff123456.
        for (const auto& [token, roles] : followers())
            if (juce::String(token) == c.token)
                for (const auto& role : roles)
                    EXPECT_EQ(role(c.palette).getARGB(), c.expected);
    }
    EXPECT_EQ(dark.muted, darkDefault.muted); // fixed roles have no key
}

TEST(Palette, StoredColourTextParsing)
{
    // The results read as if "ff" stood before the text, other characters were skipped and the
    // lowest 32 bits kept. Six digits thus become opaque, ten keep their last eight, and "abc"
    // becomes ffabc, which has alpha 0.
    const std::pair<const char*, juce::uint32> cases[] = {
        {"ffffff", 0xffffffffu},    {"00838A", 0xff00838au},     {"80ff0000", 0x80ff0000u},
        {"#12 34-56", 0xff123456u}, {"1122334455", 0x22334455u}, {"zz", 0x000000ffu},
        {"", 0x000000ffu},          {"abc", 0x000ffabcu},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(tessel::ui::parseStoredColour(text), expected) << text;
}

TEST_F(ScratchSettings, LightFlagChoosesTheVariantAndNoFileMeansDark)
{
    // The parent folder is missing as well, under a random name, so the check below also catches a
    // folder created along the way.
    const auto missing =
        file()
            .getSiblingFile("absent-" + juce::String::toHexString(juce::Random().nextInt64()))
            .getChildFile("family.settings");
    {
        // The inner scope destroys the Theme before the folder is looked for, so a write from its
        // destructor would be noticed too.
        Theme theme(missing);
        EXPECT_FALSE(theme.light);
        EXPECT_FALSE(theme.palette.light);
        EXPECT_EQ(theme.palette.paper, Palette::defaults(false).paper);
    }
    EXPECT_FALSE(missing.getParentDirectory().exists()); // building a theme writes nothing

    store({{"light", "1"}});
    Theme theme(file());
    EXPECT_TRUE(theme.light);
    EXPECT_EQ(theme.palette.paper, Palette::defaults(true).paper);
}

TEST_F(ScratchSettings, ChangesAreWrittenOnlyWhenSaved)
{
    {
        // The settings object is destroyed without save, and opening the file again must not find
        // the flag: destruction does not write.
        FamilySettings settings(file());
        settings.properties().setValue("light", true);
    }
    EXPECT_FALSE(FamilySettings(file()).light());

    FamilySettings settings(file());
    settings.properties().setValue(tessel::ui::colourKey(true, 2),
                                   tessel::ui::colourText(juce::Colour(0xff0a0b0c)));
    ASSERT_TRUE(settings.save());
    // Reading the raw XML pins the format on disk, key name and colour text included, which a
    // round trip through FamilySettings could not. The opaque 0xff0a0b0c is stored as six digits,
    // without its alpha.
    const auto xml = juce::parseXML(file());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByAttribute("name", "riso.light.key ink");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getStringAttribute("val"), "0a0b0c");
}

// The palette editor's reset.
TEST_F(ScratchSettings, ResetColoursDropsStoredAndUnsavedColoursAndKeepsOtherKeys)
{
    store({{"riso.dark.teal", "3ec4b6"}, {"riso.light.pink", "ff4fa3"}, {"light", "1"}});
    Theme theme(file());
    theme.family->set("riso.light.yellow", "123456"); // typed in the palette editor, not saved
    ASSERT_TRUE(theme.resetColours());
    EXPECT_FALSE(theme.family->properties().containsKey("riso.light.yellow"));
    // A fresh instance shows what the reset left on disk: of the three stored keys, one in each
    // variant is gone and "light" remains.
    const auto reset = FamilySettings(file()).properties().getAllProperties();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(reset["light"], "1");
}

TEST(Fonts, EmbeddedTypefacesLoadUnderTheirFamilyNames)
{
    EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename("TesselSans_ttf"), "TesselSans.ttf");
    EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename("TesselSerifItalic_ttf"),
                 "TesselSerifItalic.ttf");

    const auto sans = tessel::ui::loadEmbeddedTypeface("TesselSans_ttf");
    const auto serif = tessel::ui::loadEmbeddedTypeface("TesselSerifItalic_ttf");
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(serif, nullptr);
    EXPECT_EQ(sans->getName(), "Tessel Sans");
    EXPECT_EQ(serif->getName(), "Tessel Serif");
    EXPECT_EQ(serif->getStyle(), "Italic");
    EXPECT_EQ(tessel::ui::loadEmbeddedTypeface("NoSuchFont_ttf"), nullptr);

    // Every glyph the editor draws is in the subset, the division sign included.
    for (const auto& typeface : {sans, serif})
    {
        // In a TrueType font index 0 stands for a missing character, so each index must be above
        // 0, the spaces' included. fromUTF8 is needed because the division sign is two bytes, c3
        // b7.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions(juce::String::fromUTF8("quorlen 0.5 \xc3\xb7 LFO"), glyphs, offsets);
        ASSERT_FALSE(glyphs.isEmpty());
        for (int g : glyphs)
            EXPECT_GT(g, 0) << typeface->getName();
    }
}

TEST_F(ScratchSettings, ThemeFontsUseTheEmbeddedFacesAndFallBack)
{
    Theme theme(file());
    EXPECT_EQ(theme.font(10.89f).getTypefaceName(), "Tessel Sans");
    EXPECT_FLOAT_EQ(theme.font(10.89f).getHeight(), 10.89f);
    EXPECT_EQ(theme.titleFont(20.8f).getTypefaceName(), "Tessel Serif");

    // Clearing the typefaces stands in for a failed load: text falls back to JUCE's default sans
    // serif, and titles keep their italic style in a system serif.
    theme.sans = nullptr;
    theme.serif = nullptr;
    EXPECT_EQ(theme.font(9.0f).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ(theme.titleFont(9.0f).getTypefaceName(), "Times New Roman");
    EXPECT_EQ(theme.titleFont(9.0f).getTypefaceStyle(), "Italic");
}
