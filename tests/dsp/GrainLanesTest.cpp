#include "dsp/DelayLine.h"
#include "dsp/GranularPlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace mirel
{
namespace
{

// One player over its own recording, with its own random generator.
template <typename Line> struct Voice
{
    explicit Voice(float rate) : memory(kRecordingBytes)
    {
        for (size_t b = 0; b < kBlockCount; ++b)
            blocks[b] = memory.data() + b * kBlockBytes;
        line->Init(blocks);
        player->Init(rate);
    }
    std::vector<uint8_t> memory;
    uint8_t* blocks[kBlockCount];
    std::unique_ptr<Line> line = std::make_unique<Line>();
    std::unique_ptr<DelayGranularPlayer> player = std::make_unique<DelayGranularPlayer>();
    tarnlib::RandomState random;
};

struct Lcg
{
    uint32_t s;
    float Next()
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
};

template <typename Line> class RenderAheadTest : public ::testing::Test
{
};

using Lines = ::testing::Types<
    RecordingLine<RESOLUTION_MU_LAW_8, 384000, 2>, RecordingLine<RESOLUTION_MU_LAW_8, 768000, 1>,
    RecordingLine<RESOLUTION_LINEAR_12, 256000, 2>, RecordingLine<RESOLUTION_LINEAR_12, 512000, 1>,
    RecordingLine<RESOLUTION_LINEAR_16, 192000, 2>, RecordingLine<RESOLUTION_LINEAR_16, 384000, 1>>;
TYPED_TEST_SUITE(RenderAheadTest, Lines);

// Rendering a block ahead of its writes, and finishing it sample by sample after the writes where
// the player stops short, gives exactly what rendering every sample after its write gives: the
// same output to the bit, the same grains, the same random draws. The run covers dense and sparse
// starts, starts inside blocks, freezes, reverse and fast grains that reach the head or the oldest
// sample, reads that wrap around the memory, and stolen grains fading out.
TYPED_TEST(RenderAheadTest, MatchesRenderingEachSampleAfterItsWrite)
{
    using Line = TypeParam;
    const float rate = 48000.0f; // long enough grains to travel a whole buffer past the head
    Voice<Line> a(rate), b(rate);
    for (int i = 0; i < Line::kLength + 8; ++i)
    {
        const Frame<float> f = {0.6f * std::sin(0.0137f * i), 0.5f * std::sin(0.0071f * i + 1.0f)};
        a.line->Write(f, false);
        b.line->Write(f, false);
    }
    Lcg rng{2024u};
    int blocksWhole = 0, blocksFinishedAfter = 0, startsFinishedAfter = 0;
    bool frozen = false;
    for (int block = 0; block < 7500; ++block)
    {
        const int n = 1 + static_cast<int>(rng.Next() * DelayGranularPlayer::kMaxAhead);
        // Sections of about half a second: dense long grains, sparse short ones, then fast
        // grains in both directions that end at the head or at the oldest sample (or, reverse and
        // long, start at the head), on a running and on a mostly frozen line, and reverse grains
        // started on a frozen line that run off the oldest sample once it is released.
        const int section = block / 1000 % 5;
        const bool fast = section == 2 || section == 3;
        Parameters p{};
        const float where = rng.Next(); // the newest or the oldest end, or anywhere
        p.time = {where < 0.3f ? 0.0f : (where < 0.6f ? 1.0f : rng.Next()), 0.2f, 0.0f, false};
        const float size = fast ? (rng.Next() < 0.5f ? 0.15f * rng.Next() : 0.5f + 0.2f * rng.Next())
                                : (section == 1 ? rng.Next() : (rng.Next() < 0.5f ? 0.02f : 0.97f));
        p.size = {size, fast ? 0.0f : -0.3f, 0.0f, false};
        p.shape = {rng.Next(), 0.3f, 0.0f, false};
        p.pitch = {fast ? 12.0f + 12.0f * rng.Next() : 0.0f, rng.Next() < 0.5f ? 0.0f : 0.4f, 0.0f, false};
        const float density = section == 1 ? 0.002f : 0.05f;
        const float toggle = section == 3 ? 0.03f : 0.004f;
        if (section == 4)
        {
            p.size = {0.1f, 0.0f, 0.0f, false};
            p.pitch = {0.0f, 0.0f, 0.0f, false};
            frozen = block % 1000 < 500;
        }

        Frame<float> in[DelayGranularPlayer::kMaxAhead];
        bool freeze[DelayGranularPlayer::kMaxAhead];
        TriggerGenerator::Output triggers[DelayGranularPlayer::kMaxAhead];
        for (int i = 0; i < n; ++i)
        {
            in[i] = {rng.Next() - 0.5f, rng.Next() - 0.5f};
            if (section != 4 && rng.Next() < toggle)
                frozen = !frozen;
            freeze[i] = frozen;
            triggers[i] = {rng.Next() < density, false, rng.Next(), rng.Next() < 0.5f ? 1.0f : 0.0f, 0.0f};
        }

        Frame<float> expected[DelayGranularPlayer::kMaxAhead];
        {
            tarnlib::Random::Scope scope(a.random);
            for (int i = 0; i < n; ++i)
            {
                a.line->Write(in[i], freeze[i]);
                expected[i] = {0.0f, 0.0f};
                a.player->Render(a.line.get(), triggers[i], p, &expected[i]);
            }
        }
        Frame<float> out[DelayGranularPlayer::kMaxAhead] = {};
        {
            tarnlib::Random::Scope scope(b.random);
            const DelayGranularPlayer::Ahead ahead =
                b.player->RenderAhead(b.line.get(), triggers, freeze, p, n, out);
            for (int i = 0; i < n; ++i)
            {
                b.line->Write(in[i], freeze[i]);
                if (i < ahead.rendered)
                    continue;
                TriggerGenerator::Output t = triggers[i];
                if (i == ahead.rendered && ahead.started)
                    t.trigger = false;
                b.player->Render(b.line.get(), t, p, &out[i]);
            }
            (ahead.rendered == n ? blocksWhole : blocksFinishedAfter) += 1;
            startsFinishedAfter += ahead.started ? 1 : 0;
        }

        ASSERT_EQ(std::memcmp(expected, out, sizeof(Frame<float>) * n), 0) << "block " << block;
        ASSERT_EQ(std::memcmp(a.player->grains, b.player->grains, sizeof a.player->grains), 0)
            << "block " << block;
        for (int g = 0; g < 32; ++g)
            ASSERT_EQ(a.player->order[g] - a.player->grains, b.player->order[g] - b.player->grains);
        ASSERT_EQ(a.player->sinceStart, b.player->sinceStart);
        ASSERT_EQ(a.random.state, b.random.state);
    }
    // Both ways of finishing a block were taken.
    EXPECT_GT(blocksWhole, 3000);
    EXPECT_GT(blocksFinishedAfter, 10);
    EXPECT_GT(startsFinishedAfter, 0);
}

} // namespace
} // namespace mirel
