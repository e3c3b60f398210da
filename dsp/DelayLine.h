#pragma once

#include "dsp/DspMath.h"
#include "dsp/Frame.h"
#include "dsp/MuLaw.h"
#include "dsp/Parameters.h"
#include "dsp/Simd.h"
#include "dsp/Tables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mirel
{

// The recording memory: three blocks of 262144 bytes, shared by every quality's lines.
constexpr size_t kBlockBytes = 262144;
constexpr size_t kBlockCount = 3;
constexpr size_t kRecordingBytes = kBlockBytes * kBlockCount; // 786432
// Frames that arrive during the first 256 samples of a freeze, kept at the end of the last block
// (byte offset 260096 = 262144 - 256 * 8), beyond every line's guard positions.
constexpr int kSavedFrames = 256;
constexpr size_t kSavedOffset = kBlockBytes - kSavedFrames * sizeof(Frame<float>);

// The storage unit of a line. Every item is a byte array with the exact little-endian layout of the
// recording, so a snapshot of the raw memory is the same on every platform. Store encodes one sample
// (mono, from the average of both channels) or one frame; position only matters for the 12-bit mono
// word, which holds two positions.
template <Resolution res, int channels> struct Item;

namespace detail
{

inline int16_t MonoInt16(Frame<float> f)
{
    return FloatToInt16((f.l + f.r) * 0.5f); // = trunc((l + r) * 16384), saturated
}

inline int Twelve(int16_t v)
{
    return (v >> 4) & 0x0FFF; // top 12 bits, two's complement
}

inline float DecodeTwelve(int field)
{
    return static_cast<float>(((field & 0x0FFF) ^ 0x0800) - 0x0800) * (1.0f / 2048.0f);
}

inline float DecodeSixteen(uint8_t lo, uint8_t hi)
{
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)))) *
           (1.0f / 32768.0f);
}

inline void StoreSixteen(uint8_t* bytes, int16_t v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    bytes[0] = static_cast<uint8_t>(u & 0xFF);
    bytes[1] = static_cast<uint8_t>(u >> 8);
}

} // namespace detail

// One mu-law byte per sample.
template <> struct Item<RESOLUTION_MU_LAW_8, 1>
{
    static constexpr int kBytes = 1;
    static constexpr int Index(int position) { return position; }
    void Store(int, Frame<float> frame) { code = EncodeMuLaw(detail::MonoInt16(frame)); }
    float Load(int) const { return lut_ulaw_f[code]; }
    uint8_t code;
};

// Left byte, then right byte.
template <> struct Item<RESOLUTION_MU_LAW_8, 2>
{
    static constexpr int kBytes = 2;
    static constexpr int Index(int position) { return position; }
    void Store(int, Frame<float> frame)
    {
        codes[0] = EncodeMuLaw(FloatToInt16(frame.l));
        codes[1] = EncodeMuLaw(FloatToInt16(frame.r));
    }
    Frame<float> Load(int) const { return {lut_ulaw_f[codes[0]], lut_ulaw_f[codes[1]]}; }
    uint8_t codes[2];
};

// A 24-bit little-endian word for positions 2k (bits 12-23) and 2k + 1 (bits 0-11).
template <> struct Item<RESOLUTION_LINEAR_12, 1>
{
    static constexpr int kBytes = 3;
    static constexpr int Index(int position) { return position >> 1; }
    void Store(int position, Frame<float> frame)
    {
        const int v = detail::Twelve(detail::MonoInt16(frame));
        if ((position & 1) == 0)
        {
            bytes[1] = static_cast<uint8_t>((bytes[1] & 0x0F) | ((v & 0x0F) << 4));
            bytes[2] = static_cast<uint8_t>(v >> 4);
        }
        else
        {
            bytes[0] = static_cast<uint8_t>(v & 0xFF);
            bytes[1] = static_cast<uint8_t>((bytes[1] & 0xF0) | (v >> 8));
        }
    }
    int Word() const { return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16); }
    float Load(int position) const
    {
        const int word = Word();
        return detail::DecodeTwelve((position & 1) == 0 ? word >> 12 : word);
    }
    // Positions position .. position + 3 from the two or three consecutive words starting here.
    void LoadFour(int position, float* samples) const
    {
        const Item* words = this;
        const int w0 = words[0].Word();
        const int w1 = words[1].Word();
        if ((position & 1) == 0)
        {
            samples[0] = detail::DecodeTwelve(w0 >> 12);
            samples[1] = detail::DecodeTwelve(w0);
            samples[2] = detail::DecodeTwelve(w1 >> 12);
            samples[3] = detail::DecodeTwelve(w1);
        }
        else
        {
            const int w2 = words[2].Word();
            samples[0] = detail::DecodeTwelve(w0);
            samples[1] = detail::DecodeTwelve(w1 >> 12);
            samples[2] = detail::DecodeTwelve(w1);
            samples[3] = detail::DecodeTwelve(w2 >> 12);
        }
    }
    uint8_t bytes[3];
};

