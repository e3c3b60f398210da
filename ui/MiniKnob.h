#pragma once

#include "ui/kit/KnobBase.h"

namespace qn::ui
{

// The small knob of a random amount, 42 x 57: a 20-px face under a small caption. It
// behaves as the big knob but shows only the parameter's own value text and tells nobody
// about hover.
class MiniKnob : public tessel::ui::KnobBase
{
public:
    MiniKnob(tessel::ui::Theme& theme, juce::RangedAudioParameter& parameter, const juce::String& caption);

    static constexpr int width = 42;
    static constexpr int height = 57;
};

} // namespace qn::ui
