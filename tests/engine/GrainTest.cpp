/*
 * Checks how a reader drains the ring of grain starts that a publisher fills through HostHooks.
 * Each test publishes into fresh hooks, then calls ReadGrainStarts with a cursor that the call
 * advances past the grains it returned. Because Publish stores the running count as the position,
 * the tests can tell exactly which grains came back.
 */
#include "engine/Grain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirelport
{
namespace
{

// Publishes `count` grains whose position records their serial number.
void Publish(mirel::HostHooks& hooks, int count, float ratio = 1.0f)
{
    for (int i = 0; i < count; ++i)
    {
        // Read before publishing, so the first grain on fresh hooks gets serial 0 and ten grains
        // carry 0 to 9.
        const float serial = static_cast<float>(hooks.grainCount.load());
        hooks.PublishGrain(serial, ratio, 0.1f, 0.5f, 0.25f);
    }
}

TEST(GrainReadout, ReaderCursorSeesEachStartOnce)
{
    struct Case
    {
        const char* name;
        int published;   // grain starts before the read
        unsigned cursor; // the reader's cursor before the read
        int max;
        int expected; // grains returned
        unsigned cursorAfter;
        float firstSerial; // serial number of the first grain returned
    };
    // With 100 published and 64 kept, the oldest readable serial is 100 - 64 = 36. A read limited
    // to 8 then returns 36 to 43 and leaves the cursor at 44, so the remaining grains stay
    // readable.
    const Case cases[] = {
        {"nothing new", 0, 0, 64, 0, 0, 0.0f},
        {"all new ones", 10, 0, 64, 10, 10, 0.0f},
        {"only the unseen", 10, 7, 64, 3, 10, 7.0f},
        {"limited by max, the rest later", 10, 0, 4, 4, 4, 0.0f},
        {"no room", 10, 0, 0, 0, 0, 0.0f},
        {"a reader a ring behind gets the newest 64", 100, 0, 100, 64, 100, 36.0f},
        {"a fallen-behind reader with little room", 100, 0, 8, 8, 44, 36.0f},
        {"caught up reader", 100, 100, 64, 0, 100, 0.0f},
    };
    for (const Case& c : cases)
    {
        mirel::HostHooks hooks;
        Publish(hooks, c.published);
        Grain out[100] = {};
        unsigned cursor = c.cursor;
        EXPECT_EQ(ReadGrainStarts(hooks, out, c.max, cursor), c.expected) << c.name;
        EXPECT_EQ(cursor, c.cursorAfter) << c.name;
        for (int k = 0; k < c.expected; ++k)
            EXPECT_EQ(out[k].position, c.firstSerial + static_cast<float>(k)) << c.name << " grain " << k;
    }
}

TEST(GrainReadout, RingCounterWrapsWithoutLosingTheReader)
{
    mirel::HostHooks hooks;
    // Starting two below the 32-bit wrap, five grains bring the counter to 3. The unsigned
    // difference from the cursor is still 5, whereas comparing the two by size would find nothing
    // new.
    hooks.grainCount.store(0xFFFFFFFEu);
    unsigned cursor = 0xFFFFFFFEu;
    Publish(hooks, 5);
    Grain out[8] = {};
    EXPECT_EQ(ReadGrainStarts(hooks, out, 8, cursor), 5);
    EXPECT_EQ(cursor, 3u);
}

TEST(GrainReadout, RatioBecomesSemitonesAndDirection)
{
    struct Case
    {
        float ratio;
        float semitones;
        bool reversed;
    };
    // Pitch is 12 * log2 of the ratio's magnitude and the sign only sets the direction, so -0.5
    // gives -12 reversed. Zero is floored at 0.001 to keep the logarithm finite.
    const Case cases[] = {
        {1.0f, 0.0f, false},
        {2.0f, 12.0f, false},
        {-0.5f, -12.0f, true},
        {0.0f, 12.0f * std::log2(0.001f), false}, // about -119.6
    };
    for (const Case& c : cases)
    {
        mirel::HostHooks hooks;
        Publish(hooks, 1, c.ratio);
        Grain g{};
        unsigned cursor = 0;
        ASSERT_EQ(ReadGrainStarts(hooks, &g, 1, cursor), 1);
        EXPECT_NEAR(g.semitones, c.semitones, 1e-4f) << c.ratio;
        EXPECT_EQ(g.reversed, c.reversed) << c.ratio;
        EXPECT_EQ(g.duration, 0.1f);
        EXPECT_EQ(g.gain, 0.5f);
        EXPECT_EQ(g.pan, 0.25f);
    }
}

} // namespace
} // namespace mirelport
