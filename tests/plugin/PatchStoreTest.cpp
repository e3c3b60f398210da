/*
 * Exercises saving, loading, migrating and morphing of patches against a real processor and real
 * files in a scratch folder. The fixture builds a fresh store on that folder for each test and
 * forces animated morphs. Tests then set parameters, call the store and look at three things: the
 * parameter values, the files on disk, and the notices sent to listeners. Morphs and restores made
 * on another thread finish on the message loop, so those tests have to run it before they check
 * the result. A recorder attached to the processor, not to the store, counts value changes and
 * gestures, and so keeps working after the store is gone.
 */
#include "family/ReducedMotion.h"
#include "plugin/QuorlenPatches.h"
#include "plugin/QuorlenProcessor.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <map>
#include <set>
#include <thread>

using Store = tessel::family::PatchStore;

namespace
{
// Records every host-visible value change and gesture of a processor's parameters.
class Recorder : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers with each parameter and unregisters in the destructor, so a recorder has to be
    // destroyed before its processor. As a local in a test body it is gone before the fixture's
    // members are.
    explicit Recorder(juce::AudioProcessor& p) : params(p.getParameters())
    {
        for (auto* param : params)
            param->addListener(this);
    }
    ~Recorder() override
    {
        for (auto* param : params)
            param->removeListener(this);
    }

    // Values are normalised, 0 to 1, as the listener callback delivers them; use convertTo0to1
    // before comparing with a plain value. A parameter that has not changed gives an empty vector.
    std::vector<float> changes(juce::AudioProcessorParameter* p) const
    {
        auto it = values.find(p->getParameterIndex());
        return it != values.end() ? it->second : std::vector<float>{};
    }
    // Gestures begun and not yet ended, over all parameters.
    int openGestures() const
    {
        // A sum can hide an error, with one parameter at -1 and another at +1 giving 0. That is
        // why early ends are tracked separately in unbalanced.
        int open = 0;
        for (const auto& [index, depth] : gestures)
            open += depth;
        return open;
    }
    bool anyGestureEndedBeforeItBegan() const { return unbalanced; }
    // Gesture depths are kept, so a gesture begun before the clear still pairs with its end after
    // it.
    void clear() { values.clear(); }

private:
    void parameterValueChanged(int index, float value) override { values[index].push_back(value); }
    void parameterGestureChanged(int index, bool starting) override
    {
        gestures[index] += starting ? 1 : -1;
        // Latches: once a depth has gone below zero, a later begin does not reset the flag.
        unbalanced = unbalanced || gestures[index] < 0;
    }

    juce::Array<juce::AudioProcessorParameter*> params;
    std::map<int, std::vector<float>> values;
    std::map<int, int> gestures;
    bool unbalanced = false;
};

// Creates the parent folders first, and skips the write if that fails, so callers can assert on
// one result.
bool write(const juce::File& f, const juce::String& text)
{
    return f.getParentDirectory().createDirectory() && f.replaceWithText(text);
}

// Shares its name with the class under test, which the tests reach through the alias Store
// instead.
class PatchStore : public testing::Test
{
protected:
    void SetUp() override
    {
        // Animated morphs whatever this machine's desktop settings say.
        setReducedMotion("0");
        // ctest runs every test in its own process at once: a name that is free in one of them may
        // be taken by another a moment later, so each fixture gets a name of its own.
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("quorlen-patches-" + juce::Uuid().toString());
        ASSERT_TRUE(root.createDirectory());
        // Built after the environment variable is set and the scratch folder exists.
        patches = std::make_unique<QuorlenPatches>(proc, root);
    }
    void TearDown() override
    {
        // The store goes before its folder is deleted, so a morph it still has to finish or a file
        // it still uses is dealt with first.
        patches.reset();
        root.deleteRecursively();
        // An empty saved value stands for a variable that was not set, so it is removed again
        // instead of being left behind as an empty one.
        if (savedMotion.isNotEmpty())
            setReducedMotion(savedMotion);
        else
            unsetenv("TESSEL_REDUCE_MOTION");
        tessel::family::ReducedMotion::forgetCachedAnswer();
    }

    void setReducedMotion(const juce::String& value)
    {
        setenv("TESSEL_REDUCE_MOTION", value.toRawUTF8(), 1);
        // The answer is cached, so changing the variable alone would have no effect on a process
        // that has already asked.
        tessel::family::ReducedMotion::forgetCachedAnswer();
    }

