#include "engine/SoundSnapshot.h"
#include "plugin/ParameterIds.h"
#include "plugin/SoundFile.h"
#include "tests/plugin/CraftedSounds.h"
#include "tests/plugin/ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace ids = qn::ids;

using qn::test::ProcessorFixture;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// A folder of test files that goes away with the test.
struct Folder
{
    juce::TemporaryFile temp;
    juce::File dir;
    // TemporaryFile only picks an unused name, so the directory is made here. temp is declared
    // before dir because dir is initialised from it.
    Folder() : dir(temp.getFile()) { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File operator/(const char* name) const { return dir.getChildFile(name); }
};

// A sine sweep from 60 Hz to 5 kHz, the right channel a quieter cosine of half the phase.
float sweep(int channel, juce::int64 k, double rate, double seconds)
{
    const double t = (double)k / rate;
    // The phase is the integral of a frequency rising linearly: its slope is 60 Hz at t = 0 and 60
    // + 4940 = 5000 Hz at t = seconds.
    const double phase = 2 * kPi * (60.0 * t + (5000.0 - 60.0) * t * t / (2 * seconds));
    // The two channels differ in level and shape, so swapped or duplicated channels would change
    // the snapshot. Peaks of 0.6 and 0.45 stay clear of clipping in the integer formats.
    return (float)(channel == 0 ? 0.6 * std::sin(phase) : -0.45 * std::cos(phase * 0.5));
}

// Writes `frames` of the sweep (or of `sample`) in a format the framework writes.
void writeSound(const juce::File& file, juce::AudioFormat& format, int channels, double rate,
                juce::int64 frames, int bits, const std::function<float(int, juce::int64)>& sample = {})
{
    // A JUCE output stream opens an existing file at its end, so an old file has to go first or
    // the new sound would be appended to it.
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream.get(), rate, (unsigned)channels, bits, {}, 0));
    ASSERT_NE(writer, nullptr) << file.getFileName();
    // The writer owns the stream only once it has been created. Releasing after the check means
    // that a refused format still frees the stream here, and a successful one does not free it
    // twice.
    stream.release();
    const double seconds = (double)frames / rate;
    juce::AudioBuffer<float> block(channels, 4096);
    for (juce::int64 at = 0; at < frames; at += 4096)
    {
        // The last block is usually short: 52920 frames make twelve blocks of 4096 and one of
        // 3768. With zero frames the loop is skipped, so the sweep never divides by a length of
        // zero.
        const int n = (int)std::min<juce::int64>(4096, frames - at);
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k)
                block.setSample(c, k, sample ? sample(c, at + k) : sweep(c % 2, at + k, rate, seconds));
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(block, 0, n));
    }
}

// What the recording must hold for a file: the samples as the framework reads them back, turned
// into a snapshot by the engine layer (whose own tests check it against the signal).
std::vector<uint8_t> expectedSnapshot(const juce::File& file, int quality, int source)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {};
    const auto frames = reader->lengthInSamples;
    // A file shorter than the engine needs is used whole; from a longer one only the end is taken,
    // which is why the read below starts at frames - wanted.
    const auto wanted = std::min<juce::int64>(
        frames, mirelport::SoundSnapshot::framesNeeded(quality, source, reader->sampleRate));
    juce::AudioBuffer<float> audio((int)reader->numChannels, (int)wanted);
    reader->read(&audio, 0, (int)wanted, frames - wanted, true, true);
    mirelport::SoundSnapshot::Sound sound;
    sound.left = audio.getReadPointer(0);
    // A null right channel marks a mono sound. Both pointers refer to audio's memory, so the
    // buffer has to live until make() returns.
    sound.right = reader->numChannels > 1 ? audio.getReadPointer(1) : nullptr;
    sound.frames = wanted;
    sound.rate = reader->sampleRate;
    sound.framesBefore = frames - wanted;
    return mirelport::SoundSnapshot::make(sound, quality, source).snapshot;
}

