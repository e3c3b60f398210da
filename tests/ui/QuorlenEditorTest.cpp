#include "ui/QuorlenEditor.h"

#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryHome.h"
#include "tests/ui/ControlHarness.h"
#include "tests/ui/EditorFixture.h"
#include "ui/EditorLayout.h"
#include "ui/ViewIds.h"
#include "ui/kit/Riso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <typeinfo>

namespace
{
namespace ids = qn::ids;
namespace layout = qn::ui::layout;
namespace viewIds = qn::ui::viewIds;
using ids::LfoPart;
using viewIds::BoxPart;

// A processor and its editor, with the per-user folders (family settings, patches) in a fresh
// temporary home so that nothing here reads or writes the real user's files.
class EditorTest : public testsupport::EditorFixture
{
protected:
    // A missing view fails the test and stands in as an empty one, so the rest still runs.
    juce::Component& find(const juce::String& id)
    {
        auto* c = editor->page().findChildWithID(id);
        if (c == nullptr)
            ADD_FAILURE() << "no view " << id;
        static juce::Component nothing;
        return c != nullptr ? *c : nothing;
    }
    template <typename View> View& view(const juce::String& id)
    {
        auto* v = dynamic_cast<View*>(&find(id));
        if (v == nullptr)
            throw std::runtime_error(("not the expected kind of view: " + id).toStdString());
        return *v;
    }

    // Takes the value in the parameter's own units and converts it to the 0 to 1 range that
    // setValueNotifyingHost expects.
    void setPlain(const juce::String& id, float value)
    {
        auto* p = processor->parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }
    float plain(const juce::String& id) { return processor->parameters.getRawParameterValue(id)->load(); }

    void click(juce::Component& c)
    {
        testsupport::Pointer(c).click(c.getLocalBounds().toFloat().getCentre());
    }
    // A press on a knob's face, where the assign hook takes it.
    void pressFace(juce::Component& knob)
    {
        testsupport::Pointer pointer(knob);
        pointer.press({22.0f, 29.0f});
        pointer.release();
    }
};

// Every combination of mode and LFO pages the editor can show.
struct Showing
{
    bool delay;
    int page0, page1;
};
constexpr Showing everyShowing[] = {{false, 0, 0}, {false, 1, 0}, {false, 0, 1}, {false, 1, 1},
                                    {true, 0, 0},  {true, 1, 0},  {true, 0, 1},  {true, 1, 1}};

std::string describe(const Showing& s)
{
    return std::string(s.delay ? "delay" : "grains") + ", pages " + std::to_string(s.page0) +
           std::to_string(s.page1);
}

// The views a player works: knobs, random knobs, buttons, selectors and the LFO boxes' controls.
bool isControl(juce::Component& c)
{
    return dynamic_cast<tessel::ui::KnobBase*>(&c) != nullptr ||
           dynamic_cast<tessel::ui::SmallButton*>(&c) != nullptr ||
           dynamic_cast<tessel::ui::SegView*>(&c) != nullptr ||
           dynamic_cast<tessel::ui::DropView*>(&c) != nullptr ||
           dynamic_cast<tessel::ui::PageSwitch*>(&c) != nullptr ||
           dynamic_cast<tessel::ui::PolaritySwitch*>(&c) != nullptr;
}
bool isPanel(juce::Component& c)
{
    return dynamic_cast<tessel::ui::Panel*>(&c) != nullptr;
}
juce::String nameOf(juce::Component& c)
{
    return c.getComponentID().isNotEmpty() ? c.getComponentID() : juce::String(typeid(c).name());
}
} // namespace

