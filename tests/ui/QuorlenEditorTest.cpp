#include "ui/QuorlenEditor.h"

#include "plugin/QuorlenProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryHome.h"
#include "tests/ui/ControlHarness.h"
#include "ui/kit/Riso.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A processor and its editor, with the per-user folders (family settings, patches) in a fresh
// temporary home so that nothing here reads or writes the real user's files.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.path().isDirectory());
        processor = std::make_unique<QuorlenProcessor>();
    }
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    QuorlenEditor& open(int storedSize = 784)
    {
        processor->editorSize.store(storedSize);
        editor.reset(dynamic_cast<QuorlenEditor*>(processor->createEditorIfNeeded()));
        return *editor;
    }

    juce::Component& find(const juce::String& id)
    {
        auto* c = editor->page().findChildWithID(id);
        if (c == nullptr)
            ADD_FAILURE() << "no view " << id;
        static juce::Component nothing;
        return c != nullptr ? *c : nothing;
    }
    template <typename View>
    View& view(const juce::String& id)
    {
        auto* v = dynamic_cast<View*>(&find(id));
        if (v == nullptr)
            throw std::runtime_error(("not the expected kind of view: " + id).toStdString());
        return *v;
    }

    void setPlain(const juce::String& id, float value)
    {
        auto* p = processor->parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }
    float plain(const juce::String& id) { return processor->parameters.getRawParameterValue(id)->load(); }

    void click(juce::Component& c) { testsupport::Pointer(c).click(c.getLocalBounds().toFloat().getCentre()); }
    // A press on a knob's face, where the assign hook takes it.
    void pressFace(juce::Component& knob)
    {
        testsupport::Pointer pointer(knob);
        pointer.press({22.0f, 29.0f});
        pointer.release();
    }

    testsupport::TemporaryHome home{"editor-test"};
    std::unique_ptr<QuorlenProcessor> processor;
    std::unique_ptr<QuorlenEditor> editor;
};

struct Place
{
    const char* id;
    int x, y, w, h;
    const char* tooltip; // nullptr: not checked
};
} // namespace

