#include "plugin/SoundReader.h"

#include "family/SafeFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qn
{
namespace
{
using Format = SoundReader::Format;
using Refusal = SoundReader::Refusal;
using Reason = Refusal::Reason;
using u64 = juce::uint64;

// Chunks (WAV, AIFF) or metadata blocks (FLAC) walked before the audio at most: real files have a
// few dozen, and a file of nothing but empty chunks must not keep the caller walking for hours.
constexpr int kMaxChunks = 1 << 16;
// Frames decoded per piece, so a read of any length needs one small buffer.
constexpr int kPieceFrames = 8192;

// The open file. One descriptor serves the header walk, the decoding and the FLAC decoder's
// stream, so the file checked to be regular is the file read.
struct Handle
{
    int fd = -1;
    u64 size = 0; // when it was opened

    ~Handle()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Up to n bytes at offset; fewer only at the end of the file; -1 on a disk error.
    juce::int64 readSome(u64 offset, void* dest, size_t n) const
    {
        auto* out = static_cast<char*>(dest);
        size_t got = 0;
        while (got < n && offset + got <= (u64)std::numeric_limits<off_t>::max())
        {
            const auto done = ::pread(fd, out + got, n - got, (off_t)(offset + got));
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0)
                return -1;
            if (done == 0)
                break;
            got += (size_t)done;
        }
        return (juce::int64)got;
    }

    bool readAt(u64 offset, void* dest, size_t n) const
    {
        return readSome(offset, dest, n) == (juce::int64)n;
    }
};

// Header bytes through a small window, so walking many small chunks takes few system calls.
class HeaderBytes
{
public:
    explicit HeaderBytes(const Handle& h) : handle(h) {}

    u64 size() const { return handle.size; }

    // n (at most the window) bytes at offset; false when the file ends first.
    bool read(u64 offset, void* dest, size_t n)
    {
        if (offset > handle.size || n > handle.size - offset || n > sizeof(window))
            return false;
        if (offset < start || offset - start + n > length)
        {
            start = offset;
            length = (size_t)std::min<u64>(sizeof(window), handle.size - offset);
            if (!handle.readAt(offset, window, length))
            {
                length = 0;
                return false;
            }
        }
        std::memcpy(dest, window + (offset - start), n);
        return true;
    }

private:
    const Handle& handle;
    u64 start = 0;
    size_t length = 0;
    char window[4096];
};

uint32_t le16(const uint8_t* b)
{
    return (uint32_t)b[0] | (uint32_t)b[1] << 8;
}
uint32_t le32(const uint8_t* b)
{
    return le16(b) | le16(b + 2) << 16;
}
u64 le64(const uint8_t* b)
{
    return (u64)le32(b) | (u64)le32(b + 4) << 32;
}
uint32_t be16(const uint8_t* b)
{
    return (uint32_t)b[0] << 8 | (uint32_t)b[1];
}
uint32_t be32(const uint8_t* b)
{
    return be16(b) << 16 | be16(b + 2);
}
bool is(const uint8_t* b, const char* id)
{
    return std::memcmp(b, id, 4) == 0;
}

// An 80-bit extended-precision number, as AIFF stores its sample rate.
double extendedToDouble(const uint8_t* b)
{
    const int exponent = (int)((b[0] & 0x7fu) << 8 | b[1]);
    u64 mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = mantissa << 8 | b[i];
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    if (exponent == 0x7fff)
        return std::numeric_limits<double>::quiet_NaN();
    const double value = std::ldexp((double)mantissa, exponent - 16383 - 63);
    return (b[0] & 0x80) != 0 ? -value : value;
}

struct Layout
{
    Format format = Format::kUnknown;
    int channels = 0;
    double rate = 0.0;
    juce::int64 frames = 0;
    juce::String encoding;
    enum class Sample
    {
        kNone,  // not decoded here
        kInt,   // signed, left-justified in its bytes
        kUInt8, // offset binary (8-bit WAV)
        kFloat,
    } sample = Sample::kNone;
    int bytes = 0; // per sample
    bool bigEndian = false;
    u64 dataStart = 0; // WAV and AIFF: the first frame's byte

    int bytesPerFrame() const { return channels * bytes; }
};
using Sample = Layout::Sample;

bool refuse(Refusal& refusal, Reason reason)
{
    refusal.reason = reason;
    return false;
}

// The checks every format shares, once the header is read: rate, channels, encoding, length.
// declared is what the header says the audio chunk holds, present what the file holds of it, in
// bytes (WAV, AIFF) or frames (FLAC, bytesPerFrame 1).
bool accept(Layout& layout, u64 declared, u64 present, Refusal& refusal)
{
    refusal.rate = layout.rate;
    refusal.channels = layout.channels;
    refusal.encoding = layout.encoding;
    if (!(layout.rate >= SoundReader::kMinRate && layout.rate <= SoundReader::kMaxRate))
        return refuse(refusal, Reason::kBadRate);
    if (layout.channels < 1 || layout.channels > SoundReader::kMaxChannels)
        return refuse(refusal, Reason::kChannels);
    if (layout.sample == Sample::kNone && layout.format != Format::kFlac)
        return refuse(refusal, Reason::kEncoding);
    const u64 frameBytes = layout.format == Format::kFlac ? 1 : (u64)layout.bytesPerFrame();
    if (declared / frameBytes == 0)
        return refuse(refusal, Reason::kNoAudio);
    const u64 frames = std::min(declared, present) / frameBytes;
    if (frames == 0)
        return refuse(refusal, Reason::kTruncated); // the audio chunk starts, but nothing of it is there
    layout.frames = (juce::int64)frames;
    return true;
}

juce::String wavEncoding(int tag, int bits, Layout& layout)
{
    const auto width = juce::String(bits) + "-bit ";
    switch (tag)
    {
    case 0x0001:
        if (bits >= 8 && bits <= 32)
        {
            layout.bytes = (bits + 7) / 8;
            layout.sample = layout.bytes == 1 ? Sample::kUInt8 : Sample::kInt;
        }
        return width + "integer PCM";
    case 0x0003:
        if (bits == 32 || bits == 64)
            layout.sample = Sample::kFloat, layout.bytes = bits / 8;
        return width + "float";
    case 0x0006:
        return width + "A-law";
    case 0x0007:
        return width + "mu-law";
    case 0x0002:
        return "Microsoft ADPCM";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0031:
        return "GSM 6.10";
    case 0x0050:
    case 0x0055:
        return "MPEG audio";
    case -1:
        return "an unknown extensible sub-format";
    default:
        return "format tag 0x" + juce::String::toHexString(tag).paddedLeft('0', 4);
    }
}

juce::String aiffEncoding(const uint8_t* type, int bits, Layout& layout)
{
    // The four characters for messages; anything but printable ASCII shows as "?".
    char printable[4];
    for (int i = 0; i < 4; ++i)
        printable[i] = type[i] >= 0x20 && type[i] < 0x7f ? (char)type[i] : '?';
    const juce::String name(printable, 4);
    const auto width = juce::String(bits) + "-bit ";
    layout.bigEndian = name != "sowt";
    if (name.equalsIgnoreCase("none") || name == "twos" || name == "sowt")
    {
        if (bits >= 8 && bits <= 32)
            layout.sample = Sample::kInt, layout.bytes = (bits + 7) / 8;
        return width + "integer PCM";
    }
    if (name.equalsIgnoreCase("fl32") || name.equalsIgnoreCase("fl64"))
    {
        layout.sample = Sample::kFloat, layout.bytes = name.endsWith("32") ? 4 : 8;
        return name.substring(2) + "-bit float";
    }
    if (name.equalsIgnoreCase("ulaw"))
        return "8-bit mu-law";
    if (name.equalsIgnoreCase("alaw"))
        return "8-bit A-law";
    if (name == "ima4")
        return "IMA ADPCM";
    return "compression '" + name + "'";
}

// The subtype GUID of extensible WAV after its first two bytes (the format tag): the same for
// every format the tag names.
constexpr uint8_t kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// The size an RF64 chunk of 32-bit size 0xffffffff has in the ds64 chunk's table, or false.
bool rf64TableSize(HeaderBytes& in, u64 tableAt, uint32_t entries, const uint8_t* id, u64& size)
{
    for (uint32_t i = 0; i < entries; ++i)
    {
        uint8_t entry[12];
        if (!in.read(tableAt + 12 * (u64)i, entry, 12))
            return false;
        if (std::memcmp(entry, id, 4) == 0)
        {
            size = le64(entry + 4);
            return true;
        }
    }
    return false;
}

enum class Step
{
    kNext,    // on to the next chunk
    kDone,    // everything needed was found
    kCut,     // the file ends inside this chunk's header or the part of it that is read
    kRefused, // the refusal says why
};

Step refused(Refusal& refusal, Reason reason)
{
    refusal.reason = reason;
    return Step::kRefused;
}

// Walks the chunks after the 12-byte file header by their 8-byte headers, handing each to
// visit(head, body, size) (which may correct the size) until it is done; every chunk it does not
// stop at is skipped unread.
template <typename Visit> Step walkChunks(HeaderBytes& in, bool bigEndian, Refusal& refusal, Visit&& visit)
{
    u64 at = 12;
    for (int walked = 0; walked < kMaxChunks; ++walked)
    {
        uint8_t head[8];
        if (!in.read(at, head, 8))
            return Step::kCut;
        const u64 body = at + 8;
        u64 size = bigEndian ? be32(head + 4) : le32(head + 4);
        if (const auto step = visit(head, body, size); step != Step::kNext)
            return step;
        // A chunk that runs past the end of the file ends the walk (an audio chunk may: the
        // recording was cut short).
        if (size > in.size() - body)
            return Step::kCut;
        at = body + size + (size & 1);
    }
    return refused(refusal, Reason::kDamaged);
}

bool parseWav(HeaderBytes& in, bool rf64, Layout& layout, Refusal& refusal)
{
    layout.format = Format::kWav;
    bool haveFormat = false, haveData = false, haveDs64 = false;
    u64 dataSize = 0, ds64Data = 0, tableAt = 0;
    uint32_t tableEntries = 0;
    const auto step =
        walkChunks(in, false, refusal,
                   [&](const uint8_t* head, u64 body, u64& size)
                   {
                       // RF64 keeps the sizes that do not fit 32 bits in its ds64 chunk, which comes first.
                       if (rf64 && size == 0xffffffff)
                       {
                           if (is(head, "data") && haveDs64)
                               size = ds64Data;
                           else if (!rf64TableSize(in, tableAt, tableEntries, head, size))
                               return refused(refusal, Reason::kDamaged);
                       }
                       if (rf64 && is(head, "ds64"))
                       {
                           uint8_t ds64[28];
                           if (size < 28)
                               return refused(refusal, Reason::kDamaged);
                           if (!in.read(body, ds64, 28))
                               return Step::kCut;
                           haveDs64 = true;
                           ds64Data = le64(ds64 + 8);
                           tableAt = body + 28;
                           tableEntries = (uint32_t)std::min<u64>(le32(ds64 + 24), (size - 28) / 12);
                       }
                       else if (is(head, "fmt "))
                       {
                           uint8_t fmt[40];
                           if (size < 16)
                               return refused(refusal, Reason::kDamaged);
                           const size_t wanted = size >= 40 ? 40 : 16;
                           if (!in.read(body, fmt, wanted))
                               return Step::kCut;
                           int tag = (int)le16(fmt);
                           if (tag == 0xfffe && wanted == 40)
                               tag = std::memcmp(fmt + 26, kSubtypeTail, sizeof(kSubtypeTail)) == 0
                                         ? (int)le16(fmt + 24)
                                         : -1;
                           layout.channels = (int)le16(fmt + 2);
                           layout.rate = (double)le32(fmt + 4);
                           layout.encoding = wavEncoding(tag, (int)le16(fmt + 14), layout);
                           haveFormat = true;
                       }
                       else if (is(head, "data"))
                       {
                           haveData = true;
                           layout.dataStart = body;
                           dataSize = size;
                       }
                       return haveFormat && haveData ? Step::kDone : Step::kNext;
                   });
    if (step == Step::kRefused)
        return false;
    if (step != Step::kDone)
        return refuse(refusal, Reason::kTruncated);
    return accept(layout, dataSize, in.size() - layout.dataStart, refusal);
}

bool parseAiff(HeaderBytes& in, bool aifc, Layout& layout, Refusal& refusal)
{
    layout.format = Format::kAiff;
    bool haveFormat = false, haveData = false;
    u64 ssndBytes = 0, commFrames = 0;
    const auto step =
        walkChunks(in, true, refusal,
                   [&](const uint8_t* head, u64 body, u64& size)
                   {
                       if (is(head, "COMM"))
                       {
                           uint8_t comm[22];
                           const size_t wanted = aifc ? 22 : 18;
                           if (size < wanted)
                               return refused(refusal, Reason::kDamaged);
                           if (!in.read(body, comm, wanted))
                               return Step::kCut;
                           layout.channels = (int)be16(comm);
                           commFrames = be32(comm + 2);
                           layout.rate = extendedToDouble(comm + 8);
                           const uint8_t none[4] = {'N', 'O', 'N', 'E'};
                           layout.encoding =
                               aiffEncoding(aifc ? comm + 18 : none, (int)be16(comm + 6), layout);
                           haveFormat = true;
                       }
                       else if (is(head, "SSND"))
                       {
                           uint8_t ssnd[8]; // the offset of the first frame past these, and a block size
                           if (!in.read(body, ssnd, 8))
                               return Step::kCut;
                           const u64 offset = be32(ssnd);
                           layout.dataStart = body + 8 + offset;
                           ssndBytes = size >= 8 + offset ? size - 8 - offset : 0;
                           haveData = true;
                       }
                       return haveFormat && haveData ? Step::kDone : Step::kNext;
                   });
    if (step == Step::kRefused)
        return false;
    if (step != Step::kDone)
        return refuse(refusal, Reason::kTruncated);
    // Both the frame count and the chunk size declare a length; the file may hold less than either.
    const u64 declared = std::min(ssndBytes, commFrames * (u64)std::max(layout.bytesPerFrame(), 1));
    const u64 present = layout.dataStart <= in.size() ? in.size() - layout.dataStart : 0;
    return accept(layout, declared, present, refusal);
}

bool parseFlac(HeaderBytes& in, u64 at, Layout& layout, Refusal& refusal)
{
    layout.format = Format::kFlac;
    const u64 fileSize = in.size();
    uint8_t head[4 + 4 + 34];             // "fLaC", the first block's header, STREAMINFO
    if (!in.read(at, head, sizeof(head))) // the caller saw the "fLaC"
        return refuse(refusal, Reason::kTruncated);
    const uint8_t* info = head + 8;
    if ((head[4] & 0x7f) != 0 || (be32(head + 4) & 0xffffff) < 34)
        return refuse(refusal, Reason::kDamaged); // STREAMINFO comes first
    layout.rate = (double)((uint32_t)info[10] << 12 | (uint32_t)info[11] << 4 | info[12] >> 4);
    layout.channels = ((info[12] >> 1) & 7) + 1;
    const int bits = ((info[12] & 1) << 4 | info[13] >> 4) + 1;
    const u64 total = (u64)(info[13] & 0x0f) << 32 | be32(info + 14);
    layout.encoding = juce::String(bits) + "-bit FLAC";
    refusal.rate = layout.rate;
    refusal.channels = layout.channels;
    refusal.encoding = layout.encoding;
    if (bits < 4)
        return refuse(refusal, Reason::kDamaged);

    // The metadata blocks must lie inside the file; the frames follow them.
    at += 4;
    for (int walked = 0;; ++walked)
    {
        uint8_t block[4];
        if (walked == kMaxChunks)
            return refuse(refusal, Reason::kDamaged);
        if (!in.read(at, block, 4))
            return refuse(refusal, Reason::kTruncated);
        const u64 length = be32(block) & 0xffffff;
        if (length > fileSize - (at + 4))
            return refuse(refusal, Reason::kTruncated);
        at += 4 + length;
        if ((block[0] & 0x80) != 0)
            break;
    }
    if (total == 0 && layout.rate >= SoundReader::kMinRate && layout.channels <= SoundReader::kMaxChannels)
        return refuse(refusal, Reason::kUnknownLength); // learning it would decode the whole file
    if (total > 0xffffffffu)
        return refuse(refusal, Reason::kTooLong);
    // What the file can hold at most: no FLAC frame is shorter than 9 bytes or longer than 65536
    // frames, so a tiny file claiming hours never renders hours of silence.
    const u64 frameCount = (fileSize - at) / 9 + (fileSize > at ? 1 : 0);
    const u64 bound = std::min<u64>(frameCount, u64(1) << 32) * 65536;
    return accept(layout, total, bound, refusal);
}

// Skips an ID3v2 tag in front of a FLAC stream: its size in four 7-bit bytes, then a footer if
// flagged.
u64 afterId3(const uint8_t* head)
{
    const u64 size = (u64)(head[6] & 0x7f) << 21 | (u64)(head[7] & 0x7f) << 14 | (u64)(head[8] & 0x7f) << 7 |
                     (u64)(head[9] & 0x7f);
    return 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
}

bool parse(const Handle& handle, Layout& layout, Refusal& refusal)
{
    HeaderBytes in(handle);
    uint8_t head[12] = {};
    const auto got = (size_t)std::min<u64>(handle.size, sizeof(head));
    if (!in.read(0, head, got))
        return refuse(refusal, Reason::kUnopenable);
    const bool wav = is(head, "RIFF") || is(head, "RF64") || is(head, "BW64");
    const bool aiff = is(head, "FORM");
    if (got >= 4 && (wav || aiff))
    {
        refusal.format = wav ? Format::kWav : Format::kAiff;
        if (got < 12)
            return refuse(refusal, Reason::kTruncated);
        if (wav && is(head + 8, "WAVE"))
            return parseWav(in, !is(head, "RIFF"), layout, refusal);
        if (aiff && (is(head + 8, "AIFF") || is(head + 8, "AIFC")))
            return parseAiff(in, is(head + 8, "AIFC"), layout, refusal);
    }
    else if (got >= 4 && is(head, "fLaC"))
    {
        refusal.format = Format::kFlac;
        return parseFlac(in, 0, layout, refusal);
    }
    else if (got >= 10 && std::memcmp(head, "ID3", 3) == 0)
    {
        // Tagged MP3 files start like this too; only a FLAC stream behind the tag is read.
        const auto start = afterId3(head);
        uint8_t magic[4];
        if (in.read(start, magic, 4) && is(magic, "fLaC"))
        {
            refusal.format = Format::kFlac;
            return parseFlac(in, start, layout, refusal);
        }
    }
    return refuse(refusal, Reason::kNotSound);
}

// The file as the framework's FLAC decoder reads it.
class HandleStream : public juce::InputStream
{
public:
    explicit HandleStream(std::shared_ptr<Handle> h) : handle(std::move(h)) {}

    juce::int64 getTotalLength() override { return (juce::int64)handle->size; }
    bool isExhausted() override { return position >= getTotalLength(); }
    int read(void* dest, int bytes) override
    {
        if (bytes <= 0)
            return 0;
        const auto got = handle->readSome((u64)position, dest, (size_t)bytes);
        if (got <= 0)
            return 0;
        position += got;
        return (int)got;
    }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 to) override
    {
        position = juce::jlimit<juce::int64>(0, getTotalLength(), to);
        return position == to;
    }

private:
    std::shared_ptr<Handle> handle;
    juce::int64 position = 0;
};

