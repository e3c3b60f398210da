#pragma once

#include "plugin/ParameterIds.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything sits on the editor's 560 x 560 design grid, which is scaled as a whole to
// the window. Tests check the component tree against these tables.
namespace qn::ui::layout
{
namespace ids = qn::ids;

constexpr int designSize = 560;
constexpr int minSize = 420, maxSize = 1400; // window edge, px

// A rectangle in design units that can live in a constexpr table.
struct Box
{
    int x, y, width, height;
    operator juce::Rectangle<int>() const { return {x, y, width, height}; }
    juce::Rectangle<int> rect() const { return *this; }
};

enum class Shown
{
    always,
    granular,
    delay
};

struct PanelSpec
{
    const char* title;
    int x, y, width;
    int shadow; // -1 teal, 0..3 the accent of LFO 1..4
    Shown shown;
};
constexpr int panelHeight = 93;
constexpr std::array<PanelSpec, 8> panels{{
    {"grains", 12, 235, 334, -1, Shown::granular},
    {"delay", 12, 235, 334, -1, Shown::delay},
    {"pitch", 354, 235, 194, -1, Shown::always},
    {"trigger", 12, 336, 140, -1, Shown::always},
    {"buffer", 160, 336, 164, -1, Shown::always},
    {"output", 332, 336, 216, -1, Shown::always},
    {"lfo 1", 12, 437, 264, 0, Shown::always},
    {"lfo 2", 284, 437, 264, 1, Shown::always},
}};

// Large knobs, 44 x 57 at (x, y). Four of them have a delay-mode twin with its own caption.
struct KnobSpec
{
    const char* id;
    const char* caption;
    int x, y;
    const char* twinCaption; // nullptr: no twin
    const char* twinTooltip; // nullptr: the twin uses the table's tooltip
};
constexpr int knobWidth = 44, knobHeight = 57;
constexpr std::array<KnobSpec, 12> knobs{{
    {ids::time, "time", 20, 263, "multiply", "multiplies the delay time, so repeats come from further back"},
    {ids::size, "size", 132, 263, nullptr, nullptr},
    {ids::shape, "shape", 244, 263, "envelope",
     "the envelope on each repeat, from a hard gate to a soft swell"},
    {ids::pitch, "pitch", 362, 263, "shift", nullptr},
    {ids::chord, "chord", 488, 263, nullptr, nullptr},
    {ids::density, "density", 20, 364, "delay time",
     "the delay time. the centre is the whole buffer, either side is shorter. right adds an uneven second "
     "tap"},
    {ids::rate, "rate", 72, 364, nullptr, nullptr},
    {ids::gain, "gain", 268, 364, nullptr, nullptr},
    {ids::feedback, "feedback", 340, 364, nullptr, nullptr},
    {ids::dryWet, "dry/wet", 392, 364, nullptr, nullptr},
    {ids::reverb, "reverb", 444, 364, nullptr, nullptr},
    {ids::volume, "volume", 496, 364, nullptr, nullptr},
}};

// Random amounts: 42 x 57 at (x, 263), caption "random".
struct MiniKnobSpec
{
    const char* id;
    int x;
};
constexpr int miniKnobWidth = 42, miniKnobHeight = 57, miniKnobY = 263;
constexpr std::array<MiniKnobSpec, 4> miniKnobs{
    {{ids::timeRnd, 66}, {ids::sizeRnd, 178}, {ids::shapeRnd, 290}, {ids::pitchRnd, 408}}};

// Buttons of switch parameters, 14 px high. "seed" is held, the others toggle.
struct ButtonSpec
{
    const char* id;
    const char* caption;
    int x, y, width;
    const char* tooltip;
};
constexpr int buttonHeight = 14;
constexpr std::array<ButtonSpec, 4> buttons{{
    {ids::sync, "sync", 80, 344, 30, "lock the grains to the host tempo"},
    {ids::seed, "seed", 114, 344, 30, "fire a grain by hand. hold for more"},
    {ids::freeze, "freeze", 282, 344, 34, "stop recording and keep what is in the buffer"},
    {ids::limit, "limit", 514, 344, 26, "output limiter"},
}};

// Choice parameters: the segmented selectors (no caption) and the quality drop-down.
constexpr Box modeSelector{270, 243, 68, 14};
constexpr Box sourceSelector{208, 344, 70, 14};
constexpr Box qualityDrop{168, 364, 88, 40};

// The two LFO boxes: box 0 (left) shows LFO 1 on page a and LFO 3 on page b, box 1 (right)
// LFO 2 and LFO 4. Each x below is the left box's; the right box is 272 further right.
namespace lfoBox
{
constexpr int offset = 272;
constexpr Box pageSwitch{50, 445, 32, 14};
constexpr Box polarity{126, 445, 36, 14};
constexpr Box sync{166, 445, 30, 14};
constexpr Box assign{200, 445, 34, 14};
constexpr Box clear{238, 445, 30, 14};
constexpr int knobY = 465;
constexpr int shapeX = 20, rateX = 72, depthX = 124;
constexpr Box scope{176, 465, 92, 44};

constexpr const char* pageTip = "this box holds two lfos. pick which one it shows";
constexpr const char* polarityTip =
    "uni: the lfo pushes one way from where the knob sits (depth left of 0 pushes "
    "down). bi: it swings both ways around the knob";
constexpr const char* syncTip = "lock this lfo to the host tempo";
constexpr const char* assignTip = "click, then click knobs to assign them to this lfo";
constexpr const char* clearTip = "remove every knob from this lfo";

// The LFO (1..4) that box 0..1 shows on page 0..1.
constexpr int lfoOf(int box, int page)
{
    return box + page * 2 + 1;
}
inline juce::Rectangle<int> place(Box left, int box)
{
    return left.rect().translated(box * offset, 0);
}
} // namespace lfoBox

// Header and footer. The update link is as wide as its text, with its right edge at 560.
constexpr Box title{12, 10, 330, 24};
constexpr Box patchBar{348, 15, 200, 16};
constexpr Box visualiser{12, 42, 536, 185};
constexpr Box signature{440, 535, 100, 16};
constexpr int updateLinkRight = 560, updateLinkY = 535, updateLinkHeight = 16;
constexpr Box paletteEditor = visualiser;

// The short dashes that tie each large knob to its random amount, 8 x 1 at these points.
constexpr std::array<juce::Point<float>, 4> linkDashes{
    {{63, 291.5f}, {175, 291.5f}, {287, 291.5f}, {405, 291.5f}}};

// The tooltip of a knob, random knob or choice control by parameter id; empty for ids that
// have none.
juce::String tooltipFor(const juce::String& id);

// The tooltip in delay mode of a control whose meaning changes there (the pitch shifts the
// repeats, the size's random amount is the tone); empty for the others.
juce::String delayTooltipFor(const juce::String& id);

// The size's random amount is the tone control in delay mode, and is captioned so there.
constexpr const char* toneCaption = "tone";

} // namespace qn::ui::layout
