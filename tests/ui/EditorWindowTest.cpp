// The editor in its window: nothing drawn while the window cannot be seen, a size that fits the
// room the host's window really has, and the state the host restores shown at once.
#include "ui/QuorlenEditor.h"

#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/ControlHarness.h"
#include "tests/ui/EditorFixture.h"
#include "ui/ViewIds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A window of the desktop that only records what it is asked to draw and can be minimised.
struct FakePeer : juce::ComponentPeer
{
    FakePeer(juce::Component& c, int flags) : ComponentPeer(c, flags) {}
    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& r, bool) override { bounds = r; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override
    {
        return p + bounds.getPosition().toFloat();
    }
    juce::Point<float> globalToLocal(juce::Point<float> p) override
    {
        return p - bounds.getPosition().toFloat();
    }
    void setMinimised(bool m) override { minimised = m; }
    bool isMinimised() const override { return minimised; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains(p); }
    juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override
    {
        return frame.isEmpty() ? juce::ComponentPeer::OptionalBorderSize{}
                               : juce::ComponentPeer::OptionalBorderSize{frame};
    }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint(const juce::Rectangle<int>& area) override { drawn = drawn.getUnion(area); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {"fake"}; }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}

    juce::Rectangle<int> bounds, drawn;
    juce::BorderSize<int> frame; // the window manager's, empty: none known
    bool minimised = false;
};

struct FakeWindow : juce::Component
{
    juce::ComponentPeer* createNewPeer(int flags, void*) override
    {
        return peer = new FakePeer(*this, flags);
    }
    FakePeer* peer = nullptr;
};

class EditorWindow : public testsupport::EditorFixture
{
protected:
    void TearDown() override
    {
        window.reset();
        EditorFixture::TearDown();
    }
    // The editor in a window of its own on the desktop, below a bar of the host's.
    FakePeer& inWindow(juce::Point<int> at = {}, int bar = 0)
    {
        window = std::make_unique<FakeWindow>();
        window->setBounds(at.x, at.y, editor->getWidth(), editor->getHeight() + bar);
        editor->setTopLeftPosition(0, bar);
        window->addAndMakeVisible(*editor);
        window->setVisible(true);
        window->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar); // as the standalone app's
        return *window->peer;
    }

    std::unique_ptr<FakeWindow> window;
};
} // namespace

// While the window is minimised or hidden the frames draw nothing (although the LFOs and the
// input move) and run slowly; when it shows again the whole editor is drawn once and the frames
// come back.
TEST_F(EditorWindow, NothingIsDrawnWhileTheWindowCannotBeSeen)
{
    auto& e = open();
    auto& peer = inWindow();
    ASSERT_NE(window->peer, nullptr);
    EXPECT_TRUE(e.isOnScreen());
    auto& bank = processor->lfoBank;
    const auto busy = [&](int ms)
    {
        // A moving LFO and sound at the input, every few milliseconds.
        float phase = 0.0f;
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32)ms;
        testsupport::runMessageLoopUntil(
            [&]
            {
                phase = std::fmod(phase + 0.01f, 1.0f);
                bank.phaseShown[0].store(phase);
                bank.outShown[0].store(phase - 0.5f);
                processor->inputPeak.store(0.5f);
                return juce::Time::getMillisecondCounter() > until;
            },
            ms + 1000);
    };
    busy(300);
    EXPECT_FALSE(peer.drawn.isEmpty()) << "a shown editor with a moving LFO drew nothing";

    struct Case
    {
        const char* name;
        std::function<void(bool)> hide;
    };
    const Case cases[] = {{"minimised", [&](bool h) { peer.minimised = h; }},
                          {"hidden", [&](bool h) { window->setVisible(!h); }},
                          {"editor hidden", [&](bool h) { e.setVisible(!h); }}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.hide(true);
        EXPECT_FALSE(e.isOnScreen());
        busy(QuorlenEditor::quietFrameMs + 100); // the first slow frame may still be due
        peer.drawn = {};
        busy(2 * QuorlenEditor::quietFrameMs + 100);
        EXPECT_TRUE(peer.drawn.isEmpty()) << "drew " << peer.drawn.toString();
        processor->inputPeak.store(0.5f); // no frame takes the meter either
        testsupport::runMessageLoopFor(QuorlenEditor::quietFrameMs + 50);
        EXPECT_FLOAT_EQ(processor->inputPeak.load(), 0.5f);
        EXPECT_TRUE(e.isQuiet());

        c.hide(false);
        peer.drawn = {};
        EXPECT_TRUE(testsupport::runMessageLoopUntil([&] { return peer.drawn.contains(e.getBounds()); },
                                                     3 * QuorlenEditor::quietFrameMs))
            << "the editor was not drawn again whole";
        EXPECT_TRUE(
            testsupport::runMessageLoopUntil([&] { return !e.isQuiet(); }, 3 * QuorlenEditor::quietFrameMs));
    }
}