// Decodes frames of uncompressed samples into float channels; integers as the framework's readers
// scale them (left-justified in 32 bits, times 2^-31), so both give the same floats.
void decode(const Layout& layout, const uint8_t* in, int frames, float* const* out, int offset)
{
    const int channels = layout.channels, bytes = layout.bytes;
    constexpr float scale = 1.0f / 2147483648.0f;
    const auto word = [&](const uint8_t* s)
    {
        u64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | s[layout.bigEndian ? i : bytes - 1 - i];
        return v;
    };
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
        {
            const uint8_t* s = in + ((size_t)k * (size_t)channels + (size_t)c) * (size_t)bytes;
            float value = 0.0f;
            switch (layout.sample)
            {
            case Sample::kInt:
                value = (float)(int32_t)(uint32_t)(word(s) << (32 - 8 * bytes)) * scale;
                break;
            case Sample::kUInt8:
                value = (float)(int32_t)((uint32_t)(s[0] ^ 0x80u) << 24) * scale;
                break;
            case Sample::kFloat:
                if (bytes == 4)
                {
                    const auto bits = (uint32_t)word(s);
                    std::memcpy(&value, &bits, 4);
                }
                else
                {
                    const u64 bits = word(s);
                    double wide = 0.0;
                    std::memcpy(&wide, &bits, 8);
                    value = (float)wide;
                }
                break;
            case Sample::kNone:
                break;
            }
            out[c][offset + k] = value;
        }
}
} // namespace

