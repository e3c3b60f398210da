/*
 * Exercises the patch bar and its save window over a real patch store in a temporary folder.
 * Building the menu scans that folder and fills a list of paths; the chosen item id is then handed
 * to handleMenuResult together with the same list, which turns it into a factory patch, a user
 * patch or a folder to reveal. Saving runs through a dialog laid over the page, which the bar
 * keeps and uses again. The shown name follows the store, and for changes made on another thread
 * it does so only once the message loop has run.
 */
#include "ui/kit/PatchBar.h"

#include "ControlHarness.h"
#include "plugin/QuorlenPatches.h"
#include "tests/support/ForcedMotion.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <thread>

using Bar = tessel::ui::PatchBar;
using tessel::ui::SaveWindow;

namespace
{
// The menu as text, one entry a line: "[header]", "-", "> sub-menu" (its entries indented) and
// "id text" with " *" when ticked.
juce::String outline(const juce::PopupMenu& menu, int indent = 0)
{
    juce::String out;
    // The iterator stays on one level and does not enter sub-menus, so the function calls itself
    // for them with a deeper indent.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        out << juce::String::repeatedString("  ", indent);
        if (item.isSectionHeader)
            out << "[" << item.text << "]\n";
        else if (item.isSeparator)
            out << "-\n";
        else if (item.subMenu != nullptr)
            out << "> " << item.text << "\n" << outline(*item.subMenu, indent + 1);
        else
            out << item.itemID << " " << item.text << (item.isTicked ? " *" : "") << "\n";
    }
    return out;
}

// The fixture has the widget's own name, which is why the widget goes by the alias Bar in these
// tests.
class PatchBar : public testsupport::ControlTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.createDirectory());
        page.setSize(560, 560);
        bar.setBounds(348, 15, 200, 16);
        bar.setShowReset(true);
        // Records the path instead of showing the folder, so tests can compare which folders were
        // asked for and in what order.
        bar.reveal = [this](const juce::File& f) { revealed.add(f.getFullPathName()); };
    }
    // Runs before the members are destroyed, so the bar and the store outlive their folder for a
    // moment.
    void TearDown() override { root.deleteRecursively(); }

    juce::File patchesFolder() const { return root.getChildFile("tessel/quorlen/patches"); }
    // A failed ASSERT in here leaves only this helper, not the test that called it; the test goes
    // on with the failure recorded.
    void write(const juce::String& relative, const juce::String& text = "<quorlen/>")
    {
        const auto f = patchesFolder().getChildFile(relative);
        ASSERT_TRUE(f.getParentDirectory().createDirectory());
        ASSERT_TRUE(f.replaceWithText(text));
    }
    juce::String menuText()
    {
        juce::StringArray paths;
        return outline(bar.buildMenu(paths));
    }
    // The value in the parameter's own units, not 0 to 1. The id must exist, as the pointer is
    // used without a check.
    float plain(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }
    // The factory section's entries as the outline shows them (the library's order is checked
    // with the library), the current one marked.
    juce::String factoryItems(const juce::String& current = {}) const
    {
        // Factory ids are the position in the list plus one: names[0] has id 1, since a menu
        // result of 0 means that nothing was chosen.
        juce::String text;
        const auto names = patches.factoryNames();
        for (int i = 0; i < names.size(); ++i)
            text << (i + 1) << " " << names[i] << (names[i] == current ? " *" : "") << "\n";
        return text;
    }

    // Patches loaded from the menu land at once.
    testsupport::ForcedMotion motion{true};
    // A fresh Uuid for each test keeps runs side by side from sharing a folder.
    const juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getChildFile("quorlen-bar-" + juce::Uuid().toString());
    // The store needs root, and the bar needs both the store and the page, so these members have
    // to stay in this order.
    QuorlenPatches patches{processor, root};
    juce::Component page;
    Bar bar{theme, patches, page};
    juce::StringArray revealed;
};
} // namespace