TEST_F(EditorTest, ViewsSitWhereTheLayoutTablesPutThemWithTheirTooltips)
{
    open();
    namespace box = layout::lfoBox;
    const auto expect =
        [this](const juce::String& id, juce::Rectangle<int> bounds, const juce::String* tooltip)
    {
        auto& c = find(id);
        EXPECT_EQ(c.getBounds(), bounds) << id;
        if (tooltip == nullptr)
            return;
        auto* tip = dynamic_cast<juce::TooltipClient*>(&c);
        ASSERT_NE(tip, nullptr) << id;
        EXPECT_EQ(tip->getTooltip(), *tooltip) << id;
    };
    const auto tipOf = [](const juce::String& id) { return layout::tooltipFor(id); };

    expect(viewIds::visualiser, layout::visualiser, nullptr);
    for (const auto& k : layout::knobs)
    {
        const juce::Rectangle<int> bounds(k.x, k.y, layout::knobWidth, layout::knobHeight);
        const auto tip = tipOf(k.id);
        expect(k.id, bounds, &tip);
        if (k.twinCaption != nullptr)
        {
            // A twin is only shown in delay mode: its own tip, else the delay's for its id.
            const auto delayTip = layout::delayTooltipFor(k.id);
            const juce::String twinTip = k.twinTooltip != nullptr ? juce::String(k.twinTooltip)
                                         : delayTip.isNotEmpty()  ? delayTip
                                                                  : tip;
            expect(viewIds::twin(k.id), bounds, &twinTip);
        }
    }
    for (const auto& k : layout::miniKnobs)
    {
        const auto tip = tipOf(k.id);
        expect(k.id, {k.x, layout::miniKnobY, layout::miniKnobWidth, layout::miniKnobHeight}, &tip);
    }
    for (const auto& b : layout::buttons)
    {
        const juce::String tip = b.tooltip;
        expect(b.id, {b.x, b.y, b.width, layout::buttonHeight}, &tip);
    }
    for (const auto& [id, bounds] :
         {std::pair{ids::mode, layout::modeSelector}, std::pair{ids::source, layout::sourceSelector},
          std::pair{ids::quality, layout::qualityDrop}})
    {
        const auto tip = tipOf(id);
        expect(id, bounds, &tip);
    }
    for (int b = 0; b < 2; ++b)
    {
        const std::pair<BoxPart, std::pair<layout::Box, const char*>> parts[] = {
            {BoxPart::page, {box::pageSwitch, box::pageTip}},
            {BoxPart::polarity, {box::polarity, box::polarityTip}},
            {BoxPart::sync, {box::sync, box::syncTip}},
            {BoxPart::assign, {box::assign, box::assignTip}},
            {BoxPart::clear, {box::clear, box::clearTip}}};
        for (const auto& [part, place] : parts)
        {
            const juce::String tip = place.second;
            expect(viewIds::box(b, part), box::place(place.first, b), &tip);
        }
    }
    for (int n = 1; n <= 4; ++n)
    {
        const int x = ((n - 1) % 2) * box::offset;
        const std::pair<LfoPart, int> knobs[] = {
            {LfoPart::shape, box::shapeX}, {LfoPart::rate, box::rateX}, {LfoPart::depth, box::depthX}};
        for (const auto& [part, knobX] : knobs)
        {
            const auto tip = tipOf(ids::lfo(n, part));
            expect(ids::lfo(n, part), {knobX + x, box::knobY, layout::knobWidth, layout::knobHeight}, &tip);
        }
        expect(viewIds::scope(n), box::place(box::scope, (n - 1) % 2), nullptr);
    }
    for (const auto& panel : layout::panels)
        expect(viewIds::panel(panel.title), {panel.x, panel.y, panel.width, layout::panelHeight}, nullptr);

    // Panels and the scopes never take clicks; every view is on the root, so it scales with it.
    for (const auto& id : {viewIds::panel("grains"), viewIds::panel("lfo 2"), viewIds::scope(1),
                           juce::String(viewIds::visualiser)})
    {
        bool self = true, children = true;
        find(id).getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self) << id;
    }
    for (auto* child : editor->page().getChildren())
        EXPECT_EQ(child->getParentComponent(), &editor->page());
    EXPECT_EQ(editor->page().getBounds(), juce::Rectangle<int>(0, 0, layout::designSize, layout::designSize));
}