struct SoundReader::Impl
{
    std::shared_ptr<Handle> handle;
    Layout layout;
    std::vector<uint8_t> raw;                      // one piece of undecoded frames
    std::unique_ptr<juce::AudioFormatReader> flac; // started at the first read
    bool flacFailed = false;

    bool readPcm(juce::int64 start, int count, float* const* channels, int offset)
    {
        const int frameBytes = layout.bytesPerFrame();
        for (int done = 0; done < count;)
        {
            const int n = std::min(count - done, kPieceFrames);
            if (!handle->readAt(layout.dataStart + (u64)(start + done) * (u64)frameBytes, raw.data(),
                                (size_t)n * (size_t)frameBytes))
                return false;
            decode(layout, raw.data(), n, channels, offset + done);
            done += n;
        }
        return true;
    }

    bool readFlac(juce::int64 start, int count, float* const* channels, int offset)
    {
        if (flac == nullptr && !flacFailed)
        {
            juce::FlacAudioFormat format;
            flac.reset(format.createReaderFor(new HandleStream(handle), true));
            // The decoder must see the stream the header promised.
            flacFailed = flac == nullptr || (int)flac->numChannels != layout.channels ||
                         flac->sampleRate != layout.rate;
            if (flacFailed)
                flac.reset();
            else
                flac->lengthInSamples = layout.frames;
        }
        if (flac == nullptr)
            return false;
        float* at[kMaxChannels] = {};
        for (int c = 0; c < layout.channels; ++c)
            at[c] = channels[c] + offset;
        return flac->read(at, layout.channels, start, count);
    }
};

