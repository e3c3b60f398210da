#pragma once

#include "ui/kit/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessel::ui
{

// A drop-down of a choice parameter, 40 px high: caption on top, the current value in a flat
// box with a chevron below. A release on the box opens a popup menu of every value.
class DropView : public juce::Component, public juce::SettableTooltipClient
{
public:
    DropView(Theme& theme, juce::RangedAudioParameter& parameter, const juce::String& caption);

    juce::String caption;
    juce::Justification captionJustification = juce::Justification::centred;

    bool isHovered() const { return hovered; }

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

    // One item per value (ids 1..n), the current one ticked.
    juce::PopupMenu menu() const;
    // What the menu calls with the chosen id (0: dismissed). Choosing item k sets value k - 1 as
    // one gesture; it does nothing once this control is gone.
    std::function<void(int)> menuChoice();
    // Opens the menu under the control, at least as wide, in the nearest look-and-feel.
    void showMenu();

    static constexpr int height = 40;

private:
    Theme& theme;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE(DropView)
};

} // namespace tessel::ui