// Whatever the mode and the LFO pages: every view lies on the page, every control inside a panel
// that is shown, no two visible views overlap, and every control (the knobs of all four LFOs
// included) has a tooltip.
TEST_F(EditorTest, EveryShownControlIsOnItsPanelApartFromTheOthersAndExplained)
{
    auto& e = open();
    auto& page = e.page();
    for (const auto& showing : everyShowing)
    {
        setPlain(ids::mode, showing.delay ? 1.0f : 0.0f);
        processor->lfoPages[0].store(showing.page0);
        processor->lfoPages[1].store(showing.page1);
        e.showPages();
        e.tick();
        SCOPED_TRACE(describe(showing));

        std::vector<juce::Component*> shown, panels;
        for (auto* c : page.getChildren())
        {
            EXPECT_TRUE(page.getLocalBounds().contains(c->getBounds())) << nameOf(*c) << " leaves the page";
            if (!c->isVisible())
                continue;
            if (isPanel(*c))
                panels.push_back(c);
            else if (dynamic_cast<qn::ui::LinksOverlay*>(c) == nullptr) // the dashes lie over everything
                shown.push_back(c);
        }
        EXPECT_EQ(panels.size(), 7u) << "one of the grains and delay panels, and the six others";

        int controls = 0;
        for (auto* c : shown)
        {
            const bool control = isControl(*c) || dynamic_cast<qn::ui::LfoScope*>(c) != nullptr;
            if (!control)
                continue;
            ++controls;
            EXPECT_TRUE(std::any_of(panels.begin(), panels.end(),
                                    [c](juce::Component* p)
                                    { return p->getBounds().contains(c->getBounds()); }))
                << nameOf(*c) << " is not inside a shown panel";
            if (auto* tip = dynamic_cast<juce::TooltipClient*>(c); tip != nullptr && isControl(*c))
            {
                EXPECT_TRUE(tip->getTooltip().isNotEmpty()) << nameOf(*c) << " has no tooltip";
            }
        }
        // 12 knobs, 4 random knobs, 4 buttons, 3 selectors; per box 5 controls, 3 knobs and a scope.
        EXPECT_EQ(controls, 12 + 4 + 4 + 3 + 2 * (5 + 3 + 1));

        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->getBounds().intersects(shown[j]->getBounds()))
                    << nameOf(*shown[i]) << " overlaps " << nameOf(*shown[j]);
    }
}

TEST_F(EditorTest, StoredSizeIsClampedAndTheWindowStaysSquare)
{
    struct Case
    {
        int stored, opened;
    };
    // Sizes are held between 420 and 1400: 300 and -7 rise to 420, 2000 drops to 1400, and 901
    // stays although it is no round multiple of the page.
    for (const auto c : {Case{300, 420}, Case{2000, 1400}, Case{784, 784}, Case{-7, 420}, Case{901, 901}})
    {
        auto& e = open(c.stored);
        EXPECT_EQ(e.getWidth(), c.opened) << c.stored;
        EXPECT_EQ(e.getHeight(), c.opened) << c.stored;
        // The corrected size is written back, so the processor does not keep the out-of-range one.
        EXPECT_EQ(processor->editorSize.load(), c.opened) << c.stored;
        // The page is scaled as a whole.
        const auto onScreen = e.getLocalArea(&e.page(), e.page().getLocalBounds());
        EXPECT_EQ(onScreen, e.getLocalBounds()) << c.stored;
        editor.reset();
    }

    auto& e = open();
    // The constrainer must carry the same limits, since it governs resizing once the window is
    // open.
    auto* constrainer = e.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 420);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1400);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1.0);
    // A resize reaches the processor at once, without a tick.
    e.setSize(1000, 1000);
    EXPECT_EQ(processor->editorSize.load(), 1000);
}

