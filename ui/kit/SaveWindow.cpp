/*
 * Runs a name prompt laid over a parent component. The confirm button and Return both lead to
 * confirm(), which takes the name from cleaned(), asks the exists hook, and then either switches
 * to the replace question or calls onSave and close(). The replacing flag drives the card's size,
 * the button row and the wording, so each change of it is followed by resized(). A component
 * listener keeps the dialog as large as its parent and drops the pointer when the parent is
 * deleted.
 */
#include "ui/kit/SaveWindow.h"

#include "ui/kit/KitLookAndFeel.h"
#include "ui/kit/Riso.h"

namespace tessel::ui
{

SaveWindow::SaveWindow(Theme& t, juce::Component& p, const juce::String& titleText,
                       const juce::String& nounText)
    : theme(t), parent(&p), title(titleText), noun(nounText), cancelBtn(t, "cancel"), confirmBtn(t, "save")
{
    text.setMultiLine(false);
    text.setInputRestrictions(maxLength);
    text.setIndents(4, 2);
    text.addListener(this);
    addAndMakeVisible(text);
    addAndMakeVisible(cancelBtn);
    addAndMakeVisible(confirmBtn);
    cancelBtn.onClick = [this] { cancel(); };
    confirmBtn.onClick = [this] { confirm(); };
    restyle();

    setAlwaysOnTop(true);
    setWantsKeyboardFocus(true);
    // Added without being shown; open() makes it visible. The listener registered next is removed
    // again in the destructor.
    parent->addChildComponent(this);
    parent->addComponentListener(this);
    followParent();
}

SaveWindow::~SaveWindow()
{
    // A parent deleted first has already been nulled by componentBeingDeleted(), so a dead one is
    // not touched here.
    if (parent != nullptr)
        parent->removeComponentListener(this);
}

void SaveWindow::restyle()
{
    const auto& p = theme.palette;
    styleTextEditor(text, theme);
    // The editor's own fill is transparent so that the controlFill box paint() puts beneath it
    // shows through.
    text.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    text.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    text.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    text.setColour(juce::TextEditor::textColourId, p.controlText);
    text.setColour(juce::CaretComponent::caretColourId, p.controlText);
    // A new text colour applies only to text inserted later, so what the field already holds is
    // recoloured explicitly.
    text.applyColourToAllText(p.controlText, true);
    text.setTextToShowWhenEmpty(noun + " name", p.muted.withAlpha((juce::uint8)0xb2));
}

void SaveWindow::open(const juce::String& prefill)
{
    restyle();
    text.setText(prefill, false);
    text.selectAll();
    replacing = false;
    followParent();
    // followParent() triggers a layout only if the size changed, so this call is what reliably
    // puts the rows and the button's wording back to the plain state.
    resized();
    setVisible(true);
    toFront(false);
    // Focus can only be grabbed by a component that is showing, hence after setVisible().
    text.grabKeyboardFocus();
    repaint();
}

juce::Point<int> SaveWindow::origin() const
{
    // The 18 px offset makes the card grow equally at both ends. In a dialog 400 px high the base
    // is (400 + 18 - 106) / 2 = 156, so the card spans 136 to 224; while asking, the base is 147
    // and the card spans 127 to 233.
    return {(getWidth() - cardWidth) / 2, (getHeight() + (replacing ? 0 : 18) - 106) / 2};
}

juce::Rectangle<int> SaveWindow::cardBounds() const
{
    const auto o = origin();
    return {o.x, o.y - 20, cardWidth, replacing ? 106 : 88};
}

void SaveWindow::resized()
{
    const auto o = origin();
    text.setBounds(o.x + 8, o.y + 22, 248, 16);
    // The question row takes 18 px; without it the buttons move up by as much, which keeps 8 px
    // below them in both states.
    const int buttons = o.y + 64 - (replacing ? 0 : 18);
    cancelBtn.setBounds(o.x + 8, buttons, 52, SmallButton::height);
    confirmBtn.setBounds(o.x + 204, buttons, 52, SmallButton::height);
    confirmBtn.text = replacing ? "replace" : "save";
    confirmBtn.repaint();
}

void SaveWindow::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    g.fillAll(p.paper.withAlpha((juce::uint8)0xb8));

