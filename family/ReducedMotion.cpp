/*
 * Answers whether animations should be cut short, from a macOS preference or, elsewhere, from an
 * environment variable and then the GTK settings files. reduced() goes through one shared cache,
 * which calls readSystemSetting() once its answer has aged out; outside macOS that hands a
 * settings file's text to gtkDisablesAnimations(). When no source gives an answer the result is
 * false, so motion stays on.
 */
#include "family/ReducedMotion.h"

#include "family/SafeFile.h"

#if JUCE_MAC
#include <CoreFoundation/CoreFoundation.h>
#endif

#include <cstdlib>

namespace tessel::family
{

namespace
{
ReducedMotion::Cache& sharedCache()
{
    static ReducedMotion::Cache cache(ReducedMotion::cacheMs);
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

// With readAt 4294967000 and nowMs 704 the difference is 1000, so a maxAge of 3000 still returns
// the stored answer.
bool ReducedMotion::Cache::get(juce::uint32 nowMs, const std::function<bool()>& read)
{
    // Unsigned difference: correct across the counter's wrap.
    if (valid && nowMs - readAt < maxAge)
        return answer;
    answer = read();
    readAt = nowMs;
    valid = true;
    return answer;
}

bool ReducedMotion::reduced()
{
    return sharedCache().get(juce::Time::getMillisecondCounter(), [] { return readSystemSetting(); });
}

void ReducedMotion::forgetCachedAnswer()
{
    sharedCache().forget();
}

bool ReducedMotion::readSystemSetting()
{
#if JUCE_MAC
    Boolean found = false;
    const Boolean value =
        CFPreferencesGetAppBooleanValue(CFSTR("reduceMotion"), CFSTR("com.apple.universalaccess"), &found);
    // found stays false when the preference is absent or not a boolean, and value then says
    // nothing.
    return found && value;
#else
    // A value other than "1" or "0" falls through to the settings files.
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
        if (SafeFile::readText(gtkSettingsFile(version), 64 * 1024, text) &&
            text.contains("gtk-enable-animations"))
            return gtkDisablesAnimations(text);
    }
    return false;
#endif
}

bool ReducedMotion::gtkDisablesAnimations(const juce::String& settingsIni)
{
    // The last matching line inside [Settings] wins, as each one overwrites disabled.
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
        // The prefix test above also lets longer keys through; only the exact key followed by "="
        // counts.
        if (key != "gtk-enable-animations" || !line.containsChar('='))
            continue;
        const auto value = line.fromFirstOccurrenceOf("=", false, false).trim().toLowerCase();
        disabled = value == "false" || value == "0" || value == "no";
    }
    return disabled;
}

} // namespace tessel::family
