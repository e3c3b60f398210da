#pragma once

#include "ui/kit/Panel.h"
#include "ui/kit/SmallButton.h"
#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tessel::ui
{

// The in-window editor of the nine palette tokens of both variants: a hex field and a swatch per
// token and variant. A complete six-digit edit recolours the open editor at once and stays an
// unsaved edit of the family settings until "save" writes the file that every plug-in of the
// family reads. Whenever the settings are read from the file again, the fields show what they hold.
class PalettePanel : public Panel,
                     private juce::TextEditor::Listener,
                     private family::FamilySettings::Listener
{
public:
    explicit PalettePanel(Theme& theme);
    ~PalettePanel() override;

    // Puts the colours of both variants as the settings hold them now into the fields.
    void fill();

    // The row of token index: two columns, five rows in the first and four in the second.
    juce::Rectangle<int> rowBounds(int index) const;

    // "save": writes the family settings file if anything changed.
    void save();
    // "reset": every colour override of both variants removed from the file, defaults shown.
    void reset();

    std::function<void()> onChange; // the palette changed: restyle and repaint the editor
    std::function<void()> onClose;

    juce::TextEditor& field(bool light, int token) { return *fields[light ? 1 : 0][(size_t)token]; }
    // The colour a swatch shows: the token in that variant's palette as the settings hold it now.
    juce::Colour swatchColour(bool light, int token) const;
    SmallButton& saveButton() { return saveBtn; }
    SmallButton& resetButton() { return resetBtn; }
    SmallButton& closeButton() { return closeBtn; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    static constexpr int hexDigits = 6;

private:
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void familySettingsReloaded() override { fill(); }

    // Rebuilds the theme's palette and both swatch palettes from the settings, then tells the owner.
    void paletteChanged();
    void restyleField(juce::TextEditor& editor);

    SmallButton saveBtn, resetBtn, closeBtn;
    std::array<std::array<std::unique_ptr<juce::TextEditor>, tokenCount>, 2> fields; // [dark, light][token]
    std::array<Palette, 2> shown;                                                    // [dark, light]
    bool filling = false;

    JUCE_DECLARE_NON_COPYABLE(PalettePanel)
};

} // namespace tessel::ui