TEST_F(EditorTest, KeepOnScreenShrinksToTheDisplay)
{
    struct Case
    {
        // The last two are results: the largest size the constrainer then allows, and the size the
        // window ends up with.
        int size, areaW, areaH, maximum, after;
    };
    // The limit is the smaller of the width and the height less 30, held between 420 and 1400. For
    // 1000 x 2000 that is min(1000, 1970) = 1000; for 2560 x 1600 it is 1570, cut to 1400; for 800
    // x 400 it is 370, raised to 420.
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
        // The display area is passed in, so the result does not depend on the screen the test runs
        // on.
        ASSERT_TRUE(QuorlenEditor::fitToArea(e, {0, 0, c.areaW, c.areaH}));
        EXPECT_EQ(e.getConstrainer()->getMaximumHeight(), c.maximum) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(e.getHeight(), c.after) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(e.getWidth(), e.getHeight());
        editor.reset();
    }
    auto& e = open();
    // A height of 30 leaves 0 once the title bar is taken off, so the call reports false and the
    // size stays as it was.
    EXPECT_FALSE(QuorlenEditor::fitToArea(e, {0, 0, 1000, 30})); // no room at all
    EXPECT_EQ(e.getHeight(), 784);
}

TEST_F(EditorTest, ModeTwinsSwapWithinOneTick)
{
    auto& e = open();
    auto& size = view<tessel::ui::KnobView>(ids::size);
    const char* twinned[] = {ids::time, ids::shape, ids::pitch, ids::density};
    for (const bool delay : {true, false, true})
    {
        setPlain(ids::mode, delay ? 1.0f : 0.0f);
        e.tick();
        for (const char* id : twinned)
        {
            EXPECT_EQ(find(id).isVisible(), !delay) << id;
            EXPECT_EQ(find(viewIds::twin(id)).isVisible(), delay) << id;
        }
        EXPECT_EQ(find(viewIds::panel("grains")).isVisible(), !delay);
        EXPECT_EQ(find(viewIds::panel("delay")).isVisible(), delay);
        EXPECT_NEAR(size.getAlpha(), delay ? 0.38f : 1.0f, 0.5f / 255.0f); // alpha is kept in 8 bits
        EXPECT_EQ(size.valueText(),
                  delay ? juce::String("off")
                        : processor->parameters.getParameter(ids::size)->getCurrentValueAsText());
    }
}

TEST_F(EditorTest, AssignModeLinksClickedKnobsAndAPageChangeEndsIt)
{
    auto& e = open();
    setPlain(ids::feedback, 30.0f);
    click(find(viewIds::box(0, BoxPart::assign)));
    EXPECT_EQ(e.assignedLfo(), 1);
    e.tick();
    EXPECT_TRUE(view<tessel::ui::SmallButton>(viewIds::box(0, BoxPart::assign)).on);
    EXPECT_FALSE(view<tessel::ui::SmallButton>(viewIds::box(1, BoxPart::assign)).on);

    for (const char* id : {ids::feedback, ids::reverb, ids::timeRnd})
        pressFace(find(id));
    EXPECT_EQ(processor->lfoBank.assignmentsToString(), "feedback:1 reverb:1 timeRnd:1");
    EXPECT_FLOAT_EQ(plain(ids::feedback), 30.0f); // the press linked, it did not turn the knob
    // A second press unlinks.
    pressFace(find(ids::reverb));
    EXPECT_EQ(processor->lfoBank.assignmentsToString(), "feedback:1 timeRnd:1");
    // A press on the caption strip links as well, and a double click there opens no text field.
    for (const char* id : {ids::dryWet, ids::sizeRnd})
    {
        auto& knob = view<tessel::ui::KnobBase>(id);
        testsupport::Pointer(knob).doubleClick({20.0f, 51.0f});
        EXPECT_EQ(knob.textField(), nullptr) << id;
        EXPECT_FALSE(knob.isDragging()) << id;
    }
    EXPECT_EQ(processor->lfoBank.assignmentsToString(), "feedback:1 timeRnd:1"); // two presses each
    testsupport::Pointer(find(ids::dryWet)).click({20.0f, 51.0f});
    EXPECT_EQ(processor->lfoBank.linkOf(ids::dryWet), 1);
    EXPECT_FLOAT_EQ(plain(ids::dryWet), 50.0f);
    testsupport::Pointer(find(ids::dryWet)).click({20.0f, 51.0f});

    // Box 0 to page b: LFO 3 is shown there and assign mode for LFO 1 ends.
    testsupport::Pointer(find(viewIds::box(0, BoxPart::page))).click({24.0f, 7.0f});
    EXPECT_EQ(processor->lfoPages[0].load(), 1);
    EXPECT_EQ(e.assignedLfo(), 0);
    EXPECT_TRUE(find(ids::lfo(3, LfoPart::shape)).isVisible());
    EXPECT_TRUE(find(viewIds::scope(3)).isVisible());
    EXPECT_FALSE(find(ids::lfo(1, LfoPart::rate)).isVisible());
    EXPECT_FALSE(find(viewIds::scope(1)).isVisible());
    EXPECT_TRUE(find(ids::lfo(2, LfoPart::depth)).isVisible()); // the other box is untouched
    pressFace(find(ids::gain));
    EXPECT_EQ(processor->lfoBank.linkOf(ids::gain), 0);

    // Assign mode on box 1 does not end when box 0 changes page.
    click(find(viewIds::box(1, BoxPart::assign)));
    testsupport::Pointer(find(viewIds::box(0, BoxPart::page))).click({8.0f, 7.0f});
    EXPECT_EQ(e.assignedLfo(), 2);
    EXPECT_EQ(processor->lfoPages[0].load(), 0);
}