TEST_F(PatchBar, MenuListsFactoryThenTheFolderTreeToDepthSix)
{
    write("lead.patch");
    write("pads/warm.patch");
    write("pads/deep/low.patch");
    // Neither this hidden folder nor notes, which has no .patch file, nor the nested empty folders
    // may show up in the menu.
    write(".hidden/secret.patch");
    write("notes/readme.txt");
    ASSERT_TRUE(patchesFolder().getChildFile("empty/inner").createDirectory());
    juce::String nested;
    // Builds n1/p1.patch down to n1/n2/.../n7/p7.patch. The seventh level is one too deep, so n7
    // and p7 are absent from the expected text.
    for (int level = 1; level <= 7; ++level)
    {
        nested << "n" << level << "/";
        write(nested + "p" + juce::String(level) + ".patch");
    }
    patches.setCurrent("pads/warm");
    // This folder is never created, yet its item is expected in the menu: existence is not a
    // condition for being listed.
    const auto extra = root.getChildFile("sample packs");
    patches.extraFolders.push_back({"sample", extra});

    // User ids count up from 10000 in the order in which the entries appear, with sub-folders
    // ahead of the files beside them. That is why the deepest patch, p6, comes first and lead, in
    // the top folder, gets 10008.
    EXPECT_EQ(menuText(), "[factory]\n" + factoryItems() +
                              "[yours]\n"
                              "> n1\n"
                              "  > n2\n"
                              "    > n3\n"
                              "      > n4\n"
                              "        > n5\n"
                              "          > n6\n"
                              "            10000 p6\n"
                              "          10001 p5\n"
                              "        10002 p4\n"
                              "      10003 p3\n"
                              "    10004 p2\n"
                              "  10005 p1\n"
                              "> pads\n"
                              "  > deep\n"
                              "    10006 low\n"
                              "  10007 warm *\n"
                              "10008 lead\n"
                              "-\n"
                              "9999 show patches folder\n"
                              "9000 show sample folder\n");
}

TEST_F(PatchBar, NoUserPatchesMeansNoYoursSection)
{
    const juce::String bare = "[factory]\n" + factoryItems("init") + "-\n9999 show patches folder\n";
    EXPECT_EQ(menuText(), bare); // the folder does not even exist
    // Folders without a patch at any depth, and patches in a hidden folder, leave the menu exactly
    // as it was.
    ASSERT_TRUE(patchesFolder().getChildFile("a/b").createDirectory());
    write(".trash/old.patch");
    write("a/b/text.txt");
    EXPECT_EQ(menuText(), bare);
}

TEST_F(PatchBar, ChoosingAnEntryLoadsItAndIdsOutsideTheListLoadNothing)
{
    juce::StringArray paths;
    bar.buildMenu(paths);
    EXPECT_TRUE(paths.isEmpty());

    // Written outside the program after the menu was built: the next click lists it.
    write("pads/warm.patch",
          "<quorlen presetName=\"pads/warm\"><PARAM id=\"time\" value=\"12.5\"/></quorlen>");
    EXPECT_TRUE(menuText().contains("10000 warm"));
    // The ids are only meaningful with the list from the build that made them, so the list is
    // filled again after the new file appears.
    bar.buildMenu(paths);
    ASSERT_EQ(paths, juce::StringArray("pads/warm"));

    const int pastFactory = patches.factoryNames().size() + 1;
    // Covers a dismissed menu (0), the first id after the factory patches, both sides of the gaps
    // between ranges, and 10001, one past the single user patch at 10000. 9000 belongs here
    // because no extra folder is set; 9999 is left out because it does reveal a folder.
    for (const int id :
         {0, -1, pastFactory, 999, 1000, 8999, 9000, 9998, 10001, 12345, std::numeric_limits<int>::max()})
    {
        SCOPED_TRACE(id);
        bar.handleMenuResult(id, paths);
        EXPECT_EQ(patches.current(), "init");
        EXPECT_NE(plain("time"), 12.5f);
        EXPECT_TRUE(revealed.isEmpty());
    }

    // The first user id stands for paths[0]. The bar shows only the last segment, so pads/warm
    // reads as "warm".
    bar.handleMenuResult(Bar::firstUserId, paths);
    EXPECT_EQ(patches.current(), "pads/warm");
    EXPECT_FLOAT_EQ(plain("time"), 12.5f);
    EXPECT_EQ(bar.nameButton().text, "warm");

    bar.handleMenuResult(2, paths);
    EXPECT_EQ(patches.current(), "bergen");
    EXPECT_EQ(bar.nameButton().text, "bergen");
    EXPECT_NEAR(plain("time"), 47.8f, 1e-4f);

    bar.resetButton().onClick();
    EXPECT_EQ(patches.current(), "init");
    EXPECT_FLOAT_EQ(plain("time"), processor.parameters.getParameter("time")->convertFrom0to1(
                                       processor.parameters.getParameter("time")->getDefaultValue()));
    // Without a hook, reset went back to init. With onReset set, the bar calls the hook and leaves
    // the current patch alone.
    int resets = 0;
    bar.onReset = [&] { ++resets; };
    patches.setCurrent("bergen");
    bar.reset();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(patches.current(), "bergen");
}

