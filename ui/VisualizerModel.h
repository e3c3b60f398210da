#pragma once

#include "engine/Grain.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace qn::ui
{

// What the visualiser shows, apart from drawing: the grain marks with their afterglow, the input
// level history of the recording and the hover and freeze animations. Coordinates are those of
// the 536 x 185 picture: the recording runs from x 12 (oldest) to 523 (the write head).
class VisualizerModel
{
public:
    static constexpr int maxMarks = 72;
    static constexpr int levelCount = 208;
    static constexpr int grainsPerTick = 32;
    static constexpr float headX = 523.0f;   // the write head, newest audio
    static constexpr float spanPx = 511.0f;  // the whole buffer, x 12 .. 523
    static constexpr float afterglow = 1.4f; // s a mark glows on after its grain ended

    // One grain as drawn. For forward grains x is the left end, for reversed ones the right end.
    struct Mark
    {
        float x = 0.0f, y = 0.0f;
        float length = 0.0f;    // px
        float thickness = 0.0f; // px
        float age = 0.0f;       // s since it started
        float life = 0.0f;      // s it sounds
        bool reverse = false;
        float pitch = 0.0f; // semitones

        float left() const { return reverse ? x - length : x; }
        bool live() const { return age <= life; }
    };

    // The parts of the picture a knob affects, by parameter id.
    enum Part
    {
        none = 0,
        grainsPart = 1,
        pitchPart = 2,
        bufferPart = 3
    };
    static int partOf(const juce::String& id);

    // What the processor shows this tick.
    struct Inputs
    {
        bool frozen = false;
        float inputPeak = 0.0f;     // max |input| since the last tick
        float bufferSeconds = 4.0f; // length of the recording
        bool reducedMotion = false;
    };

    // Adds the grain starts read this tick (at most grainsPerTick are taken).
    void addGrains(const mirelport::Grain* grains, int count, float bufferSeconds);
    // The level history drawn from a recording the picture has not seen being made: the loudest
    // |sample| of each of levelCount stretches of it, oldest first (fewer are left as they are).
    void showRecording(const std::vector<float>& peaks);
    // Moves everything on by dt seconds (clamped to 0 .. 0.1).
    void advance(float dt, const Inputs& in);

    void setHighlight(const juce::String& part, bool on);
    // Switches the highlight off, but only while id is still the highlighted part.
    void clearHighlight(const juce::String& id);

    const std::vector<Mark>& marks() const { return grains; }
    const std::array<float, levelCount>& levelHistory() const { return levels; }
    float highlightAmount() const { return highlight; }
    int highlightedPart() const { return partOf(highlightPart); }
    const juce::String& highlightId() const { return highlightPart; }
    bool highlightIsOn() const { return highlightOn; }
    float frozenAmount() const { return frozen; }
    int maskIndex() const { return mask; }

    // A new mark for one grain start (exposed for the tests of the placement rules).
    static Mark markFor(const mirelport::Grain& grain, float bufferSeconds);

private:
    juce::String highlightPart;
    bool highlightOn = false;
    float highlight = 0.0f; // 0 .. 1
    float frozen = 0.0f;    // 0 .. 1

    std::vector<Mark> grains; // oldest first
    std::array<float, levelCount> levels{};
    float accumulator = 0.0f;
    float peak = 0.0f;

    int mask = 0;
    int frame = 0;
};

} // namespace qn::ui