// Takes the recording out of the state a host would store: binary to XML, then the base64 text of
// the frozen_buffer child. An empty result means that one of these steps found nothing, which the
// tests also use as the sign that nothing is frozen.
std::vector<uint8_t> savedSnapshot(QuorlenProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation(state);
    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    if (xml == nullptr)
        return {};
    auto* frozen = xml->getChildByName("frozen_buffer");
    juce::MemoryBlock bytes;
    if (frozen == nullptr || !bytes.fromBase64Encoding(frozen->getAllSubText()))
        return {};
    auto* data = static_cast<const uint8_t*>(bytes.getData());
    return {data, data + bytes.getSize()};
}

// Gives the value in the parameter's own range, not the host's 0 to 1. The id must exist, because
// JUCE returns a null pointer for an unknown one.
float plain(QuorlenProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

// Counts the host-visible gestures on one parameter.
struct GestureCounter : juce::AudioProcessorListener
{
    int index;
    int begun = 0, ended = 0;
    explicit GestureCounter(int parameterIndex) : index(parameterIndex) {}
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int i) override
    {
        // The comparison adds 1 for the watched parameter and 0 for another, so gestures elsewhere
        // do not disturb the count.
        begun += i == index;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int i) override
    {
        ended += i == index;
    }
};

// Listener callbacks name a parameter by its index, so the id is translated once here.
int parameterIndex(QuorlenProcessor& p, const char* id)
{
    return p.parameters.getParameter(id)->getParameterIndex();
}
} // namespace

// A loaded file is what the recording holds afterwards and what the host state carries, at every
// quality, stereo and mono, from WAV, AIFF and FLAC; freeze goes on as one host gesture.
TEST(SoundLoad, LoadedFileIsTheSavedRecording)
{
    Folder folder;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    struct Case
    {
        int quality;
        int source;
        juce::AudioFormat* format;
        const char* name;
        int channels;
        double rate;
        int bits;
    };
    const Case cases[] = {
        {0, 0, &wav, "a.wav", 2, 44100.0, 32},   {0, 1, &aiff, "b.aiff", 1, 22050.0, 16},
        {1, 0, &flac, "c.flac", 2, 96000.0, 24}, {1, 1, &wav, "d.wav", 2, 48000.0, 24},
        {2, 0, &aiff, "e.aif", 2, 32000.0, 24},  {2, 1, &flac, "f.flac", 1, 44100.0, 16},
        {3, 0, &wav, "g.wav", 1, 48000.0, 16},   {3, 1, &wav, "h.wav", 2, 88200.0, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        writeSound(file, *c.format, c.channels, c.rate, (juce::int64)(1.2 * c.rate), c.bits);

        ProcessorFixture f;
        f.set(ids::quality, (float)c.quality);
        f.set(ids::source, (float)c.source);
        f.run(0.3); // the switch fade settles on the new configuration
        GestureCounter gestures(parameterIndex(f.processor, ids::freeze));
        f.processor.addListener(&gestures);
        const auto result = f.processor.loadSound(file);
        f.processor.removeListener(&gestures);
        ASSERT_TRUE(result.loaded) << result.message;
        EXPECT_TRUE(result.message.startsWith("loaded " + juce::String(c.name))) << result.message;
        EXPECT_EQ(plain(f.processor, ids::freeze), 1.0f);
        EXPECT_EQ(gestures.begun, 1);
        EXPECT_EQ(gestures.ended, 1);
        EXPECT_TRUE(f.processor.frozenBufferWaiting());
        const auto expected = expectedSnapshot(file, c.quality, c.source);
        ASSERT_EQ(expected.size(), mirelport::Engine::kSnapshotBytes);
        EXPECT_TRUE(savedSnapshot(f.processor) == expected) << "saved before the audio thread took it";

        f.run(0.01);
        EXPECT_FALSE(f.processor.frozenBufferWaiting());
        EXPECT_TRUE(savedSnapshot(f.processor) == expected) << "the saved recording is the file";
    }
}

// Loads while audio runs: the audio thread never allocates or waits for one, the last file wins,
// and a state saved afterwards brings the same recording and freeze back in a new instance, where
// it plays.
TEST(SoundLoad, LoadsWhileAudioRunsAndComesBackFromTheState)
{
    Folder folder;
    juce::WavAudioFormat wav;
    const char* names[] = {"one.wav", "two.wav", "three.wav"};
    for (int i = 0; i < 3; ++i)
        writeSound(folder / names[i], wav, 2, 44100.0 + 1000.0 * i, 44100 * (i + 1), 16);

    ProcessorFixture a(48000.0, 256);
    a.set(ids::dryWet, 100);
    a.set(ids::density, 80);
    a.set(ids::time, 2);
    a.run(0.3);

    std::atomic<bool> stop{false};
    std::atomic<long> allocations{0};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, 256);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                block.clear();
                qn::test::AllocationCounter counter;
                a.processor.processBlock(block, midi);
                allocations += counter.count();
                ++blocks;
            }
        });
    for (int round = 0; round < 4; ++round)
        for (const char* name : names)
        {
            const auto result = a.processor.loadSound(folder / name);
            EXPECT_TRUE(result.loaded) << result.message;
            const int seen = blocks.load();
            while (blocks.load() < seen + 3)
                std::this_thread::yield();
        }
    while (a.processor.frozenBufferWaiting())
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ(allocations.load(), 0);

    const auto expected = expectedSnapshot(folder / "three.wav", 3, 0);
    ASSERT_TRUE(savedSnapshot(a.processor) == expected) << "the last file loaded is the recording";

    juce::MemoryBlock state;
    a.processor.getStateInformation(state);
    ProcessorFixture b;
    b.processor.setStateInformation(state.getData(), (int)state.getSize());
    EXPECT_EQ(plain(b.processor, ids::freeze), 1.0f);
    b.run(0.01, 512, [](juce::AudioBuffer<float>& buf) { buf.clear(); });
    EXPECT_TRUE(b.processor.engine.saveFrozenBuffer() == expected)
        << "the same recording in the new instance";
    const auto out = b.run(1.0, 512, [](juce::AudioBuffer<float>& buf) { buf.clear(); });
    EXPECT_GT(out.getRMSLevel(0, 24000, 24000), 0.005f) << "the loaded sound plays from silence";
}

