// What a player reads off the editor: the moving marks stand out from what they lie on, in both
// palettes and in edited ones, and the captions, titles and tooltips say what is shown.
#include "ui/QuorlenEditor.h"

#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "tests/ui/ControlHarness.h"
#include "tests/ui/EditorFixture.h"
#include "ui/EditorLayout.h"
#include "ui/ViewIds.h"
#include "ui/kit/Contrast.h"
#include "ui/kit/KitLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
namespace ids = qn::ids;
namespace viewIds = qn::ui::viewIds;
using tessel::ui::colourDistance;

class ReadableMarks : public testsupport::EditorFixture
{
protected:
    // Open and shown, its first frame run.
    QuorlenEditor& open(int size = 784)
    {
        auto& e = EditorFixture::open(size);
        e.setVisible(true);
        e.tick();
        return e;
    }
    // The palette of the editor as it is, or edited by the function; every view is told.
    void usePalette(bool light, const std::function<void(tessel::ui::Palette&)>& edit)
    {
        auto& theme = editor->getTheme();
        theme.setLight(light);
        if (edit)
        {
            edit(theme.palette);
            theme.palette.deriveRoles();
        }
        editor->repaint();
    }
    juce::Image picture() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }
    // The window pixel under a point of the page.
    static juce::Colour at(const juce::Image& image, juce::Point<float> pagePoint, float scale)
    {
        return image.getPixelAt(juce::roundToInt(pagePoint.x * scale - 0.5f),
                                juce::roundToInt(pagePoint.y * scale - 0.5f));
    }
};

struct PaletteCase
{
    const char* name;
    bool light;
    std::function<void(tessel::ui::Palette&)> edit;
};
const PaletteCase paletteCases[] = {
    {"dark", false, nullptr},
    {"light", true, nullptr},
    // Edited until roles coincide: an accent on the trace's yellow shadow, teal on the panel.
    {"dark, pink as yellow", false, [](tessel::ui::Palette& p) { p.pink = p.yellow; }},
    {"light, teal as the panel", true, [](tessel::ui::Palette& p) { p.teal = p.panel; }},
    {"dark, yellow as the panel", false, [](tessel::ui::Palette& p) { p.yellow = p.panel; }},
};
} // namespace

TEST(InkOver, KeepsTheColourThatStandsApartElseTakesOneThatDoes)
{
    const auto yellow = juce::Colour(0xffebcb3c), panel = juce::Colour(0xff1b181b);
    const auto pink = juce::Colour(0xffff6db4), cream = juce::Colour(0xffefe6d2);
    EXPECT_EQ(tessel::ui::inkOver(pink, {yellow, panel}, {cream}), pink);
    EXPECT_EQ(tessel::ui::inkOver(yellow, {yellow, panel}, {cream}), cream);
    // No fallback stands apart: the furthest of all, black and white included.
    EXPECT_EQ(tessel::ui::inkOver(yellow, {yellow, panel}, {juce::Colour(0xffe8c840)}), juce::Colours::white);
    EXPECT_EQ(tessel::ui::inkOver(yellow.withAlpha(0.5f), {yellow}, {panel}).getAlpha(),
              yellow.withAlpha(0.5f).getAlpha());
    EXPECT_NEAR(colourDistance(juce::Colours::black, juce::Colours::white), 100.0f, 0.5f);
    EXPECT_EQ(colourDistance(pink, pink), 0.0f);
}

