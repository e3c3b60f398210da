/*
 * Lets the user edit the token colours of both variants as hex text beside swatches. A complete
 * colour goes into the family settings unsaved, then paletteChanged rebuilds the theme's palette
 * and the two shown palettes from the theme and calls onChange. Saving writes the settings out,
 * while resetting goes through the theme and the same paletteChanged. In the fields and the shown
 * palettes alike, index 0 is dark and 1 is light.
 */
#include "ui/kit/PalettePanel.h"

#include "ui/kit/KitLookAndFeel.h"
#include "ui/kit/Riso.h"

namespace tessel::ui
{
namespace
{
constexpr float kButtonFont = typeSize::small;
constexpr const char* kHexCharacters = "0123456789abcdefABCDEF";
constexpr const char* kVariantProperty = "light";
constexpr const char* kTokenProperty = "token";
} // namespace

PalettePanel::PalettePanel(Theme& t)
    : Panel(t), saveBtn(t, "save"), resetBtn(t, "reset"), closeBtn(t, "close")
{
    for (auto* b : {&saveBtn, &resetBtn, &closeBtn})
    {
        b->fontHeight = kButtonFont;
        addAndMakeVisible(*b);
    }
    saveBtn.onClick = [this] { save(); };
    resetBtn.onClick = [this] { reset(); };
    closeBtn.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    for (int variant = 0; variant < 2; ++variant)
        for (int token = 0; token < tokenCount; ++token)
        {
            auto f = std::make_unique<juce::TextEditor>();
            f->setMultiLine(false);
            f->setIndents(3, 1);
            // Only hex characters get in, which is why textEditorTextChanged can judge a colour
            // complete by its length alone.
            f->setInputRestrictions(hexDigits, kHexCharacters);
            // All fields report to this one listener, so each carries its variant and token for
            // textEditorTextChanged to build the settings key from.
            f->getProperties().set(kVariantProperty, variant == 1);
            f->getProperties().set(kTokenProperty, token);
            f->setTitle(juce::String(tokenName(token)) + (variant == 1 ? ", light" : ", dark"));
            f->addListener(this);
            addAndMakeVisible(*f);
            fields[(size_t)variant][(size_t)token] = std::move(f);
        }
    // Filling dereferences every field, so it has to wait until the loop has created them all.
    fill();
    theme.family->addListener(this);
}

PalettePanel::~PalettePanel()
{
    // Matches the registration in the constructor, so the family keeps no pointer to a destroyed
    // panel.
    theme.family->removeListener(this);
}

void PalettePanel::restyleField(juce::TextEditor& editor)
{
    styleTextEditor(editor, theme);
}

void PalettePanel::fill()
{
    // While this is set, textEditorTextChanged returns at once, so a change reported during the
    // refill isn't written back as an override.
    filling = true;
    for (int variant = 0; variant < 2; ++variant)
    {
        shown[(size_t)variant] = theme.paletteFor(variant == 1);
        for (int token = 0; token < tokenCount; ++token)
        {
            auto& f = *fields[(size_t)variant][(size_t)token];
            f.setText(colourText(tokenColour(shown[(size_t)variant], token)), false);
            restyleField(f);
        }
    }
    filling = false;
    repaint();
}

juce::Colour PalettePanel::swatchColour(bool light, int token) const
{
    return tokenColour(shown[light ? 1 : 0], token);
}

void PalettePanel::paletteChanged()
{
    // The theme's palette is replaced before onChange runs, so whatever that callback repaints
    // already reads the new colours. The fields aren't touched here, which leaves the text and
    // caret alone while someone types.
    theme.palette = theme.paletteFor(theme.light);
    shown = {theme.paletteFor(false), theme.paletteFor(true)};
    if (onChange)
        onChange();
    repaint();
}

void PalettePanel::textEditorTextChanged(juce::TextEditor& editor)
{
    if (filling)
        return;
    const auto text = editor.getText();
    if (text.length() != hexDigits)
        return; // half-typed colours are not applied
    const bool light = editor.getProperties()[kVariantProperty];
    const int token = editor.getProperties()[kTokenProperty];
    const auto key = colourKey(light, token);
    // Lower case matches what colourText produces and makes the comparison below ignore case:
    // "ABCDEF" is stored as "abcdef", and a repeated report of the same text stops there.
    const auto value = text.toLowerCase();
    // The field reports each keystroke later, all with the finished text: apply it once.
    if (theme.family->properties().getValue(key) == value)
        return;
    theme.family->set(key, value); // unsaved, but kept across reloads until the next write
    paletteChanged();
}

void PalettePanel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // There is nothing left to apply on Return, because a complete colour took effect when its
    // text changed.
    editor.giveAwayKeyboardFocus();
}

