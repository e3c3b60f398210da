/*
 * Restyles JUCE's stock widgets by two routes: a table of colours copied from the palette, and
 * draw overrides that read the palette on each call. The copied colours stay as they were until
 * refresh runs again, while the overrides follow the palette at the next repaint. Tooltips take
 * two steps that must agree: getTooltipBounds wraps and measures the text to size the window, then
 * drawTooltip wraps the same text again from the width it is given. Both use tooltipFont, and so
 * the shared tooltip scale.
 */
#include "ui/kit/KitLookAndFeel.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Riso.h"

#include <cmath>

namespace tessel::ui
{

// The theme is held by reference and read at every draw, so it must outlive this object.
KitLookAndFeel::KitLookAndFeel(Theme& t) : theme(t)
{
    refresh();
}

void KitLookAndFeel::refresh()
{
    const auto& p = theme.palette;
    const std::pair<int, juce::Colour> table[] = {
        {juce::PopupMenu::backgroundColourId, p.controlFill},
        {juce::PopupMenu::textColourId, p.controlText},
        {juce::PopupMenu::headerTextColourId, p.label},
        {juce::PopupMenu::highlightedBackgroundColourId, p.hoverWash},
        {juce::PopupMenu::highlightedTextColourId, p.menuHighlightText},
        {juce::AlertWindow::backgroundColourId, p.panel},
        {juce::AlertWindow::textColourId, p.text},
        {juce::AlertWindow::outlineColourId, p.alertOutline},
        {juce::TextEditor::backgroundColourId, p.controlFill},
        {juce::TextEditor::textColourId, p.controlText},
        {juce::TextEditor::outlineColourId, p.outline},
        {juce::TextEditor::focusedOutlineColourId, p.focusOutline},
        {juce::TextButton::buttonColourId, p.controlFill},
        {juce::TextButton::textColourOffId, p.buttonText},
        {juce::ComboBox::outlineColourId, p.outline},
        {juce::TooltipWindow::backgroundColourId, p.controlFill},
        {juce::TooltipWindow::textColourId, p.controlText},
        {juce::TooltipWindow::outlineColourId, p.outline},
        {juce::ResizableWindow::backgroundColourId, p.paper},
        {juce::DocumentWindow::textColourId, p.text},
    };
    // These are defaults for widgets without a colour of their own; one set directly on a
    // component takes precedence.
    for (const auto& [id, colour] : table)
        setColour(id, colour);
}

void KitLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    riso::box(g, button.getLocalBounds().toFloat(), theme.palette, on, 2.0f);
    // A button that is toggled on gets no wash. Otherwise a press covers the fill at about 90%
    // opacity (0xe6) and a hover at 60% (0x99), with the press winning when both hold.
    if (!on && (highlighted || down))
    {
        g.setColour(theme.palette.hoverWash.withAlpha((juce::uint8)(down ? 0xe6 : 0x99)));
        g.fillRoundedRectangle(1.0f, 1.0f, juce::jmax((float)button.getWidth() - 2.0f, 0.0f),
                               juce::jmax((float)button.getHeight() - 2.0f, 0.0f), 1.5f);
    }
}

juce::Font KitLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return theme.font(typeSize::menu);
}

void KitLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // JUCE also measures button labels through getTextButtonFont, so drawing with it keeps the
    // text in step with the width computed for it.
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.setColour(button.getToggleState() ? theme.palette.onAccent : theme.palette.controlText);
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void KitLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                  const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    riso::menuBackground(g, alert.getWidth(), alert.getHeight(), theme.palette);
    g.setColour(theme.palette.text);
    layout.draw(g, textArea.toFloat());
}

int KitLookAndFeel::getAlertWindowButtonHeight()
{
    return 24;
}
juce::Font KitLookAndFeel::getAlertWindowTitleFont()
{
    return theme.font(typeSize::alertTitle);
}
juce::Font KitLookAndFeel::getAlertWindowMessageFont()
{
    return theme.font(typeSize::menu);
}
juce::Font KitLookAndFeel::getAlertWindowFont()
{
    return theme.font(typeSize::menu);
}

void KitLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    riso::textEditorOutline(g, width, height, editor, theme.palette);
}

void KitLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    riso::menuBackground(g, width, height, theme.palette);
}

// The icon and the item's own text colour are left unnamed and ignored, so setting either on a
// menu item has no effect in this look.
void KitLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable*, const juce::Colour*)
{
    riso::menuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText,
                   getPopupMenuFont(), theme.palette);
}

void KitLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName)
{
    g.setFont(theme.font(typeSize::menuHeader));
    g.setColour(theme.palette.muted);
    // The name is inset 10 px on both sides; the clamp stops an area under 20 px from giving a
    // negative width.
    g.drawText(sectionName, area.getX() + 10, area.getY(), juce::jmax(area.getWidth() - 20, 0),
               area.getHeight(), juce::Justification::centredLeft, true);
}

juce::Font KitLookAndFeel::getPopupMenuFont()
{
    return theme.font(typeSize::menu);
}

// JUCE calls this for each popup window it sets up, submenus included.
void KitLookAndFeel::preparePopupMenuWindow(juce::Component& window)
{
    Motion::fadeInMenu(window);
}

juce::Rectangle<int> KitLookAndFeel::tooltipBounds(int textWidth, juce::Point<int> mouse,
                                                   juce::Rectangle<int> area)
{
    return tooltipBounds(textWidth, 20, mouse, area);
}

juce::Rectangle<int> KitLookAndFeel::tooltipBounds(int textWidth, int height, juce::Point<int> mouse,
                                                   juce::Rectangle<int> area)
{
    // The tip hangs 14 px right and 16 px below the pointer, or flips so that it never covers it.
    const int w = juce::jmin(textWidth + 14, area.getWidth());
    const int h = juce::jmin(height, area.getHeight());
    // Past the centre the tip goes to the left: with 100 px of text and the pointer at 300 in an
    // area 400 wide, x is 174 and the 114 px tip ends at 288, 12 px short of the pointer.
    int x = mouse.x > area.getCentreX() ? mouse.x - textWidth - 26 : mouse.x + 14;
    int y = mouse.y > area.getCentreY() ? mouse.y - height - 6 : mouse.y + 16;
    // Clamped by the (possibly shortened) tip size, so a tip wider than the area starts at its left.
    x = juce::jlimit(area.getX(), area.getRight() - w, x);
    // Width and height were cut to the area beforehand, so the upper limit cannot fall below the
    // lower one, which jlimit requires.
    y = juce::jlimit(area.getY(), area.getBottom() - h, y);
    return {x, y, w, h};
}

juce::String KitLookAndFeel::wrapTooltip(const juce::String& text, const juce::Font& font, float maxWidth)
{
    juce::StringArray words, lines;
    // Only spaces separate words, and dropping the empty tokens collapses a run of spaces into
    // one.
    words.addTokens(text, " ", "");
    words.removeEmptyStrings();
    juce::String line;
    for (const auto& word : words)
    {
        const auto longer = line.isEmpty() ? word : line + " " + word;
        // Lines are filled greedily. With a limit of 100, a space of 5 and words of 60, 30 and 40,
        // the first two make 95 and stay together; the third would make 140, so it starts a new
        // line. The check for an empty line lets an overlong first word through without adding a
        // blank line before it.
        if (line.isNotEmpty() && font.getStringWidthFloat(longer) > maxWidth)
        {
            lines.add(line);
            line = word;
        }
        else
        {
            line = longer;
        }
    }
    // The loop adds a line only when the next word overflows it, so the last one is still pending
    // here. Empty text leaves none and returns an empty string.
    if (line.isNotEmpty())
        lines.add(line);
    return lines.joinIntoString("\n");
}

