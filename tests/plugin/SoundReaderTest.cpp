/*
 * Checks that SoundReader decodes WAV, AIFF and FLAC files to the exact floats expected and
 * refuses other input with the right reason. Each test creates its own Folder, writes its files
 * there, opens them through SoundReader::open and compares what comes back. readAll pulls a whole
 * sound out in pieces, and summary condenses an opened or refused file into one string. Inputs
 * that might bring the reader down go through isolated, which hands back only a string, so those
 * tests compare text and not readers or sample arrays.
 */
#include "plugin/SoundReader.h"
#include "tests/plugin/CraftedSounds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using qn::SoundReader;
using Reason = SoundReader::Refusal::Reason;
using namespace qn::test;

namespace
{
// A scratch directory that lives as long as the test's local variable, so files are removed even
// when an ASSERT returns early.
struct Folder
{
    // Must be declared before dir: members are initialised in declaration order, and dir takes its
    // path from temp, which supplies a unique name.
    juce::TemporaryFile temp;
    juce::File dir;
    Folder() : dir(temp.getFile()) { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    // The name may hold a subfolder, as "honest/x.wav" does in the crafted header test; that
    // subfolder has to be created before anything is written into it.
    juce::File operator/(const std::string& name) const { return dir.getChildFile(name); }
};

// All of a reader's frames, one vector per channel, read in pieces of odd sizes.
std::vector<std::vector<float>> readAll(SoundReader& reader, bool& ok)
{
    // Zero-filled, so frames that are never read stay silent in the result.
    std::vector<std::vector<float>> audio((size_t)reader.channels(),
                                          std::vector<float>((size_t)reader.frames()));
    ok = true;
    for (juce::int64 at = 0; at < reader.frames();)
    {
        // The last piece is whatever remains: 3001 frames are read as 1237, 1237 and 527, so piece
        // borders never fall on round block sizes.
        const int n = (int)std::min<juce::int64>(1237, reader.frames() - at);
        // Two slots, so the reader passed in must have at most two channels. For a mono sound the
        // second stays null.
        float* out[2] = {};
        for (int c = 0; c < reader.channels(); ++c)
            out[c] = audio[(size_t)c].data() + at;
        // Once a read has failed, the && skips the later ones, and ok stays false to the end.
        ok = ok && reader.read(at, n, out);
        at += n;
    }
    return audio;
}

// What a file reads as, in a line: its facts and a hash of every sample's bits, or the refusal.
std::string summary(const juce::File& file)
{
    SoundReader::Refusal refusal;
    auto reader = SoundReader::open(file, refusal);
    if (reader == nullptr)
        return "refused " + std::to_string((int)refusal.reason) + ": " +
               SoundReader::describe(refusal, file).toStdString();
    bool ok = false;
    const auto audio = readAll(*reader, ok);
    // The XOR followed by a multiply makes the hash depend on order, and channels are folded in
    // one after the other, so swapped channels or shifted samples change it. The unsigned product
    // wraps by definition.
    uint64_t hash = 14695981039346656037ull;
    for (const auto& channel : audio)
        for (float v : channel)
        {
            // The bits are hashed instead of the value, so 0.0 and -0.0 count as different and NaN
            // samples can still be compared.
            uint32_t bits = 0;
            std::memcpy(&bits, &v, 4);
            hash = (hash ^ bits) * 1099511628211ull;
        }
    // A failed read is part of the text, so a file whose reads fail cannot match a twin that reads
    // fully.
    return "channels " + std::to_string(reader->channels()) + ", " +
           SoundReader::rateText(reader->sampleRate()).toStdString() + " Hz, " +
           std::to_string(reader->frames()) + " frames of " + reader->encoding().toStdString() +
           (ok ? "" : ", read failed") + ", hash " + std::to_string(hash);
}
} // namespace

// Every encoding decodes to the exact value of each sample (integers as value / 2^(bits - 1),
// the extremes included), read whole or from any start, with silence outside the sound.
TEST(SoundReader, ReadsEveryEncodingExactly)
{
    Folder folder;
    struct Case
    {
        // Also the file name, extension included, and the label in failure messages.
        const char* name;
        const char* container; // "RIFF", "RF64", "AIFF" or an AIFC compression type
        Encoding encoding;
        int channels;
        double rate;
        // The text that encoding() must return for this file.
        const char* says;
        // Passed to fmtChunk for RIFF files only. Rows that leave it out get the plain header.
        bool extensible = false;
    };
    // The third value of an encoding is set for the AIFF and AIFC rows except "sowt", whose
    // samples are stored little-endian like those of WAV.
    const Case cases[] = {
        {"u8.wav", "RIFF", {Encoding::kPcm, 8, false, true}, 1, 22050, "8-bit integer PCM"},
        {"s16.wav", "RIFF", {Encoding::kPcm, 16}, 2, 44100, "16-bit integer PCM"},
        // 20 valid bits in 24-bit containers, which is what the header's sample width names.
        {"s20.wav", "RIFF", {Encoding::kPcm, 20}, 1, 96000, "24-bit integer PCM", true},
        {"s24.wav", "RIFF", {Encoding::kPcm, 24}, 1, 48000, "24-bit integer PCM"},
        {"s32.wav", "RIFF", {Encoding::kPcm, 32}, 2, 192000, "32-bit integer PCM"},
        {"f32.wav", "RIFF", {Encoding::kFloat, 32}, 2, 48000, "32-bit float"},
        {"f64.wav", "RIFF", {Encoding::kFloat, 64}, 1, 8000, "64-bit float"},
        {"ext16.wav", "RIFF", {Encoding::kPcm, 16}, 2, 768000, "16-bit integer PCM", true},
        {"extf32.wav", "RIFF", {Encoding::kFloat, 32}, 1, 32000, "32-bit float", true},
        {"rf64.wav", "RF64", {Encoding::kPcm, 24}, 2, 48000, "24-bit integer PCM"},
        {"s8.aiff", "AIFF", {Encoding::kPcm, 8, true}, 1, 11025, "8-bit integer PCM"},
        {"s16.aiff", "AIFF", {Encoding::kPcm, 16, true}, 2, 44100, "16-bit integer PCM"},
        {"s24.aiff", "AIFF", {Encoding::kPcm, 24, true}, 1, 88200, "24-bit integer PCM"},
        {"s32.aiff", "AIFF", {Encoding::kPcm, 32, true}, 2, 48000, "32-bit integer PCM"},
        {"twos.aifc", "twos", {Encoding::kPcm, 16, true}, 1, 48000, "16-bit integer PCM"},
        {"sowt.aifc", "sowt", {Encoding::kPcm, 16, false}, 2, 44100, "16-bit integer PCM"},
        {"sowt24.aifc", "sowt", {Encoding::kPcm, 24, false}, 1, 44100, "24-bit integer PCM"},
        {"fl32.aifc", "fl32", {Encoding::kFloat, 32, true}, 2, 48000, "32-bit float"},
        {"fl64.aifc", "fl64", {Encoding::kFloat, 64, true}, 1, 96000, "64-bit float"},
    };
    // An odd count on purpose matters here: mono 8-bit data takes 3001 bytes and mono 24-bit data
    // 9003, both odd, and such chunks need a pad byte in RIFF and AIFF. It also exceeds two pieces
    // of readAll.
    const int frames = 3001;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto samples = makeSamples(c.encoding, c.channels, frames);
        // Held as a std::string so that the comparisons below look at the text; comparing the
        // const char* with a literal would compare addresses.
        const std::string container = c.container;
        Bytes bytes;
        // The LIST chunk between the format and the data makes the reader walk the chunks, as the
        // samples are not at a fixed offset. In the RF64 branch the 32-bit sizes of the file and
        // its data chunk are 0xffffffff, so the true data size stands only in ds64. Everything
        // else goes to aiffFile, where a null type asks for plain AIFF and any other for AIFC.
        if (container == "RIFF")
            bytes = wavFile({fmtChunk(c.encoding, c.channels, (uint32_t)c.rate, c.extensible),
                             chunk("LIST", Bytes().text("INFOISFT").le(4, 4).text("test")),
                             chunk("data", samples.data)});
        else if (container == "RF64")
            bytes =
                wavFile({chunk("ds64", Bytes().le(0, 8).le(samples.data.size(), 8).le(frames, 8).le(0, 4)),
                         fmtChunk(c.encoding, c.channels, (uint32_t)c.rate),
                         chunk("data", samples.data, false, 0xffffffff)},
                        "RF64", 0xffffffff);
        else
            bytes = aiffFile(samples, c.channels, c.rate, c.encoding.bits,
                             container == "AIFF" ? nullptr : c.container);
        const auto file = folder / c.name;
        ASSERT_TRUE(bytes.writeTo(file));

        juce::String problem;
        auto reader = SoundReader::open(file, problem);
        ASSERT_NE(reader, nullptr) << problem;
        EXPECT_EQ(reader->channels(), c.channels);
        // Compared without tolerance: the rates are whole numbers, which the 80-bit float in an
        // AIFF header holds exactly too.
        EXPECT_EQ(reader->sampleRate(), c.rate);
        EXPECT_EQ(reader->frames(), frames);
        EXPECT_EQ(reader->encoding(), juce::String(c.says));
        EXPECT_EQ(reader->format(), container == "RIFF" || container == "RF64" ? SoundReader::Format::kWav
                                                                               : SoundReader::Format::kAiff);
        bool ok = false;
        const auto audio = readAll(*reader, ok);
        ASSERT_TRUE(ok);
        // Exact equality, with no tolerance for rounding. An ASSERT leaves the whole test, so one
        // wrong sample does not print thousands of failures.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int k = 0; k < frames; ++k)
                ASSERT_EQ(audio[(size_t)ch][(size_t)k], samples.expected[(size_t)ch][(size_t)k])
                    << ch << ", " << k;

        // Pieces before, across and after the sound.
        for (const auto& [start, count] : {std::pair<juce::int64, int>{-7, 50},
                                           {1234, 777},
                                           {frames - 20, 64},
                                           {frames + 5, 10},
                                           {-100, 30},
                                           {std::numeric_limits<juce::int64>::min(), 8},
                                           {std::numeric_limits<juce::int64>::max() - 4, 8}})
        {
            // Filled with 9 so that a frame the reader leaves untouched is not mistaken for
            // silence. From start -7, the first 7 of 50 frames must become 0 and the eighth must
            // be sample 0. From 2981, 20 of 64 frames are sound and the other 44 silence.
            std::vector<float> left((size_t)count, 9.0f), right((size_t)count, 9.0f);
            float* out[2] = {left.data(), right.data()};
            ASSERT_TRUE(reader->read(start, count, out)) << start;
            // From the start at the maximum minus 4, k = 4 lands on the largest 64-bit value and k
            // = 5 wraps to the smallest. Both lie outside the sound, so 0 is expected. Adding in
            // signed arithmetic would overflow, which is undefined.
            for (int k = 0; k < count; ++k)
            {
                // Wrapping arithmetic: the starts near the limits are far outside the sound.
                const auto at = (juce::int64)((juce::uint64)start + (juce::uint64)k);
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_EQ(out[ch][k],
                              at >= 0 && at < frames ? samples.expected[(size_t)ch][(size_t)at] : 0.0f)
                        << start << " + " << k;
            }
        }
    }
}

