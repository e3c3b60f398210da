#pragma once

#include "ui/kit/SmallButton.h"
#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessel::ui
{

// The in-window dialog that asks for a name and confirms replacing an existing one. It covers
// its parent (dimming it), follows the parent's size and is hidden, not deleted, after each use.
// It touches no files: the owner's hooks clean the name, tell whether it is taken and save.
class SaveWindow : public juce::Component, private juce::ComponentListener, private juce::TextEditor::Listener
{
public:
    SaveWindow(Theme& theme, juce::Component& parent, const juce::String& title = "save patch",
               const juce::String& noun = "patch");
    ~SaveWindow() override;

    std::function<juce::String(const juce::String&)> clean; // typed text to the name to save under
    std::function<bool(const juce::String&)> exists;        // saving under it would replace something
    std::function<void(const juce::String&)> onSave;
    std::function<void()> onClose;

    // Shows the dialog with the text prefilled and selected, and focuses the field.
    void open(const juce::String& prefill);

    // The confirm button and Return: asks once before replacing, then saves and closes.
    void confirm();
    // The cancel button and Escape: closes without saving.
    void cancel();

    bool isReplacing() const { return replacing; }
    juce::TextEditor& field() { return text; }
    SmallButton& cancelButton() { return cancelBtn; }
    SmallButton& confirmButton() { return confirmBtn; }
    juce::Component* parentArea() const { return parent; }

    // The card in the dialog's coordinates (it grows while asking to replace).
    juce::Rectangle<int> cardBounds() const;

    // Restyles the text field from the theme (after a palette change).
    void restyle();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;

    static constexpr int maxLength = 120;
    static constexpr int cardWidth = 264;

private:
    void componentMovedOrResized(juce::Component& c, bool moved, bool resized) override;
    void componentBeingDeleted(juce::Component& c) override;
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;

    void close();
    juce::String cleaned() const;
    void setReplacing(bool on);
    void followParent();
    // Row base of the layout: the card's top is 20 px above it.
    juce::Point<int> origin() const;

    Theme& theme;
    juce::Component* parent;
    const juce::String title, noun;
    juce::TextEditor text;
    SmallButton cancelBtn, confirmBtn;
    bool replacing = false;

    JUCE_DECLARE_NON_COPYABLE(SaveWindow)
};

} // namespace tessel::ui
