/*
 * Supplies what the sheets have in common: page background, title, panels, captions and the grain
 * on top. Panels and drawings are child components that the sheet owns, and they find its
 * look-and-feel through their parent. Colours are read from the theme at paint time, not stored.
 */
#include "Sheet.h"

#include "ui/kit/Riso.h"

namespace qn::gallery
{

namespace riso = tessel::ui::riso;
namespace typeSize = tessel::ui::typeSize;

namespace
{
// Turns a paint function into a component. The function runs at each paint, so whatever it refers
// to must live as long as the drawing.
class Drawing : public juce::Component
{
public:
    using Painter = std::function<void(juce::Graphics&, juce::Rectangle<float>)>;
    explicit Drawing(Painter p) : painter(std::move(p)) { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics& g) override { painter(g, getLocalBounds().toFloat()); }

private:
    Painter painter;
};

// Draws a text field's outline as focused without asking the editor, for renders where nothing can
// hold the focus.
class FocusedLook : public tessel::ui::KitLookAndFeel
{
public:
    explicit FocusedLook(tessel::ui::Theme& t) : KitLookAndFeel(t), theme(t) {}
    void drawTextEditorOutline(juce::Graphics& g, int w, int h, juce::TextEditor&) override
    {
        riso::textEditorOutline(g, w, h, true, theme.palette);
    }

private:
    tessel::ui::Theme& theme;
};
} // namespace

Sheet::Sheet(tessel::ui::Theme& t, const juce::String& sheetTitle)
    : theme(t), look(t), focusedLook(std::make_unique<FocusedLook>(t)), title(sheetTitle)
{
    setLookAndFeel(&look);
}

Sheet::~Sheet()
{
    // The looks are members and are destroyed before the Component base, so components must let go
    // of them first.
    for (auto& c : owned)
        c->setLookAndFeel(nullptr);
    // Children first: some hold look-and-feels of their own children.
    owned.clear();
    setLookAndFeel(nullptr);
}

tessel::ui::Panel& Sheet::addPanel(const juce::String& panelTitle, int shadowIndex,
                                   juce::Rectangle<int> bounds)
{
    return place(*this, std::make_unique<tessel::ui::Panel>(theme, panelTitle, shadowIndex), bounds);
}

void Sheet::addDrawing(juce::Component& parent, juce::Rectangle<int> bounds, Painter painter)
{
    place(parent, std::make_unique<Drawing>(std::move(painter)), bounds);
}

void Sheet::addLabel(juce::Component& parent, juce::Rectangle<int> bounds, const juce::String& text,
                     juce::Justification justification)
{
    addDrawing(parent, bounds,
               [this, text, justification](juce::Graphics& g, juce::Rectangle<float> a)
               { caption(g, text, a, justification); });
}

void Sheet::caption(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification j) const
{
    g.setColour(theme.palette.label);
    g.setFont(theme.font(typeSize::small));
    g.drawText(text, area, j, true);
}

void Sheet::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    riso::pageBackground(g, *this, p);

    // The editor's title: a misregistered pink layer under the ink.
    const juce::Rectangle<float> area(20.0f, 10.0f, 300.0f, 30.0f);
    g.setFont(theme.titleFont(typeSize::title));
    // The offset layer goes down before the ink, which covers all but its rim. Its alpha is about
    // 0.75 in the light palette and 0.6 in the dark.
    g.setColour(p.accentShadow.withAlpha((juce::uint8)(p.light ? 0xbf : 0x99)));
    g.drawText(title, area.translated(0.9f, 0.7f), juce::Justification::centredLeft);
    g.setColour(p.strongText);
    g.drawText(title, area, juce::Justification::centredLeft);
    g.setColour(p.muted);
    g.setFont(theme.titleFont(typeSize::signature));
    g.drawText(p.light ? "tessel, light" : "tessel, dark",
               juce::Rectangle<float>(340.0f, 10.0f, 200.0f, 30.0f), juce::Justification::centredRight);
}

void Sheet::paintOverChildren(juce::Graphics& g)
{
    // Painted after the children, so the grain also lies over panels and controls.
    riso::pageGrain(g, *this, theme.palette);
}

} // namespace qn::gallery
