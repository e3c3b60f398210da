#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessel::ui
{

// The framework's stock widgets that the editor still uses (popup menus, tooltips, alert
// windows, text buttons, text fields, the resize grip) in the risograph style. Colours come
// from the theme's palette at draw time and, for the framework's colour table, from refresh().
class KitLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit KitLookAndFeel(Theme& theme);

    // Copies the palette into the framework's colour table; call after every palette change.
    void refresh();

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void preparePopupMenuWindow(juce::Component& window) override;

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> mousePos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // Where a one-line tip of textWidth px goes for the pointer at mousePos: below and right of
    // the pointer, flipped above or left when it is past the area's centre, kept inside the area.
    static juce::Rectangle<int> tooltipBounds(int textWidth, juce::Point<int> mousePos,
                                              juce::Rectangle<int> area);
    // The same for a tip of the given height (several lines).
    static juce::Rectangle<int> tooltipBounds(int textWidth, int height, juce::Point<int> mousePos,
                                              juce::Rectangle<int> area);

    // The tip's text broken between words into lines no wider than maxWidth px in the font (a
    // single word wider than that keeps a line of its own), joined by new lines.
    static juce::String wrapTooltip(const juce::String& text, const juce::Font& font, float maxWidth);

    // Tooltips grow with the window they explain: the scale multiplies their type and padding
    // (1 at the kit's own size). Below 1 is taken as 1, so a small window keeps legible tips.
    void setTooltipScale(float scale);
    float tooltipScale() const { return tipScale; }
    juce::Font tooltipFont() const;

    static constexpr float tooltipFontHeight = typeSize::tooltip;

private:
    Theme& theme;
    float tipScale = 1.0f;
};

// The kit's look for any text field: Tessel Sans at the small size, palette colours, teal when focused.
void styleTextEditor(juce::TextEditor& editor, const Theme& theme);

} // namespace tessel::ui
