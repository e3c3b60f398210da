/*
 * Checks how the reduced-motion answer is read and how long it is kept. The cache is handed the
 * time and a reader function, so its expiry is tested without waiting; the other tests cover the
 * forced answer and the parsing of GTK's ini text.
 */
#include "family/ReducedMotion.h"

#include "tests/support/ForcedMotion.h"

#include <gtest/gtest.h>

using tessel::family::ReducedMotion;

using testsupport::ForcedMotion;

TEST(ReducedMotion, AnswerIsCachedForThreeSecondsAcrossTheCounterWrap)
{
    ReducedMotion::Cache cache(ReducedMotion::cacheMs);
    int reads = 0;
    bool setting = false;
    const auto read = [&]
    {
        ++reads;
        return setting;
    };
    struct Step
    {
        juce::uint32 now; // ms counter
        bool setting;     // what the system says at that moment
        bool expected;
        // Total so far, not per step: it stays the same when the cached answer is used. Each step
        // relies on the cache left by the one before.
        int reads;
    };
    const Step steps[] = {
        {0xfffff000u, true, true, 1},          // first call reads
        {0xfffff000u + 2999u, false, true, 1}, // cached, though the setting changed
        {0xfffffbb8u, false, false, 2},        // 3000 ms old: read again
        {0x00000100u, true, false, 2},         // counter wrapped, only 1352 ms later
        {0x00000770u, true, true, 3},          // 3000 ms after the last read
    };
    for (const auto& s : steps)
    {
        setting = s.setting;
        EXPECT_EQ(cache.get(s.now, read), s.expected) << std::hex << s.now;
        EXPECT_EQ(reads, s.reads) << std::hex << s.now;
    }
    setting = false;
    // Only 1 ms after the last read the cached true would still hold, so the false and the fourth
    // read come from forgetting it.
    cache.forget();
    EXPECT_FALSE(cache.get(0x00000771u, read));
    EXPECT_EQ(reads, 4);
}

TEST(ReducedMotion, EnvironmentForcesTheAnswer)
{
    {
        ForcedMotion forced("1");
        EXPECT_TRUE(ReducedMotion::readSystemSetting());
        EXPECT_TRUE(ReducedMotion::reduced());
    }
    {
        ForcedMotion forced("0");
        EXPECT_FALSE(ReducedMotion::readSystemSetting());
        EXPECT_FALSE(ReducedMotion::reduced());
    }
}

TEST(ReducedMotion, GtkSettingTurnsAnimationsOff)
{
    // True means animations are off. Spaces around key and value are ignored and 0 counts as
    // false, but the key must match whole and stand under [Settings].
    const std::pair<const char*, bool> cases[] = {
        {"[Settings]\ngtk-enable-animations=false\n", true},
        {"[Settings]\ngtk-theme-name=Adwaita\n gtk-enable-animations = 0 \n", true},
        {"[Settings]\ngtk-enable-animations=true\n", false},
        {"[Settings]\ngtk-enable-animations=FALSE\ngtk-enable-animations=true\n", false}, // last one wins
        {"[Other]\ngtk-enable-animations=false\n", false},
        {"[Settings]\ngtk-enable-animations-extra=false\n", false},
        {"", false},
    };
    for (const auto& [ini, disabled] : cases)
        EXPECT_EQ(ReducedMotion::gtkDisablesAnimations(ini), disabled) << ini;
}
