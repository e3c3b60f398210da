/*
 * Builds a frozen snapshot out of an ordinary sound, and reduces a snapshot to peaks for drawing.
 * make cuts the sound to the newest frames the recording can hold, converts them to the record
 * rate and writes them through the same line type the engine uses, straight into the snapshot's
 * bytes; the header follows once the write position is known. peaks goes the other way, reading a
 * copy of the memory back through that line type. Both let quality and the mono flag choose the
 * type, which also fixes the length.
 */
#include "engine/SoundSnapshot.h"

#include "dsp/Processor.h"
#include "engine/FrozenSnapshot.h"
#include "engine/StereoResampler.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace mirelport
{

namespace
{

using mirel::Processor;

int ClampQuality(int quality)
{
    return std::clamp(quality, 0, Processor::kMediaCount - 1);
}

// Carries a type as an empty value, so a generic lambda can receive it as an argument and recover
// it with decltype.
template <typename Line> struct LineTag
{
    using Type = Line;
};

// Calls f with a LineTag of the recording line that the quality and source write.
template <typename F> void ForLine(int quality, bool mono, F&& f)
{
    // The pointer is null and never dereferenced; only its type is used. f is compiled for both
    // lines of each engine, so its body must be valid for all of them.
    auto pick = [&](auto* engine)
    {
        using E = std::remove_pointer_t<decltype(engine)>;
        if (mono)
            f(LineTag<typename E::MonoLine>{});
        else
            f(LineTag<typename E::StereoLine>{});
    };
    switch (ClampQuality(quality))
    {
    case Processor::MEDIA_DIRTY_TAPE:
        pick(static_cast<Processor::DirtyTapeEngine*>(nullptr));
        break;
    case Processor::MEDIA_CLEAN_TAPE:
        pick(static_cast<Processor::CleanTapeEngine*>(nullptr));
        break;
    case Processor::MEDIA_VINTAGE_DIGITAL:
        pick(static_cast<Processor::VintageDigitalEngine*>(nullptr));
        break;
    default:
        pick(static_cast<Processor::DigitalEngine*>(nullptr));
        break;
    }
}

bool AcceptedRate(double rate)
{
    return std::isfinite(rate) && rate >= SoundSnapshot::kMinRate && rate <= SoundSnapshot::kMaxRate;
}

// Input samples the converter reads around its read position: a trimmed sound keeps this much in
// front of the part that is kept, so the oldest kept frames are converted from real signal.
constexpr int64_t kMargin = StereoResampler::kLookBack + 1;

// NaN and infinities become silence, so one bad sample cannot spread through the converter or into
// a peak.
float Finite(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

// The sound at the record rate: frames from `first` on, converted. Equal rates copy; otherwise the
// engine's own converter, whose first output is centred one input sample before the first frame.
void Convert(const SoundSnapshot::Sound& sound, int64_t first, double recordRate, std::vector<float>& left,
             std::vector<float>& right)
{
    // first must be below sound.frames, so at least one frame is left; make ensures this.
    const int64_t n = sound.frames - first;
    const float* inL = sound.left + first;
    const float* inR = sound.right != nullptr ? sound.right + first : inL;
    if (sound.rate == recordRate)
    {
        left.resize(static_cast<size_t>(n));
        right.resize(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
        {
            left[static_cast<size_t>(i)] = Finite(inL[i]);
            right[static_cast<size_t>(i)] = Finite(inR[i]);
        }
        return;
    }

    StereoResampler resampler;
    // The last argument is 92 % of half the lower rate, as a fraction of the sound's rate: 96000
    // to 48000 gives 0.23, and any upward conversion gives 0.46.
    resampler.configure(sound.rate, recordRate, std::min(recordRate / sound.rate, 1.0) * 0.5 * 0.92);
    const double step = resampler.step();
    // Outputs whose read position lies inside the sound: j * step - 1 <= n - 1.
    const int64_t outputs = static_cast<int64_t>(std::floor(static_cast<double>(n) / step)) + 1;
    // With n = 10 and a step of 2 there are 6 outputs, read at -1, 1, 3, 5, 7 and 9. Sizing both
    // vectors now lets pull write directly into them.
    left.assign(static_cast<size_t>(outputs), 0.0f);
    right.assign(static_cast<size_t>(outputs), 0.0f);

    constexpr int kChunk = 4096;
    float chunkL[kChunk];
    float chunkR[kChunk];
    int64_t made = 0;
    // The sound, then silence so that the converter's look-ahead reaches past its last frame.
    const int64_t total = n + StereoResampler::kLookBack + 1;
    for (int64_t at = 0; at < total && made < outputs;)
    {
        const int m = static_cast<int>(std::min<int64_t>(kChunk, total - at));
        for (int i = 0; i < m; ++i)
        {
            const int64_t k = at + i;
            chunkL[i] = k < n ? Finite(inL[k]) : 0.0f;
            chunkR[i] = k < n ? Finite(inR[k]) : 0.0f;
        }
        int pushed = 0;
        // push may take only part of the chunk, so each pass pulls to make room before offering
        // the rest. The loop ends once the outputs are complete or neither call makes progress.
        while (pushed < m)
        {
            const int taken = resampler.push(chunkL + pushed, chunkR + pushed, m - pushed);
            pushed += taken;
            // Capped at 2^20 so that the 64-bit remainder fits in an int.
            const int room = static_cast<int>(std::min<int64_t>(outputs - made, 1 << 20));
            const int pulled = resampler.pull(left.data() + made, right.data() + made, room);
            made += pulled;
            if (made >= outputs || (taken == 0 && pulled == 0))
                break;
        }
        at += m;
    }
    // Cuts off the zeros behind the last output actually made.
    left.resize(static_cast<size_t>(made));
    right.resize(static_cast<size_t>(made));
}

} // namespace

double SoundSnapshot::recordRate(int quality)
{
    const int q = ClampQuality(quality);
    return static_cast<double>(mirel::kCodecRates[q]) / mirel::kDecimation[q];
}

int32_t SoundSnapshot::length(int quality, int source)
{
    int32_t n = 0;
    // Only the type's constant is read; no line is constructed. Source 1 is mono, and any other
    // value selects stereo.
    ForLine(quality, source == 1, [&](auto tag) { n = decltype(tag)::Type::kLength; });
    return n;
}

int64_t SoundSnapshot::framesNeeded(int quality, int source, double rate)
{
    if (!AcceptedRate(rate))
        return 0;
    const double step = rate / recordRate(quality);
    // The last of length outputs lies length - 1 steps after the first: 1000 outputs at a step of
    // 2 need 1998 frames plus kMargin.
    return static_cast<int64_t>(std::ceil((length(quality, source) - 1) * step)) + kMargin;
}

std::vector<float> SoundSnapshot::peaks(const std::vector<uint8_t>& snapshot, int bins)
{
    std::vector<float> out;
    // An empty result means no bins were asked for or the bytes are not a snapshot. Past this
    // point the payload is exactly mirel::kRecordingBytes long.
    if (bins <= 0 || !FrozenSnapshot::matches(snapshot))
        return out;
    out.assign(static_cast<size_t>(bins), 0.0f);
    const auto header = FrozenSnapshot::readHeader(snapshot.data());
    // The line clears the memory it takes, so it takes a copy and the recording goes in after.
    std::vector<uint8_t> memory(mirel::kRecordingBytes);
    uint8_t* blocks[mirel::kBlockCount];
    for (size_t b = 0; b < mirel::kBlockCount; ++b)
        blocks[b] = memory.data() + b * mirel::kBlockBytes;
    // The quality is limited while still unsigned: 0xFFFFFFFF becomes 3, whereas casting it first
    // would give -1, which ForLine clamps to 0.
    ForLine(static_cast<int>(std::min<uint32_t>(header.quality, 3u)), header.mono,
            [&](auto tag)
            {
                using Line = typename decltype(tag)::Type;
                Line line;
                line.Init(blocks);
                std::copy(snapshot.begin() + FrozenSnapshot::kHeaderBytes, snapshot.end(), memory.begin());
                // The position comes from the snapshot's bytes, so it is brought within the line
                // before Read counts back from it.
                line.head = std::clamp<int32_t>(header.writePosition, 0, Line::kLength - 1);
                const int64_t n = Line::kLength;
                // With n = 1000 and 10 bins, d = 1 to 100 fall in bin 9, d = 101 starts bin 8 and
                // d = 1000 lands in bin 0. With more bins than samples, some bins stay 0.
                for (int64_t d = 1; d <= n; ++d)
                {
                    // d samples ago: the newest at the end.
                    const auto bin = static_cast<size_t>(bins - 1 - (d - 1) * bins / n);
                    const auto f =
                        line.template Read<mirel::INTERPOLATION_HERMITE>(static_cast<int>(d), 0.0f);
                    const float v = std::max(std::abs(Finite(f.l)), std::abs(Finite(f.r)));
                    out[bin] = std::max(out[bin], v);
                }
            });
    return out;
}

SoundSnapshot::Result SoundSnapshot::make(const Sound& sound, int quality, int source)
{
    quality = ClampQuality(quality);
    const bool mono = source == 1;
    Result result;
    result.length = length(quality, source);
    // No sound leaves the status at its default and the snapshot empty, but length is already
    // filled in.
    if (sound.left == nullptr || sound.frames <= 0)
        return result;
    if (!AcceptedRate(sound.rate))
    {
        result.status = Status::kBadRate;
        return result;
    }
    // Length of the whole source, including frames the caller left out in front: 48000 before and
    // 48000 given at 48000 Hz make 2 seconds.
    result.soundSeconds =
        static_cast<double>(std::max<int64_t>(sound.framesBefore, 0) + sound.frames) / sound.rate;

    const double rate = recordRate(quality);
    const int64_t needed = framesNeeded(quality, source, sound.rate);
    // Drops the oldest frames and keeps the newest. needed is at least kMargin here, so first
    // stays below sound.frames.
    const int64_t first = std::max<int64_t>(sound.frames - needed, 0);
    std::vector<float> left, right;
    Convert(sound, first, rate, left, right);
    const int64_t converted = static_cast<int64_t>(left.size());
    const int64_t kept = std::min<int64_t>(converted, result.length);
    const bool trimmed = sound.framesBefore > 0 || first > 0 || converted > result.length;

    // Recorded oldest first, exactly as the recording loop writes it, into the snapshot's payload.
    result.snapshot.assign(FrozenSnapshot::kBytes, 0);
    // The blocks point into result.snapshot, so that vector must not be resized while the line
    // writes.
    uint8_t* blocks[mirel::kBlockCount];
    for (size_t b = 0; b < mirel::kBlockCount; ++b)
        blocks[b] = result.snapshot.data() + FrozenSnapshot::kHeaderBytes + b * mirel::kBlockBytes;
    int32_t head = 0;
    ForLine(quality, mono,
            [&](auto tag)
            {
                typename decltype(tag)::Type line;
                line.Init(blocks);
                // The margin can yield more frames than the line holds; starting at converted -
                // kept skips the oldest of them.
                for (int64_t i = converted - kept; i < converted; ++i)
                    line.Write({left[static_cast<size_t>(i)], right[static_cast<size_t>(i)]}, false);
                // Taken out before the line goes out of scope; peaks later sets this value as head
                // to find the newest frame.
                head = line.head;
            });
    FrozenSnapshot::writeHeader(result.snapshot.data(), head, static_cast<uint32_t>(quality), mono);

    result.status = trimmed ? Status::kTrimmed : Status::kLoaded;
    result.frames = static_cast<int32_t>(kept);
    // Counts only the kept frames at the record rate, so a trimmed sound shows less here than in
    // soundSeconds.
    result.seconds = static_cast<double>(kept) / rate;
    return result;
}

} // namespace mirelport
