#include "engine/GateQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mirelport
{
namespace
{

// The queue one host byte at a time: each byte is repeated for every whole codec sample its host
// sample completes, until the queue is full.
struct ReferenceQueue
{
    std::vector<uint8_t> bytes;
    double phase = 0.0;
    uint8_t last = 0;

    void push(const uint8_t* gate, int n, double ratio)
    {
        for (int i = 0; i < n; ++i)
        {
            last = gate != nullptr ? gate[i] : 0;
            phase += ratio;
            while (phase >= 1.0 && bytes.size() < static_cast<size_t>(GateQueue::kCapacity))
            {
                bytes.push_back(last);
                phase -= 1.0;
            }
        }
    }
};

void ExpectSame(const GateQueue& queue, const ReferenceQueue& reference, const char* what)
{
    ASSERT_EQ(queue.size(), static_cast<int>(reference.bytes.size())) << what;
    ASSERT_EQ(queue.phase(), reference.phase) << what;
    ASSERT_EQ(queue.last(), reference.last) << what;
    ASSERT_TRUE(std::equal(reference.bytes.begin(), reference.bytes.end(), queue.data())) << what;
}

// Equal rates copy whole host blocks; every ratio, block size and a queue filling up must come out
// as the byte-at-a-time loop does.
TEST(GateQueue, EveryRatioAndBlockSizeQueuesLikeTheByteLoop)
{
    const double ratios[] = {1.0, 48000.0 / 44100.0, 0.5, 0.25, 32000.0 / 96000.0, 24000.0 / 44100.0, 2.0};
    const int sizes[] = {1, 64, 7, 1024, 3, 512, 13};
    for (const double ratio : ratios)
    {
        GateQueue queue;
        ReferenceQueue reference;
        std::vector<uint8_t> gate(1024);
        uint32_t noise = 5;
        for (int c = 0; c < 800; ++c)
        {
            const int n = sizes[c % 7];
            for (uint8_t& byte : gate)
            {
                noise = noise * 1664525u + 1013904223u;
                byte = static_cast<uint8_t>(noise >> 24);
            }
            const uint8_t* bytes = c % 5 == 4 ? nullptr : gate.data();
            queue.push(bytes, n, ratio);
            reference.push(bytes, n, ratio);
            ExpectSame(queue, reference, "push");
            // Codec blocks take the queue down, but not every time: it must also fill up.
            if (c % 3 == 0 && c < 200)
            {
                const int taken = queue.size() / 2;
                queue.drop(taken);
                reference.bytes.erase(reference.bytes.begin(), reference.bytes.begin() + taken);
            }
        }
        EXPECT_EQ(queue.size(), GateQueue::kCapacity) << ratio;

        // A different ratio after equal rates leaves a phase behind; equal rates then step from it.
        queue.drop(GateQueue::kCapacity);
        reference.bytes.clear();
        queue.push(gate.data(), 100, 1.0);
        reference.push(gate.data(), 100, 1.0);
        ExpectSame(queue, reference, "after the change");
    }
}

TEST(GateQueue, ReadHoldsTheLastByteBeyondTheQueue)
{
    GateQueue queue;
    const uint8_t gate[] = {1, 2, 3, 4};
    queue.push(gate, 4, 1.0);
    uint8_t block[6] = {};
    queue.read(2, block, 6);
    const uint8_t expected[] = {3, 4, 4, 4, 4, 4};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(block[k], expected[k]) << k;
    queue.read(5, block, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(block[k], 4) << k;
}

} // namespace
} // namespace mirelport
