#pragma once

#include "family/FamilySettings.h"
#include "ui/kit/Palette.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace tessel::ui
{

// The kit's type sizes in design px. Views draw text in three steps: small (readouts, button and
// switch labels, field text, notices), regular (knob captions, choice items, dialog text) and
// heading (panel and dialog titles). The framework's stock widgets use the larger sizes; the
// title and the signature are set in the serif.
namespace typeSize
{
inline constexpr float small = 8.47f;
inline constexpr float regular = 9.68f;
inline constexpr float heading = 10.89f;
inline constexpr float menuHeader = 11.0f;
inline constexpr float tooltip = 12.0f;
inline constexpr float menu = 13.0f; // popup menus, text buttons, alert messages
inline constexpr float alertTitle = 15.0f;
inline constexpr float signature = 11.7f;
inline constexpr float title = 20.8f;
} // namespace typeSize

// The one theme of an editor: the current palette, the family settings, the light/dark choice
// and the two embedded typefaces. Every view keeps a reference and must not outlive it.
class Theme
{
public:
    // Takes the process's instance of the per-user family settings, loads the fonts and builds
    // the stored variant.
    Theme();

    // The same with a settings file at the given place (tests, tools).
    explicit Theme(const juce::File& settingsFile);

    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;

    // A fresh palette of the variant: defaults, then the stored overrides, then derived roles.
    Palette paletteFor(bool light) const;

    // Sets the light flag and replaces the palette with that variant.
    void setLight(bool isLight);

    // Tessel Sans at the height in px; the framework's default font when it did not load. On a
    // page drawn smaller than its design size no text comes out below minTextPx on the screen.
    juce::Font font(float height) const;

    // How many screen pixels a design unit of the page takes (the window's scale); 1 by default.
    void setPageScale(float pixelsPerUnit);
    float pageScale() const { return scale; }
    static constexpr float minTextPx = 8.0f;

    // A text ink that reads on the ground: the ink itself when its contrast is enough, else the
    // ink moved toward the palette's strongest text (or black or white) until it is. Small text
    // asks for more: contrast 4.5 at the design size and above, 7 on a page drawn smaller.
    juce::Colour legible(juce::Colour ink, juce::Colour ground) const;

    // Tessel Serif italic at the height in px; Times New Roman italic when it did not load.
    juce::Font titleFont(float height) const;

    // The palette editor's reset: removes every colour override of both variants from the family
    // settings file (and the unsaved colour edits with them). False only when writing failed.
    bool resetColours();

    Palette palette;
    const std::shared_ptr<family::FamilySettings> family; // the process's instance on the file
    bool light = false;
    juce::Typeface::Ptr sans;
    juce::Typeface::Ptr serif;

private:
    void build();
    float scale = 1.0f;
};

// One of the embedded font resources by its resource name ("TesselSans_ttf",
// "TesselSerifItalic_ttf"); empty when the name is unknown or the data does not load.
juce::Typeface::Ptr loadEmbeddedTypeface(const char* resourceName);

} // namespace tessel::ui