TEST_F(PatchBar, AnyNumberOfUserPatchesKeepsEveryItemDistinct)
{
    // Enough to run past where the folder items start, and past the patches folder's item too.
    const int count = Bar::patchesFolderId - 1000 + 2;
    const auto many = patchesFolder().getChildFile("many");
    ASSERT_TRUE(many.createDirectory());
    // The stream is a temporary, closed at the end of each statement, so the files are complete
    // before the menu scans them.
    for (int i = 0; i < count; ++i)
        std::ofstream(
            many.getChildFile(juce::String::formatted("p%05d.patch", i)).getFullPathName().toStdString())
            << "<quorlen/>";
    patches.extraFolders.push_back({"sample", root.getChildFile("sample packs")});

    juce::StringArray paths;
    const auto menu = bar.buildMenu(paths);
    ASSERT_EQ(paths.size(), count);
    // Keyed by id: a second emplace with the same id inserts nothing and returns false, which is
    // how a duplicate is caught.
    std::map<int, juce::String> items; // every id in the menu, sub-menus included
    std::function<void(const juce::PopupMenu&)> collect = [&](const juce::PopupMenu& m)
    {
        for (juce::PopupMenu::MenuItemIterator it(m); it.next();)
        {
            const auto& item = it.getItem();
            // The entry that opens a sub-menu is not recorded itself, only what is in it, so the
            // count below covers just the items that can be chosen.
            if (item.subMenu != nullptr)
                collect(*item.subMenu);
            else if (item.itemID != 0)
                EXPECT_TRUE(items.emplace(item.itemID, item.text).second) << "id " << item.itemID << " twice";
        }
    };
    collect(menu);
    // The 2 stands for the patches folder and the one extra folder.
    EXPECT_EQ(items.size(), (size_t)(patches.factoryNames().size() + count + 2)); // factory, patches, folders

    // The last patches, whose ids once were the folder items', load like any other.
    for (const int i : {count - 2, count - 1})
    {
        const auto name = juce::String::formatted("p%05d", i);
        SCOPED_TRACE(name);
        // The map is ordered by id, so finding a name takes a walk through it. The ASSERT below
        // must come before found is used, as it may be the end.
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.second == name; });
        ASSERT_NE(found, items.end());
        bar.handleMenuResult(found->first, paths);
        EXPECT_EQ(patches.current(), "many/" + name);
    }
    // An id taken for a folder item would have recorded a path here.
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(PatchBar, AnOpeningBarMovesOlderReleasesPatchesIntoTheMenu)
{
    // A store that has not looked at its folder yet, with patches of an older release.
    const auto other = root.getChildFile("older");
    // The older layout differs in both the folder name and the file extension. The file is in
    // place before the store and the bar are built, and by the time the menu is built it must be
    // found under its new name.
    const auto legacy = other.getChildFile("tessel/quorlen/presets");
    ASSERT_TRUE(legacy.createDirectory());
    ASSERT_TRUE(legacy.getChildFile("lead.preset").replaceWithText("<quorlen/>"));
    QuorlenPatches older{processor, other};
    Bar opened{theme, older, page};
    juce::StringArray paths;
    opened.buildMenu(paths);
    EXPECT_EQ(paths, juce::StringArray("lead"));
    EXPECT_TRUE(older.fileFor("lead").existsAsFile());
}

