// The editor as a host opens it: the built VST3 bundle loaded through the framework's hosting,
// its editor opened and closed again and again while another thread runs the audio.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "tests/host/Bundles.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <malloc.h>
#include <thread>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile(types, qn::test::vst3Bundle().getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*types[0], 48000.0, 256, error);
}

// A sanitizer brings its own allocator, of which the C library's heap statistics see nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHeapMeasured = false;
#elif defined(__has_feature)
constexpr bool kHeapMeasured = !(__has_feature(address_sanitizer) || __has_feature(thread_sanitizer));
#else
constexpr bool kHeapMeasured = true;
#endif

size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace

TEST(EditorInHost, OpensAndClosesFiftyTimesWhileTheAudioRuns)
{
    auto plugin = loadVst3();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->hasEditor());
    plugin->enableAllBuses();
    plugin->prepareToPlay(48000.0, 256);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            juce::Random random(3);
            while (!stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(ch, i, 0.5f * (random.nextFloat() - 0.5f));
                plugin->processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        if (!std::isfinite(buffer.getSample(ch, i)))
                            finite = false;
                ++blocks;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    size_t openHeap = 0;
    const auto openAndClose = [&plugin, &openHeap]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        testsupport::runMessageLoopFor(40); // a frame or so of the editor's timers
        openHeap = heapInUse();
        editor.reset();
        testsupport::runMessageLoopFor(5);
        return plugin->getActiveEditor() == nullptr;
    };

    // The first open fills the process-wide texture caches; they stay, and are not a leak.
    ASSERT_TRUE(openAndClose());
    const size_t before = heapInUse();
    const int blocksBefore = blocks.load();
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(openAndClose()) << "open " << i;
    const size_t after = heapInUse();
    const int blocksDuring = blocks.load() - blocksBefore;

    stop = true;
    audio.join();
    EXPECT_GT(blocksDuring, 50) << "the audio thread stalled while editors came and went";
    EXPECT_TRUE(finite.load());
    if (kHeapMeasured)
    {
        // The plug-in's own editor was really built each time: its ink masks alone take over 1.5 MB.
        EXPECT_GT((double)openHeap - (double)after, 1.5e6);
        // One editor holds several MB of page layers and ink; fifty leaked ones would be hundreds.
        EXPECT_LT((double)after - (double)before, 4.0e6) << "heap grew from " << before << " to " << after;
    }
    plugin->releaseResources();
}