TEST_F(EditorTest, ClearRemovesTheLinksOfTheShownLfoOnly)
{
    auto& e = open();
    processor->lfoBank.assignmentsFromString("time:4 reverb:4 feedback:2 dryWet:1 lfo1Rate:3");
    testsupport::Pointer(find(viewIds::box(1, BoxPart::page))).click({24.0f, 7.0f});
    e.tick();
    click(find(viewIds::box(1, BoxPart::clear)));
    EXPECT_EQ(processor->lfoBank.assignmentsToString(), "dryWet:1 feedback:2 lfo1Rate:3");
    // The page switches mark the pages whose LFO still moves knobs.
    auto& page0 = view<tessel::ui::PageSwitch>(viewIds::box(0, BoxPart::page));
    auto& page1 = view<tessel::ui::PageSwitch>(viewIds::box(1, BoxPart::page));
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
        juce::String button;
        juce::String parameter;
    };
    const Case toggles[] = {{ids::sync, ids::sync},
                            {ids::freeze, ids::freeze},
                            {ids::limit, ids::limit},
                            {viewIds::box(0, BoxPart::sync), ids::lfo(1, LfoPart::sync)},
                            {viewIds::box(1, BoxPart::sync), ids::lfo(2, LfoPart::sync)}};
    for (const auto& c : toggles)
    {
        const float before = plain(c.parameter);
        testsupport::GestureLog log(*processor->parameters.getParameter(c.parameter));
        click(find(c.button));
        EXPECT_FLOAT_EQ(plain(c.parameter), before > 0.5f ? 0.0f : 1.0f) << c.button;
        log.expectPaired(1, c.button.toRawUTF8());
        e.tick();
        EXPECT_EQ(view<tessel::ui::SmallButton>(c.button).on, plain(c.parameter) > 0.5f) << c.button;
    }

    // The seed is held: one gesture for the press and one for the release.
    testsupport::GestureLog seedLog(*processor->parameters.getParameter(ids::seed));
    testsupport::Pointer seed(find(ids::seed));
    seed.press({15.0f, 7.0f});
    EXPECT_FLOAT_EQ(plain(ids::seed), 1.0f);
    e.tick();
    EXPECT_TRUE(view<tessel::ui::SmallButton>(ids::seed).on);
    seed.release();
    EXPECT_FLOAT_EQ(plain(ids::seed), 0.0f);
    seedLog.expectPaired(2, "seed");

    // On page b the box acts on LFO 4; the polarity switch follows and sets the unipolar flag.
    testsupport::Pointer(find(viewIds::box(1, BoxPart::page))).click({24.0f, 7.0f});
    click(find(viewIds::box(1, BoxPart::sync)));
    EXPECT_FLOAT_EQ(plain(ids::lfo(4, LfoPart::sync)), 1.0f);
    EXPECT_FLOAT_EQ(plain(ids::lfo(2, LfoPart::sync)), 1.0f); // toggled on above, untouched since
    testsupport::Pointer(find(viewIds::box(1, BoxPart::polarity))).press({8.0f, 7.0f});
    EXPECT_FLOAT_EQ(plain(ids::lfo(4, LfoPart::uni)), 1.0f);
    EXPECT_FLOAT_EQ(plain(ids::lfo(2, LfoPart::uni)), 0.0f);
    e.tick();
    EXPECT_TRUE(view<tessel::ui::PolaritySwitch>(viewIds::box(1, BoxPart::polarity)).uni);
    setPlain(ids::lfo(4, LfoPart::uni), 0.0f); // automation
    e.tick();
    EXPECT_FALSE(view<tessel::ui::PolaritySwitch>(viewIds::box(1, BoxPart::polarity)).uni);
}