// The largest size leaves room for what the host's window really puts around the editor: its
// frame and its own bars, or, embedded where the editor sees no frame, all that lies above it.
TEST_F(EditorWindow, TheSizeFitsTheRoomTheHostsWindowLeaves)
{
    const juce::Rectangle<int> screen(0, 0, 1920, 1200);
    struct Case
    {
        const char* name;
        juce::Point<int> at;
        int bar;
        juce::BorderSize<int> frame;
        int largest;
    };
    const Case cases[] = {
        {"a framed window with a bar above the editor", {0, 28}, 44, {28, 2, 2, 2}, 1200 - 28 - 44 - 2},
        {"embedded under the host's menus", {0, 75}, 0, {}, 1200 - 75},
        {"embedded high up: a title bar's worth at least",
         {0, 10},
         0,
         {},
         1200 - QuorlenEditor::defaultChrome},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& e = open(1400);
        auto& peer = inWindow(c.at, c.bar);
        peer.frame = c.frame;
        ASSERT_TRUE(e.isShowing());
        ASSERT_TRUE(QuorlenEditor::fitToArea(e, screen, QuorlenEditor::chromeAround(e, screen), 1400));
        EXPECT_EQ(e.getConstrainer()->getMaximumHeight(), c.largest);
        EXPECT_EQ(e.getHeight(), c.largest);
        EXPECT_EQ(e.getWidth(), e.getHeight());
        window.reset();
        editor.reset();
    }
    // Before it is in a window: a title bar's worth.
    auto& e = open(1400);
    const auto chrome = QuorlenEditor::chromeAround(e, screen);
    EXPECT_EQ(chrome.getTop(), QuorlenEditor::defaultChrome);
    EXPECT_EQ(chrome.getBottom(), 0);
}

namespace
{
// 2 s at 48 kHz: a second of silence, then a second of a loud tone.
juce::File writeHalfSilentSound(const juce::File& dir)
{
    const auto file = dir.getChildFile("late.wav");
    juce::AudioBuffer<float> sound(1, 96000);
    sound.clear();
    for (int i = 48000; i < 96000; ++i)
        sound.setSample(0, i, 0.5f * std::sin(0.05f * (float)i));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 16, {}, 0));
    if (writer == nullptr || !writer->writeFromAudioSampleBuffer(sound, 0, sound.getNumSamples()))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
    return file;
}

// Plays silence until the processor shows its recording frozen.
bool playUntilFrozen(QuorlenProcessor& p)
{
    juce::AudioBuffer<float> block(2, 512);
    block.clear();
    juce::MidiBuffer midi;
    for (int b = 0; b < 200 && !p.frozenShown.load(); ++b)
        p.processBlock(block, midi);
    return p.frozenShown.load();
}
} // namespace

