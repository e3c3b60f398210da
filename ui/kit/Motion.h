#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessel::ui
{

// Whether anything animates, and the fade of new menu windows. With the system's reduce-motion
// setting on, every animation jumps to its end.
class Motion
{
public:
    // The system setting, read at most every 3000 ms. macOS: "reduceMotion" of
    // com.apple.universalaccess. Elsewhere: TESSEL_REDUCE_MOTION ("1" reduced, "0" not), else
    // gtk-enable-animations=false in the user's GTK settings.
    static bool reduced();

    // Fades a newly shown menu window in over 90 ms; nothing when motion is reduced.
    static void fadeInMenu(juce::Component& component);

    // Reads the system setting now, without the cache.
    static bool readSystemSetting();

    // The answer that a GTK settings.ini gives: true when it turns animations off.
    static bool gtkDisablesAnimations(const juce::String& settingsIni);

    // Drops the cached answer so the next reduced() reads the setting again.
    static void forgetCachedAnswer();

    // A cached boolean that is re-read once it is older than maxAgeMs.
    class Cache
    {
    public:
        explicit Cache(juce::uint32 maxAgeMs) : maxAge(maxAgeMs) {}

        // nowMs from a wrapping millisecond counter.
        bool get(juce::uint32 nowMs, const std::function<bool()>& read);
        void forget() { valid = false; }

    private:
        juce::uint32 maxAge;
        juce::uint32 readAt = 0;
        bool answer = false;
        bool valid = false;
    };

    // One tick of a view animation: value moves toward target by stepSize, and lands on it once
    // it is that close or when motion is reduced.
    static float step(float value, float target, float stepSize);

    static constexpr juce::uint32 cacheMs = 3000;
    static constexpr int menuFadeMs = 90;

    // View animations tick every 16 ms; a full 0..1 change takes 1 / step ticks.
    static constexpr int tickMs = 16;
    static constexpr float step60ms = 0.26666668f;
    static constexpr float step90ms = 0.17777778f;
    static constexpr float step140ms = 0.114285715f;
    static constexpr float step260ms = 0.06153846f;
};

} // namespace tessel::ui