// The dot of every LFO's scope, put on the trace's crest, differs clearly from what the same
// place shows with the dot elsewhere: where it covers the trace's wide shadow (below and right
// of the line) and where it covers the box (above the crest).
TEST_F(ReadableMarks, EveryScopeDotStandsOutFromTheTraceUnderIt)
{
    open(784);
    const float scale = 784.0f / 560.0f;
    auto& bank = processor->lfoBank;
    for (const auto& pc : paletteCases)
    {
        usePalette(pc.light, pc.edit);
        for (int n = 1; n <= 4; ++n)
        {
            SCOPED_TRACE(std::string(pc.name) + ", lfo " + std::to_string(n));
            processor->lfoPages[(size_t)((n - 1) % 2)].store((n - 1) / 2);
            editor->showPages();
            auto& scope = dynamic_cast<qn::ui::LfoScope&>(find(viewIds::scope(n)));
            // A sine (the default shape) at its crest: the dot sits on the trace.
            bank.phaseShown[(size_t)(n - 1)].store(0.25f);
            bank.outShown[(size_t)(n - 1)].store(1.0f);
            editor->tick();
            const auto centre = scope.dotBounds().getCentre() + scope.getPosition().toFloat();
            const juce::Point<float> places[] = {centre + juce::Point<float>(1.0f, 1.5f),
                                                 centre + juce::Point<float>(0.0f, -1.8f)};
            const auto with = picture();
            bank.phaseShown[(size_t)(n - 1)].store(0.75f);
            bank.outShown[(size_t)(n - 1)].store(-1.0f);
            editor->tick();
            const auto without = picture();
            for (const auto place : places)
            {
                const auto dot = at(with, place, scale), under = at(without, place, scale);
                EXPECT_GE(colourDistance(dot, under), 20.0f)
                    << dot.toDisplayString(false) << " over " << under.toDisplayString(false) << " at "
                    << (place - centre).toString();
            }
        }
    }
}

// The write head of the visualiser's strip stands out from the panel it lies on.
TEST_F(ReadableMarks, TheWriteHeadStandsOutFromThePicture)
{
    open(784);
    const float scale = 784.0f / 560.0f;
    const auto origin = find(viewIds::visualiser).getPosition().toFloat();
    for (const auto& pc : paletteCases)
    {
        SCOPED_TRACE(pc.name);
        usePalette(pc.light, pc.edit);
        const auto image = picture();
        const auto head = at(image, origin + juce::Point<float>(523.5f, 158.0f), scale);
        const auto beside = at(image, origin + juce::Point<float>(530.5f, 158.0f), scale);
        EXPECT_GE(colourDistance(head, beside), 20.0f)
            << head.toDisplayString(false) << " on " << beside.toDisplayString(false);
    }
}

// Each LFO box's card names the LFO its page shows and wears that LFO's colour, and the knobs on
// it explain themselves naming the same LFO; the picture of the card follows a page change.
TEST_F(ReadableMarks, EachLfoBoxNamesTheLfoItShows)
{
    open(784);
    auto& theme = editor->getTheme();
    const juce::Rectangle<int> titles[] = {{20 * 7 / 5, 445 * 7 / 5, 30 * 7 / 5, 14 * 7 / 5},
                                           {292 * 7 / 5, 445 * 7 / 5, 30 * 7 / 5, 14 * 7 / 5}};
    for (const int page : {0, 1, 0})
    {
        const auto before = picture();
        for (int box = 0; box < 2; ++box)
        {
            processor->lfoPages[(size_t)box].store(page);
            editor->showPages();
        }
        const auto after = picture();
        for (int box = 0; box < 2; ++box)
        {
            const int n = qn::ui::layout::lfoBox::lfoOf(box, page);
            SCOPED_TRACE("lfo " + std::to_string(n));
            auto& card =
                dynamic_cast<tessel::ui::Panel&>(find(viewIds::panel("lfo " + juce::String(box + 1))));
            EXPECT_EQ(card.getTitle(), "lfo " + juce::String(n));
            EXPECT_EQ(card.shadowColour(), theme.palette.lfoAccent[(size_t)(n - 1)]);
            for (const auto part : {ids::LfoPart::shape, ids::LfoPart::rate, ids::LfoPart::depth})
            {
                auto& knob = dynamic_cast<juce::SettableTooltipClient&>(find(ids::lfo(n, part)));
                EXPECT_TRUE(knob.getTooltip().contains("lfo " + juce::String(n))) << knob.getTooltip();
            }
            // The title's pixels change with the page (the first round only confirms the start).
            int changed = 0;
            for (int y = titles[box].getY(); y < titles[box].getBottom(); ++y)
                for (int x = titles[box].getX(); x < titles[box].getRight(); ++x)
                    changed +=
                        colourDistance(before.getPixelAt(x, y), after.getPixelAt(x, y)) > 20.0f ? 1 : 0;
            if (page == 1)
                EXPECT_GT(changed, 4) << "the card's title did not change on the page";
        }
    }
}

