#pragma once

#include "ui/kit/Still.h"
#include "ui/kit/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace tessel::ui
{

// What a rotary knob and its smaller sibling share: caption, face, modulation arc and value
// readout; vertical drags, the wheel, a double click that glides back to the default (on the
// face) or opens a text field (on the caption strip); the hover fade. The parameter reaches the
// host through the framework's attachment, and every drag, glide and typed value is exactly
// one change gesture. The geometry is the subclass's.
class KnobBase : public juce::Component,
                 public juce::SettableTooltipClient,
                 public SelfGrained,
                 private juce::Timer
{
public:
    // Where the parts of a knob sit; the caption strip and readout are the same for every size.
    struct Geometry
    {
        float face;        // face diameter, px, centred horizontally
        float faceTop;     // y of the face
        float captionFont; // caption height, px
        float arcRadius;   // modulation arc around the face centre
        int hitTop;        // the face takes clicks for hitTop < y <= hitBottom
        int hitBottom;
    };

    ~KnobBase() override;

    juce::String caption;

    // Number 1..4 of the LFO that modulates the parameter, 0 if none.
    std::function<int()> lfoIndex;
    // The parameter's current modulated value, normalised.
    std::function<float()> modulated;
    // Offered every press; true when it took the press (LFO assign), which then neither drags nor
    // types.
    std::function<bool()> assignClick;

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    // The face with its ring, value arc and pointer, and the modulation arc around it, in whole
    // pixels of the knob. On a page the face is one still picture and carries its own grain.
    juce::Rectangle<int> faceArea() const;
    juce::Rectangle<int> selfGrainedArea() const override;
    // One frame of a modulated knob: repaints the face alone when the modulation moved since it
    // was drawn. Returns whether it did.
    bool followModulation();
    // How often the face's still picture was composed.
    int faceRenders() const { return faceStill.renders(); }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

    // One 16 ms animation tick: hot state, hover fade and the default glide.
    void timerCallback() override;

    // Dragging, typing or under the mouse.
    bool isHot() const;
    bool isDragging() const { return dragging; }
    bool isGliding() const { return glide.active; }
    bool isTyping() const { return field != nullptr && !endingTyping; }
    float hoverAmount() const { return hover; }
    bool isAnimating() const { return isTimerRunning(); }

    // The inline text field while typing (or until it is deleted on the next message-loop turn).
    juce::TextEditor* textField() const { return field.get(); }
    // What the readout shows, and the text field starts with.
    juce::String readout() const { return readoutText(); }

    // Glides to the default (or sets it at once when close or when motion is reduced).
    void resetToDefault();
    // Opens the text field over the caption strip with the readout's text, all selected.
    void startTyping();
    // Closes the text field; with commit an edited text that reads as a value sets it as one
    // gesture. Text that is no value, or the text the field opened with, changes nothing.
    void endTyping(bool commit);

    // Drag sensitivity: normalised range per screen pixel, whatever the window's scale.
    static constexpr float dragPerPixel = 0.006f;
    static constexpr float finePerPixel = 0.0012f; // with Shift
    // A wheel notch moves wheelStep (fineWheelStep with Shift); a smooth scroll (a trackpad)
    // moves in proportion, notchDelta of it (one notch on an X11 window) counting as a notch.
    static constexpr float wheelStep = 0.05f;
    static constexpr float fineWheelStep = 0.01f;
    static constexpr float notchDelta = 50.0f / 256.0f;
    // A reset this close to the default needs no glide.
    static constexpr float glideThreshold = 0.0005f;

protected:
    KnobBase(Theme& theme, juce::RangedAudioParameter& parameter, const juce::String& caption,
             const Geometry& geometry);

    // Told when the knob starts or stops being hot.
    virtual void hotChanged(bool hot) {}
    // The readout text: the parameter's value text unless a subclass knows better.
    virtual juce::String readoutText() const;
    // Typed text read in the readout's units, normalised; nothing to use the parameter's reading.
    virtual std::optional<float> readoutValue(const juce::String&) const { return std::nullopt; }
    // The value arc colour for knobs driven by LFO n (1..4); none (zero alpha) by default.
    virtual juce::Colour valueArcColour(int lfo) const;

    Theme& theme;
    juce::RangedAudioParameter& parameter;

private:
    struct Glide
    {
        bool active = false;
        float from = 0.0f, to = 0.0f, phase = 0.0f;
    };

    juce::Rectangle<float> faceBounds() const;
    bool inCaptionStrip(juce::Point<float> p) const;
    int currentLfo() const;
    void setNormalised(float normalised, bool partOfGesture);
    void endGlide();
    void endDrag();
    void updateHot();
    void animate();
    void repaintWithOverhang();

    const Geometry geometry;
    juce::ParameterAttachment attachment;

    bool dragging = false;
    bool hoverShown = false; // last value told to hotChanged
    float hover = 0.0f;      // 0..1, animated
    bool consumed = false;   // the last press went to assignClick
    bool clickOnCaption = false;
    float dragStart = 0.0f; // normalised
    Glide glide;

    std::unique_ptr<juce::TextEditor> field;
    juce::String fieldOpenedWith;
    bool endingTyping = false;

    StillImage faceStill;
    GrainedInk arcInk;
    float drawnModulation = -1.0f; // the modulated value the arc shows, -1 when none

    JUCE_DECLARE_NON_COPYABLE(KnobBase)
};

} // namespace tessel::ui
