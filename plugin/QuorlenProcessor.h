#pragma once

#include "engine/Engine.h"
#include "family/FamilySettings.h"
#include "plugin/LfoBank.h"
#include "plugin/core/OutputStage.h"
#include "plugin/core/TempoClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

// One instance of the effect as the host sees it. The audio callback cuts each host block into
// chunks of at most 64 samples, moves the glide and the LFOs, maps the parameters onto the
// engine's input record and lets the engine render the chunk; the output stage runs last.
class QuorlenProcessor : public juce::AudioProcessor
{
public:
    QuorlenProcessor();
    ~QuorlenProcessor() override;

    // The 43 host parameters in their fixed order: the 23 main ones, then the LFO parameters.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    void prepareToPlay(double sampleRate, int maxBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "quorlen"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // The one program carries the initial patch's name: hosts show it and validators require one.
    const juce::String getProgramName(int index) override { return index == 0 ? "init" : juce::String(); }
    void changeProgramName(int, const juce::String&) override {}

    // Any thread. The state is the parameter tree's XML with the LFO links, pages, editor size
    // and, while frozen, the recording itself.
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    // The largest state worth reading: a frozen one is about 1.1 MB (the recording's 786448
    // snapshot bytes as text, and the parameters).
    static constexpr size_t kMaxStateBytes = 2 * 1024 * 1024;

    juce::AudioProcessorValueTreeState parameters;
    tessel::lfo::Bank lfoBank;
    mirelport::Engine engine;

    // Readouts for the editor (audio thread writes, editor reads; the editor resets inputPeak).
    std::atomic<float> inputPeak{0.0f}; // max-hold of |input|
    std::atomic<bool> frozenShown{false};
    std::atomic<bool> activityShown{false};
    std::atomic<float> inputLevelShown{0.0f}; // 0..1

    // Editor state saved with the plug-in state.
    std::array<std::atomic<int>, 2> lfoPages{}; // page of LFO box 0 and 1: 0 = a, 1 = b
    std::atomic<int> editorSize{784};           // window edge, pixels

    // Held around every read or write of the parameter tree's state object and of the state's
    // links and pages outside the framework: the host may save or restore on its own thread while
    // the message thread names or saves a patch. Never taken on the audio thread.
    juce::CriticalSection stateLock;

    // The process's one instance on the per-user file, shared with every editor.
    const std::shared_ptr<tessel::family::FamilySettings> familySettings =
        tessel::family::FamilySettings::shared();
    std::atomic<bool> light{false};

    // True while a restored frozen buffer waits for the audio thread (tests, editor).
    bool frozenBufferWaiting() const { return frozenWaiting.load(std::memory_order_acquire); }

    struct SoundLoad
    {
        bool loaded = false;
        juce::String message; // one line: what was loaded, or why nothing changed
        double seconds = 0.0; // of sound in the recording
    };
    // Message thread. Reads a sound file (WAV, AIFF, FLAC) into the recording at the current quality
    // and source, its end the newest material, and switches "freeze" on as a host-visible gesture so
    // that grains and taps play it; the audio thread takes it over like a restored frozen buffer,
    // and the saved state carries it. A file that cannot be loaded changes nothing.
    SoundLoad loadSound(const juce::File& file);

private:
    // The framework's atomic plain values of the 23 main parameters, looked up once.
    struct Handles
    {
        std::atomic<float>*time, *size, *shape, *pitch, *timeRnd, *sizeRnd, *shapeRnd, *pitchRnd, *chord,
            *mode, *density, *rate, *sync, *seed, *quality, *source, *gain, *freeze, *feedback, *dryWet,
            *reverb, *volume, *limit;
    };

    void fillInputs(bool syncOn);
    // Any thread but the audio thread: a snapshot for the audio thread to load at its next block.
    void handOverFrozen(std::vector<uint8_t> snapshot);
    // The recording the saved state carries: one still waiting for the audio thread, else the
    // engine's frozen one (empty when not frozen).
    std::vector<uint8_t> frozenToSave();

    Handles handles{};
    mirelport::Engine::Inputs inputs;
    std::vector<uint8_t> clockGates;
    std::vector<float> inputCopyL, inputCopyR;
    qn::TempoClock tempoClock;

    qn::OutputStage output;

    friend struct QuorlenProcessorTestSeam; // tests: the hand-over lock held by another thread

    // A restored snapshot waits here until the audio thread can take the lock without waiting.
    std::mutex frozenLock;
    std::vector<uint8_t> pendingFrozen;
    std::atomic<bool> frozenWaiting{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorlenProcessor)
};
