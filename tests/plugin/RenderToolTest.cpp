#include "tests/plugin/CraftedSounds.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; spawnRender passes it on so that the renderer
// inherits the environment.
extern char** environ;

namespace
{
// errorLines holds no blank lines, so its size is the number of messages.
struct Result
{
    int exitCode;
    juce::StringArray errorLines;
};

juce::String quoted(const juce::String& s)
{
    // Nothing is special to the shell inside single quotes except the quote itself, which is
    // closed, escaped and reopened: it's becomes 'it'\''s'. This keeps values with spaces, such as
    // chord=minor 7, in one argument.
    return "'" + s.replace("'", "'\\''") + "'";
}

// Runs the renderer with args; stderr is collected line by line, stdout discarded. With
// addressSpaceMb the renderer may map no more than that.
Result runRender(const juce::StringArray& args, const juce::File& dir, int addressSpaceMb = 0)
{
    const auto errors = dir.getChildFile("stderr.txt");
    juce::String command = "cd " + quoted(dir.getFullPathName()) + " && ";
    if (addressSpaceMb > 0)
        command << "ulimit -v " << addressSpaceMb * 1024 << " && ";
    command << quoted(QUORLEN_RENDER_BIN);
    for (const auto& a : args)
        command << " " << quoted(a);
    command << " 2>" << quoted(errors.getFullPathName()) << " >/dev/null";
    juce::ChildProcess process;
    EXPECT_TRUE(process.start(juce::StringArray{"/bin/sh", "-c", command}, 0));
    EXPECT_TRUE(process.waitForProcessToFinish(120000));
    Result r{(int)process.getExitCode(), {}};
    r.errorLines.addLines(errors.loadFileAsString().trimEnd());
    r.errorLines.removeEmptyStrings();
    return r;
}

// Starts the renderer with args (files as full paths), its output discarded; returns its process
// id, or -1.
pid_t spawnRender(const juce::StringArray& args)
{
    // words owns the text that argv points into. The pointers are taken in a second loop, once
    // words has stopped growing, because growth can move the strings and leave earlier pointers
    // dangling.
    std::vector<std::string> words{QUORLEN_RENDER_BIN};
    for (const auto& a : args)
        words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are stdout and stderr; the actions take effect in the child, so the
    // test's own output stays as it is.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The binary is started directly, with no shell between, so the id belongs to the renderer
    // itself and both signals and memory figures apply to it. The folder is not changed either,
    // which is why args need full paths. Failure comes back as a non-zero error number, not as -1.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits for a spawned render; returns its exit code (-1 when it did not exit) and peak memory in KB.
int waitForRender(pid_t pid, long& peakKilobytes)
{
    int status = 0;
    rusage usage{};
    // The id is tested first because wait4 takes -1 and 0 as requests to wait for other children.
    // A process ended by a signal fails WIFEXITED and gives -1, which keeps it apart from a real
    // exit code; peakKilobytes is then left untouched.
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return -1;
    // Linux reports this figure in kilobytes.
    peakKilobytes = usage.ru_maxrss;
    return WEXITSTATUS(status);
}

// The peak memory of a successful render in KB, or -1.
long peakMemoryOfRender(const juce::StringArray& args)
{
    long peak = -1;
    // The condition is evaluated before either result, so peak is read after waitForRender has
    // filled it in.
    return waitForRender(spawnRender(args), peak) == 0 ? peak : -1;
}

// A WAV file whose header declares the given format tag and sample width, with a second of a quiet
// sine in it (only the header matters to the readers).
void writeRawWav(const juce::File& file, int formatTag, int bits, int channels = 1)
{
    juce::MemoryOutputStream data;
    // A frame is one sample for each channel: 16-bit mono takes 2 bytes, so the second of sound is
    // 96000 bytes.
    const int frames = 48000, bytesPerFrame = channels * bits / 8;
    for (int k = 0; k < frames * channels; ++k)
    {
        const double v = 0.25 * std::sin(k * 0.05);
        if (formatTag == 3 && bits == 64)
            data.writeDouble(v);
        else if (formatTag == 3)
            data.writeFloat((float)v);
        else if (bits == 8)
            data.writeByte((char)(v >= 0 ? 0xff : 0x7f));
        else
            data.writeShort((short)(v * 32767));
    }
    juce::MemoryOutputStream wav;
    wav.write("RIFF", 4);
    // The RIFF size counts what follows its own field: 44 header bytes less the first 8, plus the
    // samples. For 16-bit mono that is 36 + 96000 = 96036.
    wav.writeInt(36 + (int)data.getDataSize());
    wav.write("WAVEfmt ", 8);
    // A format chunk of 16 bytes fixes the header at 44 bytes, with the sample rate at byte 24 and
    // the data size at byte 40. Other tests patch or cut the file at these places, so a longer
    // chunk here would break them.
    wav.writeInt(16);
    wav.writeShort((short)formatTag);
    wav.writeShort((short)channels);
    wav.writeInt(48000);
    wav.writeInt(48000 * bytesPerFrame);
    wav.writeShort((short)bytesPerFrame);
    wav.writeShort((short)bits);
    wav.write("data", 4);
    wav.writeInt((int)data.getDataSize());
    wav << data;
    ASSERT_TRUE(file.replaceWithData(wav.getData(), wav.getDataSize()));
}

// Writes audio (one buffer channel per file channel) as a 24-bit WAV at 48 kHz.
void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    // The writer takes over the stream. Both are destroyed when this function returns, which
    // completes the header, so the file is ready for the renderer as soon as the caller goes on.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        new juce::FileOutputStream(file), 48000, (unsigned)audio.getNumChannels(), 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// Gives the whole file at its own rate and channel count. An unreadable or absent file gives an
// empty buffer, so the caller's check of the sample count fails.
juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// A refused run: a non-zero exit and one line on stderr that mentions what was wrong.
void expectRefused(const Result& r, const char* mentions)
{
    EXPECT_NE(r.exitCode, 0);
    ASSERT_EQ(r.errorLines.size(), 1) << r.errorLines.joinIntoString("\n");
    EXPECT_TRUE(r.errorLines[0].contains(mentions)) << r.errorLines[0];
}

class RenderTool : public ::testing::Test
{
protected:
    // TemporaryFile supplies just a unique path; SetUp makes a folder there. TearDown has to empty
    // and remove it before this member is destroyed, because the destructor deletes the path
    // without recursing, and that fails on a folder with files in it.
    juce::TemporaryFile folder;
    juce::File dir;

    void SetUp() override
    {
        dir = folder.getFile();
        ASSERT_TRUE(dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }
};
} // namespace

TEST_F(RenderTool, RejectsBadInputWithOneLineAndNoFile)
{
    dir.getChildFile("noise.wav").replaceWithText("this is not audio");
    writeRawWav(dir.getChildFile("ulaw.wav"), 7, 8);
    writeRawWav(dir.getChildFile("adpcm.wav"), 0x11, 4);
    writeWav(dir.getChildFile("eight.wav"), juce::AudioBuffer<float>(8, 4800));
    // 16-bit PCM headers that lie: sample rates of 0 and 2^32 - 1, a file cut inside its header.
    writeRawWav(dir.getChildFile("pcm.wav"), 1, 16);
    juce::MemoryBlock pcm;
    ASSERT_TRUE(dir.getChildFile("pcm.wav").loadFileAsData(pcm));
    for (const auto& [name, rate] :
         {std::pair<const char*, uint32_t>{"rate0.wav", 0u}, {"ratemax.wav", 0xffffffffu}})
    {
        juce::MemoryBlock b(pcm);
        const auto stored = juce::ByteOrder::swapIfBigEndian(rate);
        std::memcpy(static_cast<char*>(b.getData()) + 24, &stored, 4);
        ASSERT_TRUE(dir.getChildFile(name).replaceWithData(b.getData(), b.getSize()));
    }
    for (const auto& [name, bytes] :
         {std::pair<const char*, size_t>{"cut30.wav", 30}, {"cut8.wav", 8}, {"cut40.wav", 40}})
        ASSERT_TRUE(dir.getChildFile(name).replaceWithData(pcm.getData(), bytes));
    ASSERT_TRUE(dir.getChildFile("patches").createDirectory());
    // Valid XML nested deeper than the framework's recursive reader can follow on a stack.
    const auto nested = "<?xml version=\"1.0\"?><quorlen>" + juce::String::repeatedString("<a>", 50000) +
                        juce::String::repeatedString("</a>", 50000) + "</quorlen>";
    ASSERT_TRUE(dir.getChildFile("deep.patch").replaceWithText(nested));
    {
        juce::MemoryOutputStream state;
        state.writeInt(0x21324356);
        state.writeInt((int)nested.getNumBytesAsUTF8());
        state << nested;
        state.writeByte(0);
        ASSERT_TRUE(dir.getChildFile("deep.state").replaceWithData(state.getData(), state.getDataSize()));
    }
    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"out.wav", "--set", "bogus=1"}, "bogus"},
        {{"out.wav", "--set", "chord=hello"}, "hello"},
        {{"out.wav", "--set", "quality=very good"}, "quality"},
        {{"out.wav", "--set", "freeze=maybe"}, "freeze"},
        {{"out.wav", "--set", "time"}, "ID=VALUE"},
        {{"missing.wav", "out.wav"}, "not found"},
        {{"noise.wav", "out.wav"}, "not a readable"},
        {{"out.wav", "--block", "0"}, "--block"},
        {{"out.wav", "--block", "abc"}, "--block"},
        {{"out.wav", "--format", "mp3"}, "--format"},
        {{"out.wav", "--tail", "-1"}, "--tail"},
        {{"out.wav", "--rate"}, "--rate"},
        {{"out.wav", "--frobnicate"}, "--frobnicate"},
        {{"out.txt"}, ".wav"},
        {{}, "OUTPUT"},
        {{"out.wav", "--patch", "nosuch"}, "nosuch"},
        {{"out.wav", "--patch", "noise.wav"}, "not a readable patch"},
        {{"out.wav", "--state", "missing.state"}, "not found"},
        {{"out.wav", "--state", "noise.wav"}, "not a saved quorlen state"},
        {{"out.wav", "--patch", "deep.patch"}, "not a readable patch"},
        {{"out.wav", "--state", "deep.state"}, "not a saved quorlen state"},
        {{"out.wav", "--bpm", "0"}, "--bpm"},
        {{"out.wav", "--freeze-at", "soon"}, "--freeze-at"},
        // Every output path is checked before anything is rendered.
        {{"out.wav", "--save-state", "no/such/folder/x.state"}, "--save-state"},
        {{"out.wav", "--save-state", "patches"}, "is a folder"},
        {{"out.wav", "--save-state", "out.wav"}, "--save-state would overwrite OUTPUT"},
        // Encodings the framework cannot read are named.
        {{"ulaw.wav", "out.wav"}, "mu-law"},
        {{"adpcm.wav", "out.wav"}, "IMA ADPCM"},
        {{"eight.wav", "out.wav"}, "mono or stereo"},
        // Headers that lie are named for what is wrong with them.
        {{"rate0.wav", "out.wav"}, "bad sample rate 0 Hz"},
        {{"ratemax.wav", "out.wav"}, "bad sample rate 4294967295 Hz"},
        {{"cut30.wav", "out.wav"}, "truncated"},
        {{"cut8.wav", "out.wav"}, "truncated"},
        {{"cut40.wav", "out.wav"}, "truncated"},
        {{"out.wav", "--patch", "/no/such.patch"}, "not found"},
        {{"out.wav", "--rate", "44100.5"}, "whole number"},
        // Numbers take no trailing text, wherever they appear.
        {{"out.wav", "--set", "time=40abc"}, "40abc"},
        {{"out.wav", "--set", "rate=2y"}, "2y"},
        {{"out.wav", "--tail", "3s"}, "--tail"},
        {{"out.wav", "--block", "64k"}, "--block"},
        {{"out.wav", "--bpm", "120-4"}, "--bpm"},
        // A sound to load is checked like any file the render reads.
        {{"out.wav", "--load", "missing.wav"}, "not found"},
        {{"out.wav", "--load", "noise.wav"}, "not a sound file"},
        {{"out.wav", "--load", "eight.wav"}, "8 channels"},
        {{"out.wav", "--load", "out.wav"}, "OUTPUT would overwrite --load"},
        {{"out.wav", "--load"}, "--load"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        expectRefused(runRender(c.args, dir), c.mentions);
        EXPECT_FALSE(dir.getChildFile("out.wav").exists());
    }
    // Nothing half-written was left behind either.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, "*.part-*"), 0);
}