// Files the framework writes read as the framework's own readers decode them, FLAC included, so
// what was rendered or loaded through them stays the same.
TEST(SoundReader, GivesTheFloatsOfTheFrameworksReaders)
{
    Folder folder;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    struct Case
    {
        const char* name;
        // A reference, because AudioFormat is an abstract base; the three format objects above
        // outlive the table.
        juce::AudioFormat& format;
        int channels;
        double rate;
        int bits;
    };
    const Case cases[] = {{"a.wav", wav, 2, 44100, 16},   {"b.wav", wav, 1, 48000, 24},
                          {"c.wav", wav, 2, 96000, 32},   {"d.aiff", aiff, 2, 44100, 16},
                          {"e.aiff", aiff, 1, 32000, 24}, {"f.flac", flac, 2, 48000, 16},
                          {"g.flac", flac, 1, 96000, 24}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        {
            // This block must close before the file is opened for reading: the writer owns the
            // output stream, and destroying it completes the header and flushes the data.
            juce::AudioBuffer<float> audio(c.channels, 20000);
            // A fixed seed gives the same noise on every run.
            juce::Random random(7);
            // The sine reaches 0.7 and the noise 0.1 either way, so the sum stays within 0.8 and
            // no integer format clips it. The second channel has another frequency, which exposes
            // swapped channels.
            for (int ch = 0; ch < c.channels; ++ch)
                for (int k = 0; k < audio.getNumSamples(); ++k)
                    audio.setSample(
                        ch, k,
                        (float)(0.7 * std::sin(k * (0.01 + 0.003 * ch)) + 0.2 * (random.nextFloat() - 0.5)));
            std::unique_ptr<juce::AudioFormatWriter> writer(c.format.createWriterFor(
                new juce::FileOutputStream(file), c.rate, (unsigned)c.channels, c.bits, {}, 0));
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
        }
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> theirs(formats.createReaderFor(file));
        ASSERT_NE(theirs, nullptr);
        juce::String problem;
        auto ours = SoundReader::open(file, problem);
        ASSERT_NE(ours, nullptr) << problem;
        ASSERT_EQ(ours->frames(), theirs->lengthInSamples);
        ASSERT_EQ(ours->channels(), (int)theirs->numChannels);
        EXPECT_EQ(ours->sampleRate(), theirs->sampleRate);
        juce::AudioBuffer<float> expected(c.channels, (int)ours->frames());
        // The framework's reader converts integer samples to float as it fills the buffer, so the
        // exact comparison below also pins the scale factor. The two flags ask for the left and
        // right channels.
        theirs->read(&expected, 0, expected.getNumSamples(), 0, true, true);
        bool ok = false;
        const auto audio = readAll(*ours, ok);
        ASSERT_TRUE(ok);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int k = 0; k < expected.getNumSamples(); ++k)
                ASSERT_EQ(audio[(size_t)ch][(size_t)k], expected.getSample(ch, k)) << ch << ", " << k;
        // A read from the middle, as the loader reads a long file's end.
        std::vector<float> left(500), right(500);
        float* out[2] = {left.data(), right.data()};
        // readAll has just run to the end of the file, so this read has to go backwards, which for
        // FLAC means a seek in compressed data. Only the first channel is compared, as mono files
        // have no other.
        ASSERT_TRUE(ours->read(15000, 500, out));
        for (int k = 0; k < 500; ++k)
            ASSERT_EQ(left[(size_t)k], expected.getSample(0, 15000 + k)) << k;
    }
}

