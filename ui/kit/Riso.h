#pragma once

#include "ui/kit/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The risograph print look: hand-wobbled outlines, halftone dot screens, misregistered accent
// layers and paper grain. Everything is deterministic (a shape drawn twice gives the same
// pixels, so repaints never shimmer) and message-thread only; the dot and grain tiles are
// process-wide caches, filled on first use and never evicted.
namespace tessel::ui::riso
{

// Lattice hash of the value noise: (i, j) wrapped into 0..period-1, seeds (sx, sy); 0..1.
float latticeHash(int i, int j, int sx, int sy, int period = 4096);

// Smoothstep-interpolated value noise at (u, v) over the hashed lattice; 0..1.
float valueNoise(float u, float v, int sx, int sy, int period = 4096);

// A hand-drawn copy of the path: flattened (tolerance 0.09 px), cut into steps of at most
// 1.25 px, each point moved by up to ±amplitude px along both axes by value noise of its
// position at the given frequency (1/px). Closed sub-paths stay closed. Every caller passes the
// defaults; the cost grows with the outline's length, so keep it to small control shapes.
juce::Path rough(const juce::Path& path, float frequency = 0.42f, float amplitude = 0.32f);

// Strokes rough(path) in the colour: width in px, curved joints, rounded ends.
void strokeRough(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width = 1.0f);

// Corner radius in px. Flat: a controlFill box with a rough keyInk outline. Raised: a teal face
// over a pink layer offset by (1.2, 1) px, the misregistration of every active accent face.
void box(juce::Graphics& g, juce::Rectangle<float> rect, const Palette& palette, bool raised, float corner);

// The halftone tile: 5 x 5 dots of the colour at four times the drawing resolution, side
// round(spacing * 20) px, dot radius radius * 4 px. Cached per (colour, spacing, radius).
juce::Image dotTile(juce::Colour colour, float spacing, float radius);

// A dot screen over rect: dots every spacing px of radius px on screen (callers pass 2.4, 0.5).
void fillDots(juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, float spacing = 2.4f,
              float radius = 0.5f);

// The dotted drop shadow of a card, offset by (2.5, 2.5) px.
void panelShadow(juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, float corner = 3.0f);

// The 1024 x 1024 print-grain tile of the variant: ink mottle with sparse accent specks, fixed
// colours, premultiplied. Made on first use per variant (tens of ms), then shared.
juce::Image grainTile(bool light);

// Builds a fresh grain tile, bypassing the cache (what the first editor open pays).
juce::Image makeGrainTile(bool light);

// Where each part of a knob face lands; knob() draws exactly this.
struct KnobGeometry
{
    juce::Rectangle<float> ring; // ellipse stroked for the ring (inset by half its width)
    float ringWidth = 1.0f;      // px
    bool showsArc = false;       // value > 0.005
    juce::Point<float> arcCentre;
    float arcRadius = 0.0f; // px
    float arcWidth = 0.0f;  // px
    float arcFrom = 0.0f;   // radians clockwise from 12 o'clock
    float arcTo = 0.0f;     // radians clockwise from 12 o'clock
    juce::Point<float> pointer;
    float pointerDiameter = 0.0f; // px
};

// value 0..1 (clamped) sweeps 270 degrees from 7:30 to 4:30; hover 0..1 thickens the plain ring.
KnobGeometry knobGeometry(juce::Rectangle<float> rect, float value, bool ringGiven, float hover);

// A rotary knob face. A colour with zero alpha counts as not given: the ring is then keyInk
// (thickened by hover) and the arc teal; a given ring colour is drawn 2 px wide and colours the
// arc too, unless an arc colour is given.
void knob(juce::Graphics& g, juce::Rectangle<float> rect, float value, const Palette& palette,
          juce::Colour ringColour = {}, float hover = 0.0f, juce::Colour arcColour = {});

// A tooltip box with the text in it, each line of the text on its own row.
void tooltip(juce::Graphics& g, const juce::String& text, int width, int height, const juce::Font& font,
             const Palette& palette, juce::Justification justification = juce::Justification::centredLeft);

void menuItem(juce::Graphics& g, juce::Rectangle<int> area, bool isSeparator, bool isActive,
              bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
              const juce::String& shortcutText, const juce::Font& font, const Palette& palette);

void menuBackground(juce::Graphics& g, int width, int height, const Palette& palette);

// Teal while the editor (or a child) has keyboard focus and is editable, keyInk otherwise.
void textEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor,
                       const Palette& palette);
void textEditorOutline(juce::Graphics& g, int width, int height, bool focused, const Palette& palette);

// The shadows of every visible Panel below parent, in root's coordinates, painted by root
// before its children so that they sit on the paper under the cards.
void paintPanelShadows(juce::Graphics& g, juce::Component& root, juce::Component& parent);

// The editor root's background: paper, the dot screen and the panel shadows.
void pageBackground(juce::Graphics& g, juce::Component& root, const Palette& palette);

// The grain laid over the whole root after its children (repeats every 512 px on screen).
void pageGrain(juce::Graphics& g, juce::Component& root, const Palette& palette);

} // namespace tessel::ui::riso