// A header that declares more audio than the file holds (a recording cut short) renders the audio
// that is there, as the same file with an honest header does, not hours of silence.
TEST_F(RenderTool, ReadsOnlyTheAudioTheFileHolds)
{
    writeRawWav(dir.getChildFile("honest.wav"), 1, 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(dir.getChildFile("honest.wav").loadFileAsData(bytes));
    const auto claimed = juce::ByteOrder::swapIfBigEndian((uint32_t)0x7ffffff0);
    std::memcpy(static_cast<char*>(bytes.getData()) + 40, &claimed, 4);
    ASSERT_TRUE(dir.getChildFile("liar.wav").replaceWithData(bytes.getData(), bytes.getSize()));

    for (const char* name : {"honest", "liar"})
    {
        const auto r =
            runRender({juce::String(name) + ".wav", juce::String(name) + "-out.wav", "--tail", "0"}, dir);
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.errorLines.joinIntoString("\n");
    }
    const auto honest = readWav(dir.getChildFile("honest-out.wav"));
    const auto liar = readWav(dir.getChildFile("liar-out.wav"));
    EXPECT_EQ(honest.getNumSamples(), 48000);
    ASSERT_EQ(liar.getNumSamples(), honest.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < honest.getNumSamples(); ++k)
            ASSERT_EQ(liar.getSample(c, k), honest.getSample(c, k)) << c << ", " << k;
}

TEST_F(RenderTool, RendersTheEmbeddedSourceWithSettings)
{
    // No input file is named, so the built-in source is rendered. Of the three settings just time
    // is out of range, so one warning is expected and a second would mean that the chord name or
    // the gain text was misread.
    const auto r = runRender({"out.wav", "--set", "chord=minor 7", "--set", "time=150", "--set", "gain=+3 db",
                              "--tail", "0.5", "--random-blocks", "--block", "300"},
                             dir);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.errorLines.size(), 1); // the clamp warning
    EXPECT_TRUE(r.errorLines[0].contains("warning") && r.errorLines[0].contains("clamped to 100"));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(dir.getChildFile("out.wav")));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    EXPECT_DOUBLE_EQ(reader->sampleRate, 48000.0);
    // Six seconds of source and the half-second tail: 288000 + 24000 = 312000 samples.
    EXPECT_EQ(reader->lengthInSamples, 48000 * 6 + 24000);
    juce::AudioBuffer<float> audio(2, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT(audio.getMagnitude(0, audio.getNumSamples()), 0.05f);
}