TEST_F(EditorTest, EveryViewSitsWhereTheLayoutPutsItWithItsTooltip)
{
    open();
    const Place places[] = {
        {"visualiser", 12, 42, 536, 185, nullptr},
        {"time", 20, 263, 44, 57, "where in the buffer grains read from. 0 is the newest audio"},
        {"time.twin", 20, 263, 44, 57, "multiplies the delay time, so repeats come from further back"},
        {"timeRnd", 66, 263, 42, 57, "scatters the time of each grain. right is even, left is clustered"},
        {"size", 132, 263, 44, 57, "grain length. the centre is shortest. left plays backwards, right plays forwards"},
        {"sizeRnd", 178, 263, 42, 57, "scatters the size of each grain. right is even, left is clustered"},
        {"shape", 244, 263, 44, 57, "grain envelope, from clicky to smooth"},
        {"shape.twin", 244, 263, 44, 57, "the envelope on each repeat, from a hard gate to a soft swell"},
        {"shapeRnd", 290, 263, 42, 57, nullptr},
        {"mode", 270, 243, 68, 14, "grains, or a delay with taps and a pitch shifter"},
        {"pitch", 362, 263, 44, 57, "transposes the grains, landing on the notes of the chord"},
        {"pitch.twin", 362, 263, 44, 57, "transposes the grains, landing on the notes of the chord"},
        {"pitchRnd", 408, 263, 42, 57, "scatters the pitch of each grain across the notes of the chord"},
        {"chord", 488, 263, 44, 57, nullptr},
        {"density", 20, 364, 44, 57, "how often grains start. left is regular, right is random, the centre is off"},
        {"density.twin", 20, 364, 44, 57,
         "the delay time. the centre is the whole buffer, either side is shorter. right adds an uneven second tap"},
        {"rate", 72, 364, 44, 57, "speed of the grain clock, or its note value when synced"},
        {"sync", 80, 344, 30, 14, "lock the grains to the host tempo"},
        {"seed", 114, 344, 30, 14, "fire a grain by hand. hold for more"},
        {"quality", 168, 364, 88, 40, "the character of the recording buffer"},
        {"source", 208, 344, 70, 14, "record in stereo, or the left channel only for twice the buffer"},
        {"freeze", 282, 344, 34, 14, "stop recording and keep what is in the buffer"},
        {"gain", 268, 364, 44, 57, nullptr},
        {"feedback", 340, 364, 44, 57, "sends the output back into the buffer"},
        {"dryWet", 392, 364, 44, 57, "balance between the input and the grains"},
        {"reverb", 444, 364, 44, 57, "reverb amount"},
        {"volume", 496, 364, 44, 57, "output level. above 0 db adds warm drive"},
        {"limit", 514, 344, 26, 14, "output limiter"},
        {"box0.page", 50, 445, 32, 14, "this box holds two lfos. pick which one it shows"},
        {"box1.page", 322, 445, 32, 14, nullptr},
        {"box0.polarity", 126, 445, 36, 14, nullptr},
        {"box1.polarity", 398, 445, 36, 14, nullptr},
        {"box0.sync", 166, 445, 30, 14, "lock this lfo to the host tempo"},
        {"box1.sync", 438, 445, 30, 14, nullptr},
        {"box0.assign", 200, 445, 34, 14, "click, then click knobs to assign them to this lfo"},
        {"box1.assign", 472, 445, 34, 14, nullptr},
        {"box0.clear", 238, 445, 30, 14, "remove every knob from this lfo"},
        {"box1.clear", 510, 445, 30, 14, nullptr},
        {"lfo1Shape", 20, 465, 44, 57, "lfo 1 wave shape"},
        {"lfo1Rate", 72, 465, 44, 57, "lfo 1 rate, or a note division when synced"},
        {"lfo1Depth", 124, 465, 44, 57, "how far lfo 1 moves its knobs"},
        {"lfo3Shape", 20, 465, 44, 57, ""},
        {"lfo3Depth", 124, 465, 44, 57, ""},
        {"lfo2Shape", 292, 465, 44, 57, "lfo 2 wave shape"},
        {"lfo2Rate", 344, 465, 44, 57, nullptr},
        {"lfo4Rate", 344, 465, 44, 57, ""},
        {"lfo4Depth", 396, 465, 44, 57, ""},
        {"lfo1.scope", 176, 465, 92, 44, nullptr},
        {"lfo3.scope", 176, 465, 92, 44, nullptr},
        {"lfo2.scope", 448, 465, 92, 44, nullptr},
        {"lfo4.scope", 448, 465, 92, 44, nullptr},
        {"panel.grains", 12, 235, 334, 93, nullptr},
        {"panel.delay", 12, 235, 334, 93, nullptr},
        {"panel.pitch", 354, 235, 194, 93, nullptr},
        {"panel.trigger", 12, 336, 140, 93, nullptr},
        {"panel.buffer", 160, 336, 164, 93, nullptr},
        {"panel.output", 332, 336, 216, 93, nullptr},
        {"panel.lfo 1", 12, 437, 264, 93, nullptr},
        {"panel.lfo 2", 284, 437, 264, 93, nullptr},
    };
    for (const auto& p : places)
    {
        auto& c = find(p.id);
        EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(p.x, p.y, p.w, p.h)) << p.id;
        if (p.tooltip != nullptr)
        {
            auto* tip = dynamic_cast<juce::TooltipClient*>(&c);
            ASSERT_NE(tip, nullptr) << p.id;
            EXPECT_EQ(tip->getTooltip(), juce::String(p.tooltip)) << p.id;
        }
    }
    // Panels and the scopes never take clicks; every view is on the root, so it scales with it.
    for (const char* id : {"panel.grains", "panel.lfo 2", "lfo1.scope", "visualiser"})
    {
        bool self = true, children = true;
        find(id).getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self) << id;
    }
    for (auto* child : editor->page().getChildren())
        EXPECT_EQ(child->getParentComponent(), &editor->page());
    EXPECT_EQ(editor->page().getBounds(), juce::Rectangle<int>(0, 0, 560, 560));
}

