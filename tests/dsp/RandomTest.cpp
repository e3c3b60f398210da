#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tarnlib
{
namespace
{

uint32_t Step(uint32_t s)
{
    return s * 1664525u + 1013904223u;
}

TEST(Random, FirstDrawOfAFreshStateIsFixed)
{
    RandomState state;
    Random::Scope scope(state);
    EXPECT_EQ(Random::GetWord(), 1068833548u);
    EXPECT_EQ(state.state, 1068833548u);
    EXPECT_EQ(Random::GetWord(), Step(1068833548u));

    RandomState again;
    Random::Scope inner(again);
    EXPECT_NEAR(Random::GetFloat(), 1068833548.0 / 4294967296.0, 1e-7);
    EXPECT_NEAR(1068833548.0 / 4294967296.0, 0.2489, 1e-4);
}

TEST(Random, FloatDrawsStayBelowOne)
{
    // The state whose successor is 0xFFFFFFFF: the largest possible draw.
    uint32_t inverse = 1; // multiplicative inverse of 1664525 mod 2^32 by Newton's iteration
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 1664525u * inverse;
    ASSERT_EQ(inverse * 1664525u, 1u);
    RandomState state{(0xFFFFFFFFu - 1013904223u) * inverse};
    Random::Scope scope(state);
    const float u = Random::GetFloat();
    EXPECT_EQ(state.state, 0xFFFFFFFFu);
    EXPECT_LT(u, 1.0f);
    EXPECT_GT(u, 0.9999999f);
}

TEST(Random, EachCoreKeepsItsOwnSequence)
{
    // Two cores interleaving their blocks on one thread draw the same numbers as each alone.
    std::vector<uint32_t> alone;
    {
        RandomState s;
        Random::Scope scope(s);
        for (int i = 0; i < 10; ++i)
            alone.push_back(Random::GetWord());
    }
    RandomState a, b;
    std::vector<uint32_t> seenA, seenB;
    for (int block = 0; block < 5; ++block)
    {
        {
            Random::Scope scope(a);
            seenA.push_back(Random::GetWord());
            {
                Random::Scope nested(b);
                seenB.push_back(Random::GetWord());
            }
            // The nested scope has handed the thread back to a.
            seenA.push_back(Random::GetWord());
        }
        Random::Scope scope(b);
        seenB.push_back(Random::GetWord());
    }
    EXPECT_EQ(seenA, alone);
    EXPECT_EQ(seenB, alone);
}

TEST(Random, ThreadsWithoutAScopeStartFromTheSameState)
{
    // Cores on different threads never share a state, even through the fallback.
    uint32_t first[2] = {0, 0};
    std::thread t0([&] { first[0] = Random::GetWord(); });
    std::thread t1([&] { first[1] = Random::GetWord(); });
    t0.join();
    t1.join();
    EXPECT_EQ(first[0], 1068833548u);
    EXPECT_EQ(first[1], 1068833548u);
}

} // namespace
} // namespace tarnlib
