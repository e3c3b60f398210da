/*
 * Draws a drop-down for one parameter and turns the picked popup item back into a parameter value.
 * The selection is never stored here: the text, the tick and the menu items are read from the
 * parameter each time. A release on the box leads to showMenu, which fills the popup through menu
 * and passes the asynchronous result to the callback from menuChoice. Items map to values by
 * position, so the value strings must stand one unit apart from the range's start.
 */
#include "ui/kit/DropView.h"

#include "ui/kit/Riso.h"

namespace tessel::ui
{

// The callback drops the new value and only repaints, because paint asks the parameter for its
// text.
DropView::DropView(Theme& t, juce::RangedAudioParameter& p, const juce::String& text)
    : caption(text), theme(t), parameter(p), attachment(p, [this](float) { repaint(); })
{
    setWantsKeyboardFocus(false);
}

void DropView::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    const float w = (float)getWidth();
    g.setFont(theme.font(typeSize::regular));
    g.setColour(theme.legible(p.label, p.panel));
    g.drawText(caption, juce::Rectangle<float>(0.0f, 0.0f, w, 10.0f), captionJustification, false);

    riso::box(g, {0.0f, 14.0f, w, 16.0f}, p, false, 1.5f);
    if (hovered)
    {
        g.setColour(p.hoverWash.withAlpha((juce::uint8)0x8c));
        g.fillRoundedRectangle(1.0f, 15.0f, w - 2.0f, 14.0f, 1.0f);
    }

    g.setFont(theme.font(typeSize::small));
    g.setColour(theme.legible(p.controlText, p.controlFill));
    // At a width of 100 the text gets 82 px, from 5 to 87, which ends short of the chevron at 90.
    // The clamps keep a very narrow control from producing a negative width.
    g.drawText(
        parameter.getCurrentValueAsText(),
        juce::Rectangle<float>(5.0f, 14.0f, juce::jmax(juce::jmax(w - 10.0f, 0.0f) - 8.0f, 0.0f), 16.0f),
        juce::Justification::centredLeft, true);

    juce::Path chevron;
    chevron.startNewSubPath(w - 10.0f, 20.8f);
    chevron.lineTo(w - 7.5f, 23.3f);
    chevron.lineTo(w - 5.0f, 20.8f);
    g.setColour(p.chevron);
    g.strokePath(chevron,
                 juce::PathStrokeType(0.75f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::PopupMenu DropView::menu() const
{
    juce::PopupMenu m;
    const auto values = parameter.getAllValueStrings();
    const auto start = parameter.getNormalisableRange().start;
    // The tick is the distance from the range's start: in a range from 1, value 3 gives index 2,
    // the third item. Rounding absorbs float error from the conversion.
    const int current = juce::roundToInt(parameter.convertFrom0to1(parameter.getValue()) - start);
    for (int i = 0; i < values.size(); ++i)
        m.addItem(i + 1, values[i], true, i == current);
    return m;
}

std::function<void(int)> DropView::menuChoice()
{
    // The menu is asynchronous and can outlast this control, so a captured raw pointer could
    // dangle.
    return [safe = juce::Component::SafePointer<DropView>(this)](int id)
    {
        auto* view = safe.getComponent();
        if (view == nullptr || id < 1 || id > view->parameter.getAllValueStrings().size())
            return;
        view->attachment.setValueAsCompleteGesture(view->parameter.getNormalisableRange().start +
                                                   (float)(id - 1));
    };
}

void DropView::showMenu()
{
    auto m = menu();
    // The popup has a window of its own, outside this control's parents, and would otherwise fall
    // back to the default look.
    m.setLookAndFeel(&getLookAndFeel());
    m.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(getWidth()),
                    menuChoice());
}

void DropView::mouseUp(const juce::MouseEvent& e)
{
    const auto p = e.position;
    // The release arrives here even if the pointer has left the control, so x is checked as well
    // as the box's y range.
    if (p.x >= 0.0f && p.x <= (float)getWidth() && p.y >= 14.0f && p.y <= 30.0f)
        showMenu();
}

void DropView::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void DropView::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

} // namespace tessel::ui