TEST_F(EditorTest, StoredSizeIsClampedAndTheWindowStaysSquare)
{
    struct Case
    {
        int stored, opened;
    };
    for (const auto c : {Case{300, 420}, Case{2000, 1400}, Case{784, 784}, Case{-7, 420}, Case{901, 901}})
    {
        auto& e = open(c.stored);
        EXPECT_EQ(e.getWidth(), c.opened) << c.stored;
        EXPECT_EQ(e.getHeight(), c.opened) << c.stored;
        EXPECT_EQ(processor->editorSize.load(), c.opened) << c.stored;
        // The page is scaled as a whole.
        const auto onScreen = e.getLocalArea(&e.page(), e.page().getLocalBounds());
        EXPECT_EQ(onScreen, e.getLocalBounds()) << c.stored;
        editor.reset();
    }

    auto& e = open();
    auto* constrainer = e.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 420);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1400);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1.0);
    e.setSize(1000, 1000);
    EXPECT_EQ(processor->editorSize.load(), 1000);
}

TEST_F(EditorTest, KeepOnScreenShrinksToTheDisplay)
{
    struct Case
    {
        int size, areaW, areaH, maximum, after;
    };
    const Case cases[] = {
        {1400, 1920, 1050, 1020, 1020}, // 30 px left for the host's title bar
        {784, 1920, 1050, 1020, 784},   // fits: only the limit moves
        {1400, 1000, 2000, 1000, 1000}, // a narrow portrait display
        {784, 2560, 1600, 1400, 784},   // a large display changes nothing
        {784, 800, 400, 420, 420},      // never below the minimum
    };
    for (const auto& c : cases)
    {
        auto& e = open(c.size);
        ASSERT_TRUE(QuorlenEditor::fitToArea(e, {0, 0, c.areaW, c.areaH}));
        EXPECT_EQ(e.getConstrainer()->getMaximumHeight(), c.maximum) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(e.getHeight(), c.after) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(e.getWidth(), e.getHeight());
        editor.reset();
    }
    auto& e = open();
    EXPECT_FALSE(QuorlenEditor::fitToArea(e, {0, 0, 1000, 30})); // no room at all
    EXPECT_EQ(e.getHeight(), 784);
}

TEST_F(EditorTest, ModeTwinsSwapWithinOneTick)
{
    auto& e = open();
    auto& size = view<tessel::ui::KnobView>("size");
    const char* twinned[] = {"time", "shape", "pitch", "density"};
    for (const bool delay : {true, false, true})
    {
        setPlain("mode", delay ? 1.0f : 0.0f);
        e.tick();
        for (const char* id : twinned)
        {
            EXPECT_EQ(find(id).isVisible(), !delay) << id;
            EXPECT_EQ(find(juce::String(id) + ".twin").isVisible(), delay) << id;
        }
        EXPECT_EQ(find("panel.grains").isVisible(), !delay);
        EXPECT_EQ(find("panel.delay").isVisible(), delay);
        EXPECT_NEAR(size.getAlpha(), delay ? 0.38f : 1.0f, 0.5f / 255.0f); // alpha is kept in 8 bits
        EXPECT_EQ(size.valueText(), delay ? juce::String("off") : processor->parameters.getParameter("size")->getCurrentValueAsText());
    }
}

