#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessel::ui
{

// The maker's signature in the footer; a click opens or closes the palette editor (the owner's
// onClick).
class SignatureView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit SignatureView(Theme& theme);

    std::function<void()> onClick;

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

    static constexpr const char* brand = "tessel";
    static constexpr float fontHeight = typeSize::signature;

private:
    Theme& theme;

    JUCE_DECLARE_NON_COPYABLE(SignatureView)
};

} // namespace tessel::ui
