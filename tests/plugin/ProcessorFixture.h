#pragma once

#include "plugin/QuorlenProcessor.h"

#include <cmath>
#include <functional>

namespace qn::test
{
// A processor prepared the way a host prepares it, fed with a test signal block by block.
struct ProcessorFixture
{
    QuorlenProcessor processor;
    double rate = 48000.0;
    juce::int64 position = 0; // samples fed so far
    juce::MidiBuffer midi;

    explicit ProcessorFixture(double sampleRate = 48000.0, int maxBlock = 512) : rate(sampleRate)
    {
        processor.setRateAndBufferSizeDetails(rate, maxBlock);
        processor.prepareToPlay(rate, maxBlock);
    }

    // Sets a parameter to a plain value (an item index for choices, 0/1 for switches).
    void set(const char* id, float plain)
    {
        auto* p = processor.parameters.getParameter(id);
        jassert(p != nullptr);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }

    // A chord of two sines, different on each side, so every stage has something to chew on.
    static float signal(int channel, juce::int64 k, double rate)
    {
        const double t = (double)k / rate;
        return (float)(0.3 * std::sin(2 * juce::MathConstants<double>::pi * (channel ? 330.0 : 220.0) * t) +
                       0.1 * std::sin(2 * juce::MathConstants<double>::pi * 1234.5 * t));
    }

    // Runs seconds of the test signal in blocks of blockSize; returns the output.
    juce::AudioBuffer<float> run(double seconds, int blockSize = 512,
                                 const std::function<void(juce::AudioBuffer<float>&)>& tweak = {})
    {
        const int total = (int)std::lround(seconds * rate);
        juce::AudioBuffer<float> out(2, total);
        juce::AudioBuffer<float> block(2, blockSize);
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min(blockSize, total - start);
            block.setSize(2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < n; ++k)
                    block.setSample(c, k, signal(c, position + k, rate));
            if (tweak)
                tweak(block);
            processor.processBlock(block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom(c, start, block, c, 0, n);
            position += n;
        }
        return out;
    }
};
} // namespace qn::test