TEST_F(EditorTest, AssignModeLinksClickedKnobsAndAPageChangeEndsIt)
{
    auto& e = open();
    setPlain("feedback", 30.0f);
    click(find("box0.assign"));
    EXPECT_EQ(e.assignedLfo(), 1);
    e.tick();
    EXPECT_TRUE(view<tessel::ui::SmallButton>("box0.assign").on);
    EXPECT_FALSE(view<tessel::ui::SmallButton>("box1.assign").on);

    for (const char* id : {"feedback", "reverb", "timeRnd"})
        pressFace(find(id));
    EXPECT_EQ(processor->lfoBank.assignmentsToString(), "feedback:1 reverb:1 timeRnd:1");
    EXPECT_FLOAT_EQ(plain("feedback"), 30.0f); // the press linked, it did not turn the knob
    // A second press unlinks.
    pressFace(find("reverb"));
    EXPECT_EQ(processor->lfoBank.assignmentsToString(), "feedback:1 timeRnd:1");

    // Box 0 to page b: LFO 3 is shown there and assign mode for LFO 1 ends.
    testsupport::Pointer(find("box0.page")).click({24.0f, 7.0f});
    EXPECT_EQ(processor->lfoPages[0].load(), 1);
    EXPECT_EQ(e.assignedLfo(), 0);
    EXPECT_TRUE(find("lfo3Shape").isVisible());
    EXPECT_TRUE(find("lfo3.scope").isVisible());
    EXPECT_FALSE(find("lfo1Rate").isVisible());
    EXPECT_FALSE(find("lfo1.scope").isVisible());
    EXPECT_TRUE(find("lfo2Depth").isVisible()); // the other box is untouched
    pressFace(find("gain"));
    EXPECT_EQ(processor->lfoBank.linkOf("gain"), 0);

    // Assign mode on box 1 does not end when box 0 changes page.
    click(find("box1.assign"));
    testsupport::Pointer(find("box0.page")).click({8.0f, 7.0f});
    EXPECT_EQ(e.assignedLfo(), 2);
    EXPECT_EQ(processor->lfoPages[0].load(), 0);
}

TEST_F(EditorTest, ClearRemovesTheLinksOfTheShownLfoOnly)
{
    auto& e = open();
    processor->lfoBank.assignmentsFromString("time:4 reverb:4 feedback:2 dryWet:1 lfo1Rate:3");
    testsupport::Pointer(find("box1.page")).click({24.0f, 7.0f});
    e.tick();
    click(find("box1.clear"));
    EXPECT_EQ(processor->lfoBank.assignmentsToString(), "dryWet:1 feedback:2 lfo1Rate:3");
    // The page switches mark the pages whose LFO still moves knobs.
    auto& page0 = view<tessel::ui::PageSwitch>("box0.page");
    auto& page1 = view<tessel::ui::PageSwitch>("box1.page");
    EXPECT_TRUE(page0.hasLinks(0));
    EXPECT_TRUE(page0.hasLinks(1));
    EXPECT_TRUE(page1.hasLinks(0));
    EXPECT_FALSE(page1.hasLinks(1));
    EXPECT_EQ(page1.currentPage(), 1);
}

TEST_F(EditorTest, ButtonsActOnTheirParametersAndFollowThem)
{
    auto& e = open();
    struct Case
    {
        const char* button;
        const char* parameter;
    };
    const Case toggles[] = {{"sync", "sync"},           {"freeze", "freeze"},         {"limit", "limit"},
                            {"box0.sync", "lfo1Sync"}, {"box1.sync", "lfo2Sync"}};
    for (const auto& c : toggles)
    {
        const float before = plain(c.parameter);
        testsupport::GestureLog log(*processor->parameters.getParameter(c.parameter));
        click(find(c.button));
        EXPECT_FLOAT_EQ(plain(c.parameter), before > 0.5f ? 0.0f : 1.0f) << c.button;
        log.expectPaired(1, c.button);
        e.tick();
        EXPECT_EQ(view<tessel::ui::SmallButton>(c.button).on, plain(c.parameter) > 0.5f) << c.button;
    }

    // The seed is held: one gesture for the press and one for the release.
    testsupport::GestureLog seedLog(*processor->parameters.getParameter("seed"));
    testsupport::Pointer seed(find("seed"));
    seed.press({15.0f, 7.0f});
    EXPECT_FLOAT_EQ(plain("seed"), 1.0f);
    e.tick();
    EXPECT_TRUE(view<tessel::ui::SmallButton>("seed").on);
    seed.release();
    EXPECT_FLOAT_EQ(plain("seed"), 0.0f);
    seedLog.expectPaired(2, "seed");

    // On page b the box acts on LFO 4; the polarity switch follows and sets the unipolar flag.
    testsupport::Pointer(find("box1.page")).click({24.0f, 7.0f});
    click(find("box1.sync"));
    EXPECT_FLOAT_EQ(plain("lfo4Sync"), 1.0f);
    EXPECT_FLOAT_EQ(plain("lfo2Sync"), 1.0f); // toggled on above, untouched since
    testsupport::Pointer(find("box1.polarity")).press({8.0f, 7.0f});
    EXPECT_FLOAT_EQ(plain("lfo4Uni"), 1.0f);
    EXPECT_FLOAT_EQ(plain("lfo2Uni"), 0.0f);
    e.tick();
    EXPECT_TRUE(view<tessel::ui::PolaritySwitch>("box1.polarity").uni);
    setPlain("lfo4Uni", 0.0f); // automation
    e.tick();
    EXPECT_FALSE(view<tessel::ui::PolaritySwitch>("box1.polarity").uni);
}

