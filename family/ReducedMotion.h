#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tessel::family
{

// The system's reduce-motion setting: with it on, views jump to the end of their animations and
// a newly chosen patch lands at once instead of morphing.
class ReducedMotion
{
public:
    // The system setting, read at most every 3000 ms. macOS: "reduceMotion" of
    // com.apple.universalaccess. Elsewhere: TESSEL_REDUCE_MOTION ("1" reduced, "0" not), else
    // gtk-enable-animations=false in the user's GTK settings.
    static bool reduced();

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

    static constexpr juce::uint32 cacheMs = 3000;
};

} // namespace tessel::family
