#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessel::ui
{

// A card: panel face, rough outline and a title (the component's title, which is also what
// accessibility reads). Its dotted shadow is painted by the page (riso::paintPanelShadows),
// in teal or in the accent of one LFO.
class Panel : public juce::Component
{
public:
    explicit Panel(Theme& theme, const juce::String& title = {}, int shadowIndex = -1);

    // -1: teal; 0..3: the accent of LFO 1..4 (larger values use LFO 4).
    void setShadowIndex(int index);
    int getShadowIndex() const { return shadowIndex; }
    juce::Colour shadowColour() const;

    void paint(juce::Graphics& g) override;

protected:
    Theme& theme;

private:
    int shadowIndex = -1;
};

} // namespace tessel::ui
