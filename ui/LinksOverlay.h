#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

// The short dashes that tie each large knob to its random amount. Takes no clicks. On the
// editor's page they are still, so the page draws them into its own layer with the cards.
class LinksOverlay : public juce::Component
{
public:
    explicit LinksOverlay(tessel::ui::Theme& theme);
    void paint(juce::Graphics& g) override;
    void paintDashes(juce::Graphics& g);

private:
    tessel::ui::Theme& theme;
};

} // namespace qn::ui
