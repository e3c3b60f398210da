#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessel::ui
{

// The uni/bi switch of an LFO box, 14 px high. A press on the other half reports the new side;
// the owner sets `uni` from the parameter it drives.
class PolaritySwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PolaritySwitch(Theme& theme);

    bool uni = false;
    std::function<void(bool uni)> onChange;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

    static constexpr int height = 14;

private:
    Theme& theme;

    JUCE_DECLARE_NON_COPYABLE(PolaritySwitch)
};

} // namespace tessel::ui
