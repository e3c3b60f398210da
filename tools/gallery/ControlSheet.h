#pragma once

#include "Sheet.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QuorlenProcessor;

namespace qn::gallery
{

// Every editor control in its main states, on real parameters of a processor: knobs and mini
// knobs at rest, hovered, dragged, driven by each LFO and typed into; segmented selectors with
// a caption, a disabled segment and a face mid-slide; drop-downs; small buttons off, on,
// hovered and pressed; the page and polarity switches.
class ControlSheet : public Sheet
{
public:
    ControlSheet(tessel::ui::Theme& theme, QuorlenProcessor& processor);

    static constexpr int height = 576;

private:
    juce::RangedAudioParameter& param(const juce::String& id);
    void buildKnobs(tessel::ui::Panel& panel);
    void buildSegments(tessel::ui::Panel& panel);
    void buildDropDowns(tessel::ui::Panel& panel);
    void buildButtons(tessel::ui::Panel& panel);
    void buildSwitches(tessel::ui::Panel& panel);

    QuorlenProcessor& processor;
};

} // namespace qn::gallery
