/*
 * Exercises a settings store that several editors open on one file, checking that a write carries
 * only the writer's own changes and leaves other instances' work in place. Edits sit in an
 * instance's memory on top of what it last read; a reload refreshes what lies underneath, and a
 * write merges with the file's current content before saving. The fixture seeds a scratch file
 * before each of its tests, which then compare an instance's view with a separate read of the
 * disk. Later tests cover instance sharing, listener calls, unreadable files, failed writes and
 * the default location.
 */
#include "family/FamilySettings.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

using tessel::family::FamilySettings;

namespace
{
// Two editors of the family sharing one scratch settings file.
class SharedSettings : public ::testing::Test
{
protected:
    // Every test gets a new fixture object and so its own file, which the TemporaryFile deletes
    // when the fixture goes.
    juce::TemporaryFile scratch{".settings"};
    juce::File file() const { return scratch.getFile(); }

    // What the file holds, as a fresh instance would read it.
    juce::StringPairArray onDisk() const
    {
        // Parses the file anew through a plain PropertiesFile, so edits still pending in a
        // FamilySettings do not show here. The result is a snapshot: take it again after each
        // write.
        return juce::PropertiesFile(file(), FamilySettings::options()).getAllProperties();
    }

    void SetUp() override
    {
        // This instance is gone before a test body starts, so the three seeded values reach the
        // tests through the file alone.
        FamilySettings seed(file());
        seed.properties().setValue("riso.dark.teal", "3ec4b6");
        seed.properties().setValue("riso.light.pink", "ff4fa3");
        seed.properties().setValue("light", false);
        ASSERT_TRUE(seed.save());
    }
};
} // namespace

TEST_F(SharedSettings, RemovalsInOneInstanceStayRemovedWhenAnotherWrites)
{
    // Both instances load before A removes anything, so B still holds the two colours in memory
    // when it writes later. Built after A's write, B would not have them and the test would prove
    // nothing.
    FamilySettings a(file()), b(file());
    ASSERT_TRUE(b.properties().containsKey("riso.dark.teal"));

    ASSERT_TRUE(a.reloadAndWrite(
        [](FamilySettings& s)
        {
            s.remove("riso.dark.teal");
            s.remove("riso.light.pink");
        }));
    EXPECT_FALSE(onDisk().containsKey("riso.dark.teal"));
    EXPECT_FALSE(onDisk().containsKey("riso.light.pink"));

    // If B saved its whole in-memory set instead of the one key, both removed colours would return
    // to the file here.
    ASSERT_TRUE(b.writeLight(true));
    const auto after = onDisk();
    EXPECT_FALSE(after.containsKey("riso.dark.teal")) << "the reset came back from the other instance";
    EXPECT_FALSE(after.containsKey("riso.light.pink"));
    EXPECT_EQ(after["light"], "1");
    EXPECT_FALSE(b.properties().containsKey("riso.dark.teal"));
    EXPECT_TRUE(b.light());
    // The same check through the other way of writing, with an edit made inside the callback.
    ASSERT_TRUE(b.reloadAndWrite([](FamilySettings& s) { s.set("checkUpdates", "0"); }));
    EXPECT_FALSE(onDisk().containsKey("riso.dark.teal"));
}

