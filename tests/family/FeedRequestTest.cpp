/*
 * Sends requests to loopback servers and compares the text that comes back with the traffic the
 * servers counted. A refused or failed get returns an empty string, so the counts are what tells
 * an address turned down beforehand from a request that went out and failed. Where one server
 * serves several cases, its count is taken before the request and compared as a difference.
 */
#include "family/FeedRequest.h"

#include "tests/support/LoopbackFeed.h"

#include <gtest/gtest.h>

using tessel::family::FeedRequest;
using testsupport::LoopbackFeed;

namespace
{
const juce::String kFeed = "{\"quorlen\": \"2.0.0\"}";

// A feed document on disk, for addresses that would read it without any server.
class FeedFile
{
public:
    // The temporary file is deleted with this object, so it has to outlive the requests that name
    // it.
    FeedFile() { file.getFile().replaceWithText(kFeed); }
    juce::String url() const { return juce::URL(file.getFile()).toString(false); }

private:
    juce::TemporaryFile file{".json"};
};

juce::String withScheme(const juce::String& scheme, const LoopbackFeed& server)
{
    // Keeps the separator and all after it, so host, port and path still point at the same server
    // and a wrongly sent request would show up in its counts.
    return scheme + server.url().fromFirstOccurrenceOf("://", true, false);
}
} // namespace

TEST(FeedRequest, RedirectsKeepTheSchemeOfTheFeedAddress)
{
    LoopbackFeed feed, target;
    ASSERT_TRUE(feed.isListening() && target.isListening());
    target.answer(200, kFeed);
    const FeedFile onDisk;
    struct Case
    {
        const char* what;
        juce::String location;
        bool followed;
    };
    const Case cases[] = {
        {"http to http", target.url(), true},
        {"http to https", withScheme("https", target), false},
        {"http to ftp", withScheme("ftp", target), false},
        {"http to a file", onDisk.url(), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        feed.redirect(c.location);
        const int before = target.connections();
        FeedRequest request;
        // The file case is caught by the text alone: the file holds the same feed, and reading it
        // makes no connection.
        EXPECT_EQ(juce::String(request.get(feed.url(), {2000, 3, 64 * 1024})),
                  c.followed ? kFeed : juce::String());
        EXPECT_EQ(target.connections() - before, c.followed ? 1 : 0);
    }
}

TEST(FeedRequest, RedirectsEndAtTheLimit)
{
    LoopbackFeed feed;
    ASSERT_TRUE(feed.isListening());
    feed.redirect(feed.url()); // round and round
    for (const int limit : {0, 3})
    {
        SCOPED_TRACE(limit);
        const int before = feed.requests();
        FeedRequest request;
        EXPECT_EQ(juce::String(request.get(feed.url(), {2000, limit, 64 * 1024})), "");
        // The first request is not a redirect: a limit of 0 gives 1 request, a limit of 3 gives 4.
        EXPECT_EQ(feed.requests() - before, 1 + limit);
    }
}

TEST(FeedRequest, OnlyHttpAndHttpsAddressesAreAsked)
{
    LoopbackFeed feed;
    ASSERT_TRUE(feed.isListening());
    feed.answer(200, kFeed);
    const FeedFile onDisk;
    for (const auto& url : {onDisk.url(), withScheme("ftp", feed), withScheme("gopher", feed)})
    {
        SCOPED_TRACE(url);
        FeedRequest request;
        EXPECT_EQ(juce::String(request.get(url, {2000, 3, 64 * 1024})), "");
    }
    EXPECT_EQ(feed.connections(), 0);
    // The same server over http answers.
    FeedRequest request;
    EXPECT_EQ(juce::String(request.get(feed.url(), {2000, 3, 64 * 1024})), kFeed);
}

TEST(FeedRequest, ACancelledRequestAsksNothing)
{
    // What a check does when its editor closed before the check's thread got going.
    LoopbackFeed feed;
    ASSERT_TRUE(feed.isListening());
    feed.answer(200, kFeed);
    FeedRequest request;
    // Cancelling comes before get, so the request has to remember it rather than clear it on
    // starting.
    request.cancel();
    EXPECT_EQ(juce::String(request.get(feed.url(), {2000, 3, 64 * 1024})), "");
    // Not even a connection that is dropped at once.
    juce::Thread::sleep(100);
    EXPECT_EQ(feed.connections(), 0);
}
