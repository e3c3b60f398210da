#include "family/Updates.h"

#include "family/FamilySettings.h"
#include "tests/support/LoopbackFeed.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <netdb.h>
#include <set>
#include <unistd.h>

using tessel::family::FamilySettings;
using tessel::family::Updates;
using testsupport::LoopbackFeed;

namespace stalledLookup
{
// Lookups of this name wait until the test lets them go, then fail; the name is reserved, so it
// would never resolve anywhere either.
constexpr const char* host = "stalled-lookup.invalid";
std::mutex mutex;
std::condition_variable changed;
bool released = false;
int waiting = 0;
pid_t lookupThread = 0;
} // namespace stalledLookup

// Stands in for the C library's name lookup in the whole test binary (curl's resolver thread
// included); every other name is passed on to the library.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    namespace stall = stalledLookup;
    if (node != nullptr && std::strcmp(node, stall::host) == 0)
    {
        std::unique_lock<std::mutex> lock(stall::mutex);
        ++stall::waiting;
        stall::lookupThread = gettid();
        stall::changed.notify_all();
        stall::changed.wait_for(lock, std::chrono::seconds(10), [] { return stall::released; });
        --stall::waiting;
        stall::changed.notify_all();
        return EAI_NONAME;
    }
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto library = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return library(node, service, hints, result);
}

namespace
{
// The ids of this process's threads with that name.
std::set<juce::String> threadsNamed(const juce::String& name)
{
    std::set<juce::String> ids;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
    {
        std::ifstream comm(task.getChildFile("comm").getFullPathName().toStdString());
        std::string line;
        if (std::getline(comm, line) && line == name.toStdString())
            ids.insert(task.getFileName());
    }
    return ids;
}

const juce::String kCheckThread = "tessel updates";

// Destroys the check, returning how long that took.
std::chrono::steady_clock::duration destroy(std::unique_ptr<Updates>& updates)
{
    const auto start = std::chrono::steady_clock::now();
    updates.reset();
    return std::chrono::steady_clock::now() - start;
}

// A moment: ending a check takes well under a millisecond here, the framework's own stream took
// about 200 ms to notice a cancel.
constexpr auto kMoment = std::chrono::milliseconds(100);

// A scratch folder for the cache and the family settings.
class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(feed.isListening());
    }
    void TearDown() override { folder.deleteRecursively(); }

    Updates::Settings settings(int timeoutMs = 5000) const
    {
        return {feed.url(), cache(), "1.0.0", "quorlen", timeoutMs};
    }
    juce::File cache() const { return folder.getChildFile("tessel").getChildFile("updates.json"); }

    // Waits for the background check to finish (bounded, so a hang fails instead of blocking).
    static bool finished(const Updates& u)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (u.checking())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            juce::Thread::sleep(5);
        }
        return true;
    }

    void writeCache(juce::int64 day, const juce::String& version)
    {
        ASSERT_TRUE(cache().getParentDirectory().createDirectory());
        ASSERT_TRUE(cache().replaceWithText("{\"day\": " + juce::String(day) +
                                            ", \"latest\": {\"quorlen\": \"" + version + "\"}}"));
    }

    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("quorlen-updates-" + juce::Uuid().toString());
    LoopbackFeed feed;
};
} // namespace