TEST_F(PatchBar, RevealItemsCreateTheFolderFirst)
{
    const auto extra = root.getChildFile("extra/sounds");
    patches.extraFolders.push_back({"sounds", extra});
    juce::StringArray paths;
    // Folder items need no entry in paths, so the empty list is fine here.
    bar.handleMenuResult(Bar::patchesFolderId, paths);
    bar.handleMenuResult(Bar::firstExtraFolderId, paths);
    EXPECT_TRUE(patchesFolder().isDirectory());
    EXPECT_TRUE(extra.isDirectory());
    EXPECT_EQ(revealed, juce::StringArray(patchesFolder().getFullPathName(), extra.getFullPathName()));
}

TEST_F(PatchBar, LayoutOfNameSaveAndReset)
{
    // The parts fill the width of 200: 120 + 6 + 34 + 6 + 34. Without reset, the name takes over
    // the freed 40 and grows to 160, and save moves to the right edge.
    EXPECT_EQ(bar.nameButton().getBounds(), juce::Rectangle<int>(0, 0, 120, 16));
    EXPECT_EQ(bar.saveButton().getBounds(), juce::Rectangle<int>(126, 0, 34, 16));
    EXPECT_EQ(bar.resetButton().getBounds(), juce::Rectangle<int>(166, 0, 34, 16));
    bar.setShowReset(false);
    EXPECT_FALSE(bar.resetButton().isVisible());
    EXPECT_EQ(bar.nameButton().getBounds(), juce::Rectangle<int>(0, 0, 160, 16));
    EXPECT_EQ(bar.saveButton().getBounds(), juce::Rectangle<int>(166, 0, 34, 16));
    EXPECT_EQ(bar.nameButton().getTooltip(), "choose a patch");
    EXPECT_EQ(bar.saveButton().getTooltip(), "save these settings as a patch");
    EXPECT_EQ(bar.resetButton().getTooltip(), "every setting back to its default");

    // The shown name is the last segment of the current patch, as the store tells it.
    patches.setCurrent("pads/deep/low");
    EXPECT_EQ(bar.nameButton().text, "low");
}

TEST_F(PatchBar, NameFollowsAStateTheHostRestoresOnItsOwnThread)
{
    // A second processor makes the state, so the one under test sees the new name only through
    // setStateInformation.
    QuorlenProcessor saved;
    saved.parameters.state.setProperty("presetName", "pads/night", nullptr);
    juce::MemoryBlock state;
    saved.getStateInformation(state);

    // Joining at once means the restore is finished when the checks run, while the message loop
    // has not turned yet: the store already has the new name and the button still has the old one.
    std::thread([&] { processor.setStateInformation(state.getData(), (int)state.getSize()); }).join();
    EXPECT_EQ(patches.current(), "pads/night");
    EXPECT_EQ(bar.nameButton().text, "init") << "told on the message thread, not on the host's";
    EXPECT_TRUE(testsupport::runMessageLoopUntil([&] { return bar.nameButton().text == "night"; }, 2000));

    // And a direct rename of the state, as any other code might make it.
    processor.parameters.state.setProperty("presetName", "lead", nullptr);
    EXPECT_TRUE(testsupport::runMessageLoopUntil([&] { return bar.nameButton().text == "lead"; }, 2000));
}

