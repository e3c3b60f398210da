#pragma once

#include "plugin/LfoBank.h"
#include "plugin/OutputStage.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One instance of the effect as the host sees it: buses, parameters, programs, tail, state and the
// output stage that every host block passes through last.
class QuorlenProcessor : public juce::AudioProcessor
{
public:
    QuorlenProcessor();
    ~QuorlenProcessor() override = default;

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
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState parameters;
    // The four LFOs, their links and the parameter glide; every parameter is read through it.
    tessel::lfo::Bank lfoBank;

private:
    qn::OutputStage output;
    std::atomic<float>* volumeValue = nullptr;
    std::atomic<float>* limitValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorlenProcessor)
};
