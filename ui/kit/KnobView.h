#pragma once

#include "ui/kit/KnobBase.h"

#include <functional>
#include <optional>

namespace tessel::ui
{

// The rotary knob of a float parameter, 44 x 57: caption on top, a 30-px face, the value readout
// that fades in while the knob is hot. Knobs driven by LFO 3 draw their value arc in yellow.
class KnobView : public KnobBase
{
public:
    KnobView(Theme& theme, juce::RangedAudioParameter& parameter, const juce::String& caption);

    // Told when the knob starts or stops being hot (hovered, dragged or typed into).
    std::function<void(bool)> onHover;
    // Optional replacement for the parameter's value text in the readout.
    std::function<juce::String()> valueText;
    // Optional reading of typed text in the units valueText shows, as a normalised value; nothing
    // when the text is not in those units, and the parameter's own reading applies.
    std::function<std::optional<float>(const juce::String&)> textValue;

    static constexpr int width = 44;
    static constexpr int height = 57;

protected:
    void hotChanged(bool hot) override;
    juce::String readoutText() const override;
    std::optional<float> readoutValue(const juce::String& text) const override;
    juce::Colour valueArcColour(int lfo) const override;
};

} // namespace tessel::ui
