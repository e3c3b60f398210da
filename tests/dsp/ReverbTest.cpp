#include "dsp/Reverb.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace mirel
{
namespace
{

class ReverbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memory.assign(Reverb::kMemoryWords, 0x5555); // Init must clear it
        reverb.Init(memory.data());
        reverb.Configure(32000.0f);
    }

    // Runs n samples of the input (each block 8 frames), returning the output.
    std::vector<Frame<float>> Run(const std::vector<Frame<float>>& input)
    {
        std::vector<Frame<float>> frames = input;
        for (size_t i = 0; i < frames.size(); i += 8)
        {
            reverb.Process(&frames[i], std::min<size_t>(8, frames.size() - i));
        }
        return frames;
    }

    static std::vector<Frame<float>> Noise(size_t n, float level)
    {
        std::vector<Frame<float>> x(n);
        uint32_t s = 12345;
        for (auto& f : x)
        {
            s = s * 1103515245u + 12345u;
            f.l = level * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
            s = s * 1103515245u + 12345u;
            f.r = level * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        }
        return x;
    }

    static double Energy(const std::vector<Frame<float>>& x, size_t from, size_t to)
    {
        double e = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            e += static_cast<double>(x[i].l) * x[i].l + static_cast<double>(x[i].r) * x[i].r;
        }
        return e;
    }

    bool MemoryIsSilent() const
    {
        for (uint16_t w : memory)
        {
            if (w != 0)
            {
                return false;
            }
        }
        return true;
    }

    std::vector<uint16_t> memory;
    Reverb reverb;
};

TEST_F(ReverbTest, AmountZeroPassesTheDryAtUnityAndSendsNothing)
{
    ASSERT_TRUE(MemoryIsSilent());
    reverb.SetAmount(0.0f);
    reverb.SetTime(0.95f);
    // The gains start at 0 and ramp over the first block.
    std::vector<Frame<float>> ones(8, Frame<float>{1.0f, -0.5f});
    reverb.Process(ones.data(), ones.size());
    for (size_t i = 0; i < ones.size(); ++i)
    {
        EXPECT_FLOAT_EQ(ones[i].l, (i + 1) / 8.0f);
    }
    const std::vector<Frame<float>> in = Noise(32000, 0.8f);
    const std::vector<Frame<float>> out = Run(in);
    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_EQ(out[i].l, in[i].l) << i;
        ASSERT_EQ(out[i].r, in[i].r) << i;
    }
    EXPECT_TRUE(MemoryIsSilent());
}

// The gains each block ramps to: wet 0.4 / f, dry (1 - a)(1 + a) and send f (1 - (1 - a)^4), with
// f = 0.2 (1 - 0.333 time) and a the amount. A one-sample block reaches them at once, and through an
// empty tank the first sample's path is known: the four input diffusers pass 0.625^4 of the send,
// the low-pass the damping d of that, the two left allpasses -0.625^2 of it. The next, silent
// sample carries the low-pass's remaining (1 - d) share at the wet gain of its own time. So a
// sample pair measures the dry gain, send x wet, and the wet gain at a second time relative to the
// first (the row below's time).
TEST_F(ReverbTest, GainsFollowAmountAndTime)
{
    struct Row
    {
        float amount, time, dry, wet, send;
    };
    const Row rows[] = {
        {0.25f, 0.3f, 0.9375f, 2.221975f, 0.123061f},
        {0.5f, 0.6f, 0.75f, 2.499375f, 0.150038f},
        {0.8f, 0.95f, 0.36f, 2.925474f, 0.136511f},
        {1.0f, 0.45f, 0.0f, 2.352526f, 0.170030f},
        {0.0f, 0.0f, 1.0f, 2.0f, 0.0f},
    };
    const float damping = 0.5f;
    const float path = -0.625f * 0.625f * 0.625f * 0.625f * damping * 0.625f * 0.625f;
    auto near = [](float expected) { return 2e-3f * std::fabs(expected) + 1e-6f; };
    constexpr size_t kRows = sizeof rows / sizeof rows[0];
    for (size_t k = 0; k < kRows; ++k)
    {
        const Row& row = rows[k];
        const Row& next = rows[(k + 1) % kRows];
        SCOPED_TRACE(testing::Message() << "amount " << row.amount << ", time " << row.time);
        auto fresh = [&]
        {
            SetUp();
            reverb.SetAmount(row.amount);
            reverb.SetTime(row.time);
            reverb.SetDamping(damping);
        };

        fresh(); // opposite channels send nothing into the tank: the dry gain alone
        Frame<float> opposite{1.0f, -1.0f};
        reverb.Process(&opposite, 1);
        EXPECT_NEAR(opposite.l, row.dry, near(row.dry));
        EXPECT_NEAR(opposite.r, -row.dry, near(row.dry));

        fresh();
        Frame<float> impulse{1.0f, 1.0f};
        reverb.Process(&impulse, 1);
        const float wetFirst = impulse.l - row.dry;
        EXPECT_NEAR(wetFirst, path * 2.0f * row.send * row.wet, near(path * 2.0f * row.send * row.wet))
            << "send x wet";

        reverb.SetTime(next.time);
        Frame<float> silent{0.0f, 0.0f};
        reverb.Process(&silent, 1);
        if (row.send > 0.0f)
        {
            EXPECT_NEAR(silent.l / wetFirst, (1.0f - damping) * next.wet / row.wet, 4e-3f)
                << "wet at time " << next.time << " relative to time " << row.time;
        }
    }
}