TEST_F(EditorTest, KnobReadoutsSpeakForTheModeAndTheSync)
{
    open();
    auto& density = view<tessel::ui::KnobView>(ids::density);
    auto& rate = view<tessel::ui::KnobView>(ids::rate);
    setPlain(ids::sync, 1.0f);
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
        setPlain(ids::density, c.value);
        EXPECT_EQ(density.valueText(), c.text) << c.value;
        EXPECT_EQ(view<tessel::ui::KnobView>(viewIds::twin(ids::density)).valueText(), c.text) << c.value;
    }
    setPlain(ids::rate, 1.0f);
    EXPECT_EQ(rate.valueText(), "1/32");
    setPlain(ids::sync, 0.0f);
    EXPECT_EQ(rate.valueText(), "4.00x");
    // Delay mode, free running: the twin reads the delay time of the centre, the whole buffer
    // (4 s at the default "digital" in stereo).
    setPlain(ids::mode, 1.0f);
    setPlain(ids::density, 0.0f);
    setPlain(ids::rate, 0.5f);
    EXPECT_EQ(view<tessel::ui::KnobView>(viewIds::twin(ids::density)).valueText(), "4.0 s");

    setPlain(ids::lfo(3, LfoPart::shape), 1.0f);
    setPlain(ids::lfo(3, LfoPart::rate), 0.5f);
    setPlain(ids::lfo(3, LfoPart::depth), -0.42f);
    EXPECT_EQ(view<tessel::ui::KnobView>(ids::lfo(3, LfoPart::shape)).readout(), "noise");
    EXPECT_EQ(view<tessel::ui::KnobView>(ids::lfo(3, LfoPart::rate)).readout(), "2.00 hz");
    EXPECT_EQ(view<tessel::ui::KnobView>(ids::lfo(3, LfoPart::depth)).readout(), "-42%");
    setPlain(ids::lfo(3, LfoPart::sync), 1.0f);
    EXPECT_EQ(view<tessel::ui::KnobView>(ids::lfo(3, LfoPart::rate)).readout(), "1/8 d");
}

TEST_F(EditorTest, HoveringAKnobHighlightsItsPartOfThePicture)
{
    open();
    auto& pitch = view<tessel::ui::KnobView>(ids::pitch);
    pitch.onHover(true);
    EXPECT_EQ(editor->visualiser().model().highlightId(), ids::pitch);
    EXPECT_TRUE(editor->visualiser().model().highlightIsOn());
    view<tessel::ui::KnobView>(ids::gain).onHover(false); // another knob going cold changes nothing
    EXPECT_TRUE(editor->visualiser().model().highlightIsOn());
    pitch.onHover(false);
    EXPECT_FALSE(editor->visualiser().model().highlightIsOn());
}

