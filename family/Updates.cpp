/*
 * Looks for newer versions in a feed and keeps the answer in memory and in a JSON cache file. The
 * constructor reads the cache and, unless its day is today, starts a thread for run(), which
 * fetches the feed, stores it with the day and posts a call to the listeners on the message
 * thread. newerVersion() compares the stored answer with the installed version. lastDay and latest
 * are shared between threads and accessed under the lock, and the destructor joins the thread
 * before they go away.
 */
#include "family/Updates.h"

#include "family/DocumentReader.h"
#include "family/FamilySettings.h"
#include "family/SafeFile.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <system_error>

namespace tessel::family
{
namespace
{
constexpr juce::int64 kMsPerDay = 86400000;

// Version components as numbers; a component that is not a plain number counts as its leading
// digits (so "0-beta" is 0), saturating instead of overflowing on absurdly long runs.
std::vector<juce::int64> components(const juce::String& version)
{
    std::vector<juce::int64> parts;
    for (const auto& part : juce::StringArray::fromTokens(version, ".", ""))
    {
        juce::int64 value = 0;
        for (auto c : part.trim())
        {
            if (c < '0' || c > '9')
                break;
            // Capping at each digit keeps value * 10 at 10^13 or less, well inside 64 bits.
            value = std::min<juce::int64>(value * 10 + (c - '0'), 1000000000000LL);
        }
        parts.push_back(value);
    }
    return parts;
}

// A JSON object; the framework counts arrays as objects too.
bool isJsonObject(const juce::var& v)
{
    return v.getDynamicObject() != nullptr && !v.isArray();
}
} // namespace

Updates::Updates(Settings s) : settings(std::move(s))
{
    readCache();
    if (settings.feedUrl.isEmpty() || lastCheckDay() == today())
        return;
    // Set before the thread starts: set afterwards, it could overwrite the false left by a run()
    // that had already ended.
    running = true;
    try
    {
        thread = std::thread(
            [this]
            {
                juce::Thread::setCurrentThreadName("tessel updates");
                run();
                running = false;
            });
    }
    catch (const std::system_error&)
    {
        running = false; // no thread to be had: no check this time
    }
}

Updates::~Updates()
{
    // The flag and the cancel come before the join, which waits until run() has returned. The
    // thread uses this object's members, so it must not outlive them.
    stopping = true;
    request.cancel();
    // No thread exists when the constructor returned early or could not start one.
    if (thread.joinable())
        thread.join();
}

std::shared_ptr<Updates> Updates::shared(const Settings& settings)
{
    // The mutex covers both the look-up and the creation, so two callers at once cannot each start
    // a check. The weak pointer lets the object die with its last user; while it lives, the
    // settings of later calls are ignored.
    static std::mutex mutex;
    static std::weak_ptr<Updates> instance;
    const std::lock_guard<std::mutex> guard(mutex);
    auto existing = instance.lock();
    if (existing == nullptr)
    {
        existing = std::make_shared<Updates>(settings);
        instance = existing;
    }
    return existing;
}

std::shared_ptr<Updates> Updates::forEditor(const Settings& settings, const FamilySettings& family,
                                            bool inPluginHost)
{
    // A missing preference counts as switched on. The result may be null, so callers have to test
    // it.
    if (!inPluginHost || settings.feedUrl.isEmpty() || !family.properties().getBoolValue(checkKey, true))
        return {};
    return shared(settings);
}

juce::int64 Updates::today()
{
    // Whole days since 1970 in UTC: 1700000000000 ms gives 19675. The day therefore changes at
    // midnight UTC, not local midnight.
    return juce::Time::currentTimeMillis() / kMsPerDay;
}

juce::File Updates::defaultCacheFile()
{
    return FamilySettings::defaultFile().getSiblingFile("updates.json");
}

juce::int64 Updates::lastCheckDay() const
{
    const juce::ScopedLock sl(lock);
    return lastDay;
}

void Updates::readCache()
{
    // The cache holds one feed answer and its day.
    juce::MemoryBlock text;
    // The file wraps the feed together with its day, so it is allowed more room than the feed
    // alone.
    if (SafeFile::read(settings.cacheFile, 2 * (size_t)maxFeedBytes, text).isNotEmpty())
        return;
    const auto cache = DocumentReader::json(static_cast<const char*>(text.getData()), text.getSize());
    const auto day = cache.getProperty("day", {});
    const auto feed = cache.getProperty("latest", {});
    // Anything else counts as no earlier check.
    if (!(day.isInt() || day.isInt64() || day.isDouble()) || !isJsonObject(feed))
        return;
    const juce::ScopedLock sl(lock);
    lastDay = (juce::int64)day;
    latest = feed;
}

std::string Updates::fetch()
{
    return request.get(settings.feedUrl, {settings.timeoutMs, maxRedirects, (size_t)maxFeedBytes});
}

void Updates::run()
{
    const auto text = fetch();
    // Leaving here or below without a usable feed records no day, so a later instance tries again.
    if (text.empty() || threadShouldExit())
        return;
    const auto feed = DocumentReader::json(text.data(), text.size());
    if (!isJsonObject(feed))
        return;

    const auto day = today();
    // The unique_ptr owns the object until release() hands it to a var; if the folder cannot be
    // created, it is deleted here.
    auto cache = std::make_unique<juce::DynamicObject>();
    cache->setProperty("day", day);
    cache->setProperty("latest", feed);
    // A failed write leaves the old cache; the next editor simply checks again.
    if (settings.cacheFile.getParentDirectory().createDirectory())
        SafeFile::write(settings.cacheFile, juce::JSON::toString(juce::var(cache.release()), true));

    {
        // Taken only after the disk work, so newerVersion() does not wait for a file write, and
        // before the listeners are called, so they find the new answer.
        const juce::ScopedLock sl(lock);
        lastDay = day;
        latest = feed;
    }
    // Captures a weak pointer to the audience and not this, as the Updates object may be gone when
    // the message thread gets to the call.
    juce::MessageManager::callAsync(
        [weak = std::weak_ptr<Audience>(audience)]
        {
            if (const auto alive = weak.lock())
                alive->listeners.call([](Listener& l) { l.updatesAnswered(); });
        });
}

juce::String Updates::newerVersion() const
{
    const juce::ScopedLock sl(lock);
    const auto value = latest.getProperty(juce::Identifier(settings.productKey), {});
    if (!value.isString())
        return {};
    const auto version = value.toString();
    return isNewer(version, settings.installedVersion) ? version : juce::String();
}

bool Updates::isNewer(const juce::String& candidate, const juce::String& installed)
{
    if (candidate.trim().isEmpty())
        return false;
    const auto a = components(candidate);
    const auto b = components(installed);
    // The shorter version is padded with zeros, so "2" and "2.0" are equal and give false. "1.10"
    // against "1.9.3" is decided at the second component, 10 > 9, and gives true.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    {
        const auto x = i < a.size() ? a[i] : 0;
        const auto y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}
} // namespace tessel::family
