#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessel::ui
{

// The product title in the header, printed with a misregistered accent layer. A click switches
// light and dark (the owner's onClick).
class TitleView : public juce::Component, public juce::SettableTooltipClient
{
public:
    TitleView(Theme& theme, const juce::String& title);

    std::function<void()> onClick;
    const juce::String& getText() const { return text; }

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

    static constexpr float fontHeight = typeSize::title;

private:
    Theme& theme;
    const juce::String text;

    JUCE_DECLARE_NON_COPYABLE(TitleView)
};

} // namespace tessel::ui