// Files that cannot be loaded change nothing and say why in one line; an hour-long file loads its
// last seconds without reading the rest.
TEST(SoundLoad, BadAndHugeFiles)
{
    Folder folder;
    juce::WavAudioFormat wav;
    (folder / "empty.wav").create();
    (folder / "text.wav").replaceWithText("not a sound at all, just words in a file\n");
    (folder / "folder.wav").createDirectory();
    writeSound(folder / "silent.wav", wav, 2, 48000.0, 0, 16);
    writeSound(folder / "eight.wav", wav, 8, 48000.0, 4800, 16);
    writeSound(folder / "slow.wav", wav, 1, 4000.0, 4000, 16);
    struct Case
    {
        const char* name;
        const char* says;
    };
    const Case cases[] = {
        {"missing.wav", "not found"},  {"empty.wav", "is empty"},        {"text.wav", "not a sound file"},
        {"folder.wav", "is a folder"}, {"silent.wav", "holds no audio"}, {"eight.wav", "8 channels"},
        {"slow.wav", "4000 Hz"},
    };
    ProcessorFixture f;
    f.run(0.3);
    for (const Case& c : cases)
    {
        const auto result = f.processor.loadSound(folder / c.name);
        EXPECT_FALSE(result.loaded) << c.name;
        EXPECT_TRUE(result.message.contains(c.says)) << c.name << ": " << result.message;
        EXPECT_FALSE(result.message.containsAnyOf("\r\n")) << result.message;
        EXPECT_EQ(plain(f.processor, ids::freeze), 0.0f) << c.name;
        EXPECT_FALSE(f.processor.frozenBufferWaiting()) << c.name;
    }
    f.run(0.05);
    EXPECT_TRUE(savedSnapshot(f.processor).empty()) << "nothing was frozen";

    // An hour of 48 kHz stereo whose header and last second are written and whose middle is a hole
    // in the file: a real file to the reader, without writing 700 MB.
    const auto hour = folder / "hour.wav";
    const juce::int64 frames = 3600LL * 48000;
    const juce::int64 tail = 48000;
    {
        std::FILE* out = std::fopen(hour.getFullPathName().toRawUTF8(), "wb");
        ASSERT_NE(out, nullptr);
        const auto put = [&](uint32_t v, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                std::fputc((int)((v >> (8 * i)) & 0xFF), out);
        };
        // The plain 44-byte header of 16-bit PCM.
        const uint32_t dataBytes = (uint32_t)(frames * 4);
        std::fputs("RIFF", out);
        put(36 + dataBytes, 4);
        std::fputs("WAVEfmt ", out);
        put(16, 4);
        put(1, 2);
        put(2, 2);
        put(48000, 4);
        put(48000 * 4, 4);
        put(4, 2);
        put(16, 2);
        std::fputs("data", out);
        put(dataBytes, 4);
        std::vector<int16_t> last((size_t)tail * 2);
        for (juce::int64 k = 0; k < tail; ++k)
        {
            last[(size_t)k * 2] = (int16_t)((k % 480) * 40 - 9600);
            last[(size_t)k * 2 + 1] = (int16_t)(9600 - (k % 300) * 60);
        }
        std::fseek(out, (long)(44 + (frames - tail) * 4), SEEK_SET);
        std::fwrite(last.data(), 2, last.size(), out);
        std::fclose(out);
    }
    ASSERT_EQ(hour.getSize(), 44 + frames * 4);
    const auto result = f.processor.loadSound(hour);
    ASSERT_TRUE(result.loaded) << result.message;
    EXPECT_EQ(result.message, "loaded the last 4.0 s of hour.wav (3600.0 s)");
    f.run(0.01);
    EXPECT_TRUE(savedSnapshot(f.processor) == expectedSnapshot(hour, 3, 0)) << "the last four seconds";
}