TEST_F(EditorTest, KnobReadoutsSpeakForTheModeAndTheSync)
{
    open();
    auto& density = view<tessel::ui::KnobView>("density");
    auto& rate = view<tessel::ui::KnobView>("rate");
    setPlain("sync", 1.0f);
    struct Case
    {
        float value;
        juce::String text;
    };
    const Case synced[] = {{-100.0f, juce::String::fromUTF8("\xc3\xb7") + "1"},
                           {-4.0f, juce::String::fromUTF8("\xc3\xb7") + "16"},
                           {-3.0f, "off"},
                           {3.0f, "off"},
                           {4.0f, "0%"},
                           {100.0f, "100%"}};
    for (const auto& c : synced)
    {
        setPlain("density", c.value);
        EXPECT_EQ(density.valueText(), c.text) << c.value;
        EXPECT_EQ(view<tessel::ui::KnobView>("density.twin").valueText(), c.text) << c.value;
    }
    setPlain("rate", 1.0f);
    EXPECT_EQ(rate.valueText(), "1/32");
    setPlain("sync", 0.0f);
    EXPECT_EQ(rate.valueText(), "4.00x");
    // Delay mode, free running: the twin reads the delay time of the centre, the whole buffer.
    setPlain("mode", 1.0f);
    setPlain("density", 0.0f);
    setPlain("rate", 0.5f);
    EXPECT_EQ(view<tessel::ui::KnobView>("density.twin").valueText(),
              juce::String(processor->engine.bufferSeconds(), 1) + " s");

    setPlain("lfo3Shape", 1.0f);
    setPlain("lfo3Rate", 0.5f);
    setPlain("lfo3Depth", -0.42f);
    EXPECT_EQ(view<tessel::ui::KnobView>("lfo3Shape").valueText(), "noise");
    EXPECT_EQ(view<tessel::ui::KnobView>("lfo3Rate").valueText(), "2.00 hz");
    EXPECT_EQ(view<tessel::ui::KnobView>("lfo3Depth").valueText(), "-42");
    setPlain("lfo3Sync", 1.0f);
    EXPECT_EQ(view<tessel::ui::KnobView>("lfo3Rate").valueText(), "1/8 d");
}

TEST_F(EditorTest, HoveringAKnobHighlightsItsPartOfThePicture)
{
    open();
    auto& pitch = view<tessel::ui::KnobView>("pitch");
    pitch.onHover(true);
    EXPECT_EQ(editor->visualiser().model().highlightId(), "pitch");
    EXPECT_TRUE(editor->visualiser().model().highlightIsOn());
    view<tessel::ui::KnobView>("gain").onHover(false); // another knob going cold changes nothing
    EXPECT_TRUE(editor->visualiser().model().highlightIsOn());
    pitch.onHover(false);
    EXPECT_FALSE(editor->visualiser().model().highlightIsOn());
}

TEST_F(EditorTest, TimersStopWhenTheEditorCloses)
{
    open();
    // The visualiser's timer takes the input peak meter every frame.
    processor->inputPeak.store(0.5f);
    EXPECT_TRUE(testsupport::runMessageLoopUntil([this] { return processor->inputPeak.load() == 0.0f; }, 2000));
    editor.reset();
    EXPECT_EQ(processor->getActiveEditor(), nullptr);
    processor->inputPeak.store(0.5f);
    testsupport::runMessageLoopFor(200);
    EXPECT_FLOAT_EQ(processor->inputPeak.load(), 0.5f);
}

