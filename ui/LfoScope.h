#pragma once

#include "ui/kit/Still.h"
#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuorlenProcessor;

namespace qn::ui
{

// One cycle of an LFO's current (modulated, possibly morphing) waveform with a dot at its output.
// No timer of its own: the editor calls update() every frame. Takes no clicks. The box and trace
// are one still picture, so a running LFO repaints only the dot's old and new places.
class LfoScope : public juce::Component, public tessel::ui::SelfGrained
{
public:
    static constexpr int points = 97;

    // lfo: 0 .. 3.
    LfoScope(tessel::ui::Theme& theme, QuorlenProcessor& processor, int lfo);

    int lfoIndex() const { return lfo; }

    // The trace value (-1 .. 1, unipolar mapped onto 0 .. ±1) at point p of 0 .. 96, for the
    // shape position 0 .. 1 and the polarity given.
    static float traceValue(float shape, int p, bool unipolar, float depth);

    // One frame: repaints the whole scope when the trace changed (shape, polarity, the sign of a
    // unipolar depth), else the dot's old and new places when it moved, else nothing. Returns
    // whether it repainted.
    bool update();

    // The dot's colour: the LFO's accent, or an ink that stands apart from the trace's shadow and
    // the box when the accent coincides with either.
    static juce::Colour dotInk(const tessel::ui::Palette& palette, int lfo);

    // Where the dot is drawn now, in the scope's coordinates.
    juce::Rectangle<float> dotBounds() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    juce::Rectangle<int> selfGrainedArea() const override { return getLocalBounds(); }

private:
    struct Reading
    {
        float shape = 0.0f;
        bool uni = false;
        bool downward = false; // a unipolar LFO with negative depth
        float phase = 0.0f, out = 0.0f;
        bool sameTrace(const Reading& o) const
        {
            return shape == o.shape && uni == o.uni && downward == o.downward;
        }
    };
    Reading read() const;
    juce::Rectangle<float> dotOf(const Reading& r) const;

    tessel::ui::Theme& theme;
    QuorlenProcessor& processor;
    const int lfo;
    const std::atomic<float>* shapeValue = nullptr;
    const std::atomic<float>* depthValue = nullptr;
    const std::atomic<float>* uniValue = nullptr;
    juce::Path outline;
    Reading shown;
    bool hasShown = false;
    tessel::ui::StillImage body; // box, outline, centre line and trace
    tessel::ui::GrainedInk ink;  // the dot's colour
};

} // namespace qn::ui
