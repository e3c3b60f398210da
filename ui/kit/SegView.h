#pragma once

#include "ui/kit/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>

namespace tessel::ui
{

// A segmented selector of a choice parameter: one segment per item in a flat box, the current
// one on a raised teal face that slides to it (about 140 ms per segment). Without a caption it
// fills its height (14 px in the editor); with one, the caption sits on top and the strip is
// 30 px high at y 14. A release on a segment selects it; the wheel steps one segment at most
// every 180 ms, skipping disabled segments.
class SegView : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    // Items default to the parameter's own value texts.
    SegView(Theme& theme, juce::RangedAudioParameter& parameter, const juce::String& caption = {},
            const juce::StringArray& items = {});

    juce::String caption;
    juce::StringArray items;

    // Disabled segments are drawn faint and cannot be chosen.
    std::function<bool(int index)> isDisabled;
    // A segment index to show instead of the parameter's, or a negative value to use the parameter.
    std::function<int()> currentOverride;

    // The segment shown as current: the override when it is >= 0, else the parameter's index.
    int currentIndex() const;
    // The selection face's animated segment index; -1 until the first paint.
    float getPosition() const { return position; }
    bool isAnimating() const { return isTimerRunning(); }
    // Where the segments are: the whole height, or below the caption.
    juce::Rectangle<float> strip() const;

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    // One 16 ms tick of the sliding face.
    void timerCallback() override;

    // The flat box behind the segments (shared with the two-way switches).
    static void paintTrack(juce::Graphics& g, juce::Rectangle<float> area, const Palette& palette);
    // The raised face over segment `position` (fractional while sliding) of segments `segment` px wide.
    static void paintFace(juce::Graphics& g, juce::Rectangle<float> area, float segment, float position,
                          const Palette& palette);

    static constexpr int wheelIntervalMs = 180;
    static constexpr float wheelDeadZone = 0.02f;

private:
    bool disabled(int index) const { return isDisabled && isDisabled(index); }
    void choose(int index);

    Theme& theme;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    float position = -1.0f;
    juce::int64 lastWheelStepMs = std::numeric_limits<juce::int64>::min() / 2;

    JUCE_DECLARE_NON_COPYABLE(SegView)
};

} // namespace tessel::ui
