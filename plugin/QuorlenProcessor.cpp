#include "plugin/QuorlenProcessor.h"

#include <cmath>

QuorlenProcessor::QuorlenProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "quorlen", createLayout()), lfoBank(parameters)
{
    volumeValue = parameters.getRawParameterValue("volume");
    limitValue = parameters.getRawParameterValue("limit");
    // These reconfigure the engine, so they change only through a fade to silence.
    for (const char* id : {"quality", "source", "mode"})
        lfoBank.glide.addSwitch(parameters.getRawParameterValue(id));
}

bool QuorlenProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono());
}

void QuorlenProcessor::prepareToPlay(double sampleRate, int)
{
    output.prepare(sampleRate);
}

void QuorlenProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    midi.clear();
    const int n = buffer.getNumSamples();
    if (n == 0 || buffer.getNumChannels() == 0)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : left;

    // An upstream plug-in can send NaN or infinity; one such sample must not poison any state.
    for (int c = 0; c < std::min(buffer.getNumChannels(), 2); ++c)
    {
        float* x = buffer.getWritePointer(c);
        for (int k = 0; k < n; ++k)
            if (!std::isfinite(x[k]))
                x[k] = 0.0f;
    }
    // With a mono input bus the left input feeds both sides.
    if (right != left && getTotalNumInputChannels() < 2)
        std::copy(left, left + n, right);

    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    output.process(left, right, n, rate, volumeValue->load(std::memory_order_relaxed),
                   limitValue->load(std::memory_order_relaxed) > 0.5f);
}

juce::AudioProcessorEditor* QuorlenProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

void QuorlenProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void QuorlenProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml != nullptr && xml->hasTagName(parameters.state.getType()))
        parameters.replaceState(juce::ValueTree::fromXml(*xml));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorlenProcessor();
}