TEST_F(EditorTest, PageLayersAreCachedPerSizeAndPaletteAndMatchADirectDrawing)
{
    auto& e = open(784);
    auto& root = dynamic_cast<qn::ui::EditorRoot&>(e.page());
    const auto first = e.createComponentSnapshot(e.getLocalBounds());
    const int paper = root.paperRenders(), grain = root.grainRenders();
    EXPECT_GE(paper, 1);
    const auto second = e.createComponentSnapshot(e.getLocalBounds());
    EXPECT_EQ(root.paperRenders(), paper);
    EXPECT_EQ(root.grainRenders(), grain);

    // The copy of the cached paper is what drawing it directly gives.
    juce::Image direct(juce::Image::ARGB, 784, 784, true, juce::SoftwareImageType());
    juce::Image cached(juce::Image::ARGB, 784, 784, true, juce::SoftwareImageType());
    {
        juce::Graphics g(direct);
        g.addTransform(juce::AffineTransform::scale(1.4f));
        tessel::ui::riso::pageBackground(g, root, e.getTheme().palette);
    }
    {
        juce::Graphics g(cached);
        g.addTransform(juce::AffineTransform::scale(1.4f));
        root.paint(g);
    }
    int worst = 0;
    for (int y = 0; y < 784; y += 3)
        for (int x = 0; x < 784; x += 3)
        {
            const auto a = direct.getPixelAt(x, y), b = cached.getPixelAt(x, y);
            worst = std::max({worst, std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                              std::abs(a.getBlue() - b.getBlue())});
        }
    EXPECT_LE(worst, 1);

    // Another palette, another size, or the delay panel taking the grains panel's place: new layers.
    e.toggleLight();
    e.createComponentSnapshot(e.getLocalBounds());
    EXPECT_EQ(root.paperRenders(), paper + 1);
    EXPECT_EQ(root.grainRenders(), grain + 1);
    e.setSize(600, 600);
    e.createComponentSnapshot(e.getLocalBounds());
    EXPECT_EQ(root.paperRenders(), paper + 2);
    find("panel.lfo 1").setVisible(false);
    e.createComponentSnapshot(e.getLocalBounds());
    EXPECT_EQ(root.paperRenders(), paper + 3);
    EXPECT_EQ(root.grainRenders(), grain + 2);
    juce::ignoreUnused(first, second);
}

TEST_F(EditorTest, LightSwitchIsSavedForTheFamily)
{
    auto& e = open();
    const bool before = processor->light.load();
    e.toggleLight();
    EXPECT_NE(processor->light.load(), before);
    EXPECT_EQ(e.getTheme().palette.light, !before);
    processor->familySettings->reload();
    EXPECT_EQ(processor->familySettings->light(), !before);
    // A new editor opens in the instance's choice.
    editor.reset();
    EXPECT_EQ(open().getTheme().palette.light, !before);
}

namespace
{
// Counts the repaints a view asks for.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return ++count > 0; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}
    int count = 0;
};
} // namespace

TEST_F(EditorTest, AnIdlePictureRepaintsOnlyWhenItsInkBoils)
{
    auto& e = open();
    e.setVisible(true);
    auto& picture = e.visualiser();
    auto* counter = new RepaintCounter; // owned by the view
    picture.setCachedComponentImage(counter);
    double ms = 1000.0;
    const auto frames = [&](int n)
    {
        counter->count = 0;
        for (int i = 0; i < n; ++i)
            picture.tick(ms += 33.0);
        return counter->count;
    };
    frames(3); // settle the first tick's clock
    EXPECT_EQ(frames(12), 4); // nothing sounds: only the mask changes, every third frame

    // Anything that moves repaints every frame: a hover highlight fading in, input arriving.
    picture.knobHover("pitch", true);
    EXPECT_EQ(frames(2), 2);
    picture.knobHover("pitch", false);
    frames(6);
    int repaints = 0;
    for (int i = 0; i < 30; ++i)
    {
        processor->inputPeak.store(0.5f);
        repaints += frames(1);
    }
    EXPECT_EQ(repaints, 30); // a new bar every 1/208 of the 4-s buffer: one or two per frame
}