// Headers that lie or carry what broke readers (deeply nested XML in iXML and axml, a bext chunk
// claiming 2 GB, absurd RF64 sizes, an audio chunk longer than the file, an AIFF cut short): each
// reads exactly as its honest twin or is refused with one line, without crashing or mapping
// hundreds of megabytes.
TEST(SoundReader, CraftedHeadersReadAsTheirHonestTwinsOrAreRefused)
{
    Folder folder;
    // Each twin goes here under the same file name as its crafted file, so neither overwrites the
    // other.
    ASSERT_TRUE((folder / "honest").createDirectory());
    for (const auto& c : craftedCases())
    {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        ASSERT_TRUE(c.bytes.writeTo(file));
        const auto got = isolated([&] { return summary(file); });
        // An empty twin marks a file that must be refused, for the reason the case names.
        if (c.honest.size() == 0)
        {
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // colon after the number keeps reason 1 from matching reason 10.
            EXPECT_EQ(got.rfind("refused " + std::to_string((int)c.reason) + ": ", 0), 0u) << got;
            EXPECT_EQ(got.find('\n'), std::string::npos) << got;
            continue;
        }
        const auto twin = folder / ("honest/" + c.name);
        ASSERT_TRUE(c.honest.writeTo(twin));
        const auto expected = isolated([&] { return summary(twin); });
        // The twin itself must open; otherwise two refusals could be compared with each other and
        // nothing would have been read.
        EXPECT_EQ(expected.rfind("channels ", 0), 0u) << expected;
        EXPECT_EQ(got, expected);
    }
}