TEST_F(RenderTool, FreezesSavesAndRestoresAFrozenTexture)
{
    // Render through the factory patch, freeze two seconds in and keep the state.
    auto r = runRender({"first.wav", "--patch", "bergen", "--freeze-at", "2", "--tail", "1", "--save-state",
                        "frozen.state", "--bpm", "96", "--playing"},
                       dir);
    ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
    const auto state = dir.getChildFile("frozen.state");
    ASSERT_TRUE(state.existsAsFile());
    juce::MemoryBlock data;
    state.loadFileAsData(data);
    // This undoes the binary wrapper and gives null if the file is not such a state.
    auto xml = juce::AudioProcessor::getXmlFromBinary(data.getData(), (int)data.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("presetName"), "bergen");
    EXPECT_EQ(xml->getStringAttribute("lfoLinks"), "reverb:1");
    EXPECT_NE(xml->getChildByName("frozen_buffer"), nullptr) << "frozen at the end, so the recording is kept";

    // Starting from that state, the texture plays from the restored recording.
    r = runRender({"second.wav", "--state", "frozen.state", "--tail", "4"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(dir.getChildFile("second.wav")));
    ASSERT_NE(reader, nullptr);
    juce::AudioBuffer<float> audio(2, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT(audio.getMagnitude(0, audio.getNumSamples()), 0.01f);
}

// A loaded sound plays without any input: the render is as long as the sound plus the tail, the
// texture comes from the sound, and the saved state keeps it frozen.
TEST_F(RenderTool, LoadsASoundIntoTheRecording)
{
    // Two seconds at the 48 kHz writeWav uses, which is where the 2.0 s in the message and the
    // 96000 in the output length come from.
    juce::AudioBuffer<float> sound(2, 96000);
    for (int k = 0; k < sound.getNumSamples(); ++k)
    {
        sound.setSample(0, k, 0.4f * (float)std::sin(k * 0.03));
        sound.setSample(1, k, 0.3f * (float)std::sin(k * 0.021));
    }
    writeWav(dir.getChildFile("sound.wav"), sound);
    // The patch's freeze is off and quality is set after the load is asked for: the load still
    // records at "vintage digital" and freezes.
    const auto r = runRender({"out.wav", "--load", "sound.wav", "--patch", "bergen", "--set", "quality=2",
                              "--set", "time=5", "--tail", "1", "--save-state", "loaded.state"},
                             dir);
    ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
    // Notes share stderr with warnings, so a successful run may have lines there. contains
    // compares whole lines, so this text must match exactly.
    EXPECT_TRUE(r.errorLines.contains("quorlen-render: loaded sound.wav (2.0 s)"))
        << r.errorLines.joinIntoString("\n");

    const auto out = readWav(dir.getChildFile("out.wav"));
    EXPECT_EQ(out.getNumSamples(), 96000 + 48000);
    EXPECT_GT(out.getRMSLevel(0, 0, out.getNumSamples()), 0.005f) << "grains play the sound";

    juce::MemoryBlock data;
    dir.getChildFile("loaded.state").loadFileAsData(data);
    auto xml = juce::AudioProcessor::getXmlFromBinary(data.getData(), (int)data.getSize());
    ASSERT_NE(xml, nullptr);
    ASSERT_NE(xml->getChildByName("frozen_buffer"), nullptr);
    juce::MemoryBlock snapshot;
    // The text is in JUCE's own encoding, which begins with the byte count and is not standard
    // Base64, so it has to be decoded with this method.
    ASSERT_TRUE(snapshot.fromBase64Encoding(xml->getChildByName("frozen_buffer")->getAllSubText()));
    ASSERT_EQ(snapshot.getSize(), 786448u);
    // Byte 8 of the recording holds the quality index, here the 2 from the command line.
    EXPECT_EQ(static_cast<const uint8_t*>(snapshot.getData())[8], 2) << "recorded at the quality set";
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == "freeze")
            EXPECT_EQ(param->getDoubleAttribute("value"), 1.0);
}

TEST_F(RenderTool, ReadsMonoFilesAndResamples)
{
    // A one-second mono 44.1 kHz file rendered at 96 kHz as 32-bit float.
    const auto input = dir.getChildFile("mono.wav");
    {
        // The inner scope ends the writer's life before the render starts; until then the header
        // on disk may be incomplete.
        juce::AudioBuffer<float> tone(1, 44100);
        for (int k = 0; k < tone.getNumSamples(); ++k)
            tone.setSample(0, k,
                           0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * k / 44100.0f));
        // writeWav is fixed at 24 bits and 48 kHz, so this 16-bit, 44.1 kHz file needs its own
        // writer.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(input), 44100, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    }
    // With dryWet and reverb at 0 the dry signal is what remains, so any difference between the
    // two sides would come from how the mono input was spread.
    const auto r = runRender({"mono.wav", "out.wav", "--rate", "96000", "--tail", "0", "--format", "f32",
                              "--set", "dryWet=0", "--set", "reverb=0"},
                             dir);
    ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(dir.getChildFile("out.wav")));
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->usesFloatingPointData);
    EXPECT_DOUBLE_EQ(reader->sampleRate, 96000.0);
    // 44100 samples become 96000 at the new rate; the margin of 2 allows for rounding at the ends
    // of the resampled sound.
    EXPECT_NEAR((double)reader->lengthInSamples, 96000.0, 2.0);
    juce::AudioBuffer<float> audio(2, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    // Both sides carry the mono input once the start-up silence is over.
    const int from = 48000;
    // The right side is measured because the file has no such channel. A sine with peak 0.5 has an
    // RMS level near 0.35, so 0.1 tells sound from silence without fixing the gain.
    EXPECT_GT(audio.getRMSLevel(1, from, audio.getNumSamples() - from), 0.1f);
    for (int k = from; k < audio.getNumSamples(); ++k)
        ASSERT_NEAR(audio.getSample(0, k), audio.getSample(1, k), 1e-6) << k;
}

TEST_F(RenderTool, NeverOverwritesItsInputOrAFolder)
{
    juce::AudioBuffer<float> tone(2, 4800);
    for (int k = 0; k < tone.getNumSamples(); ++k)
        tone.setSample(0, k, 0.3f * std::sin(0.05f * (float)k)), tone.setSample(1, k, 0.0f);
    const auto input = dir.getChildFile("one.wav");
    writeWav(input, tone);
    juce::MemoryBlock before;
    ASSERT_TRUE(input.loadFileAsData(before));
    ASSERT_TRUE(dir.getChildFile("sub").createDirectory());
    // The link is created at the path given as argument and points to one.wav: a second name for
    // the input that comparing the paths as text would miss.
    ASSERT_TRUE(input.createSymbolicLink(dir.getChildFile("sub/link.wav"), true));
    // The folder's name ends in .wav, so it is not refused for its extension and the folder check
    // is the one reached.
    ASSERT_TRUE(dir.getChildFile("empty.wav").createDirectory());

    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"one.wav", "one.wav"}, "would overwrite INPUT"},
        {{"one.wav", "./sub/../one.wav"}, "would overwrite INPUT"},
        {{"one.wav", "sub/link.wav"}, "would overwrite INPUT"},
        {{"one.wav", "empty.wav"}, "OUTPUT is a folder"},
        {{"one.wav", "out.wav", "--save-state", "one.wav"}, "--save-state would overwrite INPUT"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        expectRefused(runRender(c.args, dir), c.mentions);
        juce::MemoryBlock after;
        ASSERT_TRUE(input.loadFileAsData(after));
        // The input is compared byte for byte after each refused run, so even a rewrite of the
        // same length would show.
        EXPECT_TRUE(after == before);
        EXPECT_TRUE(dir.getChildFile("empty.wav").isDirectory());
        EXPECT_FALSE(dir.getChildFile("out.wav").exists());
    }
    // The same state file may be read and written again.
    auto r = runRender({"one.wav", "out.wav", "--tail", "0", "--save-state", "s.state"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
    // out.wav and s.state both exist by now, so this run also shows that an earlier output may be
    // replaced; the refusals above concern the input and folders.
    r = runRender({"one.wav", "out.wav", "--tail", "0", "--state", "s.state", "--save-state", "s.state"},
                  dir);
    EXPECT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, "*.part-*"), 0);
}

