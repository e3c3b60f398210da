#include "ui/kit/KnobView.h"

namespace tessel::ui
{

namespace
{
// Face 30 px at y 14, caption at the regular size, arc 17.5 px from the centre, face hits for 9 < y < 48.
constexpr KnobBase::Geometry knobGeometry{30.0f, 14.0f, typeSize::regular, 17.5f, 9, 47};
} // namespace

KnobView::KnobView(Theme& t, juce::RangedAudioParameter& p, const juce::String& text)
    : KnobBase(t, p, text, knobGeometry)
{
}

void KnobView::hotChanged(bool hot)
{
    if (onHover)
        onHover(hot);
}

juce::String KnobView::readoutText() const
{
    return valueText ? valueText() : KnobBase::readoutText();
}

std::optional<float> KnobView::readoutValue(const juce::String& text) const
{
    return textValue ? textValue(text) : std::nullopt;
}

juce::Colour KnobView::valueArcColour(int lfo) const
{
    return lfo == 3 ? theme.palette.yellow : juce::Colour();
}

} // namespace tessel::ui