TEST_F(EditorTest, TimersStopWhenTheEditorCloses)
{
    open().setVisible(true); // a hidden editor draws nothing
    // The visualiser's timer takes the input peak meter every frame.
    processor->inputPeak.store(0.5f);
    EXPECT_TRUE(
        testsupport::runMessageLoopUntil([this] { return processor->inputPeak.load() == 0.0f; }, 2000));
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

    // The copy of the cached paper is what drawing it directly gives: the page, then the cards and
    // the dashes between the knobs.
    juce::Image direct(juce::Image::ARGB, 784, 784, true, juce::SoftwareImageType());
    juce::Image cached(juce::Image::ARGB, 784, 784, true, juce::SoftwareImageType());
    {
        juce::Graphics g(direct);
        g.addTransform(juce::AffineTransform::scale(1.4f));
        tessel::ui::riso::pageBackground(g, root, e.getTheme().palette);
        for (auto* child : root.getChildren())
            if (auto* card = dynamic_cast<qn::ui::CachedPanel*>(child); card != nullptr && card->isVisible())
            {
                juce::Graphics::ScopedSaveState save(g);
                g.setOrigin(card->getPosition());
                tessel::ui::StillImage::drawAsLayer(g, card->getWidth(), card->getHeight(),
                                                    [card](juce::Graphics& cg) { card->paintCard(cg); });
            }
        for (auto* child : root.getChildren())
            if (auto* links = dynamic_cast<qn::ui::LinksOverlay*>(child))
                links->paintDashes(g);
    }
    {
        // (The page's own paint leaves out what the views in front draw whole themselves.)
        juce::Graphics g(cached);
        g.drawImageAt(root.underLayer(1.4f), 0, 0);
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
    find(viewIds::panel("lfo 1")).setVisible(false);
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
    // The count is raised before the comparison, so the result is true. That tells JUCE to carry
    // on with the normal repaint; false would stop it here.
    bool invalidateAll() override { return ++count > 0; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}
    int count = 0;
};
} // namespace

TEST_F(EditorTest, AnIdlePictureNeverRepaints)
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
    frames(3);                // settle the first tick's clock
    EXPECT_EQ(frames(12), 0); // nothing sounds: a flat strip and no marks do not boil

    // Anything that moves repaints every frame: a hover highlight fading in, input arriving.
    picture.knobHover(ids::pitch, true);
    EXPECT_EQ(frames(2), 2);
    picture.knobHover(ids::pitch, false);
    frames(6);
    int repaints = 0;
    for (int i = 0; i < 30; ++i)
    {
        processor->inputPeak.store(0.5f);
        repaints += frames(1);
    }
    EXPECT_EQ(repaints, 15); // a new bar every 1/208 of the 4-s buffer; the strip follows every other frame
}

TEST_F(EditorTest, TooltipsWatchThePointerOnlyWhileItIsOverTheEditor)
{
    open();
    const auto tipWindows = [this]
    {
        int n = 0;
        for (auto* c : editor->getChildren())
            n += dynamic_cast<juce::TooltipWindow*>(c) != nullptr ? 1 : 0;
        return n;
    };
    EXPECT_EQ(tipWindows(), 0) << "opened with the pointer elsewhere";
    testsupport::Pointer pointer(*editor);
    pointer.enter({100.0f, 100.0f});
    EXPECT_EQ(tipWindows(), 1);
    pointer.enter({140.0f, 100.0f}); // from one view onto the next
    EXPECT_EQ(tipWindows(), 1);
    pointer.exit({-10.0f, 100.0f}); // out of the window
    EXPECT_EQ(tipWindows(), 0);
}

// A drag of 100 screen pixels turns a knob by 0.6 of its range at every window size.
TEST_F(EditorTest, ADragTurnsKnobsAlikeAtEveryWindowSize)
{
    for (const int size : {420, 784, 1170})
    {
        open(size);
        const float scale = (float)size / (float)layout::designSize;
        for (const char* id : {ids::time, ids::timeRnd})
        {
            setPlain(id, juce::String(id) == ids::time ? 10.0f : -90.0f);
            auto& knob = view<tessel::ui::KnobBase>(id);
            auto* p = processor->parameters.getParameter(id);
            const float before = p->getValue();
            testsupport::Pointer mouse(knob);
            const juce::Point<float> at{(float)knob.getWidth() * 0.5f, 29.0f};
            mouse.press(at);
            mouse.dragTo(at - juce::Point<float>(0.0f, 100.0f / scale));
            mouse.release();
            EXPECT_NEAR(p->getValue() - before, 0.6f, 1e-5f) << id << " at " << size << " px";
        }
        editor.reset();
    }
}

