#pragma once

#include "ui/InkMasks.h"
#include "ui/VisualizerModel.h"
#include "ui/kit/Still.h"
#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class QuorlenProcessor;

namespace qn::ui
{

// The picture at the top of the editor. Grain mode: live grains as ink lenses placed by buffer
// position and pitch, with an afterglow, over the input level history of the recording. Delay
// mode: the taps. Hovering a knob highlights what it affects. The ink is printed through four
// noisy masks that change every third frame, while there is ink to print. Takes no clicks; a sound file
// dragged over it (the editor is the drop target) shows where it will land, and a short notice can be printed
// on it.
class Visualizer : public juce::Component, public tessel::ui::SelfGrained, private juce::Timer
{
public:
    static constexpr int frameMs = 33;

    Visualizer(tessel::ui::Theme& theme, QuorlenProcessor& processor);
    ~Visualizer() override;

    // A knob became hot (or cold): highlight the part of the picture that its parameter affects.
    void knobHover(const juce::String& id, bool hot);

    // One frame of the model: reads the processor's grains and meters and repaints what changed.
    // The timer calls it every 33 ms; renders and tests call it with their own clock. Returns
    // whether anything was repainted (or is waiting to be).
    bool tick(double nowMs);

    // The owner's frames drive the picture from now on (its own timer stops).
    void useOwnersFrames() { stopTimer(); }
    // Told when something outside the frames starts moving the picture (a hover, a drop, a notice).
    std::function<void()> onActivity;

    // The part of the picture with the level strip (repainted at half the frame rate) and the
    // part above it with the marks.
    static constexpr int stripTop = 138;

    // A sound dragged over the picture: it would fill `fraction` (0..1) of the recording back from
    // the write head. A negative fraction shows only the caption (a file that cannot load).
    void showDropPreview(float fraction, const juce::String& caption);
    void hideDropPreview();
    float dropFraction() const { return dropAt; }
    const juce::String& dropCaption() const { return dropText; }

    // A one-line notice printed over the picture for noticeSeconds of ticks.
    static constexpr float noticeSeconds = 4.0f;
    void showNotice(const juce::String& text);
    // The notice on show, empty when none.
    const juce::String& notice() const { return noticeText; }

    const VisualizerModel& model() const { return state; }
    const std::array<juce::Image, InkMasks::count>& inkMasks() const { return masks; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    juce::Rectangle<int> selfGrainedArea() const override { return getLocalBounds(); }

    // How often the still picture (card, labels, guide line, grain) was composed.
    int bodyRenders() const { return body.renders(); }

private:
    void timerCallback() override;
    void paintGrains(juce::Graphics& g, float overall);
    void paintTaps(juce::Graphics& g);
    void paintLevels(juce::Graphics& g);
    void paintBody(juce::Graphics& g, bool delay);
    // Fills the path with the colour through one of the masks.
    void inkThrough(juce::Graphics& g, const juce::Path& path, int maskIndex, juce::Colour colour);
    bool delayMode() const;
    void paintDrop(juce::Graphics& g);

    tessel::ui::Theme& theme;
    QuorlenProcessor& processor;
    VisualizerModel state;
    unsigned grainCursor = 0;
    bool recordingRead = false; // the strip was drawn from a recording made before it opened
    double lastTickMs = -1.0;
    bool shownDelay = false, shownFrozen = false; // as last painted
    bool stripPending = false;                    // the strip changed since it was painted
    juce::Rectangle<int> marksShown;              // where the marks were when last asked to repaint
    juce::Rectangle<int> marksArea() const;
    int frames = 0;

    std::array<juce::Image, InkMasks::count> masks;
    // The masks as ink of each colour, and the plain colours, at the screen's resolution (with
    // the page's grain when the picture carries its own): each mark is a plain copy of its own
    // pixels, never resampled.
    tessel::ui::GrainedInk ink;
    juce::Path outline;          // the rough body outline, made once per size
    tessel::ui::StillImage body; // page, card, outline, labels, guide line and grain
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* pitchValue = nullptr;

    float dropAt = -2.0f; // below -1: no drag over the picture
    juce::String dropText;
    juce::String noticeText;
    float noticeAge = 0.0f; // s the notice has shown
};

} // namespace qn::ui
