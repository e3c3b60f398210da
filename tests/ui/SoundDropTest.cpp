#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "ui/QuorlenEditor.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace ids = qn::ids;

namespace
{
// A processor with its editor, the per-user folders in a fresh temporary home, and a folder of
// files to drag.
class SoundDropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.path().isDirectory());
        processor = std::make_unique<QuorlenProcessor>();
        processor->editorSize.store(560);
        editor.reset(dynamic_cast<QuorlenEditor*>(processor->createEditorIfNeeded()));
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // seconds of a stereo 48 kHz sine as a WAV file in the temporary home.
    juce::String sound(const char* name, double seconds)
    {
        const auto file = home.path().getChildFile(name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 48000, 2, 16, {}, 0));
        juce::AudioBuffer<float> audio(2, (int)(seconds * 48000));
        for (int k = 0; k < audio.getNumSamples(); ++k)
            audio.setSample(0, k, 0.3f * (float)std::sin(k * 0.05)),
                audio.setSample(1, k, audio.getSample(0, k));
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        return file.getFullPathName();
    }

    // Where the visualiser's centre is in the editor's coordinates (the page is scaled).
    juce::Point<int> onPicture()
    {
        auto& v = editor->visualiser();
        return editor->getLocalPoint(&v, v.getLocalBounds().getCentre());
    }

    float plain(const char* id) { return processor->parameters.getRawParameterValue(id)->load(); }

    testsupport::TemporaryHome home{"drop-test"};
    std::unique_ptr<QuorlenProcessor> processor;
    std::unique_ptr<QuorlenEditor> editor;
};
} // namespace

// While a sound hovers over the picture it shows the part of the recording the sound will fill;
// elsewhere on the editor nothing shows and a drop does nothing.
TEST_F(SoundDropTest, HoverShowsWhereTheSoundLands)
{
    const juce::StringArray two{sound("two.wav", 2.0)};
    const juce::StringArray ten{sound("ten.wav", 10.0)};
    auto& v = editor->visualiser();
    ASSERT_TRUE(editor->isInterestedInFileDrag(two));
    const auto on = onPicture();
    const juce::Point<int> off(on.x, editor->getHeight() - 4);
    ASSERT_FALSE(v.getBoundsInParent().contains(editor->page().getLocalPoint(editor.get(), off)));

    // "digital", stereo: four seconds of recording.
    editor->fileDragEnter(two, on.x, on.y);
    EXPECT_NEAR(v.dropFraction(), 0.5f, 1e-4f);
    EXPECT_EQ(v.dropCaption(), "drop to load 2.0 s");
    editor->fileDragMove(ten, on.x, on.y);
    EXPECT_EQ(v.dropFraction(), 1.0f);
    EXPECT_EQ(v.dropCaption(), "drop to load its last 4.0 s");

    editor->fileDragMove(ten, off.x, off.y);
    EXPECT_LT(v.dropFraction(), -1.0f) << "off the picture nothing shows";
    editor->filesDropped(ten, off.x, off.y);
    EXPECT_FALSE(processor->frozenBufferWaiting()) << "a drop off the picture loads nothing";
    EXPECT_EQ(plain(ids::freeze), 0.0f);

    editor->fileDragMove(two, on.x, on.y);
    editor->fileDragExit(two);
    EXPECT_LT(v.dropFraction(), -1.0f);
    EXPECT_TRUE(v.dropCaption().isEmpty());
}

// A drop on the picture loads the sound and freezes; a file that cannot load changes nothing and
// the notice says why, for a few seconds.
TEST_F(SoundDropTest, DropLoadsOrSaysWhyNot)
{
    const juce::StringArray words{home.path().getChildFile("words.wav").getFullPathName()};
    home.path().getChildFile("words.wav").replaceWithText("no sound in here");
    auto& v = editor->visualiser();
    const auto on = onPicture();

    editor->fileDragEnter(words, on.x, on.y);
    EXPECT_EQ(v.dropFraction(), -1.0f);
    EXPECT_TRUE(v.dropCaption().contains("not a sound file")) << v.dropCaption();
    editor->filesDropped(words, on.x, on.y);
    EXPECT_TRUE(v.notice().contains("not a sound file")) << v.notice();
    EXPECT_FALSE(processor->frozenBufferWaiting());
    EXPECT_EQ(plain(ids::freeze), 0.0f);

    const juce::StringArray two{sound("two.wav", 2.0)};
    editor->fileDragEnter(two, on.x, on.y);
    editor->filesDropped(two, on.x, on.y);
    EXPECT_EQ(v.notice(), "loaded two.wav (2.0 s)");
    EXPECT_LT(v.dropFraction(), -1.0f) << "the preview goes with the drop";
    EXPECT_TRUE(processor->frozenBufferWaiting());
    EXPECT_EQ(plain(ids::freeze), 1.0f);

    for (double ms = 0.0; ms <= 1000.0 * (qn::ui::Visualizer::noticeSeconds - 0.5); ms += 100.0)
        v.tick(ms);
    EXPECT_FALSE(v.notice().isEmpty()) << "still showing";
    for (double ms = 4000.0; ms <= 5000.0; ms += 100.0)
        v.tick(ms);
    EXPECT_TRUE(v.notice().isEmpty()) << "gone after a few seconds";
}