// An editor that opens onto a frozen recording it never saw coming in, loaded from a file or
// restored with the project, shows that recording in its buffer strip: silent where the
// recording is, loud where the sound is (its newest quarter).
TEST_F(EditorWindow, TheBufferStripShowsARecordingMadeBeforeTheEditorOpened)
{
    const auto sound = writeHalfSilentSound(home.path());
    juce::MemoryBlock saved;
    for (const bool restored : {false, true})
    {
        SCOPED_TRACE(restored ? "restored" : "loaded");
        editor.reset();
        processor = std::make_unique<QuorlenProcessor>();
        processor->prepareToPlay(48000.0, 512);
        if (restored)
            processor->setStateInformation(saved.getData(), (int)saved.getSize());
        else
            ASSERT_TRUE(processor->loadSound(sound).loaded);
        ASSERT_TRUE(playUntilFrozen(*processor));
        if (!restored)
            processor->getStateInformation(saved);

        auto& e = open();
        double ms = 1000.0;
        for (int i = 0; i < 3; ++i)
            e.visualiser().tick(ms += 33.0);
        const auto& levels = e.visualiser().model().levelHistory();
        const auto mean = [&levels](size_t from, size_t to)
        {
            float sum = 0.0f;
            for (size_t i = from; i < to; ++i)
                sum += levels[i];
            return sum / (float)(to - from);
        };
        const size_t n = levels.size();
        EXPECT_LT(mean(0, n / 2), 0.02f) << "the silent part of the recording shows sound";
        EXPECT_GT(mean(n - n / 4 + 4, n), 0.6f) << "the sound at the newest end does not show";
    }
}

// A second click on a box's "assign" ends assign mode: the button goes out and a press on a knob
// turns it again instead of linking it.
TEST_F(EditorWindow, ASecondClickOnAssignEndsAssignMode)
{
    auto& e = open();
    for (int box = 0; box < 2; ++box)
    {
        SCOPED_TRACE(box);
        auto& assign = dynamic_cast<tessel::ui::SmallButton&>(
            *e.page().findChildWithID(qn::ui::viewIds::box(box, qn::ui::viewIds::BoxPart::assign)));
        const auto click = [&assign]
        { testsupport::Pointer(assign).click(assign.getLocalBounds().toFloat().getCentre()); };
        click();
        e.tick();
        EXPECT_EQ(e.assignedLfo(), box + 1);
        EXPECT_TRUE(assign.on);
        click();
        e.tick();
        EXPECT_EQ(e.assignedLfo(), 0);
        EXPECT_FALSE(assign.on);
        // Out of assign mode a press on a knob's face links nothing.
        auto& feedback = *e.page().findChildWithID(qn::ids::feedback);
        testsupport::Pointer pointer(feedback);
        pointer.press({22.0f, 29.0f});
        pointer.release();
        EXPECT_EQ(processor->lfoBank.linkOf(qn::ids::feedback), 0);
    }
}

// A state the host restores while the editor is open, with other LFO pages, shows the newly
// chosen LFOs' knobs, scopes and card titles at the next frame.
TEST_F(EditorWindow, ARestoredStateShowsItsLfoPagesAtTheNextFrame)
{
    auto& e = open();
    const auto visible = [&e](const juce::String& id) { return e.page().findChildWithID(id)->isVisible(); };
    struct Case
    {
        int page0, page1;
    };
    for (const auto c : {Case{1, 1}, Case{0, 1}, Case{1, 0}, Case{0, 0}})
    {
        SCOPED_TRACE(std::to_string(c.page0) + std::to_string(c.page1));
        juce::MemoryBlock state;
        {
            QuorlenProcessor other;
            other.lfoPages[0].store(c.page0);
            other.lfoPages[1].store(c.page1);
            other.getStateInformation(state);
        }
        processor->setStateInformation(state.getData(), (int)state.getSize());
        e.tick();
        for (int n = 1; n <= 4; ++n)
        {
            const int box = (n - 1) % 2, page = (n - 1) / 2;
            const bool shown = (box == 0 ? c.page0 : c.page1) == page;
            EXPECT_EQ(visible(qn::ids::lfo(n, qn::ids::LfoPart::shape)), shown) << n;
            EXPECT_EQ(visible(qn::ids::lfo(n, qn::ids::LfoPart::depth)), shown) << n;
            EXPECT_EQ(visible(qn::ui::viewIds::scope(n)), shown) << n;
            if (shown)
                EXPECT_EQ(e.page()
                              .findChildWithID(qn::ui::viewIds::panel("lfo " + juce::String(box + 1)))
                              ->getTitle(),
                          "lfo " + juce::String(n));
        }
    }
}
