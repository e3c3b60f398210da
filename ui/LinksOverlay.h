#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

// The short dashes that tie each large knob to its random amount. Takes no clicks.
class LinksOverlay : public juce::Component
{
public:
    explicit LinksOverlay(tessel::ui::Theme& theme);
    void paint(juce::Graphics& g) override;

private:
    tessel::ui::Theme& theme;
};

} // namespace qn::ui
