#include "ui/kit/FeedRequest.h"

#include "tests/support/LoopbackFeed.h"

#include <gtest/gtest.h>

using tessel::FeedRequest;
using testsupport::LoopbackFeed;

namespace
{
const juce::String kFeed = "{\"quorlen\": \"2.0.0\"}";

// A feed document on disk, for addresses that would read it without any server.
class FeedFile
{
public:
    FeedFile() { file.getFile().replaceWithText(kFeed); }
    juce::String url() const { return juce::URL(file.getFile()).toString(false); }

private:
    juce::TemporaryFile file{".json"};
};

juce::String withScheme(const juce::String& scheme, const LoopbackFeed& server)
{
    return scheme + server.url().fromFirstOccurrenceOf("://", true, false);
}
} // namespace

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
        EXPECT_EQ(request.get(url, {2000, 3, 64 * 1024}), "");
    }
    EXPECT_EQ(feed.connections(), 0);
    // The same server over http answers.
    FeedRequest request;
    EXPECT_EQ(request.get(feed.url(), {2000, 3, 64 * 1024}), kFeed);
}

TEST(FeedRequest, ACancelledRequestAsksNothing)
{
    // What a check does when its editor closed before the check's thread got going.
    LoopbackFeed feed;
    ASSERT_TRUE(feed.isListening());
    feed.answer(200, kFeed);
    FeedRequest request;
    request.cancel();
    EXPECT_EQ(request.get(feed.url(), {2000, 3, 64 * 1024}), "");
    // Not even a connection that is dropped at once.
    juce::Thread::sleep(100);
    EXPECT_EQ(feed.connections(), 0);
}