// A 24-bit little-endian word: bits 0-11 left, bits 12-23 right.
template <> struct Item<RESOLUTION_LINEAR_12, 2>
{
    static constexpr int kBytes = 3;
    static constexpr int Index(int position) { return position; }
    void Store(int, Frame<float> frame)
    {
        const int l = detail::Twelve(FloatToInt16(frame.l));
        const int r = detail::Twelve(FloatToInt16(frame.r));
        bytes[0] = static_cast<uint8_t>(l & 0xFF);
        bytes[1] = static_cast<uint8_t>((l >> 8) | ((r & 0x0F) << 4));
        bytes[2] = static_cast<uint8_t>(r >> 4);
    }
    Frame<float> Load(int) const
    {
        const int word = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
        return {detail::DecodeTwelve(word), detail::DecodeTwelve(word >> 12)};
    }
    uint8_t bytes[3];
};

// int16 little-endian per sample.
template <> struct Item<RESOLUTION_LINEAR_16, 1>
{
    static constexpr int kBytes = 2;
    static constexpr int Index(int position) { return position; }
    void Store(int, Frame<float> frame) { detail::StoreSixteen(bytes, detail::MonoInt16(frame)); }
    float Load(int) const { return detail::DecodeSixteen(bytes[0], bytes[1]); }
    uint8_t bytes[2];
};

// int16 little-endian, left then right.
template <> struct Item<RESOLUTION_LINEAR_16, 2>
{
    static constexpr int kBytes = 4;
    static constexpr int Index(int position) { return position; }
    void Store(int, Frame<float> frame)
    {
        detail::StoreSixteen(bytes, FloatToInt16(frame.l));
        detail::StoreSixteen(bytes + 2, FloatToInt16(frame.r));
    }
    Frame<float> Load(int) const
    {
        return {detail::DecodeSixteen(bytes[0], bytes[1]), detail::DecodeSixteen(bytes[2], bytes[3])};
    }
    uint8_t bytes[4];
};