    juce::RangedAudioParameter* param(const juce::String& id) { return proc.parameters.getParameter(id); }
    // The value in the parameter's own units, such as 47.8, where getValue() gives the normalised
    // 0 to 1.
    float plain(const juce::String& id) { return proc.parameters.getRawParameterValue(id)->load(); }
    void set(const juce::String& id, float value)
    {
        // setValueNotifyingHost takes a normalised value, hence the conversion; going this way
        // also informs the parameter's listeners.
        param(id)->setValueNotifyingHost(param(id)->convertTo0to1(value));
    }
    juce::File pluginFolder() const { return root.getChildFile("tessel").getChildFile("quorlen"); }

    // Initialised when the fixture is constructed, which is before SetUp overwrites the variable.
    const juce::String savedMotion = juce::SystemStats::getEnvironmentVariable("TESSEL_REDUCE_MOTION", {});
    // Declared before patches, so it is destroyed after the store that refers to it.
    QuorlenProcessor proc;
    juce::File root;
    std::unique_ptr<QuorlenPatches> patches;
};
} // namespace

TEST(PatchStoreNames, CleanNameMakesSafeRelativePaths)
{
    const juce::String longName = juce::String::repeatedString("a", 200);
    struct Case
    {
        juce::String typed, clean;
    };
    // Backslashes count as separators, and each segment is cleaned by itself: forbidden
    // characters, outer spaces and leading tildes go, then empty, "." and ".." segments are
    // dropped. "~ ~x/ ~~y" becomes "x/y", while the tildes inside "a~b/c~" stay. The length is cut
    // to 128 characters; a short extension survives the cut, 124 + 4 for ".wav", but the overlong
    // one after "x." is cut like ordinary text.
    for (const Case& c :
         {Case{"  drums\\kick: hard?  /../x", "drums/kick hard/x"}, Case{"..", ""}, Case{".", ""},
          Case{"    ", ""}, Case{"\"#@,;:<>*^|?", ""}, Case{"pads//warm/", "pads/warm"},
          Case{"./a/./b", "a/b"}, Case{"sub/ inner \\ name", "sub/inner/name"},
          Case{longName, longName.substring(0, 128)},
          Case{longName + ".wav", longName.substring(0, 124) + ".wav"},
          Case{"x." + longName, ("x." + longName).substring(0, 128)}, Case{"~/escaped", "escaped"},
          Case{"~root/escaped2", "root/escaped2"}, Case{"~", ""}, Case{"~ ~x/ ~~y", "x/y"},
          Case{"a~b/c~", "a~b/c~"}})
        EXPECT_EQ(Store::cleanName(c.typed), c.clean) << c.typed;
}

TEST_F(PatchStore, FolderLivesUnderTheMakersFolderAndSavingCreatesSubFolders)
{
    EXPECT_EQ(patches->folder(), pluginFolder().getChildFile("patches"));
    EXPECT_EQ(patches->fileFor("pads/warm"), pluginFolder().getChildFile("patches/pads/warm.patch"));

    // A property of the live state that does not belong in a patch. The save has to leave it out
    // of the file without removing it from the processor.
    proc.parameters.state.setProperty("editorSize", 900, nullptr);
    proc.lfoBank.toggle("reverb", 2);
    ASSERT_TRUE(patches->save("pads/warm"));
    EXPECT_EQ(patches->current(), "pads/warm");
    const auto file = pluginFolder().getChildFile("patches/pads/warm.patch");
    ASSERT_TRUE(file.existsAsFile());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml"));
    EXPECT_TRUE(text.contains("\r\n"));
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("presetName"), "pads/warm");
    EXPECT_EQ(xml->getStringAttribute("lfoLinks"), "reverb:2");
    EXPECT_FALSE(xml->hasAttribute("editorSize"));
    EXPECT_EQ(xml->getNumChildElements(), 43);
    EXPECT_EQ((int)proc.parameters.state.getProperty("editorSize"), 900) << "the live state keeps it";

    set("time", 77.0f);
    ASSERT_TRUE(patches->save("pads/warm")); // overwrites
    EXPECT_TRUE(file.loadFileAsString().contains("value=\"77.0\""));

    // These clean to an empty name. The save is refused and the current name stays as it was.
    for (const char* bad : {"..", ".", "   ", "?/:"})
        EXPECT_FALSE(patches->save(bad)) << bad;
    EXPECT_EQ(patches->current(), "pads/warm");
}