// One rule for --set values: a bare number is a plain value, other text is what the parameter
// shows (case ignored), and a warning comes only when the value used differs from the one asked.
TEST_F(RenderTool, ReadsValuesByOneRuleAndWarnsOnlyOnRealChanges)
{
    writeWav(dir.getChildFile("short.wav"), juce::AudioBuffer<float>(2, 480));
    struct Case
    {
        const char* setting;
        const char* id;
        double stored;       // the plain value the saved state holds
        const char* warning; // "" for none
    };
    const Case cases[] = {
        {"time=33.3", "time", 33.3, ""},
        {"gain=-6.3", "gain", -6.3, ""},
        {"volume=-20.7", "volume", -20.7, ""},
        {"time=150", "time", 100.0, "clamped to 100"},
        {"gain=-30", "gain", -24.0, "clamped to -24"},
        {"chord=2.4", "chord", 2.0, "rounded to 2 (fifths)"},
        {"quality=1", "quality", 1.0, ""},
        {"quality=Clean Tape", "quality", 1.0, ""},
        {"mode=DELAY", "mode", 1.0, ""},
        {"chord=Minor 7", "chord", 8.0, ""},
        {"freeze=ON", "freeze", 1.0, ""},
        {"limit=false", "limit", 0.0, ""},
        {"density=Off", "density", 0.0, ""},
        {"rate=2x", "rate", 0.75, ""},
        {"rate=10x", "rate", 1.0, "clamped to 4.00x"},
        {"rate=0.1X", "rate", 0.0, "clamped to 0.25x"},
        {"gain=+3 db", "gain", 3.0, ""},
        {"gain=30 db", "gain", 12.0, "clamped to +12.0 db"},
        {"pitch=-7 st", "pitch", -7.0, ""},
        {"volume=+3 drive", "volume", 3.0, ""},
        {"drywet=25", "dryWet", 25.0, ""},              // ids ignore case too
        {"lfo1Shape=Saw", "lfo1Shape", 2.0 / 17.0, ""}, // the LFOs in the editor's words
        {"lfo2Rate=2 hz", "lfo2Rate", 0.5, ""},
        {"lfo3Depth=-25%", "lfo3Depth", -0.25, ""},
        {"lfo4Depth=-0.25", "lfo4Depth", -0.25, ""}, // a bare number is still the plain value
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting);
        const auto r = runRender(
            {"short.wav", "out.wav", "--tail", "0", "--set", c.setting, "--save-state", "s.state"}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
        if (juce::String(c.warning).isEmpty())
            EXPECT_EQ(r.errorLines.size(), 0) << r.errorLines.joinIntoString("\n");
        else
        {
            ASSERT_EQ(r.errorLines.size(), 1);
            EXPECT_TRUE(r.errorLines[0].contains("warning") && r.errorLines[0].contains(c.warning))
                << r.errorLines[0];
        }
        juce::MemoryBlock data;
        ASSERT_TRUE(dir.getChildFile("s.state").loadFileAsData(data));
        const auto xml = juce::AudioProcessor::getXmlFromBinary(data.getData(), (int)data.getSize());
        ASSERT_NE(xml, nullptr);
        const auto* param = xml->getChildByAttribute("id", c.id);
        ASSERT_NE(param, nullptr);
        EXPECT_NEAR(param->getDoubleAttribute("value"), c.stored, 1e-4);
    }

    // A freeze moment past the end is said, not silently dropped.
    const auto r = runRender({"short.wav", "out.wav", "--tail", "0.5", "--freeze-at", "3"}, dir);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.errorLines.size(), 1);
    EXPECT_TRUE(r.errorLines[0].contains("--freeze-at") && r.errorLines[0].contains("past the end"))
        << r.errorLines[0];
}

// By default output sample n belongs to input sample n: no start-up silence and no latency, the
// dry signal included; --host-timing keeps the stream a host would record.
TEST_F(RenderTool, AlignsTheOutputWithTheInputUnlessHostTiming)
{
    // In samples at 48 kHz: a one-second input with its click at 0.25 s. head ends well before the
    // click, so the level measured at the start is not affected by it.
    constexpr int length = 48000, click = 12000, head = 4800;
    juce::AudioBuffer<float> input(2, length);
    for (int k = 0; k < length; ++k)
        for (int c = 0; c < 2; ++c)
            input.setSample(
                c, k, 0.05f * std::sin(2.0f * juce::MathConstants<float>::pi * 220.0f * (float)k / 48000.0f));
    // The click is 18 times the peak of the sine beneath it, so it remains the loudest sample even
    // after the processing has softened it.
    input.setSample(0, click, 0.9f);
    input.setSample(1, click, 0.9f);
    writeWav(dir.getChildFile("click.wav"), input);

    struct Case
    {
        const char* quality;
        bool hostTiming;
        int rate; // the render's rate; the input is resampled to it first
    };
    for (const auto& c :
         {Case{"digital", false, 48000}, Case{"vintage digital", false, 48000}, Case{"digital", false, 44100},
          Case{"clean tape", false, 96000}, Case{"digital", true, 48000}})
    {
        SCOPED_TRACE(juce::String(c.quality) + " at " + juce::String(c.rate) +
                     (c.hostTiming ? " host timing" : ""));
        // dryWet and reverb at 0 leave the dry path, where the click can be located. Random block
        // sizes make sure that the alignment does not depend on how the sound is cut into blocks.
        juce::StringArray args{"click.wav",
                               "out.wav",
                               "--tail",
                               "0",
                               "--set",
                               "dryWet=0",
                               "--set",
                               "reverb=0",
                               "--set",
                               juce::String("quality=") + c.quality,
                               "--random-blocks",
                               "--rate",
                               juce::String(c.rate)};
        if (c.hostTiming)
            args.add("--host-timing");
        const auto r = runRender(args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
        const auto out = readWav(dir.getChildFile("out.wav"));
        const int scaledLength = length * c.rate / 48000, scaledClick = click * c.rate / 48000;
        ASSERT_EQ(out.getNumSamples(), scaledLength);
        // Finds the loudest sample on the left side; the strict comparison keeps the first of
        // equals.
        int peak = 0;
        for (int k = 0; k < scaledLength; ++k)
            if (std::abs(out.getSample(0, k)) > std::abs(out.getSample(0, peak)))
                peak = k;
        if (c.hostTiming)
        {
            // Exact zero is expected, as the stream begins before any signal has come through; for
            // the same reason the click must come later than its place in the input.
            EXPECT_EQ(out.getMagnitude(0, head), 0.0f) << "the engine's start-up silence stays in";
            EXPECT_GT(peak, scaledClick);
        }
        else
        {
            // A sine with peak 0.05 has an RMS level near 0.035, so start-up silence left in the
            // head would pull the level below 0.02.
            EXPECT_GT(out.getRMSLevel(0, 0, head), 0.02f) << "the dry signal sounds from the first sample";
            // One sample of slack covers a peak that falls between two samples after resampling.
            EXPECT_NEAR(peak, scaledClick, 1);
            EXPECT_GT(out.getSample(0, peak), 0.25f); // the codec band-limits the click
        }
    }
}

// The output streams to its file: a render ten times as long needs no more memory.
TEST_F(RenderTool, LongRendersStreamToTheFile)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator holds on to freed memory, so peak memory says nothing here";
#endif
    // spawnRender does not change folder, so a bare name would end up in the test's own working
    // folder.
    const auto out = dir.getChildFile("out.wav").getFullPathName();
    const long shortRun = peakMemoryOfRender({out, "--tail", "0"});
    const long longRun = peakMemoryOfRender({out, "--tail", "120"}); // 48 MB of samples held whole
    // A failed render gives -1. Without these checks two failures would differ by 0 and pass the
    // comparison below.
    ASSERT_GT(shortRun, 0);
    ASSERT_GT(longRun, 0);
    // The 120 extra seconds held as stereo floats would take 120 * 48000 * 2 * 4 bytes, about 46
    // MB. The limit of 16 MB lies well below that and still allows for normal variation between
    // runs.
    EXPECT_LT(longRun - shortRun, 16 * 1024) << shortRun << " KB, then " << longRun << " KB";
    // The second run replaced the first file: 6 s of source and 120 s of tail show that the long
    // render really ran to its end.
    EXPECT_EQ(readWav(dir.getChildFile("out.wav")).getNumSamples(), 48000 * 126);
}