// Circular recording of the input in a reduced-resolution format over memory handed in by the
// owner. The write position moves backwards: position head + d holds the sample written d samples
// ago. Positions length .. length + 3 mirror positions 0..3 so that a four-point read starting
// anywhere below length never wraps. While freeze is high the recording is held; on release the
// first samples crossfade from the audio that arrived when the freeze began into the live input.
template <Resolution res, int length_, int channels, size_t blockBytes, size_t blockCount> class DelayLine
{
public:
    using ItemType = Item<res, channels>;
    static constexpr Resolution kResolution = res;
    static constexpr int kLength = length_; // samples (mono) or frames (stereo)
    static constexpr int kChannels = channels;
    static constexpr int kItemsPerBlock = static_cast<int>(blockBytes / ItemType::kBytes);

    static_assert(channels == 1 || channels == 2, "mono or stereo");
    static_assert(sizeof(ItemType) == ItemType::kBytes, "items are packed byte arrays");
    static_assert(blockCount >= 1 && blockBytes >= kSavedFrames * sizeof(Frame<float>), "room for saved");
    // The guard positions fit, and the last block's items end before the saved frames.
    static_assert(ItemType::Index(length_ + 3) / kItemsPerBlock < static_cast<int>(blockCount), "fits");
    static_assert(ItemType::Index(length_ + 3) / kItemsPerBlock < static_cast<int>(blockCount) - 1 ||
                      static_cast<size_t>(ItemType::Index(length_ + 3) % kItemsPerBlock + 1) *
                              ItemType::kBytes <=
                          blockBytes - kSavedFrames * sizeof(Frame<float>),
                  "items stay clear of the saved frames");

    DelayLine() = default;
    // Two lines with one head over the same memory would be a bug.
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Takes the blocks (blockCount pointers to blockBytes each, owned by the caller) and clears the
    // recording to silence in this line's format.
    void Init(uint8_t** memory)
    {
        for (size_t b = 0; b < blockCount; ++b)
            blocks[b] = memory[b];
        bool adjacent = kItemsPerBlock * ItemType::kBytes == static_cast<int>(blockBytes);
        for (size_t b = 1; b < blockCount; ++b)
            adjacent = adjacent && blocks[b] == blocks[b - 1] + blockBytes;
        linear_ = adjacent ? blocks[0] : nullptr;
        saved = reinterpret_cast<Frame<float>*>(blocks[blockCount - 1] + (blockBytes - kSavedBytes));
        head = 0;
        savedCount = 0;
        fadeLength = 0;
        written = 0;
        length = length_;
        frozen = false;
        for (size_t b = 0; b < blockCount; ++b)
        {
            if (res == RESOLUTION_MU_LAW_8)
                std::memset(blocks[b], 0xFF, blockBytes); // the code of silence
            else if (res == RESOLUTION_LINEAR_16)
                std::memset(blocks[b], 0, blockBytes);
            else
                std::memset(blocks[b], 0, kItemsPerBlock * ItemType::kBytes); // whole words only
        }
        std::memset(static_cast<void*>(saved), 0, kSavedBytes);
    }

    // Carries on frozen after the memory was restored from a snapshot taken while frozen: the frames
    // that arrived when that freeze began are part of the restored memory, so they are kept (not
    // replaced by whatever arrives now) and a release crossfades from them into the live input.
    void Hold()
    {
        frozen = true;
        savedCount = kSavedFrames;
        written = 0;
    }

    // One sample.
    void Write(Frame<float> frame, bool freeze)
    {
        if (freeze)
        {
            if (!frozen)
            {
                saved[0] = frame;
                savedCount = 1;
            }
            else if (savedCount < kSavedFrames)
            {
                saved[savedCount] = frame;
                ++savedCount;
            }
            written = 0;
            frozen = true;
            return;
        }
        if (frozen && savedCount > 0)
            fadeLength = savedCount;
        if (savedCount > 0)
        {
            // The first sample after a release is the first frozen frame; the live input takes over
            // along a smoothstep.
            const float t = Smoothstep(static_cast<float>(savedCount) / static_cast<float>(fadeLength));
            const Frame<float>& s = saved[fadeLength - savedCount];
            frame.l += (s.l - frame.l) * t;
            frame.r += (s.r - frame.r) * t;
            --savedCount;
        }
        Store(head, frame);
        if (head <= 3)
            Store(head + length_, frame);
        head = head == 0 ? length_ - 1 : head - 1;
        written = written > length_ - 2 ? 0 : written + 1;
        frozen = false;
    }

    // The recording delay + fraction samples back (delay 1, fraction 0 is the newest sample), by
    // 4-point Hermite interpolation. Mono lines give the same value on both channels. Delays outside
    // 1..length wrap around the recording instead of leaving it.
    template <Interpolation interpolation> Frame<float> Read(int delay, float fraction) const
    {
        static_assert(interpolation == INTERPOLATION_HERMITE, "only Hermite reads are used");
        Frame<float> q[4];
        LoadQuadInRange(QuadStart(head, delay), q);
        if (channels == 1)
        {
            const float v = InterpolateHermite(q[0].l, q[1].l, q[2].l, q[3].l, fraction);
            return {v, v};
        }
        return {InterpolateHermite(q[0].l, q[1].l, q[2].l, q[3].l, fraction),
                InterpolateHermite(q[0].r, q[1].r, q[2].r, q[3].r, fraction)};
    }

    // The first of the four positions a read of `delay` samples back uses, with the write position
    // at writeHead: 0..length - 1.
    static int QuadStart(int writeHead, int delay)
    {
        int i;
        if (static_cast<unsigned>(delay) <= static_cast<unsigned>(length_))
        {
            i = writeHead + delay - 1; // -1 .. 2 length - 1
            if (i >= length_)
                i -= length_;
            else if (i < 0)
                i += length_;
        }
        else
        {
            i = Wrap(static_cast<int64_t>(writeHead) + delay - 1);
        }
        return i;
    }

    // Four reads at once, lane m giving Read(f[m] >> 10, (f[m] & 1023) / 1024): delays in samples
    // with ten fractional bits. Mono lines give the same on both. Any delay is safe: those outside
    // 1 .. length (a delay below one sample included) wrap around the recording as Read's do.
    __attribute__((always_inline)) void ReadFour(tarnlib::Int4 f, tarnlib::Float4* left,
                                                 tarnlib::Float4* right) const
    {
        const tarnlib::Int4 delay = f >> 10;
        tarnlib::Int4 q = head + delay - 1; // as QuadStart: 0 .. 2 length - 2 for delays of 1 .. length
        q -= (q >= length_) & length_;
        if (tarnlib::Any((tarnlib::Int4)((tarnlib::UInt4)(delay - 1) >= static_cast<unsigned>(length_))))
        {
            for (int m = 0; m < 4; ++m)
                q[m] = QuadStart(head, delay[m]);
        }
        const tarnlib::Float4 fraction =
            __builtin_convertvector(f & 1023, tarnlib::Float4) * (1.0f / 1024.0f);
        tarnlib::Float4 x[8];
        LoadTaps(q, x);
        constexpr float kUnscale = 1.0f / kTapScale;
        *left = InterpolateHermite(x[0], x[1], x[2], x[3], fraction) * kUnscale;
        if constexpr (channels == 2)
            *right = InterpolateHermite(x[4], x[5], x[6], x[7], fraction) * kUnscale;
        else
            *right = *left;
    }

    // Positions position .. position + 3, decoded (position wraps into 0..length - 1); mono samples
    // are copied into both channels.
    void LoadQuad(int position, Frame<float>* quad) const
    {
        if (static_cast<unsigned>(position) >= static_cast<unsigned>(length_))
            position = Wrap(position);
        LoadQuadInRange(position, quad);
    }

    // Asks for the memory of a position (0 <= position < length) to be brought into the cache.
    void Prefetch(int position) const
    {
        const unsigned item = static_cast<unsigned>(ItemType::Index(position));
        const unsigned block = item / kItemsPerBlock;
        __builtin_prefetch(blocks[block] +
                           static_cast<size_t>(item - block * kItemsPerBlock) * ItemType::kBytes);
    }

    // LoadTaps gives the decoded samples times this power of two: the integer codes themselves
    // where they are plain integers. Interpolating the scaled values and scaling the result back
    // is exact, and saves a multiplication per value.
    static constexpr float kTapScale = __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__ ? 1.0f
                                       : res == RESOLUTION_LINEAR_16             ? 32768.0f
                                       : res == RESOLUTION_LINEAR_12             ? 2048.0f
                                                                                 : 1.0f;

    // Positions position .. position + 3 (0 <= position < length; the guard copies make them
    // consecutive), decoded exactly as reads decode them and scaled by kTapScale: left and right
    // channel of a stereo line, the samples of a mono line into left only.
    __attribute__((always_inline)) void LoadTaps(int position, tarnlib::Float4* left,
                                                 tarnlib::Float4* right) const
    {
        if (const uint8_t* bytes = FourAt(position))
        {
            DecodeFour(&bytes, &position, left, right);
            return;
        }
        Frame<float> q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = Decode(*At(position + k), position + k);
        *left = tarnlib::Float4{q[0].l, q[1].l, q[2].l, q[3].l} * kTapScale;
        *right = tarnlib::Float4{q[0].r, q[1].r, q[2].r, q[3].r} * kTapScale;
    }

    // Positions first .. first + count - 1 (0 <= first, first + count <= length + 4) decoded as
    // LoadTaps decodes them (scaled by kTapScale): left and right channel of a stereo line, the
    // samples of a mono line into left only.
    void DecodeRun(int first, int count, float* left, float* right) const
    {
        while (count > 0)
        {
            const int item = ItemType::Index(first);
            const int block = item / kItemsPerBlock;
            const int offset = item - block * kItemsPerBlock;
            const uint8_t* bytes = blocks[block] + static_cast<size_t>(offset) * ItemType::kBytes;
            // Positions from `first` to the end of its block.
            int m = (kItemsPerBlock - offset) * kPositionsPerItem - (first - item * kPositionsPerItem);
            m = m < count ? m : count;
            DecodeItems(bytes, first, m, left, right);
            first += m;
            count -= m;
            left += m;
            if (channels == 2)
                right += m;
        }
    }

    // The Hermite points of four or eight reads at once (q an Int4 or an Int8, x of the matching
    // float vector), lane m reading from position q[m]: x[k] holds position q[m] + k of each lane
    // (left channel), x[4 + k] the right channel of a stereo line; scaled by kTapScale.
    template <typename I, typename F> __attribute__((always_inline)) void LoadTaps(I q, F* x) const
    {
        constexpr int W = sizeof(I) / sizeof(int32_t);
        if constexpr (res == RESOLUTION_MU_LAW_8)
        {
            // Table lookups: gathered straight into the transposed order.
            const uint8_t* bytes[W];
            if (FourAtEach<W>(q, bytes))
            {
                for (int k = 0; k < 4 * channels; ++k)
                    x[k % channels * 4 + k / channels] =
                        tarnlib::Gather<F>([&](int m) { return lut_ulaw_f[bytes[m][k]]; });
                return;
            }
        }
        if constexpr (W == 8 && kDecodesInVectors)
        {
            // Lanes m and m + 4 decoded together, one in each half of the vectors.
            const uint8_t* bytes[W];
            if (FourAtEach<W>(q, bytes))
            {
                F left[4];
                F right[4];
                for (int m = 0; m < 4; ++m)
                {
                    const uint8_t* const pair[2] = {bytes[m], bytes[m + 4]};
                    const int positions[2] = {q[m], q[m + 4]};
                    DecodeFour(pair, positions, &left[m], &right[m]);
                }
                tarnlib::TransposeHalves(left[0], left[1], left[2], left[3], x);
                if constexpr (channels == 2)
                    tarnlib::TransposeHalves(right[0], right[1], right[2], right[3], x + 4);
                return;
            }
        }
        tarnlib::Float4 left[W];
        tarnlib::Float4 right[W];
        for (int m = 0; m < W; ++m)
            LoadTaps(q[m], &left[m], &right[m]);
        tarnlib::Columns(left, x);
        if constexpr (channels == 2)
            tarnlib::Columns(right, x + 4);
    }

    uint8_t* blocks[blockCount] = {};
    Frame<float>* saved = nullptr; // kSavedFrames frames at the end of the last block
    int32_t head = 0;              // the next sample is written here, then head moves backwards
    int32_t savedCount = 0;        // frames kept (while frozen) or still to crossfade (after release)
    int32_t fadeLength = 0;        // length of the current release crossfade
    int32_t written = 0;           // samples written since the last freeze or reset, wraps to 0
    int32_t length = length_;
    bool frozen = false; // the previous sample was written with freeze high

private:
    static constexpr size_t kSavedBytes = kSavedFrames * sizeof(Frame<float>);
    // The first block when the blocks follow each other in memory and their items fill them
    // exactly: then every position is at one offset from it and no four positions straddle
    // anything. Null otherwise.
    const uint8_t* linear_ = nullptr;

    static constexpr int kPositionsPerItem = ItemType::Index(2) == 1 ? 2 : 1;

    // m consecutive positions from the items at `bytes`, position being the first, times kTapScale.
    static void DecodeItems(const uint8_t* bytes, int position, int m, float* left, float* right)
    {
        if constexpr (res == RESOLUTION_LINEAR_12 && channels == 1)
        {
            const ItemType* items = reinterpret_cast<const ItemType*>(bytes);
            int k = 0;
            if ((position & 1) != 0)
            {
                left[k++] = detail::DecodeTwelve(items->Word()) * kTapScale;
                ++items;
            }
            for (; k + 1 < m; k += 2, ++items)
            {
                const int word = items->Word();
                left[k] = detail::DecodeTwelve(word >> 12) * kTapScale;
                left[k + 1] = detail::DecodeTwelve(word) * kTapScale;
            }
            if (k < m)
                left[k] = detail::DecodeTwelve(items->Word() >> 12) * kTapScale;
        }
        else
        {
            const ItemType* items = reinterpret_cast<const ItemType*>(bytes);
            for (int k = 0; k < m; ++k)
            {
                const Frame<float> f = Decode(items[k], position + k);
                left[k] = f.l * kTapScale;
                if (channels == 2)
                    right[k] = f.r * kTapScale;
            }
        }
    }

    static constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    // Formats whose four positions DecodeFour decodes in integer vectors: two runs of them decode
    // in one pass over eight lanes.
    static constexpr bool kDecodesInVectors =
        kLittleEndian && (res == RESOLUTION_LINEAR_16 || (res == RESOLUTION_LINEAR_12 && channels == 2));

    // FourAt of each lane's position into bytes; whether every lane's four items are at one address.
    template <int W, typename I>
    __attribute__((always_inline)) bool FourAtEach(I q, const uint8_t** bytes) const
    {
        bool all = true;
        for (int m = 0; m < W; ++m)
        {
            bytes[m] = FourAt(q[m]);
            all = all && bytes[m] != nullptr;
        }
        return all;
    }

    // The items of positions position .. position + 3 (0 <= position < length) when they are at
    // one address, else null.
    __attribute__((always_inline)) const uint8_t* FourAt(int position) const
    {
        if (linear_ != nullptr) // position is not negative: the unsigned widening is free
            return linear_ + static_cast<size_t>(static_cast<uint32_t>(position)) * ItemType::kBytes;
        const unsigned first = static_cast<unsigned>(ItemType::Index(position));
        const unsigned block = first / kItemsPerBlock;
        const int offset = static_cast<int>(first - block * kItemsPerBlock);
        if (offset + (ItemType::Index(position + 3) - static_cast<int>(first)) < kItemsPerBlock)
            return blocks[block] + static_cast<size_t>(offset) * ItemType::kBytes;
        return nullptr;
    }

    // Four consecutive positions from the items at bytes[h], position[h] being the first, into
    // lanes 4 h .. 4 h + 3: one run into a Float4, or (kDecodesInVectors) two into a Float8.
    template <typename F>
    __attribute__((always_inline)) static void DecodeFour(const uint8_t* const* bytes, const int* position,
                                                          F* left, F* right)
    {
        using tarnlib::Float4;
        using tarnlib::Int4;
        constexpr bool kPair = sizeof(F) == 2 * sizeof(Float4);
        static_assert(!kPair || kDecodesInVectors, "two runs at once only in integer vectors");
        using I = typename tarnlib::Vectors<kPair ? 8 : 4>::Int;
        using U = typename tarnlib::Vectors<kPair ? 8 : 4>::UInt;
        if constexpr (res == RESOLUTION_LINEAR_16 && channels == 2 && kLittleEndian)
        {
            // Each frame is one 32-bit word: left in the low half, right in the high half.
            I words;
            if constexpr (kPair)
                words = tarnlib::Join(tarnlib::LoadAs<Int4>(bytes[0]), tarnlib::LoadAs<Int4>(bytes[1]));
            else
                words = tarnlib::LoadAs<Int4>(bytes[0]);
            const I l = (I)((U)words << 16) >> 16;
            *left = __builtin_convertvector(l, F);
            *right = __builtin_convertvector(words >> 16, F);
        }
        else if constexpr (res == RESOLUTION_LINEAR_16 && kLittleEndian)
        {
            const tarnlib::Short4 v = tarnlib::LoadAs<tarnlib::Short4>(bytes[0]);
            if constexpr (kPair)
                *left =
                    __builtin_convertvector(tarnlib::Join(v, tarnlib::LoadAs<tarnlib::Short4>(bytes[1])), F);
            else
                *left = __builtin_convertvector(v, F);
        }
        else if constexpr (res == RESOLUTION_MU_LAW_8 && channels == 2)
        {
            const uint8_t* b = bytes[0];
            *left = Float4{lut_ulaw_f[b[0]], lut_ulaw_f[b[2]], lut_ulaw_f[b[4]], lut_ulaw_f[b[6]]};
            *right = Float4{lut_ulaw_f[b[1]], lut_ulaw_f[b[3]], lut_ulaw_f[b[5]], lut_ulaw_f[b[7]]};
        }
        else if constexpr (res == RESOLUTION_MU_LAW_8)
        {
            const uint8_t* b = bytes[0];
            *left = Float4{lut_ulaw_f[b[0]], lut_ulaw_f[b[1]], lut_ulaw_f[b[2]], lut_ulaw_f[b[3]]};
        }
        else if constexpr (res == RESOLUTION_LINEAR_12 && channels == 2 && kLittleEndian)
        {
            // Four 24-bit words per run, each read with the byte after it (still inside the block,
            // whose last byte no item uses); left in bits 0-11, right in bits 12-23.
            static_assert(kItemsPerBlock * ItemType::kBytes < static_cast<int>(blockBytes), "a spare byte");
            uint32_t w[kPair ? 8 : 4];
            for (int k = 0; k < (kPair ? 8 : 4); ++k)
                std::memcpy(&w[k], bytes[k / 4] + 3 * (k % 4), sizeof w[k]);
            const U words = tarnlib::Gather<U>([&](int k) { return w[k]; }) & 0xFFFFFFu;
            // Sign-extended 12-bit fields.
            const I l = (I)(words << 20) >> 20;
            const I r = (I)(words << 8) >> 20;
            *left = __builtin_convertvector(l, F);
            *right = __builtin_convertvector(r, F);
        }
        else if constexpr (res == RESOLUTION_LINEAR_12 && channels == 1 && kLittleEndian)
        {
            // Positions 2k (bits 12-23) and 2k + 1 (bits 0-11) share a word: two or three words,
            // each read with the byte after it as above.
            static_assert(kItemsPerBlock * ItemType::kBytes < static_cast<int>(blockBytes), "a spare byte");
            const bool odd = (position[0] & 1) != 0;
            uint32_t w[3] = {};
            for (int k = 0; k < (odd ? 3 : 2); ++k)
                std::memcpy(&w[k], bytes[0] + 3 * k, sizeof w[k]);
            const tarnlib::UInt4 words =
                odd ? tarnlib::UInt4{w[0], w[1], w[1], w[2]} : tarnlib::UInt4{w[0], w[0], w[1], w[1]};
            const Int4 high = (Int4)(words << 8) >> 20;
            const Int4 low = (Int4)(words << 20) >> 20;
            const Int4 even = odd ? Int4{0, -1, 0, -1} : Int4{-1, 0, -1, 0};
            *left = __builtin_convertvector(tarnlib::Select(even, high, low), Float4);
        }
        else
        {
            const ItemType* items = reinterpret_cast<const ItemType*>(bytes[0]);
            Frame<float> q[4];
            for (int k = 0; k < 4; ++k)
                q[k] = Decode(items[k], position[0] + k);
            *left = Float4{q[0].l, q[1].l, q[2].l, q[3].l};
            *right = Float4{q[0].r, q[1].r, q[2].r, q[3].r};
        }
    }

    static int Wrap(int64_t i)
    {
        i %= length_;
        return static_cast<int>(i < 0 ? i + length_ : i);
    }

    void LoadQuadInRange(int position, Frame<float>* quad) const
    {
        if (const uint8_t* bytes = FourAt(position))
        {
            const ItemType* items = reinterpret_cast<const ItemType*>(bytes);
            if constexpr (res == RESOLUTION_LINEAR_12 && channels == 1)
            {
                float s[4];
                items->LoadFour(position, s);
                for (int k = 0; k < 4; ++k)
                    quad[k] = {s[k], s[k]};
            }
            else
            {
                for (int k = 0; k < 4; ++k)
                    quad[k] = Decode(items[k], position + k);
            }
            return;
        }
        for (int k = 0; k < 4; ++k)
            quad[k] = Decode(*At(position + k), position + k);
    }

    ItemType* At(int position) const
    {
        const int item = ItemType::Index(position);
        const int block = item / kItemsPerBlock;
        return reinterpret_cast<ItemType*>(
            blocks[block] + static_cast<size_t>(item - block * kItemsPerBlock) * ItemType::kBytes);
    }

    static Frame<float> Decode(const ItemType& item, int position)
    {
        if constexpr (channels == 1)
        {
            const float v = item.Load(position);
            return {v, v};
        }
        else
        {
            return item.Load(position);
        }
    }

    void Store(int position, Frame<float> frame) { At(position)->Store(position, frame); }
};

// The recording lines as the granular processors use them.
template <Resolution res, int length, int channels>
using RecordingLine = DelayLine<res, length, channels, kBlockBytes, kBlockCount>;

} // namespace mirel