TEST_F(PatchStore, SavedPatchLoadsBackWithItsLinks)
{
    set("time", 33.0f);
    set("quality", 1.0f);
    set("chord", 9.0f);
    set("lfo3Uni", 1.0f);
    // Given in a different order from the one read back below: the text lists links in the bank's
    // order, not in the order they were entered.
    proc.lfoBank.assignmentsFromString("size:3 dryWet:1");
    ASSERT_TRUE(patches->save("mine"));

    // Wipes the values in between, so the checks after load("mine") can only pass on what came
    // from the file.
    patches->loadInit();
    EXPECT_EQ(patches->current(), "init");
    EXPECT_EQ(plain("time"), 10.0f);
    EXPECT_EQ(proc.lfoBank.assignmentsToString(), "");

    ASSERT_TRUE(patches->load("mine"));
    EXPECT_EQ(patches->current(), "mine");
    EXPECT_FLOAT_EQ(plain("time"), 33.0f);
    EXPECT_EQ(plain("quality"), 1.0f);
    EXPECT_EQ(plain("chord"), 9.0f);
    EXPECT_EQ(plain("lfo3Uni"), 1.0f);
    EXPECT_EQ(proc.lfoBank.assignmentsToString(), "dryWet:1 size:3");
}

TEST_F(PatchStore, UnreadablePatchesChangeNothing)
{
    set("time", 42.0f);
    proc.lfoBank.toggle("size", 1);
    patches->setCurrent("before");
    // A directory that carries the patch extension: the path exists, but there is no file to read.
    ASSERT_TRUE(patches->folder().getChildFile("folder.patch").createDirectory());
    // Cut off inside an attribute, so the text starts like a patch but does not parse.
    ASSERT_TRUE(patches->folder().getChildFile("broken.patch").replaceWithText("<quorlen><PARAM id="));

    EXPECT_FALSE(patches->load("missing"));
    EXPECT_FALSE(patches->load("folder"));
    EXPECT_FALSE(patches->load("broken"));
    EXPECT_FALSE(patches->loadText("x", ""));
    EXPECT_FALSE(patches->loadText("x", "not xml at all"));
    // Valid XML nested deeper than the framework's recursive reader can follow on a stack.
    EXPECT_FALSE(patches->loadText("x", "<?xml version=\"1.0\"?><quorlen><PARAM id=\"time\" value=\"1.0\"/>" +
                                            juce::String::repeatedString("<a>", 50000) +
                                            juce::String::repeatedString("</a>", 50000) + "</quorlen>"));
    // Entities the framework's reader would expand without end, and files that are no patch.
    EXPECT_FALSE(
        patches->loadText("x", R"(<!DOCTYPE quorlen [<!ENTITY a "&xa;">]><quorlen presetName="&a;"/>)"));
    ASSERT_EQ(::mkfifo(patches->folder().getChildFile("fifo.patch").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE(patches->load("fifo")) << "a FIFO with no writer would block the message thread";
    // Well-formed XML padded with spaces. The padding alone equals the limit, so with the tags the
    // file is over it, and size is the only reason to refuse it.
    juce::String huge = "<quorlen><PARAM id=\"time\" value=\"1.0\"/>";
    huge << juce::String::repeatedString(" ", (int)tessel::family::PatchStore::kMaxPatchBytes)
         << "</quorlen>";
    ASSERT_TRUE(patches->folder().getChildFile("huge.patch").replaceWithText(huge));
    EXPECT_FALSE(patches->load("huge"));
    // One check after all the failures: if a single one of them had touched a parameter, the name
    // or the links, it would show here.
    EXPECT_EQ(plain("time"), 42.0f);
    EXPECT_EQ(patches->current(), "before");
    EXPECT_EQ(proc.lfoBank.assignmentsToString(), "size:1");
}

TEST_F(PatchStore, AFailedSaveKeepsTheOldPatch)
{
    ASSERT_TRUE(patches->save("keep"));
    const auto file = patches->fileFor("keep");
    const auto before = file.loadFileAsString();
    set("time", 77.0f);
    {
        // The inner block ends the limit before the file is read back and the folder is counted.
        testsupport::FileSizeLimit full(64); // far less than a patch
        EXPECT_FALSE(patches->save("keep"));
    }
    EXPECT_EQ(file.loadFileAsString(), before);
    // Counts the files beside the patch: a temporary file left over from the failed write would
    // make it 2.
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*"), 1)
        << "nothing left behind";
}

TEST_F(PatchStore, EveryPatchPathStaysInsideItsFolder)
{
    // Should a path still escape, it lands in the scratch folder, not in the real home.
    const auto home = juce::SystemStats::getEnvironmentVariable("HOME", {});
    const auto fakeHome = root.getChildFile("home");
    ASSERT_TRUE(fakeHome.createDirectory());
    setenv("HOME", fakeHome.getFullPathName().toRawUTF8(), 1);

    const auto inside = [&](const juce::File& f) { return f.isAChildOf(patches->folder()); };
    for (const char* typed :
         {"~/escaped", "~root/escaped2", "../outside", "a/../../b", "/tmp/absolute", "\\x\\..\\y"})
    {
        // Typed names are cleaned before use, so "../outside" is saved as "outside". current()
        // returns the cleaned name, and the file is looked up from that.
        EXPECT_TRUE(patches->save(typed)) << typed;
        const auto f = patches->fileFor(patches->current());
        EXPECT_TRUE(inside(f) && f.existsAsFile()) << typed << " -> " << f.getFullPathName();
    }
    // Nothing is left of these after cleaning, so there is no name to save under.
    for (const char* nothing : {"~", "..", "./..", "  ", "/"})
        EXPECT_FALSE(patches->save(nothing)) << nothing;

    // Names the menu hands over are taken literally, and still resolve inside.
    for (const char* name : {"~x", "~root/y", "../x", "/etc/passwd", "a/./../b", "\\..\\z"})
        EXPECT_TRUE(inside(patches->fileFor(name)))
            << name << " -> " << patches->fileFor(name).getFullPathName();
    // getChildFile treats a path that starts with "~" as absolute and would resolve it to a home
    // folder, so the expected path is joined as plain text.
    const juce::File tildeFile(patches->folder().getFullPathName() + "/~x.patch"); // not through getChildFile
    EXPECT_EQ(patches->fileFor("~x"), tildeFile);
    // An empty File is the answer for a name that has no place in the folder, and load() then
    // fails on it.
    EXPECT_EQ(patches->fileFor(".."), juce::File());
    EXPECT_FALSE(patches->load(".."));

    // A user's own file whose name starts with "~" loads.
    ASSERT_TRUE(write(tildeFile, R"(<quorlen><PARAM id="time" value="77"/></quorlen>)"));
    EXPECT_TRUE(patches->load("~x"));
    EXPECT_EQ(plain("time"), 77.0f);

    juce::Array<juce::File> escaped;
    fakeHome.findChildFiles(escaped, juce::File::findFiles, true, "*.patch");
    EXPECT_TRUE(escaped.isEmpty()) << escaped[0].getFullPathName();
    EXPECT_FALSE(juce::File("/tmp/absolute.patch").exists());
    setenv("HOME", home.toRawUTF8(), 1);
}

TEST_F(PatchStore, NonFiniteValuesInAPatchLoadAsMissingOnes)
{
    set("time", 42.0f);
    set("size", 10.0f);
    set("lfo1Uni", 1.0f);
    // time, size and lfo1Uni were moved off their defaults first, so an entry that was merely
    // skipped would leave 42, 10 and 1 in place. The valid shape entry shows that bad neighbours
    // do not spoil the rest of the text.
    ASSERT_TRUE(
        patches->loadText("odd", R"(<quorlen><PARAM id="time" value="nan"/><PARAM id="size" value="inf"/>
        <PARAM id="pitch" value="-inf"/><PARAM id="lfo1Uni" value="nan"/><PARAM id="shape" value="20"/></quorlen>)"));
    // Each loads as a missing entry does: at its default.
    EXPECT_EQ(plain("time"), 10.0f);
    EXPECT_EQ(plain("size"), 30.0f);
    EXPECT_EQ(plain("pitch"), 0.0f);
    EXPECT_EQ(plain("lfo1Uni"), 0.0f) << "an unreadable switch loads as a missing one";
    EXPECT_EQ(plain("shape"), 20.0f);
}

TEST_F(PatchStore, MissingEntriesLoadAsTheirDefaults)
{
    set("time", 42.0f);
    set("lfo1Uni", 1.0f);
    set("lfo2Uni", 1.0f);
    set("lfo3Uni", 1.0f);
    // Neither the root tag's name nor the unknown id "bogus" makes the load fail. A gain of 30
    // lies beyond the range and ends at its upper limit of 12.
    ASSERT_TRUE(
        patches->loadText("old", R"(<anything><PARAM id="size" value="-20"/><PARAM id="lfo2Uni" value="1"/>
                                            <PARAM id="bogus" value="3"/><PARAM id="gain" value="30"/></anything>)"));
    EXPECT_EQ(plain("time"), 10.0f) << "what was set before does not show through";
    EXPECT_FLOAT_EQ(plain("size"), -20.0f);
    EXPECT_EQ(plain("gain"), 12.0f) << "clamped to the range";
    EXPECT_EQ(plain("lfo1Uni"), 0.0f);
    EXPECT_EQ(plain("lfo2Uni"), 1.0f);
    EXPECT_EQ(plain("lfo3Uni"), 0.0f);
    EXPECT_EQ(proc.lfoBank.assignmentsToString(), "") << "no link text removes the links";
}

TEST_F(PatchStore, FactoryPatches)
{
    const auto names = patches->factoryNames();
    ASSERT_GT(names.size(), 2);
    EXPECT_EQ(names[0], "init");
    EXPECT_EQ(names[1], "bergen");

    // Switched on beforehand, so that the load has to bring them back to 0.
    for (const char* id : {"lfo1Uni", "lfo4Uni"})
        set(id, 1.0f);
    // Created after the set() calls, so the counts below hold only what the load itself does.
    Recorder recorder(proc);
    patches->loadFactory(1);
    EXPECT_EQ(patches->current(), "bergen");
    EXPECT_EQ(proc.lfoBank.assignmentsToString(), "reverb:1");
    for (auto* p : proc.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(p)->paramID;
        // Each parameter is stored in the patch, or is a unipolar switch that loads as bipolar.
        EXPECT_EQ(recorder.changes(p).size(), 1u) << id;
        if (id.endsWith("Uni"))
            EXPECT_EQ(p->getValue(), 0.0f) << id;
    }
    struct Expect
    {
        const char* id;
        float value;
    };
    for (const Expect e : {Expect{"time", 47.8f}, Expect{"size", 22.8f}, Expect{"pitch", 12.0f},
                           Expect{"chord", 8.0f}, Expect{"density", 100.0f}, Expect{"quality", 0.0f},
                           Expect{"gain", 0.0f}, Expect{"feedback", 57.6f}, Expect{"pitchRnd", -100.0f},
                           Expect{"sync", 1.0f}, Expect{"lfo1Sync", 1.0f}, Expect{"lfo1Shape", 0.78f},
                           Expect{"lfo3Rate", 0.45f}, Expect{"limit", 1.0f}, Expect{"freeze", 0.0f}})
        EXPECT_NEAR(plain(e.id), e.value, 1e-5) << e.id;
    // Held to a tighter bound than the 1e-5 used for the table above.
    EXPECT_LT(std::fabs(plain("volume")), 1e-6f);

    // Index 0 is init itself. One past the end and -1 are out of range and fall back to init as
    // well.
    for (int index : {0, names.size(), -1})
    {
        // Loads a different patch first, so that each pass has values, a name and a link to undo.
        patches->loadFactory(1);
        patches->loadFactory(index);
        EXPECT_EQ(patches->current(), "init") << index;
        EXPECT_EQ(proc.lfoBank.assignmentsToString(), "") << index;
        for (auto* p : proc.getParameters())
            EXPECT_EQ(p->getValue(), p->getDefaultValue()) << index;
    }
}

TEST_F(PatchStore, FirstUseMovesOldPatchesIntoPlace)
{
    // The old folder holds both old extensions, one of them in a sub-folder, and one file that
    // already has the new extension.
    const auto legacy = pluginFolder().getChildFile("presets");
    ASSERT_TRUE(write(legacy.getChildFile("a.preset"), "<quorlen/>"));
    ASSERT_TRUE(write(legacy.getChildFile("sub/b.vexpreset"), "<quorlen/>"));
    ASSERT_TRUE(write(legacy.getChildFile("c.patch"), "<quorlen/>"));

    const auto folder = patches->folder();
    EXPECT_TRUE(legacy.getChildFile("a.preset").existsAsFile()) << "asking for the folder moves nothing";
    EXPECT_FALSE(folder.exists());
    // An empty quorlen element is a valid patch in which every value is missing, so the load
    // succeeds once the file has been moved and renamed.
    EXPECT_TRUE(patches->load("sub/b")) << "a load moves the old patches in first";
    EXPECT_FALSE(legacy.exists());
    EXPECT_TRUE(folder.getChildFile("a.patch").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("sub/b.patch").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("c.patch").existsAsFile());
    EXPECT_FALSE(folder.getChildFile("a.preset").exists());

    // Once per store: later files keep their names.
    ASSERT_TRUE(folder.getChildFile("late.preset").replaceWithText("<quorlen/>"));
    // The move has already been done by the load above, so neither this call nor the save after it
    // renames the late file.
    patches->migrateOldPatches();
    ASSERT_TRUE(patches->save("later"));
    EXPECT_TRUE(folder.getChildFile("late.preset").existsAsFile());
}

TEST_F(PatchStore, ASaveAsFirstUseMovesOldPatchesInToo)
{
    ASSERT_TRUE(write(pluginFolder().getChildFile("presets/old.preset"), "<quorlen/>"));
    // The move has to come before the new file is written. Had the save created the patches folder
    // first, the old folder would no longer be moved, because an existing folder is not merged
    // into.
    ASSERT_TRUE(patches->save("new"));
    EXPECT_TRUE(patches->folder().getChildFile("old.patch").existsAsFile());
    EXPECT_TRUE(patches->folder().getChildFile("new.patch").existsAsFile());
    EXPECT_FALSE(pluginFolder().getChildFile("presets").exists());
}

TEST_F(PatchStore, MigrationKeepsAnExistingPatchesFolderAndItsFiles)
{
    const auto legacy = pluginFolder().getChildFile("presets");
    const auto current = pluginFolder().getChildFile("patches");
    ASSERT_TRUE(write(legacy.getChildFile("old.preset"), "<quorlen/>"));
    ASSERT_TRUE(write(current.getChildFile("x.preset"), "old"));
    ASSERT_TRUE(write(current.getChildFile("x.patch"), "newer"));
    ASSERT_TRUE(write(current.getChildFile("y.preset"), "<quorlen/>"));

    // Inside the existing folder old extensions are still renamed, but only where the new name is
    // free: y.preset becomes y.patch, while x.preset stays because x.patch is there.
    patches->migrateOldPatches();
    EXPECT_TRUE(legacy.getChildFile("old.preset").existsAsFile()) << "not merged into an existing folder";
    EXPECT_EQ(current.getChildFile("x.patch").loadFileAsString(), "newer") << "never overwritten";
    EXPECT_TRUE(current.getChildFile("x.preset").existsAsFile());
    EXPECT_TRUE(current.getChildFile("y.patch").existsAsFile());
}

TEST_F(PatchStore, MorphMovesFloatsWithAnEaseOutOverTwentyTicksAndSwitchesAtOnce)
{
    set("time", 10.0f);
    set("chord", 2.0f);
    set("quality", 3.0f);
    set("sync", 0.0f);
    Recorder recorder(proc);
    // Both ends are normalised, to match what the recorder holds. The target is spelled out in
    // full because the last step is compared exactly, and 47.8f would be the neighbouring float
    // just below it.
    const float from = param("time")->getValue(), to = param("time")->convertTo0to1(47.80000305175781f);

    // The callback does an ordinary load; morph() turns the jump it would cause into a gradual
    // change. When the call returns, time and chord are still at their old values, while choices,
    // switches and links already have the new ones.
    patches->morph([&] { patches->loadFactory(1); });
    EXPECT_TRUE(patches->morphing());
    EXPECT_EQ(plain("time"), 10.0f) << "starts where it was";
    EXPECT_EQ(plain("chord"), 2.0f);
    EXPECT_EQ(plain("quality"), 0.0f) << "choices switch at once";
    EXPECT_EQ(plain("sync"), 1.0f);
    EXPECT_EQ(plain("lfo1Sync"), 1.0f);
    EXPECT_EQ(proc.lfoBank.assignmentsToString(), "reverb:1");
    // Moving parameters are held in a gesture for the length of the morph; the end of the test
    // checks that each one was closed.
    EXPECT_GT(recorder.openGestures(), 0);

    // Drops changes made inside morph() itself, so that only the ticks are counted.
    recorder.clear();
    ASSERT_TRUE(testsupport::runMessageLoopUntil([&] { return !patches->morphing(); }, 20000));
    const auto steps = recorder.changes(param("time"));
    ASSERT_EQ(steps.size(), 20u);
    // Leaves out the last step, which is checked for exact equality below instead of within a
    // tolerance.
    for (size_t k = 0; k + 1 < steps.size(); ++k)
    {
        const float t = 0.05f * (float)(k + 1);
        // Cubic ease-out: tick 1 has t = 0.05 and covers 1 - 0.95^3 = 14.3% of the way, and tick
        // 10 has already covered 87.5%.
        const float eased = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
        EXPECT_NEAR(steps[k], from + eased * (to - from), 1e-5) << "tick " << k + 1;
    }
    EXPECT_EQ(steps.back(), to);
    // The second tick adds 0.95^3 - 0.9^3 = 0.128 of the distance and the last one 0.05^3 =
    // 0.000125, so the factor of 4 leaves plenty of room.
    EXPECT_GT(steps[1] - steps[0], 4.0f * (steps[19] - steps[18])) << "fast at first, slow at the end";

    // "chord" travels too, through whole values only.
    const auto chords = recorder.changes(param("chord"));
    ASSERT_FALSE(chords.empty());
    std::set<float> visited;
    for (float v : chords)
    {
        const float value = param("chord")->convertFrom0to1(v);
        EXPECT_EQ(value, std::round(value));
        visited.insert(std::round(value));
    }
    // Going from 2 to 8 there are six further whole values. Five are enough, since a fast early
    // tick may jump over one.
    EXPECT_GE(visited.size(), 5u);
    EXPECT_EQ(plain("chord"), 8.0f);
    EXPECT_EQ(recorder.openGestures(), 0);
    EXPECT_FALSE(recorder.anyGestureEndedBeforeItBegan());
}

TEST_F(PatchStore, NewMorphCompletesTheRunningOneFirst)
{
    set("time", 10.0f);
    Recorder recorder(proc);
    patches->morph([&] { patches->loadFactory(1); });
    // Waits for several recorded changes, so the first morph is under way but not finished when
    // the second one starts.
    ASSERT_TRUE(
        testsupport::runMessageLoopUntil([&] { return recorder.changes(param("time")).size() >= 4; }, 20000));
    const float bergen = param("time")->convertTo0to1(47.80000305175781f);

    // From here on, the first recorded change is the one made by the second morph() call.
    recorder.clear();
    patches->morph([&] { patches->loadInit(); });
    const auto jumped = recorder.changes(param("time"));
    ASSERT_FALSE(jumped.empty());
    EXPECT_EQ(jumped.front(), bergen) << "the first morph lands on its target";
    EXPECT_EQ(param("time")->getValue(), bergen) << "and the second one starts there";
    ASSERT_TRUE(testsupport::runMessageLoopUntil([&] { return !patches->morphing(); }, 20000));
    // The second morph ends on init, where time has its default of 10.
    EXPECT_EQ(plain("time"), 10.0f);
    EXPECT_EQ(recorder.openGestures(), 0);
}

TEST_F(PatchStore, DestroyingTheStoreMidMorphLandsOnTheTargets)
{
    set("time", 10.0f);
    Recorder recorder(proc);
    patches->morph([&] { patches->loadFactory(1); });
    ASSERT_TRUE(
        testsupport::runMessageLoopUntil([&] { return recorder.changes(param("time")).size() >= 4; }, 20000));
    // Destroying the store finishes the morph: the targets are set and the open gestures closed,
    // so the host is not left with a half-way value.
    patches.reset();
    EXPECT_NEAR(plain("time"), 47.8f, 1e-5);
    EXPECT_EQ(recorder.openGestures(), 0);
    recorder.clear();
    // Gives a tick that was still pending the chance to run; a change recorded here would mean
    // that the timer outlived the store.
    testsupport::runMessageLoopFor(100);
    EXPECT_TRUE(recorder.changes(param("time")).empty());
}

TEST_F(PatchStore, ReducedMotionSetsEverythingAtOnce)
{
    set("time", 10.0f);
    setReducedMotion("1");
    Recorder recorder(proc);
    // With reduced motion the morph is a plain load: one change of time instead of twenty, and no
    // gesture left open.
    patches->morph([&] { patches->loadFactory(1); });
    EXPECT_FALSE(patches->morphing());
    EXPECT_NEAR(plain("time"), 47.8f, 1e-5);
    EXPECT_EQ(recorder.changes(param("time")).size(), 1u);
    EXPECT_EQ(recorder.openGestures(), 0);
}

namespace
{
// What a patch store's listener hears, one line per notice.
struct Notices : Store::Listener
{
    void currentPatchChanged(const juce::String& name) override { heard.add("current " + name); }
    void patchFolderChanged() override { heard.add("folder"); }
    // Returns the notices since the last call and empties the list, so each check sees only what
    // its own step caused.
    juce::StringArray take()
    {
        auto all = heard;
        heard.clear();
        return all;
    }
    juce::StringArray heard;
};

// Builds the state in a processor of its own, the way a host would hold one, so that the fixture's
// processor is not touched before the restore.
juce::MemoryBlock stateNamed(const juce::String& name)
{
    QuorlenProcessor source;
    source.parameters.state.setProperty("presetName", name, nullptr);
    juce::MemoryBlock state;
    source.getStateInformation(state);
    return state;
}
} // namespace

TEST_F(PatchStore, ListenersHearOfEveryChoiceAtOnceAndOfRestoresOnTheMessageThread)
{
    // Lets the morph below finish within its call, so no tick is pending when the later checks run
    // the message loop.
    setReducedMotion("1");
    Notices notices;
    patches->addListener(&notices);

    ASSERT_TRUE(patches->save("pads/warm"));
    // The order matters to the comparison: the name changes first, then the folder notice follows.
    // Loads give only the first of the two.
    EXPECT_EQ(notices.take(), juce::StringArray({"current pads/warm", "folder"}));
    patches->loadInit();
    EXPECT_EQ(notices.take(), juce::StringArray("current init"));
    ASSERT_TRUE(patches->load("pads/warm"));
    EXPECT_EQ(notices.take(), juce::StringArray("current pads/warm"))
        << "the same name again is still a load";
    patches->morph([&] { patches->loadFactory(1); });
    patches->setCurrent("renamed");
    EXPECT_EQ(notices.take(), juce::StringArray({"current bergen", "current renamed"}));
    // Failed calls are silent: no name was chosen and no file was written.
    EXPECT_FALSE(patches->load("missing"));
    EXPECT_FALSE(patches->save("///"));
    EXPECT_TRUE(notices.take().isEmpty());

    // A host restoring a state on its own thread: heard once the message thread runs, once.
    const auto restored = stateNamed("from the host");
    // The thread is joined at once, so the restore is complete at the next line, yet the notice is
    // still waiting for the message loop.
    std::thread([&] { proc.setStateInformation(restored.getData(), (int)restored.getSize()); }).join();
    EXPECT_TRUE(notices.take().isEmpty());
    testsupport::runMessageLoopFor(50);
    EXPECT_EQ(notices.take(), juce::StringArray("current from the host"));
    // Unlike load(), a restore is reported only when the name differs from the current one.
    proc.setStateInformation(restored.getData(), (int)restored.getSize());
    testsupport::runMessageLoopFor(50);
    EXPECT_TRUE(notices.take().isEmpty()) << "a restore that keeps the name changes no name";

    // The listener is a local and the store outlives it until TearDown, so it has to be removed
    // before the test returns.
    patches->removeListener(&notices);
    patches->loadInit();
    EXPECT_TRUE(notices.take().isEmpty());
}

TEST_F(PatchStore, MovingOldPatchesInIsAFolderChange)
{
    ASSERT_TRUE(write(pluginFolder().getChildFile("presets/old.preset"), "<quorlen/>"));
    Notices notices;
    patches->addListener(&notices);
    patches->migrateOldPatches();
    // Only the folder is reported, since moving files chooses no patch. The second call finds the
    // move already done and stays quiet.
    EXPECT_EQ(notices.take(), juce::StringArray("folder"));
    patches->migrateOldPatches();
    EXPECT_TRUE(notices.take().isEmpty());
    patches->removeListener(&notices);
}

TEST_F(PatchStore, AStoreGoneBeforeARestoreIsToldLeavesNothingBehind)
{
    const auto restored = stateNamed("late");
    std::thread([&] { proc.setStateInformation(restored.getData(), (int)restored.getSize()); }).join();
    patches.reset(); // the notice is still queued
    // Delivers the queued notice after its store is gone; it has to end without reaching the
    // destroyed object.
    testsupport::runMessageLoopFor(50);
    // The same restore again, this time with no store from the start. The processor still takes in
    // the state, as the name checked below shows.
    std::thread([&] { proc.setStateInformation(restored.getData(), (int)restored.getSize()); }).join();
    testsupport::runMessageLoopFor(50);
    EXPECT_EQ(proc.parameters.state.getProperty("presetName").toString(), "late");
}