// An interrupted render stops between blocks and removes what it had written.
TEST_F(RenderTool, AnInterruptedRenderLeavesNoFile)
{
    const auto out = dir.getChildFile("out.wav");
    // An hour of tail keeps the renderer busy long enough for the signal to arrive while it is
    // still working.
    const pid_t pid = spawnRender({out.getFullPathName(), "--tail", "3600"});
    ASSERT_GT(pid, 0);
    // Polls for up to 10 s (1000 waits of 10 ms) until the partial file appears, so the signal is
    // not sent before there is something to remove. JUCE lists names that begin with a dot unless
    // told to ignore hidden files.
    for (int i = 0; i < 1000 && dir.getNumberOfChildFiles(juce::File::findFiles, ".out.wav.part-*") == 0; ++i)
        juce::Thread::sleep(10);
    ASSERT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, ".out.wav.part-*"), 1);
    juce::Thread::sleep(100); // well into the render
    ::kill(pid, SIGINT);
    long peak = 0;
    // waitForRender gives -1 for a process killed by the signal, so 1 shows that the renderer
    // handled it and exited by itself. Waiting also makes sure that it is finished before the
    // folder is examined.
    EXPECT_EQ(waitForRender(pid, peak), 1) << "a clean exit, not death by the signal";
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, ".out.wav.part-*"), 0);
    EXPECT_FALSE(out.exists());
}

namespace
{
// Runs the renderer in dir with raw argument bytes (not necessarily UTF-8), the files it writes
// limited to fileSizeLimit bytes as on a full disk, and killed after timeoutMs. exitCode is -1 when
// it did not exit by itself (a signal or the time-out); peakKilobytes is its peak memory.
struct RawRun
{
    int exitCode = -1;
    juce::StringArray errorLines;
    long peakKilobytes = 0;
};

RawRun runRaw(const std::vector<std::string>& args, const juce::File& dir,
              rlim_t fileSizeLimit = RLIM_INFINITY, int timeoutMs = 60000)
{
    const auto errors = dir.getChildFile("stderr.txt").getFullPathName().toStdString();
    const auto folder = dir.getFullPathName().toStdString();
    std::vector<std::string> words{QUORLEN_RENDER_BIN};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls here. SIGXFSZ is set back to its default, which ends the
        // process, so that the renderer has to ignore it itself.
        std::signal(SIGXFSZ, SIG_DFL);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int out = ::open("/dev/null", O_WRONLY);
        if (err < 0 || out < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        if (fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    RawRun r;
    EXPECT_GT(pid, 0);
    if (pid <= 0)
        return r;
    int status = 0;
    rusage usage{};
    bool done = false;
    for (int waited = 0; !done && waited < timeoutMs; waited += 10)
    {
        done = ::wait4(pid, &status, WNOHANG, &usage) == pid;
        if (!done)
            juce::Thread::sleep(10);
    }
    if (!done)
    {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &usage);
        ADD_FAILURE() << "the renderer was still running after " << timeoutMs << " ms";
    }
    r.exitCode = done && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done && WIFSIGNALED(status))
        ADD_FAILURE() << "the renderer was ended by signal " << WTERMSIG(status);
    r.peakKilobytes = usage.ru_maxrss;
    r.errorLines.addLines(juce::File(errors).loadFileAsString().trimEnd());
    r.errorLines.removeEmptyStrings();
    return r;
}

std::vector<std::string> words(const juce::StringArray& args)
{
    std::vector<std::string> out;
    for (const auto& a : args)
        out.push_back(a.toStdString());
    return out;
}

void expectRefused(const RawRun& r, const juce::String& mentions)
{
    EXPECT_GT(r.exitCode, 0);
    ASSERT_EQ(r.errorLines.size(), 1) << r.errorLines.joinIntoString("\n");
    EXPECT_TRUE(r.errorLines[0].contains(mentions)) << r.errorLines[0];
}

juce::MemoryBlock contentsOf(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return data;
}

// A tenth of a second of a quiet stereo tone.
void writeShortTone(const juce::File& file)
{
    juce::AudioBuffer<float> tone(2, 4800);
    for (int k = 0; k < tone.getNumSamples(); ++k)
        tone.setSample(0, k, 0.2f * std::sin(0.05f * (float)k)), tone.setSample(1, k, 0.1f);
    writeWav(file, tone);
}
} // namespace

// A write that fails part way (a full disk) is reported, naming the file, and the files that were
// there before stay as they were: the state saved in place over the one read, and the render.
TEST_F(RenderTool, AFullDiskKeepsTheOldFiles)
{
    writeShortTone(dir.getChildFile("one.wav"));
    auto r =
        runRaw({"one.wav", "out.wav", "--tail", "0", "--set", "freeze=on", "--save-state", "s.state"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
    const auto state = contentsOf(dir.getChildFile("s.state"));
    const auto render = contentsOf(dir.getChildFile("out.wav"));
    ASSERT_GT(state.getSize(), 1000000u) << "the frozen recording is in the state";
    const size_t header = render.getSize() - 4800 * 6;
    ASSERT_LT(header, 200u);

    // A render of 0.3 s: its last 1000 bytes cross the limit, so only the final flush fails.
    const rlim_t justShort = header + 14400 * 6 - 1000;
    struct Case
    {
        std::vector<std::string> args;
        rlim_t limit;
        const char* names; // the file the error names
    };
    const Case cases[] = {
        {{"one.wav", "out.wav", "--tail", "0", "--state", "s.state", "--save-state", "s.state"},
         600000,
         "s.state"},
        {{"one.wav", "out.wav", "--tail", "5"}, 600000, "out.wav"},
        {{"one.wav", "out.wav", "--tail", "0.2"}, justShort, "out.wav"},
        {{"one.wav", "out.wav", "--tail", "0", "--set", "freeze=on", "--save-state", "new.state"},
         600000,
         "new.state"},
    };
    for (const auto& c : cases)
    {
        juce::StringArray trace;
        for (const auto& a : c.args)
            trace.add(a);
        SCOPED_TRACE(trace.joinIntoString(" ") + ", at most " + juce::String((juce::int64)c.limit) +
                     " bytes");
        r = runRaw(c.args, dir, c.limit);
        expectRefused(r, dir.getChildFile(c.names).getFullPathName());
        EXPECT_TRUE(contentsOf(dir.getChildFile("s.state")) == state);
        EXPECT_TRUE(contentsOf(dir.getChildFile("out.wav")) == render);
        EXPECT_FALSE(dir.getChildFile("new.state").exists());
        EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, "*.part-*"), 0);
    }
}

// Only regular files are written: a FIFO, or a link to a device, is refused before anything is
// rendered and left as it is, never renamed over.
TEST_F(RenderTool, WritesOnlyRegularFiles)
{
    ASSERT_EQ(::mkfifo(dir.getChildFile("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.getChildFile("pipe.state").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE(juce::File("/dev/null").createSymbolicLink(dir.getChildFile("null.wav"), true));
    ASSERT_TRUE(juce::File("/dev/full").createSymbolicLink(dir.getChildFile("full.state"), true));
    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"pipe.wav", "--tail", "3600"}, "OUTPUT is not a regular file"},
        {{"null.wav", "--tail", "3600"}, "OUTPUT is not a regular file"},
        {{"out.wav", "--tail", "3600", "--save-state", "pipe.state"}, "--save-state is not a regular file"},
        {{"out.wav", "--tail", "3600", "--save-state", "full.state"}, "--save-state is not a regular file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto started = juce::Time::getMillisecondCounterHiRes();
        expectRefused(runRaw(words(c.args), dir, RLIM_INFINITY, 20000), c.mentions);
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 5000.0)
            << "refused before rendering an hour";
        EXPECT_FALSE(dir.getChildFile("out.wav").exists());
    }
    struct stat info = {};
    for (const char* name : {"pipe.wav", "pipe.state"})
        EXPECT_TRUE(::lstat(dir.getChildFile(name).getFullPathName().toRawUTF8(), &info) == 0 &&
                    S_ISFIFO(info.st_mode))
            << name;
    for (const char* name : {"null.wav", "full.state"})
        EXPECT_TRUE(::lstat(dir.getChildFile(name).getFullPathName().toRawUTF8(), &info) == 0 &&
                    S_ISLNK(info.st_mode))
            << name;
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, "*.part-*"), 0);
}