namespace
{
// Adds the save window to the bar's fixture; the helpers talk to its text field as a user would
// and let the posted messages arrive before returning.
class SaveDialog : public PatchBar
{
protected:
    // The bar keeps one window and shows it again, so a reference taken here stays good for later
    // openings by the same bar.
    SaveWindow& openDialog()
    {
        bar.saveButton().onClick();
        auto* d = bar.dialog();
        jassert(d != nullptr);
        return *d;
    }
    // The field reports keys and edits through posted messages, as in a running editor.
    static void flush() { testsupport::runMessageLoopFor(20); }
    static void press(SaveWindow& d, int key)
    {
        d.field().keyPressed(juce::KeyPress(key));
        flush();
    }
    // Types at the caret or over the selection; retype() selects everything first to replace the
    // whole name.
    static void type(SaveWindow& d, const juce::String& text)
    {
        testsupport::typeInto(d.field(), text);
        flush();
    }
    static void retype(SaveWindow& d, const juce::String& text)
    {
        d.field().selectAll();
        type(d, text);
    }
    // A missing file gives an empty string, so the comparisons fail instead of crashing.
    juce::String fileText(const juce::String& name)
    {
        return patchesFolder().getChildFile(name + ".patch").loadFileAsString();
    }
};
} // namespace

TEST_F(SaveDialog, OpensOverTheWholePageAndPrefillsUserPatchesOnly)
{
    auto& d = openDialog();
    EXPECT_EQ(d.getParentComponent(), &page);
    EXPECT_EQ(d.getBounds(), page.getLocalBounds());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.field().getText(), ""); // "init" is a factory patch
    // The card is centred across, (560 - 264) / 2 = 148, and its middle lies at 216 + 44 = 260,
    // which is 20 above the middle of the page.
    EXPECT_EQ(d.cardBounds(), juce::Rectangle<int>(148, 216, 264, 88));
    EXPECT_EQ(d.field().getBounds(), juce::Rectangle<int>(156, 258, 248, 16));
    EXPECT_EQ(d.cancelButton().getBounds(), juce::Rectangle<int>(156, 282, 52, 14));
    EXPECT_EQ(d.confirmButton().getBounds(), juce::Rectangle<int>(352, 282, 52, 14));
    EXPECT_EQ(d.field().getTextToShowWhenEmpty(), "patch name");
    press(d, juce::KeyPress::escapeKey);

    write("pads/warm.patch");
    patches.setCurrent("pads/warm");
    openDialog();
    EXPECT_EQ(d.field().getText(), "pads/warm");
    // The whole name is selected, so that typing replaces it.
    EXPECT_EQ(d.field().getHighlightedText(), "pads/warm");

    // It follows the page's size, and forgets the page when it goes.
    page.setSize(700, 700);
    EXPECT_EQ(d.getBounds(), juce::Rectangle<int>(0, 0, 700, 700));
    // The selection is still in place, so the 130 letters replace the name and are then cut to
    // maxLength.
    type(d, juce::String::repeatedString("x", 130));
    EXPECT_EQ(d.field().getText().length(), SaveWindow::maxLength);
}

TEST_F(SaveDialog, SavingUnderTheCurrentNameAsksNothing)
{
    // The placeholder text "old" makes it visible whether the file was written again.
    write("pads/warm.patch", "old");
    patches.setCurrent("pads/warm");
    auto& d = openDialog();
    press(d, juce::KeyPress::returnKey);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.isReplacing());
    EXPECT_TRUE(fileText("pads/warm").contains("presetName=\"pads/warm\""));
}