SoundReader::SoundReader(std::unique_ptr<Impl> i) : impl(std::move(i)) {}
SoundReader::~SoundReader() = default;

std::unique_ptr<SoundReader> SoundReader::open(const juce::File& file, Refusal& refusal)
{
    refusal = {};
    const auto path = file.getFullPathName();
    struct stat info = {};
    tessel::family::SafeFile::OpenProblem problem;
    const int fd = tessel::family::SafeFile::openRegular(path, info, problem);
    switch (problem)
    {
        using Problem = tessel::family::SafeFile::OpenProblem;
    case Problem::none:
        break;
    case Problem::missing:
        refuse(refusal, Reason::kMissing);
        return {};
    case Problem::unopenable:
        refusal.detail = juce::String::fromUTF8(std::strerror(errno));
        refuse(refusal, Reason::kUnopenable);
        return {};
    case Problem::folder:
        refuse(refusal, Reason::kFolder);
        return {};
    case Problem::notRegular:
        refuse(refusal, Reason::kNotRegular);
        return {};
    }
    auto handle = std::make_shared<Handle>();
    handle->fd = fd;
    handle->size = (u64)info.st_size;
    if (handle->size == 0)
    {
        refuse(refusal, Reason::kEmpty);
        return {};
    }

    auto impl = std::make_unique<Impl>();
    if (!parse(*handle, impl->layout, refusal))
        return {};
    impl->handle = std::move(handle);
    if (impl->layout.format != Format::kFlac)
        impl->raw.resize((size_t)kPieceFrames * (size_t)impl->layout.bytesPerFrame());
    return std::unique_ptr<SoundReader>(new SoundReader(std::move(impl)));
}