// In delay mode no shown control explains itself in terms of grains; the size's random amount,
// the delay's tone control there, is named so and stays lit beside the dimmed size.
TEST_F(ReadableMarks, TooltipsAndDimmingFollowTheMode)
{
    auto& e = open();
    auto* mode = processor->parameters.getParameter(ids::mode);
    auto& toneKnob = dynamic_cast<tessel::ui::KnobBase&>(find(ids::sizeRnd));
    for (const bool delay : {true, false, true})
    {
        SCOPED_TRACE(delay ? "delay" : "grains");
        mode->setValueNotifyingHost(delay ? 1.0f : 0.0f);
        e.tick();
        int explained = 0;
        for (auto* c : e.page().getChildren())
        {
            auto* knob = dynamic_cast<tessel::ui::KnobBase*>(c);
            if (knob == nullptr || !knob->isVisible())
                continue;
            const auto tip = knob->getTooltip();
            EXPECT_TRUE(tip.isNotEmpty()) << c->getComponentID();
            if (delay)
                EXPECT_FALSE(tip.containsIgnoreCase("grain")) << c->getComponentID() << ": " << tip;
            else
                EXPECT_EQ(tip, qn::ui::layout::tooltipFor(c->getComponentID())) << c->getComponentID();
            ++explained;
        }
        EXPECT_EQ(explained, 12 + 4 + 2 * 3); // the large knobs, the random amounts, two LFO triples
        EXPECT_EQ(toneKnob.caption, delay ? "tone" : "random");
        EXPECT_FLOAT_EQ(toneKnob.getAlpha(), 1.0f);
        EXPECT_LT(find(ids::size).getAlpha(), delay ? 0.5f : 1.01f);
        auto& shift = dynamic_cast<juce::SettableTooltipClient&>(find(viewIds::twin(ids::pitch)));
        EXPECT_TRUE(shift.getTooltip().contains("repeats")) << shift.getTooltip();
    }
}

// A long tip shown over the editor wraps to fit the window, keeps every word (at 420 px the
// polarity tip keeps its "bi:" half) and grows with the window above its own size.
TEST_F(ReadableMarks, LongTooltipsWrapToTheWindowAndGrowWithIt)
{
    const juce::String tip = qn::ui::layout::lfoBox::polarityTip;
    for (const int size : {420, 784, 1170})
    {
        SCOPED_TRACE(size);
        auto& e = open(size);
        testsupport::Pointer(e).enter({10.0f, 10.0f}); // the tooltip window follows the pointer in
        juce::TooltipWindow* tips = nullptr;
        for (auto* c : e.getChildren())
            if (auto* t = dynamic_cast<juce::TooltipWindow*>(c))
                tips = t;
        ASSERT_NE(tips, nullptr);
        auto& look = dynamic_cast<tessel::ui::KitLookAndFeel&>(tips->getLookAndFeel());
        const float height = 12.0f * std::max(1.0f, (float)size / 784.0f);
        EXPECT_NEAR(look.tooltipFont().getHeight(), height, 0.01f);

        auto& polarity = find(viewIds::box(1, viewIds::BoxPart::polarity));
        tips->displayTip(polarity.getScreenBounds().getCentre(), tip);
        const auto bounds = tips->getBounds();
        EXPECT_TRUE(e.getLocalBounds().contains(bounds)) << bounds.toString();

        // The lines the tip draws: every word, in order, each line inside the tip.
        const auto lines = juce::StringArray::fromLines(tessel::ui::KitLookAndFeel::wrapTooltip(
            tip, look.tooltipFont(), (float)bounds.getWidth() - 13.5f));
        EXPECT_EQ(lines.joinIntoString(" "), tip);
        EXPECT_GE(bounds.getHeight(), juce::roundToInt(height * (float)lines.size()));
        for (const auto& line : lines)
            EXPECT_LE(look.tooltipFont().getStringWidthFloat(line), (float)bounds.getWidth() - 13.0f) << line;
        if (size == 420)
        {
            EXPECT_GE(lines.size(), 2);
            EXPECT_TRUE(lines[lines.size() - 1].contains("around the knob"));
        }
        // Ink in the bottom row: the last line is drawn.
        const auto image = tips->createComponentSnapshot(tips->getLocalBounds(), true, 1.0f);
        const auto fill = e.getTheme().palette.controlFill;
        int inked = 0;
        const int rowTop = bounds.getHeight() - 4 - juce::roundToInt(height);
        for (int y = rowTop; y < bounds.getHeight() - 4; ++y)
            for (int x = 8; x < bounds.getWidth() / 2; ++x)
                inked += colourDistance(image.getPixelAt(x, y), fill) > 30.0f ? 1 : 0;
        EXPECT_GT(inked, 10) << "nothing drawn on the tip's last row";
        editor.reset();
    }
}

