#include "dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace mirel
{
namespace
{

// The recording memory as the engine hands it over, filled with a pattern Init must overwrite.
struct Memory
{
    explicit Memory(size_t blockBytes = kBlockBytes)
        : bytes(blockBytes * kBlockCount, 0xA5), blockBytes(blockBytes)
    {
        for (size_t b = 0; b < kBlockCount; ++b)
            blocks[b] = bytes.data() + b * blockBytes;
    }
    std::vector<uint8_t> bytes;
    size_t blockBytes;
    uint8_t* blocks[kBlockCount];
};

// What the line's format makes of a frame: the value a read gives back.
template <typename Line> Frame<float> Quantised(Frame<float> f, int position)
{
    typename Line::ItemType item{};
    item.Store(position, f);
    if constexpr (Line::kChannels == 1)
    {
        const float v = item.Load(position);
        return {v, v};
    }
    else
    {
        return item.Load(position);
    }
}

// A deterministic test signal with distinct channels, spanning most of full scale.
Frame<float> Signal(int n)
{
    const uint32_t h = static_cast<uint32_t>(n) * 2654435761u;
    return {static_cast<float>(static_cast<int>(h >> 16) - 32768) / 36000.0f,
            static_cast<float>(static_cast<int>(h & 0xFFFF) - 32768) / 36000.0f};
}

template <typename Line> void ExpectSilentAfterInit()
{
    Memory memory;
    Line line;
    line.Init(memory.blocks);
    EXPECT_EQ(line.head, 0);
    EXPECT_EQ(line.length, Line::kLength);
    EXPECT_FALSE(line.frozen);
    for (size_t b = 0; b < kBlockCount; ++b)
    {
        for (size_t i = 0; i < kBlockBytes; ++i)
        {
            const uint8_t byte = memory.blocks[b][i];
            uint8_t expected = Line::kResolution == RESOLUTION_MU_LAW_8 ? 0xFF : 0x00;
            if (b == kBlockCount - 1 && i >= kSavedOffset)
                expected = 0x00; // the saved frames, as floats
            else if (Line::kResolution == RESOLUTION_LINEAR_12 && i == kBlockBytes - 1)
                expected = 0xA5; // beyond the last whole 3-byte word: untouched
            ASSERT_EQ(byte, expected) << "block " << b << " byte " << i;
        }
    }
    for (int d : {1, 2, 1000, Line::kLength - 2})
    {
        const Frame<float> f = line.template Read<INTERPOLATION_HERMITE>(d, 0.37f);
        EXPECT_EQ(f.l, 0.0f);
        EXPECT_EQ(f.r, 0.0f);
    }
}

TEST(DelayLine, InitClearsTheMemoryToSilenceOfItsFormat)
{
    ExpectSilentAfterInit<RecordingLine<RESOLUTION_MU_LAW_8, 384000, 2>>();
    ExpectSilentAfterInit<RecordingLine<RESOLUTION_MU_LAW_8, 768000, 1>>();
    ExpectSilentAfterInit<RecordingLine<RESOLUTION_LINEAR_12, 256000, 2>>();
    ExpectSilentAfterInit<RecordingLine<RESOLUTION_LINEAR_12, 512000, 1>>();
    ExpectSilentAfterInit<RecordingLine<RESOLUTION_LINEAR_16, 192000, 2>>();
    ExpectSilentAfterInit<RecordingLine<RESOLUTION_LINEAR_16, 384000, 1>>();
}

// Writes one frame at position 0 of a fresh line and returns the bytes of item 0.
template <typename Line> std::vector<uint8_t> FirstItemBytes(Frame<float> f)
{
    Memory memory;
    Line line;
    line.Init(memory.blocks);
    line.Write(f, false);
    return std::vector<uint8_t>(memory.blocks[0], memory.blocks[0] + Line::ItemType::kBytes);
}

TEST(DelayLine, ByteLayoutOfEachFormat)
{
    using Bytes = std::vector<uint8_t>;
    EXPECT_EQ((FirstItemBytes<RecordingLine<RESOLUTION_MU_LAW_8, 384000, 2>>({0.0f, 1.0f})),
              (Bytes{0xFF, 0x80}));
    EXPECT_EQ((FirstItemBytes<RecordingLine<RESOLUTION_MU_LAW_8, 384000, 2>>({-1.0f, 3.0f})),
              (Bytes{0x00, 0x80}));
    EXPECT_EQ((FirstItemBytes<RecordingLine<RESOLUTION_MU_LAW_8, 768000, 1>>({0.5f, -0.5f})), (Bytes{0xFF}));
    // 16-bit: saturated int16, little-endian, left then right.
    EXPECT_EQ((FirstItemBytes<RecordingLine<RESOLUTION_LINEAR_16, 192000, 2>>({1.0f, -1.0f})),
              (Bytes{0xFF, 0x7F, 0x00, 0x80}));
    EXPECT_EQ((FirstItemBytes<RecordingLine<RESOLUTION_LINEAR_16, 384000, 1>>({0.25f, 0.5f})),
              (Bytes{0x00, 0x30}));
    // 12-bit stereo: left in bits 0-11, right in bits 12-23 (0x400 and 0xC00 -> word 0xC00400).
    EXPECT_EQ((FirstItemBytes<RecordingLine<RESOLUTION_LINEAR_12, 256000, 2>>({0.5f, -0.5f})),
              (Bytes{0x00, 0x04, 0xC0}));
    // 12-bit mono: position 0 is even, so bits 12-23.
    EXPECT_EQ((FirstItemBytes<RecordingLine<RESOLUTION_LINEAR_12, 512000, 1>>({0.5f, 0.5f})),
              (Bytes{0x00, 0x00, 0x40}));
}

TEST(DelayLine, TwelveBitMonoWritesOneHalfOfAWordAndKeepsTheOther)
{
    Memory memory;
    RecordingLine<RESOLUTION_LINEAR_12, 512000, 1> line;
    line.Init(memory.blocks);
    line.Write({0.0f, 0.0f}, false); // position 0
    // The head now walks down from the odd position 511999 to the even 511998: one word.
    line.Write({-0.25f, -0.25f}, false);
    const uint8_t* word = memory.blocks[2] + (511998 / 2 - 2 * 87381) * 3;
    EXPECT_EQ(word[0], 0x00);
    EXPECT_EQ(word[1], 0x0E); // odd position: bits 0-11 = 0xE00 (-512)
    EXPECT_EQ(word[2], 0x00);
    line.Write({0.5f, 0.5f}, false);
    EXPECT_EQ(word[0], 0x00);
    EXPECT_EQ(word[1], 0x0E); // the odd half is kept
    EXPECT_EQ(word[2], 0x40); // even position: bits 12-23 = 0x400
    EXPECT_EQ(line.Read<INTERPOLATION_HERMITE>(1, 0.0f).l, 0.5f);
    EXPECT_EQ(line.Read<INTERPOLATION_HERMITE>(2, 0.0f).l, -0.25f);
}

// Records more than a whole buffer and checks every read against the history of what was written:
// addressing by age, block ends (fast and per-position paths), the guard copies at the wrap.
template <typename Line> void ExpectReadsFollowTheHistory(size_t blockBytes = kBlockBytes)
{
    Memory memory(blockBytes);
    Line line;
    line.Init(memory.blocks);
    const int length = Line::kLength;
    const int total = length + length / 3 + 5;
    std::vector<Frame<float>> history; // history[k]: the frame written k + 1 samples ago
    history.reserve(length + 1);
    std::vector<Frame<float>> all(total);
    for (int n = 0; n < total; ++n)
    {
        const int position = line.head;
        all[n] = Quantised<Line>(Signal(n), position);
        line.Write(Signal(n), false);
    }
    for (int age = 1; age <= length; ++age)
        history.push_back(all[total - age]);
    // The guard positions mirror positions 0..3 byte for byte.
    const typename Line::ItemType* items[2];
    for (int p = 0; p < 4; ++p)
    {
        const int a = Line::ItemType::Index(p), b = Line::ItemType::Index(p + length);
        const int perBlock = Line::kItemsPerBlock;
        items[0] =
            reinterpret_cast<const typename Line::ItemType*>(memory.blocks[a / perBlock]) + a % perBlock;
        items[1] =
            reinterpret_cast<const typename Line::ItemType*>(memory.blocks[b / perBlock]) + b % perBlock;
        ASSERT_EQ(std::memcmp(items[0], items[1], Line::ItemType::kBytes), 0) << p;
    }
    auto at = [&](int age) { return history[(age == 0 ? length : age) - 1]; };
    for (int d = 1; d <= length - 2; ++d)
    {
        const float t = (d % 7) / 7.0f;
        const Frame<float> f = line.template Read<INTERPOLATION_HERMITE>(d, t);
        const float l = InterpolateHermite(at(d - 1).l, at(d).l, at(d + 1).l, at(d + 2).l, t);
        const float r = InterpolateHermite(at(d - 1).r, at(d).r, at(d + 1).r, at(d + 2).r, t);
        ASSERT_EQ(f.l, l) << "delay " << d << " head " << line.head;
        ASSERT_EQ(f.r, r) << "delay " << d << " head " << line.head;
        if (t == 0.0f)
        {
            ASSERT_EQ(f.l, at(d).l) << d;
        }
        // Four reads at once: this one and three of other ages and fractions.
        if (d + 40 <= length - 2)
        {
            const tarnlib::Int4 fixed = {d * 1024 + (d % 7) * 1024 / 7, (d + 13) * 1024 + 1023,
                                         (d + 40) * 1024, (d + 1) * 1024 + 517};
            tarnlib::Float4 fourLeft, fourRight;
            line.ReadFour(fixed, &fourLeft, &fourRight);
            for (int m = 0; m < 4; ++m)
            {
                const Frame<float> one = line.template Read<INTERPOLATION_HERMITE>(
                    fixed[m] >> 10, static_cast<float>(fixed[m] & 1023) / 1024.0f);
                ASSERT_EQ(fourLeft[m], one.l) << "delay " << d << " lane " << m;
                ASSERT_EQ(fourRight[m], one.r) << "delay " << d << " lane " << m;
            }
        }
        // The four positions of the same read, decoded at once (scaled by kTapScale).
        tarnlib::Float4 tapsLeft, tapsRight;
        line.LoadTaps(Line::QuadStart(line.head, d), &tapsLeft, &tapsRight);
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_EQ(tapsLeft[k] / Line::kTapScale, at(d - 1 + k).l) << "delay " << d << " tap " << k;
            if (Line::kChannels == 2)
            {
                ASSERT_EQ(tapsRight[k] / Line::kTapScale, at(d - 1 + k).r) << "delay " << d << " tap " << k;
            }
        }
    }
    // Delays beyond the buffer wrap around it instead of reading outside the memory.
    const Frame<float> wrapped = line.template Read<INTERPOLATION_HERMITE>(3 * length + 5, 0.0f);
    EXPECT_EQ(wrapped.l, at(5).l);
    const Frame<float> negative = line.template Read<INTERPOLATION_HERMITE>(-length + 5, 0.0f);
    EXPECT_EQ(negative.l, at(5).l);
}

TEST(DelayLine, ReadsAndTheirTapsFollowTheHistoryAcrossBlockEndsAndTheWrap)
{
    ExpectReadsFollowTheHistory<RecordingLine<RESOLUTION_MU_LAW_8, 384000, 2>>();
    ExpectReadsFollowTheHistory<RecordingLine<RESOLUTION_MU_LAW_8, 768000, 1>>();
    ExpectReadsFollowTheHistory<RecordingLine<RESOLUTION_LINEAR_12, 256000, 2>>();
    ExpectReadsFollowTheHistory<RecordingLine<RESOLUTION_LINEAR_12, 512000, 1>>();
    ExpectReadsFollowTheHistory<RecordingLine<RESOLUTION_LINEAR_16, 192000, 2>>();
    ExpectReadsFollowTheHistory<RecordingLine<RESOLUTION_LINEAR_16, 384000, 1>>();
}

TEST(DelayLine, EncodingSaturatesAndDecodesToItsResolution)
{
    struct Case
    {
        float in;
        float mu, twelve, sixteen;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 0.98035f, 2047.0f / 2048.0f, 32767.0f / 32768.0f},
        {-1.0f, -0.98035f, -1.0f, -1.0f},
        {7.0f, 0.98035f, 2047.0f / 2048.0f, 32767.0f / 32768.0f},
        {-0.5f, -0.5116f, -0.5f, -0.5f},
        {0.1f, 0.09949f, 204.0f / 2048.0f, 3276.0f / 32768.0f},
        {-0.1f, -0.09949f, -205.0f / 2048.0f, -3276.0f / 32768.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ((Quantised<RecordingLine<RESOLUTION_MU_LAW_8, 384000, 2>>({c.in, -c.in}, 0).l), c.mu)
            << c.in;
        EXPECT_EQ((Quantised<RecordingLine<RESOLUTION_LINEAR_12, 256000, 2>>({c.in, 0}, 0).l), c.twelve)
            << c.in;
        EXPECT_EQ((Quantised<RecordingLine<RESOLUTION_LINEAR_12, 512000, 1>>({c.in, c.in}, 1).l), c.twelve)
            << c.in;
        EXPECT_EQ((Quantised<RecordingLine<RESOLUTION_LINEAR_16, 192000, 2>>({0, c.in}, 0).r), c.sixteen)
            << c.in;
    }
}

// A small 16-bit line whose recording spans two blocks, so freezes and wraps are quick to walk.
using SmallLine = DelayLine<RESOLUTION_LINEAR_16, 1500, 2, 4096, 3>;

// Four reads at once must not rely on their caller for the range of their delays: with the write
// position at 0, a delay of 0 would address the position before the memory.
TEST(DelayLine, FourReadsWrapWhateverTheirDelays)
{
    Memory memory(4096);
    SmallLine line;
    line.Init(memory.blocks);
    for (int n = 0; n < SmallLine::kLength; ++n)
        line.Write(Signal(n), false);
    ASSERT_EQ(line.head, 0);
    // The first case alone stays on the fast path: every other lane is in range.
    const tarnlib::Int4 cases[] = {
        {0, 512, 1024, 5 * 1024 + 77},
        {0, 512, -3 * 1024 + 5, INT32_MIN},
        {(SmallLine::kLength + 7) * 1024 + 100, SmallLine::kLength * 1024, 1023, INT32_MAX},
        {1024, -1, 5 * SmallLine::kLength * 1024, (SmallLine::kLength + 1) * 1024}};
    for (const tarnlib::Int4& fixed : cases)
    {
        tarnlib::Float4 left, right;
        line.ReadFour(fixed, &left, &right);
        for (int m = 0; m < 4; ++m)
        {
            const Frame<float> one = line.Read<INTERPOLATION_HERMITE>(
                fixed[m] >> 10, static_cast<float>(fixed[m] & 1023) / 1024.0f);
            EXPECT_EQ(left[m], one.l) << fixed[m];
            EXPECT_EQ(right[m], one.r) << fixed[m];
        }
    }
}

TEST(DelayLine, SmallLineAlsoReadsAcrossItsBlockEnd)
{
    ExpectReadsFollowTheHistory<SmallLine>(4096);
}

TEST(DelayLine, FreezeHoldsTheRecordingAndReleaseCrossfadesFromTheFrozenInput)
{
    Memory memory(4096);
    SmallLine line;
    line.Init(memory.blocks);
    for (int n = 0; n < 100; ++n)
        line.Write({0.25f, -0.25f}, false);
    EXPECT_EQ(line.written, 100);
    const int head = line.head;

    // Three frozen samples: kept, nothing recorded, head still.
    const Frame<float> frozen[3] = {{0.5f, -0.5f}, {0.4f, -0.4f}, {0.3f, -0.3f}};
    for (const Frame<float>& f : frozen)
    {
        line.Write(f, true);
        EXPECT_EQ(line.head, head);
        EXPECT_EQ(line.written, 0);
        EXPECT_EQ(line.Read<INTERPOLATION_HERMITE>(1, 0.0f).l, 0.25f);
    }
    EXPECT_EQ(line.savedCount, 3);
    EXPECT_TRUE(line.frozen);

    // Release: the next three samples fade from the frozen frames into the live input of 0.
    for (int n = 0; n < 5; ++n)
        line.Write({0.0f, 0.0f}, false);
    EXPECT_EQ(line.fadeLength, 3);
    EXPECT_EQ(line.savedCount, 0);
    EXPECT_EQ(line.written, 5);
    const float expectedLeft[5] = {0.5f, 0.4f * Smoothstep(2.0f / 3.0f), 0.3f * Smoothstep(1.0f / 3.0f), 0.0f,
                                   0.0f};
    for (int k = 0; k < 5; ++k)
    {
        const Frame<float> f = line.Read<INTERPOLATION_HERMITE>(5 - k, 0.0f);
        EXPECT_NEAR(f.l, expectedLeft[k], 1.0 / 32768) << k;
        EXPECT_NEAR(f.r, -expectedLeft[k], 1.0 / 32768) << k;
    }
    EXPECT_EQ(line.Read<INTERPOLATION_HERMITE>(1, 0.0f).l, 0.0f);
    EXPECT_EQ(line.Read<INTERPOLATION_HERMITE>(6, 0.0f).l, 0.25f); // before the freeze
}

TEST(DelayLine, LongFreezeKeepsTheFirst256FramesAndFadesOver256Samples)
{
    Memory memory(4096);
    SmallLine line;
    line.Init(memory.blocks);
    for (int n = 0; n < 1000; ++n)
        line.Write({n / 1000.0f, 0.5f}, true);
    EXPECT_EQ(line.savedCount, 256);
    EXPECT_EQ(line.saved[255].l, 255 / 1000.0f);
    EXPECT_EQ(line.head, 0);
    for (int n = 0; n < 300; ++n)
        line.Write({-0.5f, -0.5f}, false);
    EXPECT_EQ(line.fadeLength, 256);
    // Written 300, 299, ... samples ago: the fade's first sample, its last one, then live input.
    const Frame<float> first = line.Read<INTERPOLATION_HERMITE>(300, 0.0f);
    EXPECT_NEAR(first.l, 0.0f, 1.0 / 32768);
    EXPECT_NEAR(first.r, 0.5f, 1.0 / 32768);
    const float t = Smoothstep(1.0f / 256.0f);
    EXPECT_NEAR(line.Read<INTERPOLATION_HERMITE>(300 - 255, 0.0f).l, -0.5f + (0.255f + 0.5f) * t,
                1.0 / 32768);
    EXPECT_EQ(line.Read<INTERPOLATION_HERMITE>(300 - 256, 0.0f).l, -0.5f);
    // The fade is monotonic from the frozen right channel to the live one.
    for (int d = 300; d > 44; --d)
        EXPECT_GE(line.Read<INTERPOLATION_HERMITE>(d, 0.0f).r,
                  line.Read<INTERPOLATION_HERMITE>(d - 1, 0.0f).r);
}

// A line restored from the memory of a frozen one carries on exactly as the original would: its
// saved frames survive new frozen input, and the release crossfades from them.
TEST(DelayLine, RestoredMemoryHeldFrozenBehavesAsTheOriginal)
{
    Memory original(4096), restored(4096);
    SmallLine a, b;
    a.Init(original.blocks);
    b.Init(restored.blocks);
    for (int n = 0; n < 500; ++n)
        a.Write(Signal(n), false);
    for (int n = 0; n < 400; ++n)
        a.Write(Signal(1000 + n), true);

    std::memcpy(restored.bytes.data(), original.bytes.data(), original.bytes.size());
    b.head = a.head;
    b.Hold();
    for (int n = 0; n < 300; ++n) // both stay frozen on other input
    {
        a.Write(Signal(5000 + n), true);
        b.Write(Signal(7000 + n), true);
    }
    EXPECT_EQ(restored.bytes, original.bytes) << "the saved frames were rewritten";
    for (int n = 0; n < 300; ++n)
    {
        a.Write(Signal(9000 + n), false);
        b.Write(Signal(9000 + n), false);
    }
    EXPECT_EQ(b.fadeLength, 256);
    EXPECT_EQ(restored.bytes, original.bytes) << "the release must crossfade from the same frames";
}

TEST(DelayLine, WrittenRestartsOnFreezeAndAfterAWholeBuffer)
{
    Memory memory(4096);
    SmallLine line;
    line.Init(memory.blocks);
    for (int n = 0; n < SmallLine::kLength - 1; ++n)
        line.Write({0.1f, 0.1f}, false);
    EXPECT_EQ(line.written, SmallLine::kLength - 1);
    EXPECT_EQ(line.head, 1);
    line.Write({0.1f, 0.1f}, false);
    EXPECT_EQ(line.written, 0);
    EXPECT_EQ(line.head, 0);
    line.Write({0.1f, 0.1f}, false);
    EXPECT_EQ(line.written, 1);
    EXPECT_EQ(line.head, SmallLine::kLength - 1);
    line.Write({0.1f, 0.1f}, true);
    EXPECT_EQ(line.written, 0);
}

} // namespace
} // namespace mirel
