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
    int blocksWhole = 0, blocksFinishedAfter = 0, startsFinishedAfter = 0, blocksPartlyAhead = 0;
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
            // Both lane widths, switching between blocks: the grain state is the same either way.
            b.player->UseWideLanes(block % 3 != 0);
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
                b.player->RenderAfterWrite(b.line.get(), t, p, &out[i]);
            }
            (ahead.rendered == n ? blocksWhole : blocksFinishedAfter) += 1;
            blocksPartlyAhead += ahead.apart > 0 ? 1 : 0;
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
    // Blocks where only the grains near the head or the oldest sample followed each write.
    EXPECT_GT(blocksPartlyAhead, 10);
}

// Eight grains per vector give exactly what four give: the same sums to the bit and the same grain
// state, for pools of any size (padding lanes in the last vector), grains in every envelope segment
// and crossing into the next, grains being stolen and falling silent within the run, forward and
// reverse at up to four times speed, reads that wrap around the memory, grains near the write head
// or the oldest sample (the head fade), runs with frozen samples, and lines whose blocks are
// adjacent in memory (one linear address) or not (reads that straddle two blocks).
TYPED_TEST(RenderAheadTest, WideLanesMatchNarrowLanes)
{
    using Line = TypeParam;
    if (!GrainLanes::WideSupported())
        GTEST_SKIP() << "this CPU has no eight-lane vectors";
    constexpr int32_t L = Line::kLength;
    constexpr int kBlockPositions = Line::kItemsPerBlock * (Line::ItemType::Index(2) == 1 ? 2 : 1);
    Lcg rng{77u};
    for (const bool adjacent : {true, false})
    {
        std::vector<uint8_t> memory(kRecordingBytes);
        uint8_t* blocks[kBlockCount];
        for (size_t b = 0; b < kBlockCount; ++b)
            blocks[b] = memory.data() + (adjacent ? b : kBlockCount - 1 - b) * kBlockBytes;
        auto line = std::make_unique<Line>();
        line->Init(blocks);
        for (int i = 0; i < L + 1000 + static_cast<int>(rng.Next() * 1000.0f); ++i)
            line->Write({1.8f * rng.Next() - 0.9f, 1.8f * rng.Next() - 0.9f}, false);

        auto narrow = std::make_unique<GrainLanes>();
        auto wide = std::make_unique<GrainLanes>();
        narrow->SetWide(false);
        wide->SetWide(true);
        ASSERT_FALSE(narrow->Wide());
        ASSERT_TRUE(wide->Wide());
        int moved = 0, near = 0, silenced = 0, changedSegment = 0, wrapped = 0, straddling = 0;
        int continued = 0, keptSilent = 0;
        for (int trial = 0; trial < 600; ++trial)
        {
            const int n = 1 + static_cast<int>(rng.Next() * LineMotion::kMaxSamples);
            const int s = static_cast<int>(rng.Next() * static_cast<float>(n));
            const int e = s + 1 + static_cast<int>(rng.Next() * static_cast<float>(n - s));
            const float frozenShare = trial % 4 == 0 ? rng.Next() : 0.0f;
            LineMotion motion;
            int32_t h = line->head;
            motion.writes[0] = 0;
            for (int t = 0; t < n; ++t)
            {
                const bool writes = rng.Next() >= frozenShare;
                if (writes)
                    h = h == 0 ? L - 1 : h - 1;
                motion.head[t] = h;
                motion.writes[t + 1] = motion.writes[t] + (writes ? 1 : 0);
            }

            const int count = 1 + static_cast<int>(rng.Next() * GrainLanes::kMaxLanes);
            DelayGrain pool[GrainLanes::kMaxLanes];
            for (int i = 0; i < count; ++i)
            {
                DelayGrain& g = pool[i];
                g.Init(32000.0f);
                do
                {
                    const float ratio = (rng.Next() < 0.5f ? -4.0f : 4.0f) * rng.Next();
                    const float where = rng.Next();
                    // Near the head, near the oldest sample, reading across the end of a block, or
                    // anywhere.
                    const int boundary = kBlockPositions * (rng.Next() < 0.5f ? 1 : 2);
                    const float age = where < 0.2f   ? 40.0f + 300.0f * rng.Next()
                                      : where < 0.4f ? static_cast<float>(L) - 340.0f + 300.0f * rng.Next()
                                      : where < 0.6f ? static_cast<float>((boundary - line->head + L) % L) +
                                                           16.0f * rng.Next() - 8.0f
                                                     : static_cast<float>(L) * rng.Next();
                    g.Start<Line>(false, age, ratio, 20.0f + 4000.0f * rng.Next(), rng.Next(), rng.Next(),
                                  rng.Next(), rng.Next());
                    g.position = static_cast<int32_t>(age * 1024.0f); // Start keeps long grains clear
                    // Anywhere in any segment, often just before its end.
                    g.state = static_cast<int32_t>(rng.Next() * 3.0f);
                    g.phase = rng.Next() < 0.3f ? 1.0f - g.slopes[g.state] * 2.0f * rng.Next() : rng.Next();
                    if (rng.Next() < 0.3f)
                        g.FadeOut(1 + static_cast<int32_t>(rng.Next() * 40.0f));
                    if (rng.Next() < 0.2f)
                        g.level = g.fade * 3.0f * rng.Next(); // silent within a few samples
                } while (!g.active() || !g.template ClearOfWrites<Line>(e - s, motion.writes[n]));
                const int64_t reach = g.Reach() * (e - s);
                near += g.position - reach < 256 * 1024 || g.position + reach > (L - 256) * 1024 ? 1 : 0;
                wrapped += line->head + (g.position >> 10) >= L ? 1 : 0;
                const int q = (line->head + (g.position >> 10)) % L;
                straddling += q % kBlockPositions > kBlockPositions - 8 || q % kBlockPositions < 8 ? 1 : 0;
            }

            DelayGrain narrowPool[GrainLanes::kMaxLanes], widePool[GrainLanes::kMaxLanes];
            DelayGrain* narrowGrains[GrainLanes::kMaxLanes];
            DelayGrain* wideGrains[GrainLanes::kMaxLanes];
            for (int i = 0; i < count; ++i)
            {
                narrowPool[i] = widePool[i] = pool[i];
                narrowGrains[i] = &narrowPool[i];
                wideGrains[i] = &widePool[i];
            }
            constexpr int kRoom = LineMotion::kMaxSamples + GrainLanes::kSlack;
            float narrowLeft[kRoom], narrowRight[kRoom];
            for (int t = 0; t < kRoom; ++t)
            {
                narrowLeft[t] = rng.Next() - 0.5f;
                narrowRight[t] = rng.Next() - 0.5f;
            }
            float wideLeft[kRoom], wideRight[kRoom];
            std::memcpy(wideLeft, narrowLeft, sizeof wideLeft);
            std::memcpy(wideRight, narrowRight, sizeof wideRight);
            narrow->Render(narrowGrains, count, line.get(), motion, s, e, narrowLeft, narrowRight);
            wide->Render(wideGrains, count, line.get(), motion, s, e, wideLeft, wideRight);

            ASSERT_EQ(std::memcmp(narrowLeft, wideLeft, sizeof wideLeft), 0) << "trial " << trial;
            ASSERT_EQ(std::memcmp(narrowRight, wideRight, sizeof wideRight), 0) << "trial " << trial;
            ASSERT_EQ(std::memcmp(narrowPool, widePool, sizeof(DelayGrain) * count), 0) << "trial " << trial;
            for (int i = 0; i < count; ++i)
            {
                moved += narrowPool[i].position != pool[i].position ? 1 : 0;
                silenced += narrowPool[i].remaining == 0 ? 1 : 0;
                changedSegment += narrowPool[i].state != pool[i].state ? 1 : 0;
            }

            // A second run from where the first left off, the lanes keeping their state (grains
            // that fell silent stay in their lanes), gives what loading the sounding grains afresh
            // gives, at either width.
            const int e2 = e + 1 + static_cast<int>(rng.Next() * static_cast<float>(n - e + 1));
            if (e2 > n)
                continue;
            DelayGrain freshPool[GrainLanes::kMaxLanes];
            DelayGrain* freshGrains[GrainLanes::kMaxLanes];
            int soundingIndex[GrainLanes::kMaxLanes];
            int sounding = 0;
            bool clear = true;
            for (int i = 0; i < count; ++i)
            {
                if (!narrowPool[i].active())
                    continue;
                clear = clear && narrowPool[i].template ClearOfWrites<Line>(e2 - e, motion.writes[n]);
                freshPool[sounding] = narrowPool[i];
                freshGrains[sounding] = &freshPool[sounding];
                soundingIndex[sounding++] = i;
            }
            if (!clear || sounding == 0)
                continue;
            ASSERT_EQ(narrow->Sounding(), sounding);
            ASSERT_EQ(wide->Sounding(), sounding);
            float freshLeft[kRoom], freshRight[kRoom];
            std::memcpy(freshLeft, narrowLeft, sizeof freshLeft);
            std::memcpy(freshRight, narrowRight, sizeof freshRight);
            auto fresh = std::make_unique<GrainLanes>();
            fresh->SetWide(trial % 2 == 0);
            fresh->Render(freshGrains, sounding, line.get(), motion, e, e2, freshLeft, freshRight);
            narrow->RenderAgain(line.get(), motion, e, e2, narrowLeft, narrowRight);
            wide->RenderAgain(line.get(), motion, e, e2, wideLeft, wideRight);
            ASSERT_EQ(std::memcmp(narrowLeft, freshLeft, sizeof freshLeft), 0) << "trial " << trial;
            ASSERT_EQ(std::memcmp(narrowRight, freshRight, sizeof freshRight), 0) << "trial " << trial;
            ASSERT_EQ(std::memcmp(narrowLeft, wideLeft, sizeof wideLeft), 0) << "trial " << trial;
            ASSERT_EQ(std::memcmp(narrowRight, wideRight, sizeof wideRight), 0) << "trial " << trial;
            ASSERT_EQ(std::memcmp(narrowPool, widePool, sizeof(DelayGrain) * count), 0) << "trial " << trial;
            // The grains still sounding after the first run moved as their copies did.
            for (int j = 0; j < sounding; ++j)
                ASSERT_EQ(std::memcmp(&narrowPool[soundingIndex[j]], &freshPool[j], sizeof(DelayGrain)), 0)
                    << "trial " << trial;
            continued += 1;
            keptSilent += sounding < count ? 1 : 0;
        }
        // The cases the run is meant to cover all came up.
        EXPECT_GT(moved, 8000);
        EXPECT_GT(near, 200);
        EXPECT_GT(silenced, 200);
        EXPECT_GT(changedSegment, 200);
        EXPECT_GT(wrapped, 200);
        EXPECT_GT(straddling, 200);
        EXPECT_GT(continued, 100);
        EXPECT_GT(keptSilent, 20);
    }
}

} // namespace
} // namespace mirel