TEST_F(SharedSettings, UnsavedEditsSurviveReloadsAndGoOutWithTheNextWrite)
{
    FamilySettings a(file()), b(file());
    // One pending edit of each kind: a changed value, a key the file lacks, and a removal. Each
    // has to survive the reload and the light switch below.
    b.set("riso.dark.teal", "ff0000"); // typed into B's palette editor, not saved
    b.set("riso.dark.violet", "00ff00");
    b.remove("riso.light.pink");

    // A changes the same key and adds one of its own.
    a.set("riso.dark.teal", "0000ff");
    a.set("riso.light.paper", "eeeeee");
    ASSERT_TRUE(a.reloadAndWrite());

    b.reload(); // opening B's palette editor
    EXPECT_EQ(b.properties().getValue("riso.dark.teal"), "ff0000") << "B's own edit stays on top";
    EXPECT_EQ(b.properties().getValue("riso.dark.violet"), "00ff00");
    EXPECT_FALSE(b.properties().containsKey("riso.light.pink"));
    EXPECT_EQ(b.properties().getValue("riso.light.paper"), "eeeeee") << "A's addition comes in";
    EXPECT_TRUE(b.hasUnsavedEdits());
    EXPECT_EQ(onDisk()["riso.dark.teal"], "0000ff") << "a reload writes nothing";

    // The light switch writes its own key only: the palette's edits wait for the palette's save.
    ASSERT_TRUE(b.writeLight(true));
    EXPECT_TRUE(b.hasUnsavedEdits());
    EXPECT_EQ(onDisk()["light"], "1");
    EXPECT_EQ(onDisk()["riso.dark.teal"], "0000ff");
    EXPECT_FALSE(onDisk().containsKey("riso.dark.violet"));
    EXPECT_EQ(b.properties().getValue("riso.dark.teal"), "ff0000") << "and stay on top";
    EXPECT_TRUE(b.light());

    // The merge, key by key: teal is B's ff0000 over A's 0000ff, violet is added, pink is removed,
    // and paper and light stay as the file has them.
    ASSERT_TRUE(b.reloadAndWrite());
    EXPECT_FALSE(b.hasUnsavedEdits());
    const auto after = onDisk();
    EXPECT_EQ(after["riso.dark.teal"], "ff0000");
    EXPECT_EQ(after["riso.dark.violet"], "00ff00");
    EXPECT_FALSE(after.containsKey("riso.light.pink"));
    EXPECT_EQ(after["riso.light.paper"], "eeeeee");
    EXPECT_EQ(after["light"], "1");
}

TEST_F(SharedSettings, WritesOnlyWhatChangedAndReportsFailure)
{
    // Months count from 0 in juce::Time, so this is January 2001. A date far in the past makes any
    // rewrite visible, however coarse the file system's timestamps are.
    const auto stamp = juce::Time(2001, 0, 1, 0, 0);
    ASSERT_TRUE(file().setLastModificationTime(stamp));
    FamilySettings settings(file());
    ASSERT_TRUE(settings.writeLight(false)); // already false on disk
    EXPECT_EQ(file().getLastModificationTime(), stamp) << "an unchanged file is not rewritten";

    // A directory at the settings path makes the write fail, and the failure has to come back as
    // the return value.
    const auto folder = file().getSiblingFile("settings-as-folder");
    ASSERT_TRUE(folder.createDirectory());
    FamilySettings blocked(folder);
    EXPECT_FALSE(blocked.writeLight(true));
    folder.deleteRecursively();
}

TEST_F(SharedSettings, OneInstancePerFileWhileAnyoneHoldsIt)
{
    auto first = FamilySettings::shared(file());
    auto second = FamilySettings::shared(file());
    EXPECT_EQ(first, second);
    const auto elsewhere = file().getSiblingFile("elsewhere-" + juce::Uuid().toString() + ".settings");
    EXPECT_NE(FamilySettings::shared(elsewhere), first);

    // An unsaved edit is the instance's, so every holder sees it.
    first->set("riso.dark.teal", "123456");
    EXPECT_EQ(second->properties().getValue("riso.dark.teal"), "123456");

    // Once nobody holds it, the next holder starts from the file.
    first.reset();
    // Both pointers must go: one remaining holder would keep the instance alive, with its unsaved
    // 123456, and shared() would return it again. The edit was not written, so teal reads as the
    // seeded 3ec4b6 below.
    second.reset();
    FamilySettings other(file());
    other.properties().setValue("light", true);
    ASSERT_TRUE(other.save());
    const auto fresh = FamilySettings::shared(file());
    EXPECT_TRUE(fresh->light());
    EXPECT_EQ(fresh->properties().getValue("riso.dark.teal"), "3ec4b6");
}

namespace
{
// Records calls in the order they arrive, noting when a reload is reported away from the message
// thread.
struct Heard : FamilySettings::Listener
{
    void familySettingChanged(const juce::String& key) override { events.push_back("changed " + key); }
    void familySettingsReloaded() override
    {
        events.push_back(juce::MessageManager::existsAndIsCurrentThread()
                             ? "reloaded"
                             : "reloaded off the message thread");
    }
    std::vector<juce::String> events;
};
} // namespace