// At the smallest window every text of the page comes out at least minTextPx tall on the
// screen, in an ink with the contrast small text needs, whatever the palette's edits.
TEST_F(ReadableMarks, CaptionsStayLegibleAtTheSmallestSize)
{
    for (const int size : {420, 784})
    {
        SCOPED_TRACE(size);
        auto& e = open(size);
        auto& theme = e.getTheme();
        const float scale = (float)size / 560.0f;
        for (const float units : {tessel::ui::typeSize::small, tessel::ui::typeSize::regular})
        {
            const float px = theme.font(units).getHeight() * scale;
            EXPECT_GE(px, tessel::ui::Theme::minTextPx - 0.01f) << units;
            if (size == 784)
                EXPECT_NEAR(px, units * scale, 0.01f) << "a large page keeps the design's sizes";
        }
        const float needed = size < 560 ? 7.0f : 4.5f;
        const PaletteCase edited[] = {
            {"dark", false, nullptr},
            {"light", true, nullptr},
            {"light, label as the panel", true, [](tessel::ui::Palette& p) { p.label = p.panel; }},
            {"dark, value near the panel", false,
             [](tessel::ui::Palette& p) { p.value = p.panel.brighter(0.3f); }},
        };
        for (const auto& pc : edited)
        {
            SCOPED_TRACE(pc.name);
            usePalette(pc.light, pc.edit);
            const auto& p = theme.palette;
            const std::pair<juce::Colour, juce::Colour> texts[] = {{p.label, p.panel},
                                                                   {p.value, p.panel},
                                                                   {p.segmentText, p.controlFill},
                                                                   {p.buttonText, p.controlFill},
                                                                   {p.onAccent, p.teal},
                                                                   {p.lfoText[2], p.panel},
                                                                   {p.controlText, p.controlFill}};
            for (const auto& [ink, ground] : texts)
            {
                // (On a mid-tone ground not even black or white may reach it: then the better.)
                const float reachable =
                    std::min(needed, std::max(tessel::ui::contrastRatio(juce::Colours::black, ground),
                                              tessel::ui::contrastRatio(juce::Colours::white, ground)));
                EXPECT_GE(tessel::ui::contrastRatio(theme.legible(ink, ground), ground), reachable - 0.01f)
                    << ink.toDisplayString(false) << " on " << ground.toDisplayString(false);
            }
        }
        // In the picture: the "feedback" caption's strongest ink reads on the card.
        usePalette(true, [](tessel::ui::Palette& p) { p.label = p.panel.darker(0.1f); });
        const auto image = picture();
        const auto caption = find(ids::feedback).getBounds().withHeight(10).toFloat() * scale;
        const auto card = theme.palette.panel;
        float best = 1.0f;
        int rows = 0;
        for (int y = (int)caption.getY(); y < (int)caption.getBottom(); ++y)
        {
            bool inked = false;
            for (int x = (int)caption.getX(); x < (int)caption.getRight(); ++x)
            {
                const float c = tessel::ui::contrastRatio(image.getPixelAt(x, y), card);
                best = std::max(best, c);
                inked = inked || c > 3.0f;
            }
            rows += inked ? 1 : 0;
        }
        EXPECT_GE(best, 4.5f);
        EXPECT_GE(rows, 5) << "the caption's letters are too short";
        editor.reset();
    }
}