// FLAC's STREAMINFO is believed only as far as the file can hold it, and its metadata blocks must
// lie inside the file.
TEST(SoundReader, FlacHeadersAreCheckedAgainstTheFile)
{
    Folder folder;
    // "fLaC", STREAMINFO (block sizes, frame sizes, then rate, channels, bits and length packed
    // into 64 bits), more blocks, then what stands for the frames.
    const auto flac = [](uint32_t rate, int channels, int bits, uint64_t total, bool last, const Bytes& after)
    {
        Bytes b;
        // The high bit of the first byte marks the last metadata block, and its low bits, 0, the
        // STREAMINFO type. The length 34 is the sum of what follows: 2 + 2 for block sizes, 3 + 3
        // for frame sizes, 8 packed bytes and 16 more.
        b.id("fLaC").be(last ? 0x80 : 0x00, 1).be(34, 3).be(4096, 2).be(4096, 2).be(0, 3).be(0, 3);
        // Channels and bits are stored less one: 2 channels of 24 bits give 1 at bit 41 and 23 at
        // bit 36. The low 36 bits hold the length, so a total must stay below 2^36 or it would
        // spill into the bits field.
        b.be((uint64_t)rate << 44 | (uint64_t)(channels - 1) << 41 | (uint64_t)(bits - 1) << 36 | total, 8);
        return b.zeros(16).add(after);
    };
    const Bytes frames = Bytes().be(0xfff8, 2).zeros(88); // 90 bytes
    // A padding block: 0x81 is the last-block flag with type 1, followed by the length 8. As it
    // carries the flag, the STREAMINFO before it is built with last set to false.
    const Bytes padding = Bytes().be(0x81, 1).be(8, 3).zeros(8);
    struct Case
    {
        const char* name;
        Bytes bytes;
        Reason reason;
        juce::int64 frames; // at most, when it opens
    };
    // The first file claims 4294967295 frames but has 90 bytes after its metadata, so it opens
    // with (90 / 9 + 1) * 65536 = 720896. A claim of 2^33 is refused as too long instead of being
    // cut down, and a length of 0 is refused as unknown. The ID3 tag is 10 bytes of header and 12
    // of content, so "fLaC" starts at byte 22.
    const Case cases[] = {
        {"claims-a-day.flac", flac(48000, 1, 16, 0xffffffffu, true, frames), Reason::kNone,
         (90 / 9 + 1) * 65536},
        {"honest-claim.flac", flac(48000, 2, 24, 1000, false, Bytes(padding).add(frames)), Reason::kNone,
         1000},
        {"id3-tagged.flac",
         Bytes().text("ID3").be(0x0300, 2).be(0, 1).be(12, 4).zeros(12).add(
             flac(44100, 2, 16, 500, true, frames)),
         Reason::kNone, 500},
        {"no-length.flac", flac(48000, 2, 16, 0, true, frames), Reason::kUnknownLength, 0},
        {"too-long.flac", flac(48000, 2, 16, 1ull << 33, true, frames), Reason::kTooLong, 0},
        {"eight-channels.flac", flac(48000, 8, 16, 1000, true, frames), Reason::kChannels, 0},
        {"rate-zero.flac", flac(0, 2, 16, 1000, true, frames), Reason::kBadRate, 0},
        {"block-claims-16mb.flac",
         flac(48000, 2, 16, 1000, false, Bytes().be(0x84, 1).be(0xffffff, 3).zeros(100)), Reason::kTruncated,
         0},
        {"cut-in-streaminfo.flac", flac(48000, 2, 16, 1000, true, {}).cut(20), Reason::kTruncated, 0},
        {"no-frames.flac", flac(48000, 2, 16, 1000, true, {}), Reason::kTruncated, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        ASSERT_TRUE(c.bytes.writeTo(file));
        SoundReader::Refusal refusal;
        auto reader = SoundReader::open(file, refusal);
        // Checked for files that open as well: the reason must then be kNone.
        EXPECT_EQ(refusal.reason, c.reason) << SoundReader::describe(refusal, file);
        if (c.reason != Reason::kNone)
        {
            EXPECT_EQ(reader, nullptr);
            continue;
        }
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->format(), SoundReader::Format::kFlac);
        EXPECT_EQ(reader->frames(), c.frames);
        // Frames the decoder cannot find are not there: silence or a failed read, never a crash.
        const auto got = isolated(
            [&]
            {
                std::vector<float> left(4096), right(4096);
                float* out[2] = {left.data(), right.data()};
                bool ok = true;
                // The last request may run past the end, as for the 500-frame file, which is asked
                // for 4096; frames outside the sound read as silence. The read stands before && so
                // that a failure does not stop later reads.
                for (juce::int64 at = 0; at < reader->frames(); at += 4096)
                    ok = reader->read(at, 4096, out) && ok;
                // Returned whether or not the reads succeeded, since only getting this far is
                // being tested.
                return std::string("read");
            });
        EXPECT_EQ(got, "read");
    }
}