TEST_F(ReverbTest, TailOutlastsTheInputAndLongerTimesDecaySlower)
{
    double late[2];
    const float times[2] = {0.45f, 0.95f};
    for (int k = 0; k < 2; ++k)
    {
        SetUp();
        reverb.SetAmount(0.9f);
        reverb.SetTime(times[k]);
        reverb.SetDamping(0.4f);
        std::vector<Frame<float>> in = Noise(3200, 0.5f); // 0.1 s of noise, then 1.9 s of silence
        in.resize(64000, Frame<float>{0.0f, 0.0f});
        const std::vector<Frame<float>> out = Run(in);
        const double early = Energy(out, 4800, 9600);
        late[k] = Energy(out, 32000, 36800);
        EXPECT_GT(early, 0.0);
        EXPECT_LT(late[k], early) << "time " << times[k];
    }
    EXPECT_GT(late[1], 10.0 * late[0]);
}

TEST_F(ReverbTest, TankKeepsRingingWhenTheAmountDropsToZero)
{
    reverb.SetAmount(0.9f);
    reverb.SetTime(0.95f);
    Run(Noise(16000, 0.5f));
    reverb.SetAmount(0.0f);
    const std::vector<Frame<float>> tail = Run(std::vector<Frame<float>>(32000, Frame<float>{0.0f, 0.0f}));
    const double first = Energy(tail, 0, 8000);
    const double last = Energy(tail, 24000, 32000);
    EXPECT_GT(last, 0.0); // still audible at the full wet gain
    EXPECT_LT(last, first);
}

TEST_F(ReverbTest, OverloadIsStoredAtTheSixteenBitLimits)
{
    struct Case
    {
        float input;
        int16_t stored;
    };
    // The first diffuser's head sits at the write index, which steps back from 0 once per sample:
    // after 8 settling samples the burst lands on word kMemoryWords - 9.
    for (const Case c : {Case{60.0f, 32767}, Case{-60.0f, -32768}})
    {
        SetUp();
        reverb.SetAmount(0.9f);
        reverb.SetTime(0.95f);
        Run(std::vector<Frame<float>>(8, Frame<float>{0.0f, 0.0f})); // gains settle
        Frame<float> burst{c.input, c.input};
        reverb.Process(&burst, 1);
        EXPECT_EQ(static_cast<int16_t>(memory[Reverb::kMemoryWords - 9]), c.stored) << c.input;
        const std::vector<Frame<float>> out = Run(std::vector<Frame<float>>(32000, Frame<float>{0.0f, 0.0f}));
        for (const auto& f : out)
        {
            ASSERT_TRUE(std::isfinite(f.l) && std::isfinite(f.r));
        }
    }
}

TEST_F(ReverbTest, BlocksOfAnySizeSoundTheSameAsSingleSamples)
{
    // With settled gains the only difference between block sizes is how many samples go through
    // the structure at once; the ring wraps and the tank saturates on the bursts.
    std::vector<uint16_t> otherMemory(Reverb::kMemoryWords);
    Reverb other;
    other.Init(otherMemory.data());
    other.Configure(32000.0f);
    for (Reverb* r : {&reverb, &other})
    {
        r->SetAmount(0.8f);
        r->SetTime(0.9f);
        r->SetDamping(0.4f);
    }
    std::vector<Frame<float>> a = Noise(40000, 0.3f);
    for (size_t i = 0; i < a.size(); i += 5000)
        for (size_t j = i; j < i + 200; ++j)
            a[j] = {a[j].l * 12.0f, a[j].r * -12.0f};
    std::vector<Frame<float>> b = a;
    for (Frame<float>& f : a)
        reverb.Process(&f, 1);
    const size_t sizes[] = {1, 24, 4, 7, 13, 3, 16, 5};
    for (size_t i = 0, k = 0; i < b.size(); k = (k + 1) % 8)
    {
        const size_t n = std::min(sizes[k], b.size() - i);
        other.Process(&b[i], n);
        i += n;
    }
    ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(Frame<float>) * a.size()), 0);
    EXPECT_EQ(memory, otherMemory);
    EXPECT_GT(Energy(a, 30000, 40000), 1.0);
}

TEST_F(ReverbTest, SettersClampOutOfRangeValues)
{
    reverb.SetAmount(2.0f);
    reverb.SetTime(-1.0f);
    reverb.SetDamping(std::nanf(""));
    EXPECT_EQ(reverb.amount(), 1.0f);
    EXPECT_EQ(reverb.time(), 0.0f);
    EXPECT_EQ(reverb.damping(), 0.0f);
}

TEST_F(ReverbTest, ProcessDoesNotAllocate)
{
    reverb.SetAmount(0.5f);
    std::vector<Frame<float>> frames = Noise(4096, 0.5f);
    qn::test::AllocationCounter allocations;
    for (size_t i = 0; i < frames.size(); i += 12)
    {
        reverb.Process(&frames[i], std::min<size_t>(12, frames.size() - i));
    }
    EXPECT_EQ(allocations.count(), 0);
}

} // namespace
} // namespace mirel