TEST(UpdateVersions, LaterComponentWinsAndMissingOnesCountAsZero)
{
    struct Case
    {
        const char* feed;
        const char* installed;
        bool newer;
    };
    const Case cases[] = {
        {"1.0.1", "1.0.0", true},
        {"1.0.0.1", "1.0.0", true},
        {"1.0", "1.0.0", false},
        {"0.9.9", "1.0.0", false},
        {"1.0.0", "1.0.0", false},
        {"2", "1.0.0", true},
        {"1.10.0", "1.9.0", true},
        {" 1 . 1 ", "1.0.0", true},
        {"", "1.0.0", false},
        {"1.0.0", "1.0.0.1", false},
        {"99999999999999999999999", "1.0.0", true},
        // A component with a suffix counts its leading digits only.
        {"1.0.0-rc2", "1.0.0", false},
        {"1.0.1-rc1", "1.0.0", true},
        {"1.0.0", "1.0.0-rc2", false},
        {"1.0.0-rc2", "1.0.0-rc1", false},
        {"1.2beta3", "1.2", false},
        {"1.10-rc1", "1.9.7", true},
        {"1.0.rc9", "1.0.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Updates::isNewer(c.feed, c.installed), c.newer) << c.feed << " vs " << c.installed;
}

TEST_F(UpdateCheck, FeedVersionDecidesTheNoticeAndTheAnswerIsCached)
{
    struct Case
    {
        const char* version;
        bool shows;
    };
    for (const Case& c :
         {Case{"1.0.1", true}, Case{"1.0.0.1", true}, Case{"1.0", false}, Case{"0.9.9", false}})
    {
        SCOPED_TRACE(c.version);
        cache().deleteFile();
        feed.answer(200, juce::String("{\"other\": \"9.0\", \"quorlen\": \"") + c.version + "\"}");
        const int before = feed.requests();
        auto updates = std::make_shared<Updates>(settings());
        ASSERT_TRUE(finished(*updates));
        EXPECT_EQ(feed.requests(), before + 1);
        EXPECT_EQ(updates->newerVersion(), c.shows ? juce::String(c.version) : juce::String());
        EXPECT_EQ(updates->lastCheckDay(), Updates::today());

        const auto stored = juce::JSON::parse(cache().loadFileAsString());
        EXPECT_EQ((juce::int64)stored["day"], Updates::today());
        EXPECT_EQ(stored["latest"]["quorlen"].toString(), c.version);
    }
}

TEST_F(UpdateCheck, OneCheckPerDayAndOneSharedInstance)
{
    feed.answer(200, "{\"quorlen\": \"1.2.0\"}");
    {
        // Two editors open at once share the instance and its one fetch.
        auto first = Updates::shared(settings());
        auto second = Updates::shared(settings());
        EXPECT_EQ(first.get(), second.get());
        ASSERT_TRUE(finished(*first));
        EXPECT_EQ(feed.requests(), 1);
    }
    {
        // Opened again the same day, the cache answers.
        auto again = Updates::shared(settings());
        EXPECT_FALSE(again->checking());
        EXPECT_EQ(feed.requests(), 1);
        EXPECT_EQ(again->newerVersion(), "1.2.0");
    }
    // A cache from an earlier day is checked again, and what it held shows meanwhile.
    writeCache(Updates::today() - 1, "1.1.0");
    feed.stayQuiet();
    auto stale = std::make_shared<Updates>(settings(1000));
    EXPECT_EQ(stale->newerVersion(), "1.1.0");
    ASSERT_TRUE(finished(*stale));
    EXPECT_EQ(feed.requests(), 2);
}

TEST_F(UpdateCheck, FailedChecksShowNothingAndLeaveTheCacheAlone)
{
    struct Case
    {
        const char* what;
        int status;
        juce::String body;
        bool quiet = false;
        bool noServer = false;
    };
    const Case cases[] = {
        {"not found", 404, "{\"quorlen\": \"2.0.0\"}"},
        {"time-out", 200, "", true},
        {"garbage", 200, "<html>quorlen 2.0.0</html>"},
        {"not an object", 200, "[\"2.0.0\"]"},
        {"too large", 200,
         "{\"quorlen\": \"2.0.0\", \"pad\": \"" + juce::String::repeatedString("x", 70000) + "\"}"},
        {"nested too deep", 200,
         "{\"quorlen\": \"2.0.0\", \"pad\": " + juce::String::repeatedString("[", 60000) + "}"},
        // Single quotes the framework's reader took as strings, around a deep nest inside the cap.
        {"quoted nest", 200,
         "{\"quorlen\": \"2.0.0\", \"x\": ['\"', " + juce::String::repeatedString("[", 10000) + "]}"},
        {"huge number", 200,
         "{\"quorlen\": \"2.0.0\", \"n\": " + juce::String::repeatedString("9", 400) + "}"},
        {"no server", 200, "", false, true},
    };
    const auto yesterday = Updates::today() - 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeCache(yesterday, "1.0.0");
        const auto before = cache().loadFileAsString();
        if (c.quiet)
            feed.stayQuiet();
        else
            feed.answer(c.status, c.body);

        auto s = settings(1000);
        if (c.noServer)
        {
            // A port that was just free: nothing listens there.
            juce::StreamingSocket probe;
            ASSERT_TRUE(probe.createListener(0, "127.0.0.1"));
            s.feedUrl = "http://127.0.0.1:" + juce::String(probe.getBoundPort()) + "/versions.json";
        }
        const int requestsBefore = feed.requests();
        auto updates = std::make_shared<Updates>(s);
        // The constructor returned while the server still holds the request: opening an editor
        // never waits for the network.
        if (c.quiet)
            EXPECT_TRUE(updates->checking());
        ASSERT_TRUE(finished(*updates));
        if (!c.noServer)
            EXPECT_EQ(feed.requests(), requestsBefore + 1);

        EXPECT_EQ(updates->newerVersion(), "");
        EXPECT_EQ(updates->lastCheckDay(), yesterday);
        EXPECT_EQ(cache().loadFileAsString(), before);
    }
}

TEST_F(UpdateCheck, CorruptCacheCountsAsNoEarlierCheck)
{
    // The last one is valid but nested deeper than the framework's reader can follow on a stack.
    for (const juce::String& text : juce::StringArray{
             "", "not json", "{\"day\": \"today\", \"latest\": {\"quorlen\": \"2.0\"}}",
             "{\"latest\": {\"quorlen\": \"2.0\"}}", "{\"day\": 1, \"latest\": \"2.0\"}",
             "{\"day\": 1, \"latest\": [\"2.0\"]}",
             "{\"day\": 1, \"latest\": {\"quorlen\": \"2.0\"}, \"pad\": " +
                 juce::String::repeatedString("[", 200000) + juce::String::repeatedString("]", 200000) + "}"})
    {
        SCOPED_TRACE(text.substring(0, 64));
        ASSERT_TRUE(cache().getParentDirectory().createDirectory());
        ASSERT_TRUE(cache().replaceWithText(text));
        feed.stayQuiet();
        Updates updates(settings(1000));
        EXPECT_EQ(updates.lastCheckDay(), -1);
        EXPECT_EQ(updates.newerVersion(), "");
        EXPECT_TRUE(updates.checking());
    }
}

TEST_F(UpdateCheck, ClosingTheLastEditorEndsACheckInFlightAtOnce)
{
    testsupport::StalledConnect stalled;
    ASSERT_TRUE(stalled.isReady());
    feed.stayQuiet();
    struct Case
    {
        const char* what;
        juce::String url;
        std::function<bool()> stalls; // the check has reached the stall
        std::function<bool()> hungUp; // its connection is gone
    };
    const Case cases[] = {
        {"stalled connect", stalled.url(), [&] { return stalled.clientWaiting(); },
         [&] { return !stalled.clientWaiting(); }},
        {"stalled transfer", feed.url(), [&] { return feed.requests() == 1; },
         [&] { return feed.hangUps() == 1; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto threadsBefore = threadsNamed(kCheckThread);
        auto s = settings(5000);
        s.feedUrl = c.url;
        auto updates = std::make_unique<Updates>(s);
        ASSERT_TRUE(testsupport::runMessageLoopUntil(c.stalls, 3000));
        EXPECT_EQ(threadsNamed(kCheckThread).size(), threadsBefore.size() + 1);

        // Long before the 5 s time-out, and the thread is gone.
        EXPECT_LT(destroy(updates), kMoment);
        EXPECT_EQ(threadsNamed(kCheckThread), threadsBefore);
        // It ended by closing its connection, which a thread that is killed never does.
        EXPECT_TRUE(testsupport::runMessageLoopUntil(c.hungUp, 1000));
        EXPECT_FALSE(cache().exists());
    }
}

TEST_F(UpdateCheck, ClosingDuringAStalledNameLookupLeavesOnlyTheLookup)
{
    namespace stall = stalledLookup;
    {
        const std::lock_guard<std::mutex> lock(stall::mutex);
        stall::released = false;
    }
    const auto threadsBefore = threadsNamed(kCheckThread);
    auto s = settings(5000);
    s.feedUrl = juce::String("http://") + stall::host + "/versions.json";
    auto updates = std::make_unique<Updates>(s);
    pid_t lookupThread = 0;
    {
        std::unique_lock<std::mutex> lock(stall::mutex);
        ASSERT_TRUE(
            stall::changed.wait_for(lock, std::chrono::seconds(3), [] { return stall::waiting == 1; }));
        lookupThread = stall::lookupThread;
    }

    EXPECT_LT(destroy(updates), kMoment);
    // What is left is the resolver's own thread (named after the thread that started it), waiting
    // in the C library; the check's thread is gone.
    auto left = threadsNamed(kCheckThread);
    left.erase(juce::String(lookupThread));
    EXPECT_EQ(left, threadsBefore);

    // Once the lookup returns, the resolver's thread ends by itself.
    {
        std::unique_lock<std::mutex> lock(stall::mutex);
        stall::released = true;
        stall::changed.notify_all();
        EXPECT_TRUE(
            stall::changed.wait_for(lock, std::chrono::seconds(3), [] { return stall::waiting == 0; }));
    }
    EXPECT_TRUE(
        testsupport::runMessageLoopUntil([&] { return threadsNamed(kCheckThread) == threadsBefore; }, 3000));
    EXPECT_FALSE(cache().exists());
}

TEST_F(UpdateCheck, TurnedOffOrOutsideAHostNothingIsFetched)
{
    feed.answer(200, "{\"quorlen\": \"2.0.0\"}");
    FamilySettings family(folder.getChildFile("family.settings"));

    EXPECT_EQ(Updates::forEditor(settings(), family, false), nullptr); // standalone app, renders, tests
    auto noFeed = settings();
    noFeed.feedUrl = {};
    EXPECT_EQ(Updates::forEditor(noFeed, family, true), nullptr); // built without a feed
    family.properties().setValue(Updates::checkKey, false);
    EXPECT_EQ(Updates::forEditor(settings(), family, true), nullptr);
    testsupport::runMessageLoopFor(100);
    EXPECT_EQ(feed.requests(), 0);
    EXPECT_FALSE(cache().exists());

    // The default is on.
    family.properties().removeValue(Updates::checkKey);
    auto on = Updates::forEditor(settings(), family, true);
    ASSERT_NE(on, nullptr);
    ASSERT_TRUE(finished(*on));
    EXPECT_EQ(feed.requests(), 1);
    EXPECT_EQ(on->newerVersion(), "2.0.0");
}

namespace
{
struct Answers : Updates::Listener
{
    void updatesAnswered() override
    {
        ++heard;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    int heard = 0;
    bool onMessageThread = true;
};
} // namespace

TEST_F(UpdateCheck, AnswersAreToldOnTheMessageThreadWhileTheCheckAndItsListenerLive)
{
    struct Case
    {
        const char* what;
        bool listenerLeaves, checkCloses;
        int heard;
    };
    for (const auto& c : {Case{"both stay", false, false, 1}, Case{"the listener leaves", true, false, 0},
                          Case{"the check closes", false, true, 0}})
    {
        SCOPED_TRACE(c.what);
        cache().deleteFile();
        feed.answer(200, "{\"quorlen\": \"1.0.1\"}");
        feed.hold();
        const int before = feed.requests();
        auto updates = std::make_unique<Updates>(settings());
        Answers answers;
        updates->addListener(&answers);
        ASSERT_TRUE(testsupport::runMessageLoopUntil([&] { return feed.requests() == before + 1; }, 5000));
        feed.release();
        ASSERT_TRUE(finished(*updates)); // dispatches nothing
        EXPECT_EQ(answers.heard, 0) << "the check's thread calls no listener";
        if (c.listenerLeaves)
            updates->removeListener(&answers);
        if (c.checkCloses)
            updates.reset(); // its notice is still queued
        testsupport::runMessageLoopFor(50);
        EXPECT_EQ(answers.heard, c.heard);
        EXPECT_TRUE(answers.onMessageThread);
        if (updates != nullptr)
            updates->removeListener(&answers);
    }

    // A failed check has nothing new to tell.
    feed.answer(404, "");
    writeCache(Updates::today() - 1, "1.0.0");
    Updates failing(settings());
    Answers answers;
    failing.addListener(&answers);
    ASSERT_TRUE(finished(failing));
    testsupport::runMessageLoopFor(50);
    EXPECT_EQ(answers.heard, 0);
    failing.removeListener(&answers);
}

// The cache is read on the message thread when an editor opens: what the feed's cache could never
// hold counts as no earlier check, and a check starts.
TEST_F(UpdateCheck, AnUnreadableCacheCountsAsNoCheck)
{
    const juce::String texts[] = {
        "{\"day\": 1, \"latest\": {\"x\": ['\"', " + juce::String::repeatedString("[", 10000) + "]}}",
        "{\"day\": 1, \"latest\": " + juce::String::repeatedString("[", 200000) + "}",
        "{\"day\": 1, \"latest\": {\"quorlen\": \"" + juce::String::repeatedString("9", 300000) + "\"}}",
    };
    feed.stayQuiet();
    for (const auto& text : texts)
    {
        ASSERT_TRUE(cache().getParentDirectory().createDirectory());
        ASSERT_TRUE(cache().replaceWithText(text));
        Updates updates(settings(200));
        EXPECT_EQ(updates.lastCheckDay(), -1) << text.substring(0, 40);
        EXPECT_EQ(updates.newerVersion(), "");
    }
}