// Only regular files are read: a FIFO is refused at once (opening it must not wait for a
// writer), as are a folder, a device and an empty or missing file; a link to a sound reads it.
TEST(SoundReader, OpensOnlyRegularFiles)
{
    Folder folder;
    const auto fifo = folder / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE((folder / "folder.wav").createDirectory());
    ASSERT_TRUE((folder / "empty.wav").create());
    const auto sound = folder / "sound.wav";
    ASSERT_TRUE(
        wavFile({fmtChunk({}, 1, 48000), chunk("data", makeSamples({}, 1, 100).data)}).writeTo(sound));
    // Called on the target, with the link's path as argument; true replaces a file already there.
    ASSERT_TRUE(sound.createSymbolicLink(folder / "link.wav", true));
    // nowhere.wav is never created, so this link leads nowhere and must be reported like a missing
    // file.
    ASSERT_TRUE((folder / "nowhere.wav").createSymbolicLink(folder / "dangling.wav", true));
    // Without this device its case below would report a missing file and fail for a misleading
    // reason.
    ASSERT_TRUE(juce::File("/dev/null").exists());
    struct Case
    {
        juce::File file;
        Reason reason;
        const char* says;
    };
    const Case cases[] = {
        {fifo, Reason::kNotRegular, "fifo.wav is not a regular file"},
        {folder / "folder.wav", Reason::kFolder, "folder.wav is a folder"},
        {folder / "empty.wav", Reason::kEmpty, "empty.wav is empty"},
        {folder / "missing.wav", Reason::kMissing, "not found"},
        {folder / "dangling.wav", Reason::kMissing, "not found"},
        {juce::File("/dev/null"), Reason::kNotRegular, "null is not a regular file"},
        {juce::File(), Reason::kMissing, "not found"},
        {folder / "link.wav", Reason::kNone, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.getFullPathName());
        const auto got = isolated(
            [&]
            {
                // Both forms of open are called, because one gives the reason code and the other
                // the message. They are joined as "code message" since isolated returns a single
                // string.
                juce::String problem;
                SoundReader::Refusal refusal;
                auto reader = SoundReader::open(c.file, refusal);
                SoundReader::open(c.file, problem);
                return std::to_string((int)refusal.reason) + " " + problem.toStdString();
            });
        // The space after the number keeps a one-digit reason from matching the start of a longer
        // one.
        EXPECT_EQ(got.rfind(std::to_string((int)c.reason) + " ", 0), 0u) << got;
        EXPECT_NE(got.find(c.says), std::string::npos) << got;
    }
}