void PalettePanel::save()
{
    // On top of the file as it is now, so what other instances wrote or removed meanwhile stays.
    theme.family->reloadAndWrite();
}

void PalettePanel::reset()
{
    theme.resetColours(); // refills the fields
    paletteChanged();
}

// Tokens run down the left column first, five rows to a column: token 7 is column 1, row 2, so its
// y is 36 + 40 = 76. The contents of a row reach 218 px from its left edge, so the columns overlap
// once the panel is narrower than 452 px.
juce::Rectangle<int> PalettePanel::rowBounds(int index) const
{
    const int cw = (getWidth() - 16) / 2;
    const int column = index / 5, row = index % 5;
    return {8 + cw * column, 36 + 20 * row, cw - 8, 20};
}

void PalettePanel::resized()
{
    const int w = getWidth();
    saveBtn.setBounds(w - 124, 7, 36, SmallButton::height);
    resetBtn.setBounds(w - 84, 7, 36, SmallButton::height);
    closeBtn.setBounds(w - 44, 7, 36, SmallButton::height);
    for (int token = 0; token < tokenCount; ++token)
    {
        const auto r = rowBounds(token);
        // The offsets 76 and 152 are repeated in paint for the column headings, and the swatches
        // at 130 and 206 start 4 px after each 50-px field. Moving a field means changing those
        // too.
        fields[0][(size_t)token]->setBounds(r.getX() + 76, r.getY() + 2, 50, 16);
        fields[1][(size_t)token]->setBounds(r.getX() + 152, r.getY() + 2, 50, 16);
    }
}

void PalettePanel::paint(juce::Graphics& g)
{
    Panel::paint(g); // the card, without a title
    const auto& p = theme.palette;
    const int w = getWidth();

    g.setColour(p.text);
    g.setFont(theme.font(typeSize::heading));
    g.drawText("palette", 8, 8, 40, 12, juce::Justification::centredLeft, false);
    g.setColour(p.muted);
    g.setFont(theme.font(typeSize::small));
    // The hint starts at 46 and ends 144 px before the right edge, 20 px short of the save button.
    // The lower limit of 0 keeps its width from going negative on a narrow panel.
    g.drawText("hex, dark and light. save keeps them for every tessel plugin.", 46, 8, juce::jmax(0, w - 190),
               12, juce::Justification::centredLeft, true);

    const int cw = (w - 16) / 2;
    for (int column = 0; column < 2; ++column)
    {
        const int x = 8 + cw * column;
        g.drawText("dark", x + 76, 24, 50, 10, juce::Justification::centredLeft, false);
        g.drawText("light", x + 152, 24, 50, 10, juce::Justification::centredLeft, false);
    }

    for (int token = 0; token < tokenCount; ++token)
    {
        const auto r = rowBounds(token);
        g.setColour(p.label);
        g.setFont(theme.font(typeSize::regular));
        g.drawText(tokenName(token), r.getX(), r.getY(), 76, r.getHeight(), juce::Justification::centredLeft,
                   true);
        for (const bool light : {false, true})
        {
            const juce::Rectangle<float> swatch((float)r.getX() + (light ? 206.0f : 130.0f),
                                                (float)r.getY() + 3.0f, 12.0f, 14.0f);
            // The swatch reads the shown palettes, not the field's text, so it keeps the last
            // applied colour while a new one is half typed.
            g.setColour(swatchColour(light, token));
            g.fillRoundedRectangle(swatch, 1.5f);
            juce::Path outline;
            outline.addRoundedRectangle(swatch.reduced(0.5f), 1.5f);
            riso::strokeRough(g, outline, p.keyInk);
        }
    }
}

} // namespace tessel::ui
