#pragma once

#include "ui/PixelLayer.h"
#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuorlenProcessor;

namespace qn::ui
{

// One cycle of an LFO's current (modulated, possibly morphing) waveform with a dot at its output.
// No timer of its own: the editor repaints it every frame. Takes no clicks.
class LfoScope : public juce::Component
{
public:
    static constexpr int points = 97;

    // lfo: 0 .. 3.
    LfoScope(tessel::ui::Theme& theme, QuorlenProcessor& processor, int lfo);

    int lfoIndex() const { return lfo; }

    // The trace value (-1 .. 1, unipolar mapped onto 0 .. ±1) at point p of 0 .. 96, for the
    // shape position 0 .. 1 and the polarity given.
    static float traceValue(float shape, int p, bool unipolar, float depth);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    tessel::ui::Theme& theme;
    QuorlenProcessor& processor;
    const int lfo;
    const std::atomic<float>* shapeValue = nullptr;
    const std::atomic<float>* depthValue = nullptr;
    const std::atomic<float>* uniValue = nullptr;
    juce::Path outline;
    PixelLayer body; // box, outline and centre line
};

} // namespace qn::ui
