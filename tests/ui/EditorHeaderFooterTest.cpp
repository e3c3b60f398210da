/*
 * Exercises the editor's header and footer on a real processor, with HOME redirected to a
 * temporary folder. Clicks and typed text go straight to the components, while a second settings
 * object on the same file plays another plug-in or checks what reached the disk. Much of it
 * concerns the difference between palette edits that are only shown and those that are saved. Text
 * edits take effect through the message loop, so the tests run it briefly after typing.
 */
#include "ui/QuorlenEditor.h"

#include "plugin/QuorlenProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryHome.h"
#include "tests/ui/ControlHarness.h"
#include "ui/EditorLayout.h"
#include "ui/ViewIds.h"

#include <gtest/gtest.h>

#include <memory>

using tessel::family::FamilySettings;

namespace
{
// An editor with the per-user folders in a fresh temporary home.
class EditorHeaderFooter : public ::testing::Test
{
protected:
    // A fatal failure in here makes the test framework skip the test body, so the tests use the
    // editor without checking it again.
    void SetUp() override
    {
        ASSERT_TRUE(home.path().isDirectory());
        processor = std::make_unique<QuorlenProcessor>();
        editor.reset(dynamic_cast<QuorlenEditor*>(processor->createEditorIfNeeded()));
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override
    {
        // The editor works on the processor, so it has to go first.
        editor.reset();
        processor.reset();
    }

    juce::Component* find(const char* id) { return editor->page().findChildWithID(id); }
    static void click(juce::Component& c)
    {
        // The events are handed directly to the component at its own centre, so neither a window
        // nor hit testing is involved.
        testsupport::Pointer(c).click(c.getLocalBounds().toFloat().getCentre());
    }
    // Another plug-in of the family writing the shared file.
    void writeFamily(const juce::String& key, const juce::String& value)
    {
        // A separate object on the same file: the editor's own settings object does not hold this
        // change until it reads the file again.
        FamilySettings other(FamilySettings::defaultFile());
        other.properties().setValue(key, value);
        ASSERT_TRUE(other.save());
    }

    // Declared first, so HOME already points to the temporary folder when the processor is created
    // and is restored only after the other members are gone.
    testsupport::TemporaryHome home{"header-test"};
    std::unique_ptr<QuorlenProcessor> processor;
    std::unique_ptr<QuorlenEditor> editor;
};
} // namespace

TEST_F(EditorHeaderFooter, HeaderAndFooterViewsSitInTheirPlaces)
{
    struct Place
    {
        const char* id;
        juce::Rectangle<int> bounds;
        bool visible;
    };
    namespace layout = qn::ui::layout;
    namespace viewIds = qn::ui::viewIds;
    for (const auto& p :
         {Place{viewIds::title, layout::title, true}, Place{viewIds::patchBar, layout::patchBar, true},
          Place{viewIds::signature, layout::signature, true},
          Place{viewIds::palette, layout::paletteEditor, false}})
    {
        auto* c = find(p.id);
        ASSERT_NE(c, nullptr) << p.id;
        EXPECT_EQ(c->getBounds(), p.bounds) << p.id;
        EXPECT_EQ(c->isVisible(), p.visible) << p.id;
    }
    EXPECT_TRUE(editor->patchBar().showsReset());
    EXPECT_EQ(editor->patchBar().resetButton().getBounds(), juce::Rectangle<int>(166, 0, 34, 16));
    // The save dialog covers the whole page.
    editor->patchBar().saveButton().onClick();
    ASSERT_NE(editor->patchBar().dialog(), nullptr);
    EXPECT_EQ(editor->patchBar().dialog()->getParentComponent(), &editor->page());
    EXPECT_EQ(editor->patchBar().dialog()->getBounds(), juce::Rectangle<int>(0, 0, 560, 560));
}

TEST_F(EditorHeaderFooter, OutsideAPluginHostTheUpdateCheckNeverRuns)
{
    // Tests run the processor without a host wrapper: no check, no cache, no link.
    auto& link = editor->updateLink();
    EXPECT_EQ(link.getParentComponent(), &editor->page());
    EXPECT_FALSE(link.isVisible());
    EXPECT_EQ(link.getRight(), 560 - 82);
    EXPECT_EQ(link.downloadsPage().getScheme(), "https");
    // Gives a check that was started asynchronously time to show itself before the cache file is
    // looked for.
    testsupport::runMessageLoopFor(50);
    EXPECT_FALSE(tessel::family::Updates::defaultCacheFile().exists());
    // Shows that the missing file was looked for in the temporary home and not in the real user's
    // folder.
    EXPECT_TRUE(tessel::family::Updates::defaultCacheFile().isAChildOf(home.path()));
    const auto settings = QuorlenEditor::updateSettings();
    EXPECT_TRUE(settings.feedUrl.startsWith("https://"));
    EXPECT_EQ(settings.productKey, "quorlen");
    EXPECT_EQ(settings.installedVersion, "1.0.0");
}

TEST_F(EditorHeaderFooter, SignatureOpensThePaletteFreshFromTheFamilyFile)
{
    auto& palette = editor->paletteEditor();
    // Written after the editor was created, so the field can show this colour only if opening the
    // palette reads the file again.
    writeFamily(tessel::ui::colourKey(false, 5), "ff0000"); // saved by another plug-in meanwhile
    click(*find("signature"));
    EXPECT_TRUE(palette.isVisible());
    EXPECT_EQ(palette.field(false, 5).getText(), "ff0000");
    // The signature is a toggle: the second click hides the palette and the third shows it, so
    // that the close button has something to close.
    click(*find("signature"));
    EXPECT_FALSE(palette.isVisible());
    click(*find("signature"));
    palette.closeButton().onClick();
    EXPECT_FALSE(palette.isVisible());

    // An unsaved edit of this editor survives the reopening; what others saved comes in too.
    click(*find("signature"));
    auto& violet = palette.field(true, 8);
    // With everything selected, the first typed character replaces the old colour instead of
    // adding to it.
    violet.selectAll();
    testsupport::typeInto(violet, "445566");
    // A text field reports its changes through a posted message, so the edit is not taken over
    // until the loop runs.
    testsupport::runMessageLoopFor(20);
    click(*find("signature"));
    writeFamily(tessel::ui::colourKey(true, 7), "778899");
    // The same colour now has two candidates, the unsaved 445566 and the saved 000000. The unsaved
    // edit must win, while colour 7, which was not edited here, takes the saved 778899.
    writeFamily(tessel::ui::colourKey(true, 8), "000000");
    click(*find("signature"));
    EXPECT_EQ(palette.field(true, 8).getText(), "445566");
    EXPECT_EQ(palette.field(true, 7).getText(), "778899");
    EXPECT_EQ(palette.field(false, 5).getText(), "ff0000");
}

TEST_F(EditorHeaderFooter, PaletteEditsRestyleTheStockWidgetsAtOnce)
{
    click(*find("signature"));
    // The field must belong to the variant in use, because the expectations below look at the
    // colours currently on show. Six typed digits give an opaque colour, hence the ff in front of
    // 102030.
    auto& field = editor->paletteEditor().field(editor->getTheme().light, 1); // "panel" of the shown variant
    field.selectAll();
    testsupport::typeInto(field, "102030");
    testsupport::runMessageLoopFor(20);
    EXPECT_EQ(editor->getLookAndFeel().findColour(juce::PopupMenu::backgroundColourId).getARGB(),
              0xff102030u);
    EXPECT_EQ(editor->getTheme().palette.controlFill.getARGB(), 0xff102030u);
}

TEST_F(EditorHeaderFooter, TitleSwitchesLightAndDarkAndRefillsThePalette)
{
    const bool before = processor->light.load();
    click(*find("signature"));
    // Passing false sends no change message, so the text differs from the settings without
    // counting as an edit. The refill is therefore free to replace it.
    editor->paletteEditor().field(!before, 0).setText("abcdef", false); // a stale field
    click(*find("title"));
    EXPECT_EQ(processor->light.load(), !before);
    EXPECT_EQ(editor->getTheme().light, !before);
    EXPECT_EQ(editor->getTheme().palette.light, !before);
    // Created after the click, so it reads from the file what the switch has written.
    FamilySettings reader(FamilySettings::defaultFile());
    EXPECT_EQ(reader.light(), !before);
    // Refilled from the settings.
    EXPECT_EQ(editor->paletteEditor().field(!before, 0).getText(),
              tessel::ui::colourText(tessel::ui::Palette::defaults(!before).paper));
}

TEST_F(EditorHeaderFooter, TheLightSwitchLeavesUnsavedPaletteEditsUnsaved)
{
    EXPECT_EQ(editor->getTheme().family, processor->familySettings) << "one instance of the family settings";
    const bool before = processor->light.load();
    const auto violet = tessel::ui::colourKey(true, 8);
    click(*find("signature"));
    auto& field = editor->paletteEditor().field(true, 8);
    field.selectAll();
    testsupport::typeInto(field, "445566");
    testsupport::runMessageLoopFor(20);

    click(*find("title"));
    FamilySettings reader(FamilySettings::defaultFile());
    EXPECT_EQ(reader.light(), !before);
    // Switching writes the light flag to the shared file, and the pending colour must not be
    // written along with it.
    EXPECT_FALSE(reader.properties().containsKey(violet));
    EXPECT_EQ(editor->paletteEditor().field(true, 8).getText(), "445566") << "still shown, still unsaved";

    editor->paletteEditor().saveButton().onClick();
    // This reader still holds what it loaded before the save, so it has to read the file again to
    // see the colour.
    reader.reload();
    EXPECT_EQ(reader.properties().getValue(violet), "445566");
}
