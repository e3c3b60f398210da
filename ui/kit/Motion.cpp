#include "ui/kit/Motion.h"

#include "ui/kit/SafeFile.h"

#if JUCE_MAC
#include <CoreFoundation/CoreFoundation.h>
#endif

#include <cmath>
#include <cstdlib>

namespace tessel::ui
{

namespace
{
Motion::Cache& sharedCache()
{
    static Motion::Cache cache(Motion::cacheMs);
    return cache;
}

#if !JUCE_MAC
juce::File gtkSettingsFile(const char* version)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(version)
        .getChildFile("settings.ini");
}
#endif
} // namespace

bool Motion::Cache::get(juce::uint32 nowMs, const std::function<bool()>& read)
{
    // Unsigned difference: correct across the counter's wrap.
    if (valid && nowMs - readAt < maxAge)
        return answer;
    answer = read();
    readAt = nowMs;
    valid = true;
    return answer;
}

bool Motion::reduced()
{
    return sharedCache().get(juce::Time::getMillisecondCounter(), [] { return readSystemSetting(); });
}

void Motion::forgetCachedAnswer()
{
    sharedCache().forget();
}

bool Motion::readSystemSetting()
{
#if JUCE_MAC
    Boolean found = false;
    const Boolean value =
        CFPreferencesGetAppBooleanValue(CFSTR("reduceMotion"), CFSTR("com.apple.universalaccess"), &found);
    return found && value;
#else
    if (const char* forced = std::getenv("TESSEL_REDUCE_MOTION"))
    {
        const juce::String text(forced);
        if (text.trim() == "1")
            return true;
        if (text.trim() == "0")
            return false;
    }
    // The first settings file that mentions the key decides.
    for (const char* version : {"gtk-3.0", "gtk-4.0"})
    {
        // A desktop's settings file is a few hundred bytes; a FIFO or device there must not block.
        juce::String text;
        if (SafeFile::readText(gtkSettingsFile(version), 64 * 1024, text) && text.contains("gtk-enable-animations"))
            return gtkDisablesAnimations(text);
    }
    return false;
#endif
}

bool Motion::gtkDisablesAnimations(const juce::String& settingsIni)
{
    bool inSettings = false, disabled = false;
    for (auto line : juce::StringArray::fromLines(settingsIni))
    {
        line = line.trim();
        if (line.startsWithChar('['))
        {
            inSettings = line == "[Settings]";
            continue;
        }
        if (!inSettings || !line.startsWith("gtk-enable-animations"))
            continue;
        const auto key = line.upToFirstOccurrenceOf("=", false, false).trim();
        if (key != "gtk-enable-animations" || !line.containsChar('='))
            continue;
        const auto value = line.fromFirstOccurrenceOf("=", false, false).trim().toLowerCase();
        disabled = value == "false" || value == "0" || value == "no";
    }
    return disabled;
}

float Motion::step(float value, float target, float stepSize)
{
    if (std::abs(target - value) <= stepSize || reduced())
        return target;
    return value + (target > value ? stepSize : -stepSize);
}

void Motion::fadeInMenu(juce::Component& component)
{
    if (reduced())
        return;
    component.setAlpha(0.0f);
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<juce::Component>(&component)]
        {
            if (auto* c = safe.getComponent())
                juce::Desktop::getInstance().getAnimator().animateComponent(c, c->getBounds(), 1.0f,
                                                                            menuFadeMs, false, 1.0, 1.0);
        });
}

} // namespace tessel::ui
