// The views that repaint every frame draw one still picture each (page, card, body and grain) and
// carry the grain themselves: the picture must be what the page's layers give, and the frames
// must repaint only what moved.
#include "ui/QuorlenEditor.h"

#include "plugin/QuorlenProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
// Records the areas a view asks to repaint, in its own coordinates.
struct RepaintLog : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back({-1, -1, -1, -1});
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    void releaseResources() override {}
    std::vector<juce::Rectangle<int>> areas;
};

// Covers the page without painting anything: every view is then drawn the plain way, with the
// page's grain laid over all of them.
struct Cover : juce::Component
{
    Cover() { setInterceptsMouseClicks(false, false); }
};

class PageStills : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<QuorlenProcessor>();
        editor.reset(dynamic_cast<QuorlenEditor*>(processor->createEditorIfNeeded()));
        editor->setVisible(true);
        editor->tick();
    }
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    template <typename View> View& view(const juce::String& id)
    {
        auto* v = dynamic_cast<View*>(editor->page().findChildWithID(id));
        if (v == nullptr)
            throw std::runtime_error(("no such view: " + id).toStdString());
        return *v;
    }
    RepaintLog& log(juce::Component& c)
    {
        auto* l = new RepaintLog; // owned by the view
        c.setCachedComponentImage(l);
        l->areas.clear(); // installing it repaints
        return *l;
    }

    testsupport::TemporaryHome home{"page-stills-test"};
    std::unique_ptr<QuorlenProcessor> processor;
    std::unique_ptr<QuorlenEditor> editor;
};
} // namespace

TEST_F(PageStills, SelfGrainedViewsShowWhatThePlainLayeringShows)
{
    // Marks on everything that draws its own grain: grains in the picture, the level strip, the
    // pitch guides, a modulated knob's arc, the scopes' dots.
    processor->prepareToPlay(48000.0, 512);
    for (const auto& [id, value] : {std::pair{"sync", 0.0f}, {"density", 1.0f}, {"dryWet", 1.0f}})
        processor->parameters.getParameter(id)->setValueNotifyingHost(value);
    processor->lfoBank.toggle("feedback", 1);
    processor->lfoBank.rebuild();
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(3);
    double ms = 0.0;
    editor->visualiser().knobHover("pitch", true);
    for (int b = 0; b < 300; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample(ch, i, 0.4f * (random.nextFloat() - 0.5f));
        processor->processBlock(block, midi);
        editor->visualiser().tick(ms += 512.0 / 48.0);
    }
    editor->tick();
    ASSERT_GT(editor->visualiser().model().marks().size(), 10u);

    // 588 and 784 px put views between device pixels; 1400 px does not.
    for (const int size : {588, 784, 1400})
    {
        SCOPED_TRACE(size);
        editor->setSize(size, size);
        auto& root = dynamic_cast<qn::ui::EditorRoot&>(editor->page());
        auto& picture = editor->visualiser();
        ASSERT_TRUE(root.grainsItself(picture, picture.getLocalBounds()));
        const auto own = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);

        Cover cover;
        cover.setBounds(root.getLocalBounds());
        root.addAndMakeVisible(cover);
        ASSERT_FALSE(root.grainsItself(picture, picture.getLocalBounds()));
        const auto plain = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        root.removeChildComponent(&cover);

        // The marks carry the grain in their colours, so they differ only by the rounding of
        // blending in another order (a grain misplaced by one pixel differs by up to 150).
        int worst = 0, off = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto a = own.getPixelAt(x, y), b = plain.getPixelAt(x, y);
                const int d =
                    std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                              std::abs(a.getBlue() - b.getBlue())});
                worst = std::max(worst, d);
                off += d > 1 ? 1 : 0;
            }
        EXPECT_LE(worst, 8);
        EXPECT_LE(off, size * size / 100);
    }
}

TEST_F(PageStills, AScopeRepaintsOnlyWhenItsLfoMovesAndThenOnlyTheDot)
{
    auto& scope = view<qn::ui::LfoScope>("lfo1.scope");
    auto& areas = log(scope).areas;
    auto& bank = processor->lfoBank;
    for (int i = 0; i < 10; ++i)
        editor->tick();
    EXPECT_TRUE(areas.empty()) << "a stopped LFO repainted its scope ";

    bank.phaseShown[0].store(0.3f);
    bank.outShown[0].store(0.5f);
    editor->tick();
    ASSERT_EQ(areas.size(), 2u); // where the dot was, where it is
    for (const auto& r : areas)
    {
        EXPECT_LE(r.getWidth(), 9);
        EXPECT_LE(r.getHeight(), 9);
    }
    EXPECT_TRUE(areas[1].toFloat().contains(scope.dotBounds()));
    areas.clear();
    editor->tick();
    EXPECT_TRUE(areas.empty());

    // Another polarity is another trace: the whole scope.
    auto* uni = processor->parameters.getParameter("lfo1Uni");
    uni->setValueNotifyingHost(uni->getValue() > 0.5f ? 0.0f : 1.0f);
    editor->tick();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].getWidth(), -1);
}

TEST_F(PageStills, AModulatedKnobRepaintsItsFaceOnlyWhenTheModulationMoves)
{
    auto& knob = view<tessel::ui::KnobView>("feedback");
    processor->lfoBank.toggle("feedback", 1);
    processor->lfoBank.rebuild();
    editor->tick(); // the links changed: the knob shows its LFO's colour
    editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    auto& areas = log(knob).areas;
    for (int i = 0; i < 5; ++i)
        editor->tick();
    EXPECT_TRUE(areas.empty()) << "a knob whose modulation stood still repainted ";

    auto& bank = processor->lfoBank;
    bank.outShown[0].store(0.8f);
    bank.depthShown[0].store(0.5f);
    editor->tick();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], knob.faceArea());
    EXPECT_TRUE(knob.getLocalBounds().contains(knob.faceArea()));

    // The face's still is composed once; the arc moving over it does not compose it again.
    const int before = knob.faceRenders();
    for (const float out : {0.1f, -0.4f, 0.6f})
    {
        bank.outShown[0].store(out);
        editor->tick();
        editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    }
    EXPECT_EQ(knob.faceRenders(), before);
}

TEST_F(PageStills, IdleFramesRepaintNothing)
{
    auto& areas = log(*editor).areas;
    double ms = 1000.0;
    for (int i = 0; i < 5; ++i)
    {
        editor->tick();
        editor->visualiser().tick(ms += 33.0);
    }
    areas.clear();
    for (int i = 0; i < 30; ++i)
    {
        editor->tick();
        editor->visualiser().tick(ms += 33.0);
    }
    EXPECT_TRUE(areas.empty()) << areas.size() << " repaints, the first " << areas.front().toString();
}

TEST_F(PageStills, FramesSlowDownWhileNothingChangesAndComeBackWithAChange)
{
    EXPECT_FALSE(editor->isQuiet());
    EXPECT_TRUE(testsupport::runMessageLoopUntil([this] { return editor->isQuiet(); }, 3000))
        << "an idle editor kept its full frame rate";
    // A switch set by the host shows within a slow frame, and the frames run fully again.
    auto* freeze = processor->parameters.getParameter("freeze");
    freeze->setValueNotifyingHost(freeze->getValue() > 0.5f ? 0.0f : 1.0f);
    EXPECT_TRUE(testsupport::runMessageLoopUntil([this] { return !editor->isQuiet(); },
                                                 QuorlenEditor::quietFrameMs * 3));
}
