// The update check's hand-over between its own thread and the editor's, run under the thread
// sanitizer in the default test run: the answer is read while it is being stored, and a check in
// flight is cancelled by the last editor closing, also while its answer is being told.
#include "family/Updates.h"

#include "tests/support/LoopbackFeed.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using tessel::family::Updates;

namespace
{
class UpdatesRace : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    Updates::Settings settings(int timeoutMs) const
    {
        return {feed.url(), folder.getChildFile("updates.json"), "1.0.0", "quorlen", timeoutMs};
    }

    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("quorlen-updates-race-" + juce::Uuid().toString());
    testsupport::LoopbackFeed feed;
};
} // namespace

TEST_F(UpdatesRace, AnswerIsReadWhileTheCheckStoresIt)
{
    ASSERT_TRUE(feed.isListening());
    feed.answer(200, "{\"quorlen\": \"1.0.1\"}");
    for (int round = 0; round < 5; ++round)
    {
        folder.getChildFile("updates.json").deleteFile();
        Updates updates(settings(2000));
        juce::String seen;
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        // What an editor's link reads, as fast as it can.
        while (updates.checking() && juce::Time::getMillisecondCounter() < deadline)
        {
            seen = updates.newerVersion();
            (void)updates.lastCheckDay();
        }
        EXPECT_FALSE(updates.checking());
        EXPECT_EQ(updates.newerVersion(), "1.0.1");
        EXPECT_TRUE(seen.isEmpty() || seen == "1.0.1");
    }
}

TEST_F(UpdatesRace, ClosingCancelsACheckInFlight)
{
    ASSERT_TRUE(feed.isListening());
    feed.stayQuiet();
    testsupport::StalledConnect stalled;
    ASSERT_TRUE(stalled.isReady());
    for (const auto& url : {feed.url(), stalled.url()})
        for (int round = 0; round < 5; ++round)
        {
            auto s = settings(5000);
            s.feedUrl = url;
            auto updates = std::make_unique<Updates>(s);
            // Closed at different moments of the connection.
            juce::Thread::sleep(round * 15);
            updates.reset();
        }
    EXPECT_FALSE(folder.getChildFile("updates.json").exists());
}

TEST_F(UpdatesRace, ClosingWhileTheAnswerIsPostedTellsNoOne)
{
    ASSERT_TRUE(feed.isListening());
    feed.answer(200, "{\"quorlen\": \"1.0.1\"}");
    struct Count : Updates::Listener
    {
        void updatesAnswered() override { ++heard; }
        int heard = 0;
    } listener;
    for (int round = 0; round < 20; ++round)
    {
        folder.getChildFile("updates.json").deleteFile();
        {
            Updates updates(settings(2000));
            updates.addListener(&listener);
            // Closed before, while or after the answer is stored and its notice posted.
            juce::Thread::sleep(round % 5);
        }
        testsupport::runMessageLoopFor(5);
    }
    EXPECT_EQ(listener.heard, 0);
}
