#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tessel::ui
{

// Colours by role for one variant (light or dark) of the editor. Views read roles at paint time
// and never keep colours of their own, so swapping the whole palette restyles everything.
struct Palette
{
    // The nine editable tokens, in the order of the palette editor and of tokenName().
    juce::Colour paper;  // window and root background
    juce::Colour panel;  // panel and knob faces, alert background
    juce::Colour keyInk; // hand-drawn outlines, knob ring and pointer
    juce::Colour label;  // control captions, menu section headers
    juce::Colour value;  // knob value readout
    juce::Colour teal;   // accent face, knob value arc
    juce::Colour yellow; // value arc of knobs driven by LFO 3
    juce::Colour pink;   // accent of LFO 1
    juce::Colour violet; // accent of LFO 2

    // Derived from the tokens by deriveRoles().
    juce::Colour alertOutline;      // keyInk
    juce::Colour strongText;        // keyInk: hover target of captions and readouts, titles
    juce::Colour text;              // keyInk: panel titles, alert and window title text
    juce::Colour controlFill;       // panel: boxes, drop-downs, menus, text fields, tooltips
    juce::Colour outline;           // keyInk: text-field, combo and tooltip outlines, caret
    juce::Colour controlText;       // keyInk: menu, text-field, tooltip and drop-down text
    juce::Colour buttonText;        // keyInk: small buttons that are off
    juce::Colour chevron;           // keyInk: drop-down arrow
    juce::Colour focusOutline;      // teal: focused text field
    juce::Colour menuHighlightText; // keyInk
    juce::Colour scopeFill;         // panel: visualiser background
    juce::Colour accentShadow;      // pink: misregistered layer under every teal face

    // Fixed per variant; never overridden.
    juce::Colour muted;        // secondary text, menu section headers, resize grip
    juce::Colour onAccent;     // text on a teal face
    juce::Colour hoverWash;    // hover fill, highlighted menu row
    juce::Colour segmentText;  // unselected segments and switch halves
    juce::Colour disabledText; // disabled segments
    juce::Colour grid;         // translucent scope guide lines
    juce::Colour dotScreen;    // halftone texture over the paper

    // LFO 1..4: pink, violet, a fixed amber, teal; lfoText is the readable caption colour.
    std::array<juce::Colour, 4> lfoAccent;
    std::array<juce::Colour, 4> lfoText;

    bool light = false;

    // Every role at its default for the variant, derived roles already filled in.
    static Palette defaults(bool light);

    // Recomputes the derived roles (and lfoAccent 0, 1, 3) from the tokens.
    void deriveRoles();
};

constexpr int tokenCount = 9;

// Display name of token 0..8, also the settings-key suffix ("key ink" keeps its space).
const char* tokenName(int index);

// The role behind token 0..8; indices outside are clamped.
juce::Colour& tokenColour(Palette& palette, int index);
const juce::Colour& tokenColour(const Palette& palette, int index);

// Stored colour text to ARGB: "ff" is put in front, every hex digit shifts in and anything else
// is skipped, so only the last eight digits count. "rrggbb" becomes opaque, "aarrggbb" keeps its
// alpha, and text with no digit at all gives 0x000000ff, which is fully transparent.
juce::uint32 parseStoredColour(const juce::String& text);

// The family settings key of a token's override: "riso.light." or "riso.dark." followed by the
// token name, e.g. "riso.dark.key ink".
juce::String colourKey(bool light, int token);

// The stored form of a colour: six lower-case hex digits RRGGBB.
juce::String colourText(juce::Colour colour);

} // namespace tessel::ui
