#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessel::ui
{

// The steps of view animations and the fade of new menu windows. With the system's reduce-motion
// setting on (family::ReducedMotion), every animation jumps to its end.
class Motion
{
public:
    // Fades a newly shown menu window in over 90 ms; nothing when motion is reduced.
    static void fadeInMenu(juce::Component& component);

    // One tick of a view animation: value moves toward target by stepSize, and lands on it once
    // it is that close or when motion is reduced.
    static float step(float value, float target, float stepSize);

    static constexpr int menuFadeMs = 90;

    // View animations tick every 16 ms; a full 0..1 change takes 1 / step ticks.
    static constexpr int tickMs = 16;
    static constexpr float step60ms = 0.26666668f;
    static constexpr float step90ms = 0.17777778f;
    static constexpr float step140ms = 0.114285715f;
    static constexpr float step260ms = 0.06153846f;
};

} // namespace tessel::ui
