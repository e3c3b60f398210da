#pragma once

// Drives editor controls without a window: synthesized mouse events in the framework's order,
// key presses into text fields, and a listener that checks the change gestures a host sees.
#include "plugin/QuorlenProcessor.h"
#include "ui/kit/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace testsupport
{

// A component and the mouse as the framework would report it to that component.
class Pointer
{
public:
    explicit Pointer(juce::Component& target) : c(target) {}

    void press(juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        down = at;
        downTime = now();
        clickCount = clicks;
        c.mouseDown(event(at, mods.withFlags(juce::ModifierKeys::leftButtonModifier)));
    }
    void dragTo(juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        c.mouseDrag(event(at, mods.withFlags(juce::ModifierKeys::leftButtonModifier), true));
    }
    // Drags from the press point to dy px below it in 1-px moves (negative: upward).
    void dragBy(float dy, juce::ModifierKeys mods = {})
    {
        const float sign = dy < 0 ? -1.0f : 1.0f;
        for (float d = 1.0f; d <= std::abs(dy); d += 1.0f)
            dragTo(down + juce::Point<float>(0.0f, sign * d), mods);
    }
    void release(juce::Point<float> at) { c.mouseUp(event(at, {})); }
    void release() { release(down); }

    void click(juce::Point<float> at)
    {
        press(at);
        release(at);
    }
    // Down, up, down, up, then the double click: the framework's order.
    void doubleClick(juce::Point<float> at)
    {
        press(at, {}, 1);
        release(at);
        press(at, {}, 2);
        release(at);
        c.mouseDoubleClick(event(at, {}));
    }
    void wheel(float deltaY, juce::Point<float> at, juce::Time when = juce::Time::getCurrentTime())
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        c.mouseWheelMove(event(at, {}, false, when), details);
    }
    // A wheel event as a system sends it: notches (not smooth) or a trackpad's smooth scroll.
    void wheel(const juce::MouseWheelDetails& details, juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        c.mouseWheelMove(event(at, mods), details);
    }
    void enter(juce::Point<float> at) { c.mouseEnter(event(at, {})); }
    void exit(juce::Point<float> at) { c.mouseExit(event(at, {})); }

private:
    static juce::Time now() { return juce::Time::getCurrentTime(); }

    juce::MouseEvent event(juce::Point<float> at, juce::ModifierKeys mods, bool dragged = false,
                           juce::Time when = now()) const
    {
        return juce::MouseEvent(
            juce::Desktop::getInstance().getMainMouseSource(), at, mods,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &c, &c, when, down, downTime, clickCount, dragged);
    }

    juce::Component& c;
    juce::Point<float> down;
    juce::Time downTime;
    int clickCount = 1;
};

// Types text into a field as key presses, then the key that ends it.
inline void typeInto(juce::TextEditor& field, const juce::String& text)
{
    for (auto ch : text)
        field.keyPressed(juce::KeyPress((int)ch, {}, ch));
}

// What a host records of one parameter: gestures and the values sent inside them.
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureLog(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureLog() override { parameter.removeListener(this); }

    int begins = 0, ends = 0;
    int changes = 0;             // values sent to the host
    int gesturesWithChanges = 0; // gestures that carried at least one value
    int nested = 0;              // a begin while a gesture was open
    int unmatched = 0;           // an end without a begin
    int outside = 0;             // values sent outside any gesture
    std::vector<float> values;

    bool open() const { return isOpen; }

    // Every gesture closed, none nested, every value inside one; n gestures carried values.
    void expectPaired(int n, const char* what) const
    {
        EXPECT_EQ(begins, ends) << what;
        EXPECT_FALSE(isOpen) << what;
        EXPECT_EQ(nested, 0) << what;
        EXPECT_EQ(unmatched, 0) << what;
        EXPECT_EQ(outside, 0) << what;
        EXPECT_EQ(gesturesWithChanges, n) << what;
    }

private:
    void parameterValueChanged(int, float v) override
    {
        ++changes;
        values.push_back(v);
        if (!isOpen)
            ++outside;
        else if (!carried)
        {
            carried = true;
            ++gesturesWithChanges;
        }
    }
    void parameterGestureChanged(int, bool starting) override
    {
        if (starting)
        {
            ++begins;
            nested += isOpen ? 1 : 0;
            isOpen = true;
            carried = false;
        }
        else
        {
            ++ends;
            unmatched += isOpen ? 0 : 1;
            isOpen = false;
        }
    }

    juce::AudioProcessorParameter& parameter;
    bool isOpen = false, carried = false;
};

// A processor's real parameters and a theme on a throwaway settings file.
class ControlTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& param(const juce::String& id)
    {
        auto* p = processor.parameters.getParameter(id);
        jassert(p != nullptr);
        return *p;
    }
    static void setNormalised(juce::RangedAudioParameter& p, float v) { p.setValueNotifyingHost(v); }

    juce::TemporaryFile settings{".settings"};
    tessel::ui::Theme theme{settings.getFile()};
    QuorlenProcessor processor;
};

} // namespace testsupport
