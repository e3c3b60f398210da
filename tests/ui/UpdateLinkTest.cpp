/*
 * Checks when an UpdateLink is visible, where it sits and which page it opens. The fixture gives
 * each test its own cache folder and loopback feed, and the tests pass an Updates check built from
 * these to the link. The answer comes either from a cache written beforehand or from the feed,
 * which needs the message loop to run. The last test holds the answer back to separate the moment
 * it is known from the moment the link shows.
 */
#include "ui/kit/UpdateLink.h"

#include "ControlHarness.h"
#include "tests/support/LoopbackFeed.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using tessel::family::Updates;
using tessel::ui::UpdateLink;

namespace
{
// A scratch folder for the check's cache, a loopback feed and a theme on a scratch settings file.
class UpdateNotice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(feed.isListening());
    }
    void TearDown() override { folder.deleteRecursively(); }

    Updates::Settings settings() const { return {feed.url(), cache(), "1.0.0", "quorlen", 5000}; }
    juce::File cache() const { return folder.getChildFile("updates.json"); }

    // Today's answer in the cache: the check asks no feed.
    void answeredToday(const juce::String& version)
    {
        ASSERT_TRUE(cache().replaceWithText("{\"day\": " + juce::String(Updates::today()) +
                                            ", \"latest\": {\"quorlen\": \"" + version + "\"}}"));
    }

    static bool finished(const Updates& u)
    {
        // False means the check was still running after 20 s, so callers assert on the result.
        return testsupport::runMessageLoopUntil([&] { return !u.checking(); }, 20000);
    }

    // The Uuid keeps runs at the same time from sharing a cache.
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("quorlen-update-link-" + juce::Uuid().toString());
    testsupport::LoopbackFeed feed;
    juce::TemporaryFile settingsFile{".settings"};
    // Built from settingsFile's path, so it must be declared after it.
    tessel::ui::Theme theme{settingsFile.getFile()};
    const juce::URL page{"https://tessel.audio/downloads"};
};
} // namespace

TEST_F(UpdateNotice, LinkShowsOnlyANewerVersion)
{
    struct Case
    {
        const char* version;
        bool shows;
    };
    for (const Case& c : {Case{"1.0.1", true}, Case{"1.0.0.1", true}, Case{"1.0", false},
                          Case{"0.9.9", false}, Case{"", false}})
    {
        SCOPED_TRACE(c.version);
        answeredToday(c.version);
        auto updates = std::make_shared<Updates>(settings());
        // No message loop has run yet, so the cached answer must be in place once the constructor
        // returns.
        EXPECT_FALSE(updates->checking());
        UpdateLink link(theme, updates, page);
        EXPECT_EQ(link.isVisible(), c.shows);
    }
    // The check is off: no link.
    UpdateLink off(theme, nullptr, page);
    EXPECT_FALSE(off.isVisible());
    EXPECT_EQ(feed.requests(), 0);
}

TEST_F(UpdateNotice, LinkOpensOnlyItsOwnDownloadsPage)
{
    // The feed names a page of its own; the link never goes there.
    feed.answer(200, "{\"quorlen\": \"1.1.0\", \"url\": \"https://elsewhere.example/get\", "
                     "\"downloads\": \"https://elsewhere.example/\"}");
    auto updates = std::make_shared<Updates>(settings());
    ASSERT_TRUE(finished(*updates));

    UpdateLink link(theme, nullptr, page);
    link.placeBeside(560, 535, 16);
    EXPECT_FALSE(link.isVisible());
    // The check has already finished, so the link must show at once, without a turn of the message
    // loop.
    link.setUpdates(updates);
    EXPECT_TRUE(link.isVisible());
    EXPECT_EQ(link.getText(), "update available");
    EXPECT_EQ(link.getTitle(), "update available");
    EXPECT_EQ(link.getTooltip(), "a new version is in your downloads at tessel.audio");
    const int tw =
        juce::roundToInt(theme.font(UpdateLink::fontHeight).getStringWidthFloat("update available"));
    // The text width cancels out of the right edge: 560 - tw - 90 + tw + 8 = 478 in every font.
    EXPECT_EQ(link.getBounds(), juce::Rectangle<int>(560 - tw - 90, 535, tw + 8, 16));

    juce::StringArray opened;
    link.openPage = [&](const juce::URL& url) { opened.add(url.toString(false)); };
    testsupport::Pointer mouse(link);
    mouse.click({4, 8});
    mouse.press({4, 8});
    mouse.release({-50, 8}); // dragged away first
    // One entry: the full click opens the page, the release outside the link adds nothing.
    EXPECT_EQ(opened, juce::StringArray("https://tessel.audio/downloads"));
}

TEST_F(UpdateNotice, LinkShowsWhenTheAnswerArrives)
{
    feed.answer(200, "{\"quorlen\": \"1.0.1\"}");
    // Held before the check starts, so the link is sure to be built while the answer is
    // outstanding.
    feed.hold();
    auto updates = std::make_shared<Updates>(settings());
    ASSERT_TRUE(testsupport::runMessageLoopUntil([&] { return feed.requests() == 1; }, 5000));
    UpdateLink link(theme, updates, page);
    EXPECT_FALSE(link.isVisible());

    feed.release();
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // Sleeping instead of running the loop lets the check finish while its notice to the message
    // thread stays undelivered.
    while (updates->checking() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(2); // no messages dispatched meanwhile
    ASSERT_EQ(updates->newerVersion(), "1.0.1");
    EXPECT_FALSE(link.isVisible()) << "the check's thread never touches the link";
    // Told on the message thread at its next turn, not at a polling tick.
    EXPECT_TRUE(testsupport::runMessageLoopUntil([&] { return link.isVisible(); }, 200));
}
