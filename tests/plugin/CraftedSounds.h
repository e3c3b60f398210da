#pragma once

// Sound files built byte by byte, honest ones and ones whose headers lie, for the reader and for
// each path that reads sound files (renderer INPUT, --load, the editor's drop). Header-only.

#include "plugin/SoundReader.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qn::test
{
struct Bytes
{
    std::vector<uint8_t> b;

    Bytes& id(const char* four) { return raw(four, 4); }
    Bytes& raw(const void* data, size_t n)
    {
        b.insert(b.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return *this;
    }
    Bytes& add(const Bytes& more) { return raw(more.b.data(), more.b.size()); }
    Bytes& text(const std::string& s) { return raw(s.data(), s.size()); }
    Bytes& zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& le(uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            b.push_back((uint8_t)(v >> (8 * i)));
        return *this;
    }
    Bytes& be(uint64_t v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            b.push_back((uint8_t)(v >> (8 * i)));
        return *this;
    }
    size_t size() const { return b.size(); }
    // The first n bytes: a file cut short.
    Bytes cut(size_t n) const
    {
        Bytes c;
        c.b.assign(b.begin(), b.begin() + (std::ptrdiff_t)std::min(n, b.size()));
        return c;
    }
    bool writeTo(const juce::File& file) const { return file.replaceWithData(b.data(), b.size()); }
};

// A RIFF or AIFF chunk: id, size (declared, or the body's own), body, padding to an even length.
inline Bytes chunk(const char* id, const Bytes& body, bool bigEndian = false, int64_t declared = -1)
{
    Bytes c;
    c.id(id);
    const uint64_t size = declared >= 0 ? (uint64_t)declared : body.size();
    bigEndian ? c.be(size, 4) : c.le(size, 4);
    c.add(body);
    if (body.size() % 2 != 0)
        c.zeros(1);
    return c;
}

// How samples are stored.
struct Encoding
{
    enum Kind
    {
        kPcm,
        kFloat
    } kind = kPcm;
    int bits = 16;
    bool bigEndian = false;
    bool unsigned8 = false; // WAV's 8-bit samples are offset binary

    int bytes() const { return (bits + 7) / 8; }
};

// Frames of a reproducible signal in an encoding, with the floats a reader must return for them:
// integers left-justified in their bytes read as value / 2^(bits - 1), the extremes included.
struct Samples
{
    Bytes data;
    std::vector<std::vector<float>> expected; // per channel
};

inline Samples makeSamples(const Encoding& e, int channels, int frames, uint32_t seed = 1)
{
    Samples s;
    s.expected.assign((size_t)channels, std::vector<float>((size_t)frames));
    uint64_t state = seed * 0x9e3779b97f4a7c15ull + 1;
    const auto next = [&]
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11; // 53 bits
    };
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
        {
            if (e.kind == Encoding::kPcm)
            {
                const int64_t top = (int64_t)1 << (e.bits - 1);
                int64_t v = (int64_t)(next() % (uint64_t)(2 * top)) - top;
                if (k == 0)
                    v = c == 0 ? -top : top - 1;
                const uint64_t stored = (uint64_t)(v + (e.unsigned8 ? top : 0)) << (8 * e.bytes() - e.bits);
                e.bigEndian ? s.data.be(stored, e.bytes()) : s.data.le(stored, e.bytes());
                s.expected[(size_t)c][(size_t)k] = (float)std::ldexp((double)v, -(e.bits - 1));
            }
            else
            {
                const double v = ((double)next() / (double)(1ull << 52) - 1.0) * 0.999;
                uint64_t bits = 0;
                if (e.bits == 32)
                {
                    const float f = (float)v;
                    std::memcpy(&bits, &f, 4);
                    s.expected[(size_t)c][(size_t)k] = f;
                }
                else
                {
                    std::memcpy(&bits, &v, 8);
                    s.expected[(size_t)c][(size_t)k] = (float)v;
                }
                e.bigEndian ? s.data.be(bits, e.bytes()) : s.data.le(bits, e.bytes());
            }
        }
    return s;
}

inline Bytes fmtChunk(const Encoding& e, int channels, uint32_t rate, bool extensible = false)
{
    const int tag = e.kind == Encoding::kFloat ? 3 : 1;
    const int align = channels * e.bytes();
    Bytes f;
    f.le(extensible ? 0xfffe : (uint64_t)tag, 2)
        .le((uint64_t)channels, 2)
        .le(rate, 4)
        .le((uint64_t)rate * (uint64_t)align, 4);
    f.le((uint64_t)align, 2).le((uint64_t)(extensible ? e.bytes() * 8 : e.bits), 2);
    if (extensible)
    {
        const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        f.le(22, 2).le((uint64_t)e.bits, 2).le(channels == 1 ? 4 : 3, 4).le((uint64_t)tag, 2).raw(tail, 14);
    }
    return chunk("fmt ", f);
}

// A RIFF (or RF64, BW64) WAVE file of the given chunks.
inline Bytes wavFile(const std::vector<Bytes>& chunks, const char* riff = "RIFF", int64_t riffSize = -1)
{
    Bytes body;
    body.id("WAVE");
    for (const auto& c : chunks)
        body.add(c);
    Bytes file;
    file.id(riff).le(riffSize >= 0 ? (uint64_t)riffSize : body.size(), 4).add(body);
    return file;
}

// An 80-bit extended-precision number, as AIFF stores its rate.
inline Bytes extended(double value)
{
    Bytes x;
    if (value <= 0.0)
        return x.zeros(10);
    int exponent = 0;
    const double mantissa = std::frexp(value, &exponent); // value = mantissa * 2^exponent, 0.5 <= m < 1
    x.be((uint64_t)(exponent - 1 + 16383), 2).be((uint64_t)std::ldexp(mantissa, 64), 8);
    return x;
}

// An AIFF (or AIFC with a compression type) file: COMM declaring `declaredFrames` (-1: the
// frames given), SSND holding the samples, its size declared as the full length of those frames.
inline Bytes aiffFile(const Samples& samples, int channels, double rate, int bits,
                      const char* compression = nullptr, int64_t declaredFrames = -1)
{
    const int frames = (int)samples.expected[0].size();
    Bytes comm;
    comm.be((uint64_t)channels, 2).be(declaredFrames >= 0 ? (uint64_t)declaredFrames : (uint64_t)frames, 4);
    comm.be((uint64_t)bits, 2).add(extended(rate));
    if (compression != nullptr)
        comm.id(compression).be(0, 2); // and an empty name
    Bytes ssnd;
    ssnd.be(0, 4).be(0, 4).add(samples.data);
    const int64_t ssndSize = declaredFrames >= 0
                                 ? 8 + declaredFrames * (int64_t)(samples.data.size() / (size_t)frames)
                                 : (int64_t)ssnd.size();
    Bytes body;
    body.id(compression != nullptr ? "AIFC" : "AIFF");
    if (compression != nullptr)
        body.add(chunk("FVER", Bytes().be(0xa2805140, 4), true));
    body.add(chunk("COMM", comm, true)).add(chunk("SSND", ssnd, true, ssndSize));
    Bytes file;
    file.id("FORM").be(body.size(), 4).add(body);
    return file;
}

// Valid XML nested far deeper than any recursive parser can follow on a thread's stack.
inline Bytes nestedXml(size_t bytes = 300000)
{
    const size_t depth = bytes / 7;
    std::string xml = "<?xml version=\"1.0\"?>";
    xml.reserve(depth * 7 + 64);
    for (size_t i = 0; i < depth; ++i)
        xml += "<a>";
    for (size_t i = 0; i < depth; ++i)
        xml += "</a>";
    return Bytes().text(xml);
}

// A file whose header lies or carries what broke readers, and the honest file it must read as
// (empty: it must be refused, for `reason`).
struct CraftedCase
{
    std::string name;
    Bytes bytes;
    Bytes honest;
    SoundReader::Refusal::Reason reason = SoundReader::Refusal::Reason::kNone;
};

inline std::vector<CraftedCase> craftedCases()
{
    using Reason = SoundReader::Refusal::Reason;
    const Encoding pcm16{Encoding::kPcm, 16};
    const Encoding pcm24{Encoding::kPcm, 24};
    const int frames = 9000; // mono 16-bit: an 18 KB file
    const auto mono = makeSamples(pcm16, 1, frames);
    const auto stereo = makeSamples(pcm24, 2, frames, 2);
    const auto fmt = fmtChunk(pcm16, 1, 48000);
    const auto data = chunk("data", mono.data);
    const auto plain = wavFile({fmt, data});
    const auto plainStereo = wavFile({fmtChunk(pcm24, 2, 48000), chunk("data", stereo.data)});
    const auto xml = nestedXml();
    const auto ds64 = [&](uint64_t riffSize, uint64_t dataSize, uint64_t sampleCount, uint32_t table,
                          const Bytes& entries = {})
    {
        return chunk("ds64",
                     Bytes().le(riffSize, 8).le(dataSize, 8).le(sampleCount, 8).le(table, 4).add(entries));
    };
    const auto rf64Data = chunk("data", mono.data, false, 0xffffffff);
    const uint64_t present = mono.data.size();

    // A header that lies and a file that ends half a frame into the audio's 4502nd frame.
    const auto whole = makeSamples(pcm16, 2, frames);
    const auto fmtStereo = fmtChunk(pcm16, 2, 48000);
    const Bytes cutLiar =
        wavFile({fmtStereo, chunk("data", whole.data, false, 0x7ffffff0)}).cut(44 + 4501 * 4 + 2);
    Bytes junk;
    for (int i = 0; i < 70000; ++i)
        junk.add(chunk("JUNK", {}));

    const auto aiffWhole = makeSamples(pcm16, 2, frames, 3);
    Samples aiffPresent = aiffWhole;
    aiffPresent.data = aiffWhole.data.cut(aiffWhole.data.size() / 2);
    for (auto& channel : aiffPresent.expected)
        channel.resize((size_t)frames / 2);
    const auto aiffFull = aiffFile(aiffWhole, 2, 44100.0, 16);

    std::vector<CraftedCase> cases = {
        {"ixml-before.wav", wavFile({fmt, chunk("iXML", xml), data}), plain},
        {"axml-after.wav", wavFile({fmt, data, chunk("axml", xml)}), plain},
        {"ixml-axml.wav", wavFile({chunk("iXML", xml), fmt, data, chunk("axml", xml)}), plain},
        {"bext-claims-2gb-after.wav",
         wavFile({fmt, data, chunk("bext", Bytes().zeros(602), false, 0x7ffffff0)}), plain},
        {"bext-claims-2gb-before.wav",
         wavFile({chunk("bext", Bytes().zeros(602), false, 0x7ffffff0), fmt, data}),
         {},
         Reason::kTruncated},
        {"rf64.wav",
         wavFile({ds64(present + 36 + 36, present, frames, 0), fmt, rf64Data}, "RF64", 0xffffffff), plain},
        {"bw64.wav",
         wavFile({ds64(present + 36 + 36, present, frames, 0), fmt, rf64Data}, "BW64", 0xffffffff), plain},
        {"rf64-absurd-sizes.wav",
         wavFile({ds64(~0ull, ~0ull, ~0ull, 0xffffffff), fmt, rf64Data}, "RF64", 0xffffffff), plain},
        {"rf64-data-past-2-63.wav",
         wavFile({ds64(1ull << 63, (1ull << 63) + 2, 1ull << 62, 0), fmt, rf64Data}, "RF64"), plain},
        // A metadata chunk whose size only the ds64 table holds, before the format.
        {"rf64-table.wav",
         wavFile({ds64(0, present, frames, 1, Bytes().id("LIST").le(10, 8)),
                  chunk("LIST", Bytes().zeros(10), false, 0xffffffff), fmt, rf64Data},
                 "RF64"),
         plain},
        {"rf64-without-ds64.wav", wavFile({fmt, rf64Data}, "RF64"), {}, Reason::kDamaged},
        {"data-size-lies.wav", wavFile({fmt, chunk("data", mono.data, false, 0x7ffffff0)}), plain},
        {"cut-inside-a-frame.wav", cutLiar, wavFile({fmtStereo, chunk("data", whole.data.cut(4501 * 4))})},
        {"extensible.wav", wavFile({fmtChunk(pcm24, 2, 48000, true), chunk("data", stereo.data)}),
         plainStereo},
        {"fmt-claims-4gb.wav",
         wavFile({chunk("fmt ", Bytes().raw(fmt.b.data() + 8, 16), false, 0xfffffff0), data}),
         {},
         Reason::kTruncated},
        {"70000-empty-chunks.wav", wavFile({junk, fmt, data}), {}, Reason::kDamaged},
        // Both the frame count and the audio chunk claim the full length; half of it is there.
        {"aiff-cut.aiff", aiffFull.cut(aiffFull.size() - aiffWhole.data.size() / 2),
         aiffFile(aiffPresent, 2, 44100.0, 16)},
        {"aiff-ssnd-offset-4gb.aiff",
         [&]
         {
             Bytes body;
             body.id("AIFF").add(
                 chunk("COMM", Bytes().be(1, 2).be(frames, 4).be(16, 2).add(extended(48000.0)), true));
             body.add(chunk("SSND", Bytes().be(0xffffffff, 4).be(0, 4).add(mono.data), true));
             return Bytes().id("FORM").be(body.size(), 4).add(body);
         }(),
         {},
         Reason::kNoAudio},
        {"three-channels.wav",
         wavFile({fmtChunk(pcm16, 3, 48000), chunk("data", makeSamples(pcm16, 3, 100).data)}),
         {},
         Reason::kChannels},
        {"id3-then-mp3.wav",
         Bytes().text("ID3").be(0x0400, 2).be(0, 1).be(20, 4).zeros(20).be(0xfffb9064, 4).zeros(400),
         {},
         Reason::kNotSound},
    };
    return cases;
}

// Runs body in a child process that is killed after 20 s and, outside the sanitizer builds, may
// map at most 256 MB more than the test already has: a crash, a hang or a huge allocation shows
// as the child dying. Returns what body returned, else how the child died.
inline std::string isolated(const std::function<std::string()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(pipeFds[0]);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t cap = (rlim_t)pages * (rlim_t)::sysconf(_SC_PAGESIZE) + (256u << 20);
        const rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        ::alarm(20);
        const auto result = body();
        const bool written = ::write(pipeFds[1], result.data(), result.size()) == (ssize_t)result.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
        out.append(buffer, (size_t)n);
    ::close(pipeFds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return "no child";
    if (WIFSIGNALED(status))
        return "died of signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return "exited with " + std::to_string(WEXITSTATUS(status));
    return out;
}
} // namespace qn::test