    const auto card = cardBounds().toFloat();
    riso::panelShadow(g, card, p.teal, 3.0f);
    g.setColour(p.panel);
    g.fillRoundedRectangle(card, 3.0f);
    juce::Path outline;
    outline.addRoundedRectangle(card.reduced(0.5f), 3.0f);
    riso::strokeRough(g, outline, p.keyInk);

    const auto o = origin();
    g.setColour(p.text);
    g.setFont(theme.font(typeSize::heading));
    g.drawText(title, o.x + 8, o.y - 12, 248, 14, juce::Justification::centredLeft, true);
    g.setColour(p.label);
    g.setFont(theme.font(typeSize::regular));
    g.drawText("name", o.x + 8, o.y + 8, 248, 10, juce::Justification::centredLeft, true);

    const auto box = text.getBounds().toFloat();
    g.setColour(p.controlFill);
    g.fillRoundedRectangle(box, 1.5f);
    {
        // In the field's own coordinates, so the wobble matches the outline the kit's look draws
        // over the field: the two coincide instead of doubling.
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(text.getPosition());
        riso::textEditorOutline(g, text.getWidth(), text.getHeight(), false, p);
    }

    if (replacing)
    {
        g.setColour(p.strongText);
        g.setFont(theme.font(typeSize::regular));
        // Shows the cleaned name, the one exists was asked about, so the clean hook also runs
        // during painting.
        g.drawText("a " + noun + " called " + cleaned() + " already exists", o.x + 8, o.y + 46, 248, 10,
                   juce::Justification::centredLeft, true);
    }
}

void SaveWindow::confirm()
{
    const auto name = cleaned();
    if (name.isEmpty())
    {
        text.grabKeyboardFocus();
        return;
    }
    // Skipped once the question is showing, so a second confirm saves.
    if (!replacing && exists && exists(name))
    {
        setReplacing(true);
        text.grabKeyboardFocus();
        return;
    }
    // The hook must leave this dialog alive, because close() still runs on it.
    if (onSave)
        onSave(name);
    close();
}

juce::String SaveWindow::cleaned() const
{
    return clean ? clean(text.getText()) : text.getText().trim();
}

void SaveWindow::cancel()
{
    close();
}

void SaveWindow::close()
{
    setVisible(false);
    replacing = false;
    resized();
    // Called last, when the dialog is already hidden and reset.
    if (onClose)
        onClose();
}

void SaveWindow::setReplacing(bool on)
{
    if (replacing == on)
        return;
    replacing = on;
    resized();
    repaint();
}

void SaveWindow::mouseDown(const juce::MouseEvent&)
{
    text.grabKeyboardFocus();
}

bool SaveWindow::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }
    return false;
}

void SaveWindow::textEditorTextChanged(juce::TextEditor&)
{
    // Any edit after the question withdraws it.
    setReplacing(false);
}

void SaveWindow::textEditorReturnKeyPressed(juce::TextEditor&)
{
    confirm();
}

void SaveWindow::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // Escape with a modifier held is ignored, as it is in keyPressed().
    if (!juce::ModifierKeys::currentModifiers.isAnyModifierKeyDown())
        cancel();
}

void SaveWindow::followParent()
{
    if (parent != nullptr)
        setBounds(parent->getLocalBounds());
}

void SaveWindow::componentMovedOrResized(juce::Component& c, bool, bool wasResized)
{
    // Only the parent's size matters, since the bounds are in its local coordinates.
    if (&c == parent && wasResized)
        followParent();
}

void SaveWindow::componentBeingDeleted(juce::Component& c)
{
    if (&c == parent)
        parent = nullptr;
}

} // namespace tessel::ui
