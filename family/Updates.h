#pragma once

#include "family/FeedRequest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tessel::family
{
class FamilySettings;

// Asks the maker's version feed, at most once a day and on a background thread shared by every
// editor in the process, for the newest release of a product. The feed is a JSON object of
// product keys to dotted version strings; the last good answer and its day are kept in a cache
// file (updates.json beside the family settings), so a failed check shows nothing and leaves the
// cache as it was. Nothing from the feed other than the version string is ever used.
class Updates
{
public:
    // Told on the message thread when a check stored a new answer; the check's own thread never
    // calls a listener, and nothing is told once the instance is gone.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void updatesAnswered() = 0;
    };

    struct Settings
    {
        juce::String feedUrl; // empty: never check
        juce::File cacheFile;
        juce::String installedVersion; // e.g. "1.0.0"
        juce::String productKey;       // the product's key in the feed
        int timeoutMs = 5000;          // connecting, and a stalled transfer
    };

    // Reads the cache and, when it is not from today, starts the check. Never waits for it.
    explicit Updates(Settings settings);
    // Cancels a check in flight, which ends it at once, then joins its thread: closing an editor
    // or unloading the plug-in waits only a moment, never kills the thread and leaves none of the
    // plug-in's code running behind it.
    ~Updates();

    // The process's one instance: made with these settings by the first caller, shared while
    // anyone holds it.
    static std::shared_ptr<Updates> shared(const Settings& settings);

    // The instance an editor should use, or none: the check is off in the family settings (key
    // checkKey set to false), the editor is not running inside a plug-in host (the standalone
    // app, renders and tests make no network calls), or the build has no feed address.
    static std::shared_ptr<Updates> forEditor(const Settings& settings, const FamilySettings& family,
                                              bool inPluginHost);

    // Message thread.
    void addListener(Listener* listener) { audience->listeners.add(listener); }
    void removeListener(Listener* listener) { audience->listeners.remove(listener); }

    // The feed's version of the product when it is newer than the installed one, else empty.
    juce::String newerVersion() const;

    juce::File cacheFile() const { return settings.cacheFile; }

    // Days since 1970-01-01 of the last successful check, -1 when there was none.
    juce::int64 lastCheckDay() const;

    // Whether a check is running (tests wait on it).
    bool checking() const { return running.load(); }

    // True when candidate is a later version than installed: dotted numbers compared component by
    // component, missing components counting as 0 ("1.0" equals "1.0.0", "1.0.0.1" is later).
    static bool isNewer(const juce::String& candidate, const juce::String& installed);

    static juce::int64 today();

    // updates.json in the folder of the family settings file.
    static juce::File defaultCacheFile();

    static constexpr const char* checkKey = "checkUpdates";
    static constexpr int maxRedirects = 3;
    static constexpr int maxFeedBytes = 64 * 1024; // a version list is a few hundred bytes

private:
    void run();
    bool threadShouldExit() const { return stopping.load(); }
    void readCache();
    // The feed body, or empty on any failure or when asked to stop.
    std::string fetch();

    const Settings settings;
    juce::CriticalSection lock; // recursive; guards latest and lastDay
    juce::var latest;
    juce::int64 lastDay = -1;

    // Held by the instance alone; the check's thread posts a weak reference to the message thread.
    struct Audience
    {
        juce::ListenerList<Listener> listeners;
    };
    const std::shared_ptr<Audience> audience = std::make_shared<Audience>();

    FeedRequest request;
    std::atomic<bool> stopping{false}, running{false};
    // A joinable thread rather than the framework's, whose threads are detached: after join()
    // none of this plug-in's code runs on it any more, not even the last steps of its exit.
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE(Updates)
};
} // namespace tessel::family
