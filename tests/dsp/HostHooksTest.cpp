#include "dsp/HostHooks.h"

#include <gtest/gtest.h>

#include <thread>

namespace mirel
{
namespace
{

TEST(HostHooks, GrainRingWrapsWhileTheCounterKeepsCounting)
{
    HostHooks hooks;
    for (int i = 0; i < 100; ++i)
        hooks.PublishGrain(i / 100.0f, -1.0f - i, 0.01f * i, 1.0f / (i + 1), 0.5f);
    EXPECT_EQ(hooks.grainCount.load(std::memory_order_acquire), 100u);
    // Entry k holds the newest event e with e mod 64 = k.
    EXPECT_FLOAT_EQ(hooks.grains[35].ratio.load(), -1.0f - 99);
    EXPECT_FLOAT_EQ(hooks.grains[36].ratio.load(), -1.0f - 36);
    EXPECT_FLOAT_EQ(hooks.grains[0].position.load(), 64 / 100.0f);
    EXPECT_FLOAT_EQ(hooks.grains[0].duration.load(), 0.64f);
    EXPECT_FLOAT_EQ(hooks.grains[0].gain.load(), 1.0f / 65);
}

TEST(HostHooks, ScopeSetsAndRestoresThePointerOfItsThreadOnly)
{
    ASSERT_EQ(host_hooks, nullptr);
    HostHooks outer, inner;
    {
        HostHooks::Scope a(&outer);
        EXPECT_EQ(host_hooks, &outer);
        {
            HostHooks::Scope b(&inner);
            EXPECT_EQ(host_hooks, &inner);
            HostHooks* seenElsewhere = &outer;
            std::thread other([&] { seenElsewhere = host_hooks; });
            other.join();
            EXPECT_EQ(seenElsewhere, nullptr);
        }
        EXPECT_EQ(host_hooks, &outer);
    }
    EXPECT_EQ(host_hooks, nullptr);
}

TEST(HostHooks, ReaderSeesCompleteEntriesUpToTheCounter)
{
    // One producer publishes; a reader that keeps up sees, for every index below the counter it
    // loaded, the entry written for that index.
    HostHooks hooks;
    constexpr uint32_t kEvents = 20000;
    std::thread producer(
        [&]
        {
            for (uint32_t i = 0; i < kEvents; ++i)
                hooks.PublishGrain(static_cast<float>(i), static_cast<float>(i), static_cast<float>(i),
                                   static_cast<float>(i), static_cast<float>(i));
        });
    uint32_t cursor = 0;
    uint32_t checked = 0;
    while (cursor < kEvents)
    {
        const uint32_t head = hooks.grainCount.load(std::memory_order_acquire);
        for (; cursor < head; ++cursor)
        {
            const GrainEvent& e = hooks.grains[cursor % HostHooks::kGrainRingSize];
            const float p = e.position.load(std::memory_order_relaxed);
            // A newer event may have replaced it, never an older one.
            ASSERT_GE(p, static_cast<float>(cursor));
            ++checked;
        }
    }
    producer.join();
    EXPECT_EQ(checked, kEvents);
}

} // namespace
} // namespace mirel