TEST_F(SaveDialog, AnotherExistingNameAsksOnceAndTheSecondConfirmReplaces)
{
    write("lead.patch", "old");
    auto& d = openDialog();
    retype(d, "lead");
    press(d, juce::KeyPress::returnKey);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.isReplacing());
    EXPECT_EQ(d.confirmButton().text, "replace");
    // The card grows by 18 to hold the question but keeps its middle at 207 + 53 = 260.
    EXPECT_EQ(d.cardBounds(), juce::Rectangle<int>(148, 207, 264, 106));
    EXPECT_EQ(d.confirmButton().getBounds(), juce::Rectangle<int>(352, 291, 52, 14));
    EXPECT_EQ(fileText("lead"), "old");

    // Editing the name withdraws the question.
    type(d, "s");
    EXPECT_FALSE(d.isReplacing());
    EXPECT_EQ(d.confirmButton().text, "save");
    // Taking the "s" away restores the name "lead" but not the earlier consent: the next confirm
    // has to ask again and must leave the file as it is.
    press(d, juce::KeyPress::backspaceKey);
    d.confirmButton().onClick();
    EXPECT_TRUE(d.isReplacing());
    EXPECT_EQ(fileText("lead"), "old");

    d.confirmButton().onClick();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(fileText("lead").contains("presetName=\"lead\""));
    EXPECT_EQ(patches.current(), "lead");
    EXPECT_EQ(bar.nameButton().text, "lead");

    // Reused for the next save, starting fresh.
    openDialog();
    // The same window comes back, so any state of the last save would show up here if opening did
    // not clear it.
    EXPECT_EQ(bar.dialog(), &d);
    EXPECT_FALSE(d.isReplacing());
    EXPECT_EQ(d.confirmButton().text, "save");
}

TEST_F(SaveDialog, EscapeAndCancelSaveNothing)
{
    int closes = 0;
    for (const bool useEscape : {true, false})
    {
        auto& d = openDialog();
        d.onClose = [&] { ++closes; };
        retype(d, "kept");
        if (useEscape)
            press(d, juce::KeyPress::escapeKey);
        else
            d.cancelButton().onClick();
        EXPECT_FALSE(d.isVisible());
    }
    EXPECT_EQ(closes, 2);
    // Opening the dialog and typing a name must not create the folder either.
    EXPECT_FALSE(patchesFolder().exists());
    EXPECT_EQ(patches.current(), "init");
}

TEST_F(SaveDialog, TypedNamesAreCleanedByTheStore)
{
    struct Case
    {
        const char* typed;
        const char* saved; // relative to the patches folder; empty: nothing is saved
    };
    // Parent steps and the leading slash are dropped, a backslash becomes a folder separator, and
    // the colon, the question mark and outer spaces go. What has nothing left after that is not
    // saved.
    for (const Case& c : {Case{"../../escape", "escape"}, Case{"  drums\\kick: hard?  ", "drums/kick hard"},
                          Case{"/etc/passwd", "etc/passwd"}, Case{"  ", ""}, Case{"..", ""}})
    {
        SCOPED_TRACE(c.typed);
        auto& d = openDialog();
        retype(d, c.typed);
        press(d, juce::KeyPress::returnKey);
        if (juce::String(c.saved).isEmpty())
        {
            EXPECT_TRUE(d.isVisible()); // waits for a usable name
            // The window is still open after a refused name and has to be closed before the next
            // case opens it.
            press(d, juce::KeyPress::escapeKey);
            continue;
        }
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(patchesFolder().getChildFile(juce::String(c.saved) + ".patch").existsAsFile());
        EXPECT_EQ(patches.current(), c.saved);
    }
    // Nothing landed outside the patches folder.
    EXPECT_FALSE(root.getChildFile("escape.patch").exists());
    EXPECT_FALSE(root.getChildFile("tessel/escape.patch").exists());
    EXPECT_FALSE(root.getChildFile("tessel/quorlen/escape.patch").exists());
}

TEST_F(SaveDialog, OutlivesItsPageSafely)
{
    auto pageOwned = std::make_unique<juce::Component>();
    pageOwned->setSize(560, 560);
    {
        Bar other(theme, patches, *pageOwned);
        other.askName();
        ASSERT_NE(other.dialog(), nullptr);
        // The page goes first while the bar lives on, so the window must drop its link to the page
        // by itself; the bar is then destroyed at the end of the block with no page left.
        pageOwned.reset();
        EXPECT_EQ(other.dialog()->parentArea(), nullptr);
        other.askName(); // no page to cover any more: nothing happens
        EXPECT_EQ(other.dialog()->parentArea(), nullptr);
    }
}