std::unique_ptr<SoundReader> SoundReader::open(const juce::File& file, juce::String& problem)
{
    Refusal refusal;
    auto reader = open(file, refusal);
    problem = reader == nullptr ? describe(refusal, file) : juce::String();
    return reader;
}

juce::String SoundReader::readableEncodings()
{
    return "8- to 32-bit integer PCM and 32- or 64-bit float";
}

juce::String SoundReader::rateText(double rate)
{
    const bool whole = std::isfinite(rate) && std::abs(rate) < 1.0e15;
    return whole ? juce::String(std::llround(rate)) : juce::String(rate);
}

juce::String SoundReader::formatName(Format format)
{
    switch (format)
    {
    case Format::kWav:
        return "WAV";
    case Format::kAiff:
        return "AIFF";
    case Format::kFlac:
        return "FLAC";
    case Format::kUnknown:
        break;
    }
    return "sound";
}

juce::String SoundReader::describe(const Refusal& refusal, const juce::File& file)
{
    const auto name = file.getFileName();
    switch (refusal.reason)
    {
    case Reason::kNone:
        return {};
    case Reason::kMissing:
        return "sound file not found: " + file.getFullPathName();
    case Reason::kFolder:
        return name + " is a folder, not a sound file";
    case Reason::kNotRegular:
        return name + " is not a regular file";
    case Reason::kUnopenable:
        return name + " cannot be opened: " + refusal.detail;
    case Reason::kEmpty:
        return name + " is empty";
    case Reason::kNotSound:
        return name + " is not a sound file quorlen reads (WAV, AIFF or FLAC)";
    case Reason::kTruncated:
        return name + " is cut short inside its header";
    case Reason::kDamaged:
        return name + " has a damaged " + formatName(refusal.format) + " header";
    case Reason::kBadRate:
        return name + " is at " + rateText(refusal.rate) + " Hz; sounds from 8 kHz to 768 kHz load";
    case Reason::kChannels:
        return refusal.channels < 1 ? name + " declares no channels"
                                    : name + " has " + juce::String(refusal.channels) +
                                          " channels; only mono and stereo sounds load";
    case Reason::kEncoding:
        return name + " is encoded as " + refusal.encoding + "; quorlen reads " + readableEncodings();
    case Reason::kNoAudio:
        return name + " holds no audio";
    case Reason::kUnknownLength:
        return name + " does not say how long it is";
    case Reason::kTooLong:
        return name + " is too long";
    }
    return {};
}

