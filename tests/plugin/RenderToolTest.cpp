#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
struct Result
{
    int exitCode;
    juce::StringArray errorLines;
};

juce::String quoted(const juce::String& s) { return "'" + s.replace("'", "'\\''") + "'"; }

// Runs the renderer with args; stderr is collected line by line, stdout discarded.
Result runRender(const juce::StringArray& args, const juce::File& dir)
{
    const auto errors = dir.getChildFile("stderr.txt");
    juce::String command = "cd " + quoted(dir.getFullPathName()) + " && " + quoted(QUORLEN_RENDER_BIN);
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

class RenderTool : public ::testing::Test
{
protected:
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
        {{"out.wav", "--bpm", "0"}, "--bpm"},
        {{"out.wav", "--freeze-at", "soon"}, "--freeze-at"},
    };
    for (const auto& c : cases)
    {
        const auto r = runRender(c.args, dir);
        SCOPED_TRACE(c.args.joinIntoString(" "));
        EXPECT_NE(r.exitCode, 0);
        ASSERT_EQ(r.errorLines.size(), 1) << r.errorLines.joinIntoString("\n");
        EXPECT_TRUE(r.errorLines[0].contains(c.mentions)) << r.errorLines[0];
        EXPECT_FALSE(dir.getChildFile("out.wav").exists());
    }
    // Nothing half-written was left behind either.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, "*.part-*"), 0);
}

TEST_F(RenderTool, RendersTheEmbeddedSourceWithSettings)
{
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

TEST_F(RenderTool, ReadsMonoFilesAndResamples)
{
    // A one-second mono 44.1 kHz file rendered at 96 kHz as 32-bit float.
    const auto input = dir.getChildFile("mono.wav");
    {
        juce::AudioBuffer<float> tone(1, 44100);
        for (int k = 0; k < tone.getNumSamples(); ++k)
            tone.setSample(0, k, 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * k / 44100.0f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(input), 44100, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    }
    const auto r = runRender(
        {"mono.wav", "out.wav", "--rate", "96000", "--tail", "0", "--format", "f32", "--set", "dryWet=0", "--set", "reverb=0"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.errorLines.joinIntoString("\n");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(dir.getChildFile("out.wav")));
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->usesFloatingPointData);
    EXPECT_DOUBLE_EQ(reader->sampleRate, 96000.0);
    EXPECT_NEAR((double)reader->lengthInSamples, 96000.0, 2.0);
    juce::AudioBuffer<float> audio(2, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    // Both sides carry the mono input once the start-up silence is over.
    const int from = 48000;
    EXPECT_GT(audio.getRMSLevel(1, from, audio.getNumSamples() - from), 0.1f);
    for (int k = from; k < audio.getNumSamples(); ++k)
        ASSERT_NEAR(audio.getSample(0, k), audio.getSample(1, k), 1e-6) << k;
}