// A state or patch is read only when it is a regular file no larger than any real one: a FIFO
// without a writer or a device is refused at once, a huge file without being loaded.
TEST_F(RenderTool, ReadsOnlyRegularStatesAndPatchesOfBoundedSize)
{
    ASSERT_EQ(::mkfifo(dir.getChildFile("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    const auto sparse = [this](const char* name, juce::int64 size)
    {
        juce::FileOutputStream out(dir.getChildFile(name));
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(out.setPosition(size - 1));
        out.writeByte(0);
    };
    sparse("huge.state", 3LL << 30);
    sparse("over.state", 2 * 1024 * 1024 + 1);
    sparse("huge.patch", 1LL << 30);
    sparse("over.patch", 1024 * 1024 + 1);
    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"out.wav", "--state", "pipe"}, "not a regular file"},
        {{"out.wav", "--state", "/dev/zero"}, "not a regular file"},
        {{"out.wav", "--patch", "pipe"}, "not a regular file"},
        {{"out.wav", "--patch", "/dev/zero"}, "not a regular file"},
        {{"out.wav", "--state", "huge.state"}, "too large"},
        {{"out.wav", "--state", "over.state"}, "too large"},
        {{"out.wav", "--patch", "huge.patch"}, "too large"},
        {{"out.wav", "--patch", "over.patch"}, "too large"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto r = runRaw(words(c.args), dir, RLIM_INFINITY, 20000);
        expectRefused(r, c.mentions);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        EXPECT_LT(r.peakKilobytes, 512 * 1024) << "nothing of the file was loaded";
#endif
        EXPECT_FALSE(dir.getChildFile("out.wav").exists());
    }
}

// Values that are not finite numbers never reach a parameter, however they are written.
TEST_F(RenderTool, RefusesValuesThatAreNotFiniteNumbers)
{
    for (const char* setting : {"gain=nan db", "gain=NaN", "gain=inf db", "volume=nan db", "volume=-inf db",
                                "volume=inf drive", "time=nan", "time=inf", "time=1e999", "density=nan",
                                "rate=nanx", "pitch=-inf st", "lfo1Rate=nan", "lfo2Depth=-nan"})
    {
        SCOPED_TRACE(setting);
        dir.getChildFile("s.state").deleteFile();
        const auto value = juce::String(setting).fromFirstOccurrenceOf("=", false, false);
        expectRefused(runRaw({"out.wav", "--tail", "0", "--set", setting, "--save-state", "s.state"}, dir),
                      "'" + value + "' is not a value of");
        EXPECT_FALSE(dir.getChildFile("s.state").exists());
    }
    for (const char* option : {"--tail", "--freeze-at", "--bpm", "--rate", "--block"})
        for (const char* value : {"nan", "inf", "-inf", "1e999"})
        {
            SCOPED_TRACE(juce::String(option) + " " + value);
            expectRefused(runRaw({"out.wav", option, value}, dir), option);
        }
}

// Every argument must be UTF-8; a bad one is named by its position before anything reads it.
TEST_F(RenderTool, RefusesArgumentsThatAreNotUtf8)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"out.wav", "--set", "chord=\xc3"}, "argument 3 is not valid UTF-8"},
        {{"out\xff.wav"}, "argument 1 is not valid UTF-8"},
        {{"out.wav", "--patch", "p\xe2\x82.patch"}, "argument 3 is not valid UTF-8"},
        {{"out.wav", "--set=time=\xc0\xb0"}, "argument 2 is not valid UTF-8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mentions);
        expectRefused(runRaw(c.args, dir), c.mentions);
        EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, "*.wav"), 0);
    }
}

// Numbers are read by a plain scan: tens of thousands of digits neither overflow the stack nor
// fill the error line, and the syntax is the one the options always took.
TEST_F(RenderTool, ReadsNumbersOfAnyLengthWithOneSyntax)
{
    writeShortTone(dir.getChildFile("one.wav"));
    const auto zeros = juce::String::repeatedString("0", 50000);
    struct Case
    {
        juce::String tail;
        int frames; // -1: refused
    };
    const Case cases[] = {
        {"0." + zeros + "1", 4800},
        {zeros + "0.1", 4800 + 4800},
        {"1e-1", 4800 + 4800},
        {".25", 4800 + 12000},
        {"+0.25", 4800 + 12000},
        {"1.", 4800 + 48000},
        {" 0.5 ", 4800 + 24000},
        {"2.5E-1", 4800 + 12000},
        {"1" + zeros, -1},
        {zeros + "x", -1},
        {"0.1s", -1},
        {"1e", -1},
        {"1e+", -1},
        {".", -1},
        {"-", -1},
        {"e5", -1},
        {"0x10", -1},
        {"1,5", -1},
        {"", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("'" + c.tail.substring(0, 20) + "' of " + juce::String(c.tail.length()));
        dir.getChildFile("out.wav").deleteFile();
        const auto r = runRaw({"one.wav", "out.wav", "--tail", c.tail.toStdString()}, dir);
        if (c.frames < 0)
        {
            expectRefused(r, "--tail needs seconds");
            if (!r.errorLines.isEmpty())
                EXPECT_LT(r.errorLines[0].length(), 200) << "a long value is cut short in the message";
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
        EXPECT_EQ(readWav(dir.getChildFile("out.wav")).getNumSamples(), c.frames);
    }
    // A long number in a parameter value is read too, and its warning stays short.
    const auto r =
        runRaw({"one.wav", "out.wav", "--tail", "0", "--set", ("time=150." + zeros).toStdString()}, dir);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.errorLines.size(), 1);
    EXPECT_TRUE(r.errorLines[0].contains("clamped to 100")) << r.errorLines[0].substring(0, 300);
    EXPECT_LT(r.errorLines[0].length(), 200);
}

// A control character in an argument (a newline in a file name) is shown as '?', so an error that
// quotes it still prints as one line.
TEST_F(RenderTool, ErrorsQuotingAnArgumentStayOnOneLine)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"out.wav", "--set", "time=4\n0"}, "'4?0' is not a value of 'time'"},
        {{"out.wav", "--set", "ti\rme=4"}, "unknown parameter id 'ti?me'"},
        {{"out.wav", "--patch", "new\nline.patch"}, "new?line.patch"},
        {{"out.wav", "--block", "6\n4"}, "got '6?4'"},
        {{"out.wav", "--bogus\n"}, "unknown option '--bogus?'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mentions);
        expectRefused(runRaw(c.args, dir), c.mentions);
    }
}

// Sound files whose headers lie or carry what broke readers (deeply nested XML in iXML and axml,
// a bext chunk claiming 2 GB, absurd RF64 sizes, an audio chunk longer than the file, an AIFF cut
// short) render as INPUT and load with --load exactly as their honest twins do, or are refused
// with one line; none crashes or maps more than a gigabyte. So are a FIFO, a folder and an empty
// file, refused at once.
TEST_F(RenderTool, CraftedSoundFilesRenderAsTheirHonestTwinsOrAreRefused)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const int cap = 0; // a sanitizer maps terabytes of shadow memory
#else
    const int cap = 1024;