SoundReader::Format SoundReader::format() const
{
    return impl->layout.format;
}
int SoundReader::channels() const
{
    return impl->layout.channels;
}
double SoundReader::sampleRate() const
{
    return impl->layout.rate;
}
juce::int64 SoundReader::frames() const
{
    return impl->layout.frames;
}
const juce::String& SoundReader::encoding() const
{
    return impl->layout.encoding;
}

bool SoundReader::read(juce::int64 start, int count, float* const* channels)
{
    if (count <= 0)
        return count == 0;
    const juce::int64 frames = impl->layout.frames;
    // Silence outside the sound (lead frames before it, the rest after it); the frames inside it
    // come from the file.
    const int lead = start >= 0 ? 0 : start <= -(juce::int64)count ? count : (int)-start;
    const juce::int64 from = start + lead;
    const int inside =
        from >= 0 && from < frames ? (int)std::min<juce::int64>(count - lead, frames - from) : 0;
    for (int c = 0; c < impl->layout.channels; ++c)
    {
        std::fill(channels[c], channels[c] + lead, 0.0f);
        std::fill(channels[c] + lead + inside, channels[c] + count, 0.0f);
    }
    if (inside == 0)
        return true;
    return impl->layout.format == Format::kFlac ? impl->readFlac(from, inside, channels, lead)
                                                : impl->readPcm(from, inside, channels, lead);
}
} // namespace qn