TEST_F(SharedSettings, ListenersHearOfEditsAndOfEveryRead)
{
    FamilySettings settings(file());
    Heard heard;
    settings.addListener(&heard);
    settings.set("riso.dark.teal", "ff0000");
    settings.set("riso.dark.teal", "ff0000"); // no change
    settings.remove("riso.light.pink");
    settings.remove("riso.light.pink"); // nothing left to remove
    settings.reload();
    ASSERT_TRUE(settings.reloadAndWrite());
    ASSERT_TRUE(settings.writeLight(true));
    // Two real edits give two "changed" entries, and the repeated set and remove give none. Then
    // reload, reloadAndWrite and writeLight add one "reloaded" each; writeLight does not report
    // "changed light".
    EXPECT_EQ(heard.events, (std::vector<juce::String>{"changed riso.dark.teal", "changed riso.light.pink",
                                                       "reloaded", "reloaded", "reloaded"}));

    // A reload on another thread (a processor made on a host's thread) is told on the message
    // thread, once it gets there.
    heard.events.clear();
    // After join the reload has finished, so an empty list shows that the call was queued rather
    // than made on that thread. It arrives only once the loop below runs.
    std::thread([&] { settings.reload(); }).join();
    EXPECT_TRUE(heard.events.empty());
    EXPECT_TRUE(testsupport::runMessageLoopUntil([&] { return !heard.events.empty(); }, 2000));
    EXPECT_EQ(heard.events, std::vector<juce::String>{"reloaded"});

    // heard is declared after settings and so destroyed first; it has to be unregistered while
    // both exist.
    settings.removeListener(&heard);
    settings.reload();
    EXPECT_EQ(heard.events.size(), 1u);
}

// A settings file every plug-in of the family opens: nothing in it may crash them. What cannot be
// read reads as empty, and the next write replaces it with a good file.
TEST(FamilySettingsFile, HostileFilesReadAsEmpty)
{
    juce::TemporaryFile scratch;
    const auto dir = scratch.getFile();
    ASSERT_TRUE(dir.createDirectory());
    const auto deep =
        juce::String::repeatedString("<a>", 200000) + juce::String::repeatedString("</a>", 200000);
    // Nesting that is too deep, a document type with an entity, and a well-formed file pushed past
    // the size limit by spaces. The first and last carry a plain light value of 1, so reading
    // light as false shows the whole file was refused, not read in part.
    const juce::String texts[] = {
        "<PROPERTIES><VALUE name=\"light\" val=\"1\"/>" + deep + "</PROPERTIES>",
        R"(<!DOCTYPE PROPERTIES [<!ENTITY a "&xa;">]><PROPERTIES><VALUE name="light" val="&a;"/></PROPERTIES>)",
        "<PROPERTIES><VALUE name=\"light\" val=\"1\"/>" +
            juce::String::repeatedString(" ", (int)FamilySettings::kMaxFileBytes) + "</PROPERTIES>",
    };
    for (const auto& text : texts)
    {
        const auto file = dir.getChildFile("family.settings");
        ASSERT_TRUE(file.replaceWithText(text));
        FamilySettings settings(file);
        EXPECT_EQ(settings.properties().getAllProperties().size(), 0) << text.substring(0, 60);
        EXPECT_FALSE(settings.light());
        ASSERT_TRUE(settings.writeLight(true));
        EXPECT_TRUE(FamilySettings(file).light());
    }

    const auto fifo = dir.getChildFile("fifo.settings");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    FamilySettings settings(fifo); // would block forever without a writer
    EXPECT_FALSE(settings.light());
    EXPECT_FALSE(settings.writeLight(true)) << "never renamed over";
    // The scratch path is a directory with files in it here, so it is removed with its contents
    // explicitly.
    dir.deleteRecursively();
}

TEST_F(SharedSettings, AFailedWriteKeepsTheFile)
{
    const auto before = file().loadFileAsString();
    // Loaded before the limit applies, so only the write meets it. The inner scope then ends the
    // limit before the file is compared.
    FamilySettings a(file());
    {
        testsupport::FileSizeLimit full(16);
        EXPECT_FALSE(a.writeLight(true));
    }
    EXPECT_EQ(file().loadFileAsString(), before);
    EXPECT_FALSE(FamilySettings(file()).light());
}

TEST(FamilySettings, PerUserFileLivesInTheTesselFolder)
{
    const auto f = FamilySettings::defaultFile();
    EXPECT_EQ(f.getFileName(), "family.settings");
    EXPECT_EQ(f.getParentDirectory().getFileName(), "tessel");
#if JUCE_MAC
    // On macOS JUCE's user application data directory is Library itself, so the settings sit one
    // level further down, in Application Support.
    EXPECT_EQ(f.getParentDirectory().getParentDirectory().getFileName(), "Application Support");
#else
    EXPECT_EQ(f.getParentDirectory().getParentDirectory(),
              juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory));
#endif
}
