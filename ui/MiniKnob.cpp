#include "ui/MiniKnob.h"

namespace qn::ui
{

namespace
{
// Face 20 px at y 19 (centred on the big knob's y 29), caption at the small size, arc 12.5 px, face hits
// for 14 < y <= 42.
constexpr tessel::ui::KnobBase::Geometry miniGeometry{20.0f, 19.0f, tessel::ui::typeSize::small,
                                                      12.5f, 14,    42};
} // namespace

MiniKnob::MiniKnob(tessel::ui::Theme& t, juce::RangedAudioParameter& p, const juce::String& text)
    : KnobBase(t, p, text, miniGeometry)
{
}

} // namespace qn::ui