// Typed into a knob, a value in the units its readout shows reads back as that readout, whatever
// the mode and sync make it show; text that is no value leaves the knob where it was.
TEST_F(EditorTest, TypedValuesSpeakTheReadoutsUnits)
{
    const auto divide = [](const char* n) { return juce::String::fromUTF8("\xc3\xb7") + n; };
    struct Case
    {
        juce::String view;
        std::vector<std::pair<juce::String, float>> setup; // plain values set first
        juce::String typed;
        juce::String shown; // the readout afterwards; empty: the value did not move
    };
    const auto lfo = [](int n, LfoPart part) { return ids::lfo(n, part); };
    const Case cases[] = {
        {lfo(1, LfoPart::shape), {}, "Saw", "saw"},
        {lfo(1, LfoPart::shape), {}, "4 STEPS", "4 steps"},
        {lfo(1, LfoPart::shape), {}, "wobble", ""},
        {lfo(2, LfoPart::rate), {}, "0.81 hz", "0.81 hz"},
        {lfo(2, LfoPart::rate), {}, "2", "2.00 hz"}, // a bare number in the unit shown, not the range's end
        {lfo(2, LfoPart::rate), {{lfo(2, LfoPart::sync), 1.0f}}, "1/8", "1/8"},
        {lfo(2, LfoPart::rate), {{lfo(2, LfoPart::sync), 1.0f}}, "1/4 D", "1/4 d"},
        {lfo(1, LfoPart::depth), {}, "-25%", "-25%"},
        {lfo(1, LfoPart::depth), {}, "40", "40%"},
        {lfo(1, LfoPart::depth), {}, "deep", ""},
        {ids::rate, {{ids::sync, 1.0f}}, "1/16", "1/16"},
        {ids::rate, {{ids::sync, 1.0f}}, "2x", "1/16"}, // the parameter's own unit still reads
        {ids::rate, {}, "2x", "2.00x"},
        {ids::density, {{ids::sync, 1.0f}}, divide("4"), divide("4")},
        {ids::density, {{ids::sync, 1.0f}}, "/12", divide("12")},
        {ids::density, {{ids::sync, 1.0f}}, "36%", "36%"},
        {ids::density, {{ids::sync, 1.0f}}, "off", "off"},
        {viewIds::twin(ids::density), {{ids::mode, 1.0f}, {ids::density, 50.0f}}, "330 ms", "330 ms"},
        {viewIds::twin(ids::density), {{ids::mode, 1.0f}, {ids::density, 50.0f}}, "1.2 S", "1.2 s"},
        {viewIds::twin(ids::density), {{ids::mode, 1.0f}, {ids::density, 50.0f}}, "250", "250 ms"},
        {viewIds::twin(ids::density), {{ids::mode, 1.0f}}, "later", ""},
        {ids::size, {{ids::mode, 1.0f}}, "off", ""}, // "off" in delay mode is no size
        {ids::time, {}, "abc", ""},
        {ids::time, {}, "55", "55"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.view + " '" + c.typed + "'").toStdString());
        editor.reset(); // every case from the defaults
        processor = std::make_unique<QuorlenProcessor>();
        open();
        for (const auto& [id, value] : c.setup)
            setPlain(id, value);
        editor->tick();
        auto& knob = view<tessel::ui::KnobView>(c.view);
        auto* p =
            processor->parameters.getParameter(c.view == viewIds::twin(ids::density) ? ids::density : c.view);
        const juce::String before = knob.readout();
        const float value = p->getValue();
        testsupport::Pointer(knob).doubleClick({20.0f, 51.0f});
        auto* field = knob.textField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->getText(), before); // what the readout showed
        testsupport::typeInto(*field, c.typed);
        field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(testsupport::runMessageLoopUntil([&] { return knob.textField() == nullptr; }, 2000));
        if (c.shown.isEmpty())
            EXPECT_EQ(p->getValue(), value);
        else
            EXPECT_EQ(knob.readout(), c.shown);
    }
}