void KitLookAndFeel::setTooltipScale(float scale)
{
    // A scale of 0.5 becomes 1 and 6 becomes 4. The finite test comes first because a NaN would
    // pass through jlimit unchanged; infinity also gives 1, not 4.
    tipScale = std::isfinite(scale) ? juce::jlimit(1.0f, 4.0f, scale) : 1.0f;
}

juce::Font KitLookAndFeel::tooltipFont() const
{
    return theme.font(tooltipFontHeight * tipScale);
}

juce::Rectangle<int> KitLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> mousePos,
                                                      juce::Rectangle<int> parentArea)
{
    // Wrapped to the area, less the tip's padding and a margin on either side.
    const auto font = tooltipFont();
    // The 14 must match the padding tooltipBounds adds to the text width. An area 400 wide leaves
    // 370 for text, so the tip is at most 384 wide unless a single word is longer.
    const float room = (float)parentArea.getWidth() - 14.0f - 16.0f;
    const auto lines = juce::StringArray::fromLines(wrapTooltip(tipText, font, room));
    float widest = 0.0f;
    for (const auto& line : lines)
        widest = juce::jmax(widest, font.getStringWidthFloat(line));
    // Empty text still counts as one line. Two lines in a font 12 px high at scale 1 give 2 * 12 +
    // 8 = 32.
    const int height =
        juce::roundToInt(font.getHeight() * (float)juce::jmax(1, lines.size()) + 8.0f * tipScale);
    return tooltipBounds(juce::roundToInt(widest), height, mousePos, parentArea);
}

void KitLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The lines getTooltipBounds measured: the same breaks for the width it gave.
    const auto font = tooltipFont();
    // The bounds were rounded to whole pixels, so the half pixel restores what rounding may have
    // cut. A line of 100.4 gives a tip 114 wide; 100 would break that line again, while 100.5
    // holds it.
    riso::tooltip(g, wrapTooltip(text, font, (float)width - 14.0f + 0.5f), width, height, font,
                  theme.palette);
}

void KitLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    // Three short diagonal strokes, shortest in the corner.
    g.setColour(theme.palette.muted);
    const float right = (float)w - 1.5f, bottom = (float)h - 1.5f;
    // The shorter side sets the length, so the strokes stay at 45 degrees and inside a grip that
    // is not square. For 16 by 16, size is 14.5 and the longest stroke starts about 10.9 px from
    // the corner.
    const float size = juce::jmin(right, bottom);
    for (const float length : {0.25f, 0.5f, 0.75f})
    {
        const float d = size * length;
        g.drawLine(right - d, bottom, right, bottom - d, 1.0f);
    }
}

// The colours are set on the editor itself and hide those from refresh, so a field must be styled
// again after a palette change.
void styleTextEditor(juce::TextEditor& editor, const Theme& theme)
{
    const auto& p = theme.palette;
    const auto font = theme.font(typeSize::small);
    editor.setFont(font);
    // setFont covers only text added later; this call changes what the field already holds.
    editor.applyFontToAllText(font, true);
    editor.setColour(juce::TextEditor::backgroundColourId, p.controlFill);
    editor.setColour(juce::TextEditor::textColourId, p.controlText);
    editor.setColour(juce::TextEditor::highlightedTextColourId, p.controlText);
    editor.setColour(juce::CaretComponent::caretColourId, p.controlText);
    editor.setColour(juce::TextEditor::outlineColourId, p.outline);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, p.focusOutline);
    // At about 35% opacity the selection lets the fill show through, and selected text keeps its
    // normal colour.
    editor.setColour(juce::TextEditor::highlightColourId, p.focusOutline.withAlpha((juce::uint8)0x59));
    // Text already in the field keeps the colour it was typed in unless it is recoloured.
    editor.applyColourToAllText(p.controlText, true);
}

} // namespace tessel::ui