#endif
    ASSERT_TRUE(dir.getChildFile("honest").createDirectory());
    ASSERT_EQ(::mkfifo(dir.getChildFile("fifo.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE(dir.getChildFile("folder.wav").createDirectory());
    ASSERT_TRUE(dir.getChildFile("empty.wav").create());
    // Each way of reading a sound: as INPUT, and loaded into the recording without one.
    for (const bool load : {false, true})
    {
        const auto args = [load](const std::string& file)
        {
            return load ? juce::StringArray{"out.wav", "--load", file, "--set", "time=5", "--tail", "0.05"}
                        : juce::StringArray{file, "out.wav", "--tail", "0"};
        };
        for (const char* name : {"fifo.wav", "folder.wav", "empty.wav"})
        {
            SCOPED_TRACE(args(name).joinIntoString(" "));
            expectRefused(runRender(args(name), dir, cap), name);
            EXPECT_FALSE(dir.getChildFile("out.wav").exists());
        }
        // Twins are rendered once per content.
        std::map<std::string, std::pair<juce::MemoryBlock, juce::String>> twins; // render, messages
        for (const auto& c : qn::test::craftedCases())
        {
            SCOPED_TRACE(args(c.name).joinIntoString(" "));
            ASSERT_TRUE(c.bytes.writeTo(dir.getChildFile(c.name)));
            const auto r = runRender(args(c.name), dir, cap);
            if (c.honest.size() == 0)
            {
                expectRefused(r, c.name.c_str());
                EXPECT_FALSE(dir.getChildFile("out.wav").exists());
                continue;
            }
            ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
            juce::MemoryBlock rendered;
            ASSERT_TRUE(dir.getChildFile("out.wav").loadFileAsData(rendered));
            ASSERT_TRUE(dir.getChildFile("out.wav").deleteFile());

            const std::string key(c.honest.b.begin(), c.honest.b.end());
            if (twins.count(key) == 0)
            {
                // The same name, so that the messages agree too.
                ASSERT_TRUE(c.honest.writeTo(dir.getChildFile("honest/" + c.name)));
                const auto t = runRender(args("honest/" + c.name), dir, cap);
                ASSERT_EQ(t.exitCode, 0) << t.errorLines.joinIntoString("\n");
                juce::MemoryBlock twin;
                ASSERT_TRUE(dir.getChildFile("out.wav").loadFileAsData(twin));
                ASSERT_TRUE(dir.getChildFile("out.wav").deleteFile());
                twins[key] = std::make_pair(twin, t.errorLines.joinIntoString("\n").replace(c.name, "NAME"));
            }
            EXPECT_TRUE(rendered == twins[key].first) << "the same render as the honest file";
            EXPECT_EQ(r.errorLines.joinIntoString("\n").replace(c.name, "NAME"), twins[key].second);
        }
    }
}

// The input is read and resampled block by block as the render goes, so a long input needs no
// more memory than a short one: read at its own rate, and resampled on the way.
TEST_F(RenderTool, LongInputsAreReadAndResampledAsTheyPlay)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator holds on to freed memory, so peak memory says nothing here";
#endif
    // 16-bit stereo silence: a header, then a hole in the file up to its end.
    const auto silentWav = [](const juce::File& file, int rate, int seconds)
    {
        const auto frames = (int64_t)rate * seconds;
        qn::test::Bytes header;
        header.id("RIFF").le((uint64_t)(36 + frames * 4), 4).id("WAVE");
        header.add(qn::test::fmtChunk({}, 2, (uint32_t)rate)).id("data").le((uint64_t)(frames * 4), 4);
        std::FILE* out = std::fopen(file.getFullPathName().toRawUTF8(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(header.b.data(), 1, header.size(), out);
        std::fseek(out, (long)(header.size() + frames * 4 - 1), SEEK_SET);
        std::fputc(0, out);
        std::fclose(out);
    };
    struct Case
    {
        int rate;   // of the input
        int longer; // seconds; the short input has one
        int renderAt;
    };
    // Whole, the long inputs would take 23 MB as they are and 59 MB with the resampler's copy.
    for (const auto& c : {Case{48000, 60, 48000}, Case{192000, 20, 8000}})
    {
        SCOPED_TRACE(juce::String(c.rate) + " Hz rendered at " + juce::String(c.renderAt));
        const auto shortInput = dir.getChildFile("short.wav"), longInput = dir.getChildFile("long.wav");
        silentWav(shortInput, c.rate, 1);
        silentWav(longInput, c.rate, c.longer);
        const auto out = dir.getChildFile("out.wav").getFullPathName();
        const juce::StringArray rest{out, "--tail", "0", "--rate", juce::String(c.renderAt)};
        juce::StringArray shortArgs{shortInput.getFullPathName()}, longArgs{longInput.getFullPathName()};
        shortArgs.addArray(rest);
        longArgs.addArray(rest);
        const long shortRun = peakMemoryOfRender(shortArgs);
        const long longRun = peakMemoryOfRender(longArgs);
        ASSERT_GT(shortRun, 0);
        ASSERT_GT(longRun, 0);
        EXPECT_LT(longRun - shortRun, 16 * 1024) << shortRun << " KB, then " << longRun << " KB";
        EXPECT_EQ(readWav(dir.getChildFile("out.wav")).getNumSamples(), c.renderAt * c.longer);
    }
}

// INPUT and --load read the same formats within the same limits: FLAC renders as the same
// samples in a WAV do, 64-bit float reads, and a rate below 8 kHz, mu-law or three channels are
// refused by both.
TEST_F(RenderTool, InputAndLoadReadTheSameFiles)
{
    using namespace qn::test;
    juce::AudioBuffer<float> tone(2, 24000);
    for (int k = 0; k < tone.getNumSamples(); ++k)
        for (int c = 0; c < 2; ++c)
            tone.setSample(c, k, 0.4f * (float)std::sin(k * (0.02 + 0.01 * c)));
    juce::FlacAudioFormat flac;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer(flac.createWriterFor(
            new juce::FileOutputStream(dir.getChildFile("tone.flac")), 48000, 2, 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples()));
    }
    writeWav(dir.getChildFile("tone.wav"), tone); // 24-bit: the same samples
    const Encoding f64{Encoding::kFloat, 64}, pcm16{};
    ASSERT_TRUE(wavFile({fmtChunk(f64, 1, 48000), chunk("data", makeSamples(f64, 1, 4800).data)})
                    .writeTo(dir.getChildFile("f64.wav")));
    ASSERT_TRUE(wavFile({fmtChunk(pcm16, 1, 4000), chunk("data", makeSamples(pcm16, 1, 4000).data)})
                    .writeTo(dir.getChildFile("slow.wav")));
    ASSERT_TRUE(wavFile({fmtChunk(pcm16, 3, 48000), chunk("data", makeSamples(pcm16, 3, 4800).data)})
                    .writeTo(dir.getChildFile("three.wav")));
    writeRawWav(dir.getChildFile("ulaw.wav"), 7, 8);
    struct Case
    {
        const char* name;
        const char* input;  // the renderer's line for INPUT; "" when it renders
        const char* loaded; // the line for --load
    };
    const Case cases[] = {
        {"tone.flac", "", "loaded tone.flac (0.5 s)"},
        {"f64.wav", "", "loaded f64.wav (0.1 s)"},
        {"slow.wav", "unsupported sample rate 4000 Hz",
         "slow.wav is at 4000 Hz; sounds from 8 kHz to 768 kHz load"},
        {"ulaw.wav", "unsupported encoding 8-bit mu-law", "ulaw.wav is encoded as 8-bit mu-law"},
        {"three.wav", "INPUT has 3 channels", "three.wav has 3 channels"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto asInput = runRender({c.name, "out.wav", "--tail", "0"}, dir);
        if (juce::String(c.input).isEmpty())
            EXPECT_EQ(asInput.exitCode, 0) << asInput.errorLines.joinIntoString("\n");
        else
            expectRefused(asInput, c.input);
        const auto asLoad = runRender({"load.wav", "--load", c.name, "--tail", "0"}, dir);
        ASSERT_EQ(asLoad.errorLines.size(), 1) << asLoad.errorLines.joinIntoString("\n");
        EXPECT_TRUE(asLoad.errorLines[0].contains(c.loaded)) << asLoad.errorLines[0];
        EXPECT_EQ(asLoad.exitCode == 0, juce::String(c.input).isEmpty());
    }
    // The FLAC renders as its samples do from the WAV.
    ASSERT_EQ(runRender({"tone.flac", "from-flac.wav", "--tail", "0"}, dir).exitCode, 0);
    ASSERT_EQ(runRender({"tone.wav", "from-wav.wav", "--tail", "0"}, dir).exitCode, 0);
    juce::MemoryBlock fromFlac, fromWav;
    ASSERT_TRUE(dir.getChildFile("from-flac.wav").loadFileAsData(fromFlac));
    ASSERT_TRUE(dir.getChildFile("from-wav.wav").loadFileAsData(fromWav));
    EXPECT_TRUE(fromFlac == fromWav);
}

namespace
{
// A mono 16-bit WAV of `frames` at `rate`: a quiet tone, or silence with one click.
void writeMonoWav(const juce::File& file, double rate, int frames, int click = -1)
{
    juce::AudioBuffer<float> audio(1, frames);
    for (int k = 0; k < frames; ++k)
        audio.setSample(0, k, click >= 0 ? (k == click ? 0.9f : 0.0f) : 0.2f * std::sin(0.05f * (float)k));
    file.deleteFile(); // the stream appends
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(audio, 0, frames);
}

std::unique_ptr<juce::XmlElement> stateOf(const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(data.getData(), (int)data.getSize());
}

double parameterIn(const juce::XmlElement& state, const char* id)
{
    for (auto* param : state.getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == id)
            return param->getDoubleAttribute("value");
    return -1.0;
}
} // namespace

// A factory patch is named in any case.
TEST_F(RenderTool, FactoryPatchNamesIgnoreCase)
{
    writeShortTone(dir.getChildFile("tone.wav"));
    for (const char* name : {"bergen", "Bergen", "BERGEN", "bErGeN", "Init"})
    {
        SCOPED_TRACE(name);
        const auto r = runRender(
            {"tone.wav", "out.wav", "--patch", name, "--tail", "0", "--save-state", "s.state"}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
        const auto state = stateOf(dir.getChildFile("s.state"));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->getStringAttribute("presetName"), juce::String(name).toLowerCase());
        EXPECT_EQ(state->getStringAttribute("lfoLinks"),
                  juce::String(name).equalsIgnoreCase("bergen") ? "reverb:1" : "");
    }
}

// --freeze-at counts seconds at the render's own rate, whatever the file's rate and --rate: a
// moment inside the input freezes, one past the end warns and leaves freeze off.
TEST_F(RenderTool, FreezeAtIsMeasuredAtTheRendersOwnRate)
{
    writeMonoWav(dir.getChildFile("second.wav"), 44100.0, 44100); // 1.0 s
    struct Case
    {
        const char* at;
        const char* rate; // --rate, or none
        bool freezes;
    };
    for (const Case c :
         {Case{"0.95", nullptr, true}, Case{"0.95", "96000", true}, Case{"0.95", "22050", true},
          Case{"1.05", nullptr, false}, Case{"1.05", "96000", false}})
    {
        SCOPED_TRACE(testing::Message()
                     << c.at << " s at " << (c.rate != nullptr ? c.rate : "the file's rate"));
        juce::StringArray args{"second.wav",  "out.wav", "--tail",       "0",
                               "--freeze-at", c.at,      "--save-state", "s.state"};
        if (c.rate != nullptr)
            args.addArray(juce::StringArray{"--rate", c.rate});
        const auto r = runRender(args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
        const auto warned = r.errorLines.joinIntoString("\n").contains("past the end");
        EXPECT_EQ(warned, !c.freezes) << r.errorLines.joinIntoString("\n");
        const auto state = stateOf(dir.getChildFile("s.state"));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(parameterIn(*state, "freeze"), c.freezes ? 1.0 : 0.0);
        EXPECT_EQ(state->getChildByName("frozen_buffer") != nullptr, c.freezes);
    }
}

// After "--" every argument is a file, one starting with a dash included.
TEST_F(RenderTool, AfterADoubleDashEveryArgumentIsAFile)
{
    writeShortTone(dir.getChildFile("-in.wav"));
    struct Case
    {
        juce::StringArray args;
        const char* output;
    };
    const Case cases[] = {
        {{"--tail", "0", "--", "-dash.wav"}, "-dash.wav"},
        {{"--tail", "0", "--", "-in.wav", "-out.wav"}, "-out.wav"},
        {{"--tail", "0", "--", "-in.wav", "--block.wav"}, "--block.wav"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto r = runRender(c.args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
        EXPECT_TRUE(dir.getChildFile(c.output).existsAsFile());
    }
    // "--" ends the options: an option after it is a file too, and not a .wav one.
    expectRefused(runRender({"--", "out.wav", "--tail"}, dir), ".wav");
    EXPECT_FALSE(dir.getChildFile("out.wav").exists());
}

// Encodings the reader does not decode are refused with one line naming the encoding, in AIFF-C
// (whatever the case of its compression type) as in WAV.
TEST_F(RenderTool, NamesAnEncodingItCannotReadInAiffAsInWav)
{
    writeRawWav(dir.getChildFile("ulaw.wav"), 7, 8);
    writeRawWav(dir.getChildFile("alaw.wav"), 6, 8);
    const auto samples = qn::test::makeSamples({qn::test::Encoding::kPcm, 8}, 1, 4800);
    for (const char* type : {"ulaw", "ULAW", "alaw", "ALAW"})
        ASSERT_TRUE(qn::test::aiffFile(samples, 1, 48000.0, 16, type)
                        .writeTo(dir.getChildFile(juce::String(type) + ".aifc")));
    struct Case
    {
        const char* file;
        const char* encoding;
    };
    for (const Case c : {Case{"ulaw.wav", "8-bit mu-law"}, Case{"ulaw.aifc", "8-bit mu-law"},
                         Case{"ULAW.aifc", "8-bit mu-law"}, Case{"alaw.wav", "8-bit A-law"},
                         Case{"alaw.aifc", "8-bit A-law"}, Case{"ALAW.aifc", "8-bit A-law"}})
    {
        SCOPED_TRACE(c.file);
        const auto r = runRender({c.file, "out.wav"}, dir);
        expectRefused(r, (juce::String("unsupported encoding ") + c.encoding + " in " +
                          dir.getChildFile(c.file).getFullPathName())
                             .toRawUTF8());
        EXPECT_FALSE(dir.getChildFile("out.wav").exists());
    }
}

// With --rate, the input's very first samples (inside the converter's own lag) reach the output,
// at their aligned place: output sample n is input time n / rate.
TEST_F(RenderTool, ResamplingKeepsTheInputsFirstSamples)
{
    struct Case
    {
        int inputRate;
        int renderRate;
        int click; // input sample
    };
    for (const Case c : {Case{44100, 96000, 20}, Case{44100, 96000, 0}, Case{44100, 96000, 99},
                         Case{48000, 44100, 20}, Case{96000, 48000, 150}, Case{44100, 44100, 20}})
    {
        SCOPED_TRACE(testing::Message() << "click at " << c.click << " of " << c.inputRate
                                        << " Hz rendered at " << c.renderRate);
        writeMonoWav(dir.getChildFile("click.wav"), c.inputRate, c.inputRate / 4, c.click);
        const auto r =
            runRender({"click.wav", "out.wav", "--tail", "0", "--set", "dryWet=0", "--set", "reverb=0",
                       "--set", "quality=digital", "--rate", juce::String(c.renderRate)},
                      dir);
        ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
        const auto out = readWav(dir.getChildFile("out.wav"));
        ASSERT_GT(out.getNumSamples(), 1000);
        int peak = 0;
        for (int k = 0; k < out.getNumSamples(); ++k)
            if (std::abs(out.getSample(0, k)) > std::abs(out.getSample(0, peak)))
                peak = k;
        EXPECT_NEAR(peak, (double)c.click * c.renderRate / c.inputRate, 1.0);
        EXPECT_GT(std::abs(out.getSample(0, peak)), 0.25f) << "the click reaches the output";
    }
}
