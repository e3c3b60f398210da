#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tessel::ui
{

// The two-page switch of an LFO box, halves "a" and "b", 14 px high. The face slides to the
// current page; the letter of the other page takes its LFO's colour while that LFO modulates
// something, so a busy hidden page shows.
class PageSwitch : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    // The LFOs (0-based) that page a and page b show.
    PageSwitch(Theme& theme, int lfoOnPageA, int lfoOnPageB);

    std::function<int()> currentPage;                   // 0 (a) or 1 (b); 0 without the hook
    std::function<void(int page)> onChoose;             // after a release on a half
    std::function<bool(int page)> hasLinks;             // the LFO on that page modulates at least one knob
    std::function<juce::Colour(int page)> letterColour; // optional; else that LFO's text colour

    int lfoOnPage(int page) const { return lfos[(size_t)juce::jlimit(0, 1, page)]; }
    int shownPage() const;
    // The letter of a half: onAccent on the shown page; on the other, the LFO's colour while it
    // has links, else segmentText.
    juce::Colour letterColourOf(int page) const;
    // The face's animated page, 0..1; -1 until the first paint.
    float getPosition() const { return position; }
    bool isAnimating() const { return isTimerRunning(); }

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void timerCallback() override;

    static constexpr int height = 14;

private:
    Theme& theme;
    std::array<int, 2> lfos;
    float position = -1.0f;

    JUCE_DECLARE_NON_COPYABLE(PageSwitch)
};

} // namespace tessel::ui