// A header that declares an audio chunk larger than the file (a recording cut short) loads the
// frames that are there, as the same file with an honest header does, from WAV and from AIFF.
TEST(SoundLoad, AHeaderClaimingMoreAudioThanTheFileHoldsLoadsWhatIsThere)
{
    Folder folder;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    struct Case
    {
        const char* name;
        juce::AudioFormat& format;
        const char* chunk;
        bool bigEndian;
    };
    const Case cases[] = {{"sound.wav", wav, "data", false}, {"sound.aiff", aiff, "SSND", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto honest = folder / c.name;
        writeSound(honest, c.format, 2, 48000.0, 96000, 16);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(honest.loadFileAsData(bytes));
        auto* data = static_cast<char*>(bytes.getData());
        // In both formats a four-letter chunk name is followed by its four-byte length, so the
        // length to overwrite starts 4 bytes after the match.
        const auto* chunk = std::search(data, data + bytes.getSize(), c.chunk, c.chunk + 4);
        ASSERT_NE(chunk, data + bytes.getSize());
        // About 2.1 GB claimed where 96000 frames of 4 bytes make 384000; it still fits a signed
        // 32-bit number.
        const uint32_t claimed = 0x7ffffff0;
        const uint32_t stored = c.bigEndian ? juce::ByteOrder::swapIfLittleEndian(claimed)
                                            : juce::ByteOrder::swapIfBigEndian(claimed);
        std::memcpy(data + (chunk - data) + 4, &stored, 4);
        const auto liar = folder / (juce::String("liar-") + c.name).toRawUTF8();
        ASSERT_TRUE(liar.replaceWithData(bytes.getData(), bytes.getSize()));

        // The length must come from the bytes present, 96000 / 48000 = 2 s; the claimed size would
        // give over 11000 s.
        EXPECT_NEAR(qn::SoundFile::probe(liar).seconds, 2.0, 1e-9);
        const auto fromLiar = qn::SoundFile::read(liar, 3, 0);
        const auto fromHonest = qn::SoundFile::read(honest, 3, 0);
        ASSERT_TRUE(fromLiar.ok()) << fromLiar.message;
        EXPECT_FALSE(fromLiar.trimmed) << fromLiar.message;
        EXPECT_NEAR(fromLiar.seconds, fromHonest.seconds, 1e-9);
        EXPECT_TRUE(fromLiar.snapshot == fromHonest.snapshot) << "the same recording";
    }
}

// Sound files whose headers lie or carry what broke readers load as their honest twins do, or
// are refused with one line by both the drop's probe and the load, the same line; none crashes
// or maps hundreds of megabytes. A FIFO is refused at once by both.
TEST(SoundLoad, CraftedFilesLoadAsTheirHonestTwinsOrAreRefused)
{
    Folder folder;
    ASSERT_TRUE((folder / "honest").createDirectory());
    ASSERT_EQ(::mkfifo((folder / "fifo.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // What the probe and the load make of a file, in a line.
    const auto outcome = [](const juce::File& file)
    {
        return qn::test::isolated(
            [&]
            {
                const auto probe = qn::SoundFile::probe(file);
                const auto loaded = qn::SoundFile::read(file, 3, 0);
                uint64_t hash = 14695981039346656037ull;
                for (auto byte : loaded.snapshot)
                    hash = (hash ^ byte) * 1099511628211ull;
                return (probe.ok() ? "probe " + juce::String(probe.seconds, 6)
                                   : "probe refused: " + probe.problem)
                           .toStdString() +
                       " | " + (loaded.ok() ? "read " : "read refused: ") + loaded.message.toStdString() +
                       (loaded.ok() ? " " + std::to_string(hash) : "");
            });
    };
    auto cases = qn::test::craftedCases();
    cases.push_back({"fifo.wav", {}, {}, qn::SoundReader::Refusal::Reason::kNotRegular});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name.c_str();
        if (c.bytes.size() > 0)
            ASSERT_TRUE(c.bytes.writeTo(file));
        const auto got = outcome(file);
        if (c.honest.size() == 0)
        {
            const auto problem =
                got.substr(std::strlen("probe refused: "), got.find(" | ") - std::strlen("probe refused: "));
            EXPECT_EQ(got, "probe refused: " + problem + " | read refused: " + problem);
            EXPECT_NE(problem.find(c.name), std::string::npos) << problem;
            EXPECT_EQ(got.find('\n'), std::string::npos) << got;
            continue;
        }
        // The same name, so that the messages agree too.
        const auto twin = folder / ("honest/" + c.name).c_str();
        ASSERT_TRUE(c.honest.writeTo(twin));
        const auto expected = outcome(twin);
        EXPECT_EQ(expected.rfind("probe ", 0), 0u);
        EXPECT_EQ(expected.find("refused"), std::string::npos) << expected;
        EXPECT_EQ(got, expected);
    }
}

// While a file hovers over the picture the probe reads its headers only: the chunks before the
// audio are skipped unread, and neither the audio nor a FLAC stream is decoded.
TEST(SoundLoad, TheDragProbeReadsHeadersOnly)
{
    Folder folder;
    // Bytes this thread has read from files so far.
    const auto bytesRead = []
    {
        juce::StringArray lines;
        lines.addLines(juce::File("/proc/thread-self/io").loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith("rchar:"))
                return line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
        return (juce::int64)-1;
    };
    using namespace qn::test;
    const auto samples = makeSamples({}, 2, 480000); // ten seconds at 48 kHz
    const Bytes xml = Bytes().text("<BWFXML>" + std::string(300000, ' ') + "</BWFXML>");
    ASSERT_TRUE(wavFile({chunk("iXML", xml), fmtChunk({}, 2, 48000), chunk("LIST", Bytes().zeros(200000)),
                         chunk("data", samples.data)})
                    .writeTo(folder / "long.wav"));
    juce::FlacAudioFormat flac;
    writeSound(folder / "long.flac", flac, 2, 48000.0, 480000, 24);
    for (const char* name : {"long.wav", "long.flac"})
    {
        SCOPED_TRACE(name);
        const auto file = folder / name;
        ASSERT_GT(file.getSize(), 1000000);
        const auto before = bytesRead();
        ASSERT_GE(before, 0) << "no per-thread I/O counts here";
        const auto probe = qn::SoundFile::probe(file);
        const auto read = bytesRead() - before;
        ASSERT_TRUE(probe.ok()) << probe.problem;
        EXPECT_NEAR(probe.seconds, 10.0, 1e-9);
        EXPECT_LT(read, 16 * 1024) << "of " << file.getSize() << " bytes";
    }
}
