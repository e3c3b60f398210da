/*
 * Checks the processor from a host's side: its fixed answers, the bus layouts it accepts, block
 * processing, and saving and restoring parameters. Each test builds its own processor, so no state
 * passes between tests. Only the processing test prepares for playback, and its 48000 Hz has to
 * match the rate written into the sine helper. The state test hands the bytes saved by one
 * instance to a second one.
 */
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace ids = qn::ids;

namespace
{
using Set = juce::AudioChannelSet;

// One bus goes on each side because the framework refuses a layout whose bus counts differ from
// the processor's, whatever the channel sets are.
juce::AudioProcessor::BusesLayout layout(const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add(in);
    l.outputBuses.add(out);
    return l;
}

// The offset is the stream position of the buffer's first sample; the peak is 0.5.
void fillSine(juce::AudioBuffer<float>& b, int channel, float freq, int offset)
{
    for (int k = 0; k < b.getNumSamples(); ++k)
        b.setSample(channel, k,
                    0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * freq * (k + offset) / 48000.0f));
}
} // namespace

TEST(ProcessorShell, FixedProperties)
{
    QuorlenProcessor p;
    EXPECT_EQ(p.getName(), "quorlen");
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 10.0);
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    // With one program, index 3 is out of range; neither this call nor the rename may change what
    // is read back below.
    p.setCurrentProgram(3);
    p.changeProgramName(0, "x");
    EXPECT_EQ(p.getCurrentProgram(), 0);
    // Hosts and validators list the one program by name; it is the initial patch.
    EXPECT_EQ(p.getProgramName(0), "init");
    EXPECT_EQ(p.getProgramName(1), "");
    EXPECT_TRUE(p.hasEditor());
    ASSERT_EQ(p.getBusCount(true), 1);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(p.getMainBusNumOutputChannels(), 2);
}

TEST(ProcessorShell, AcceptsStereoOutputWithStereoOrMonoInputOnly)
{
    QuorlenProcessor p;
    struct Case
    {
        Set in, out;
        bool ok;
    };
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), true},
        {Set::mono(), Set::mono(), false},
        {Set::stereo(), Set::mono(), false},
        {Set::create5point1(), Set::stereo(), false},
        {Set::stereo(), Set::create5point1(), false},
        {Set::disabled(), Set::stereo(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.checkBusesLayoutSupported(layout(c.in, c.out)), c.ok)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST(ProcessorShell, ProcessingAllocatesNothingAndSurvivesBadInput)
{
    QuorlenProcessor p;
    p.setRateAndBufferSizeDetails(48000, 512);
    p.prepareToPlay(48000, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer midi;
    long allocations = 0;
    float lastPeak = 0;
    for (int block = 0; block < 200; ++block)
    {
        // Sizes stay within 1 to 512, never zero or above the prepared maximum: block 0 gives 1,
        // block 14 gives 518 % 512 + 1 = 7.
        const int n = 1 + (block * 37) % 512; // host-like varying sizes
        b.setSize(2, n, false, false, true);
        fillSine(b, 0, 220, block * 512);
        fillSine(b, 1, 330, block * 512);
        // Here n is 1850 % 512 + 1 = 315, so the last sample is distinct from the first and all
        // three bad values survive.
        if (block == 50) // a burst of garbage from an upstream plug-in
        {
            b.setSample(0, 0, std::numeric_limits<float>::quiet_NaN());
            b.setSample(1, 0, std::numeric_limits<float>::infinity());
            b.setSample(0, n - 1, 1e9f);
        }
        {
            // The scope holds processBlock alone, so allocations by the assertions below are not
            // counted.
            qn::test::AllocationCounter counter;
            p.processBlock(b, midi);
            allocations += counter.count();
        }
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k)
                ASSERT_TRUE(std::isfinite(b.getSample(c, k)));
        // Overwritten each round, so after the loop it holds the peak of block 199 alone.
        lastPeak = b.getMagnitude(0, n);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(lastPeak, 0.2f); // still playing after the garbage
}

TEST(ProcessorShell, StateRoundTripsParameters)
{
    QuorlenProcessor a;
    a.parameters.getParameter(ids::time)->setValueNotifyingHost(0.75f);
    // The setter takes a normalised value, so the plain 1 is converted first; 0.75 above is
    // already normalised and reads back as 75.
    a.parameters.getParameter(ids::quality)
        ->setValueNotifyingHost(a.parameters.getParameter(ids::quality)->convertTo0to1(1));
    juce::MemoryBlock state;
    a.getStateInformation(state);

    QuorlenProcessor b;
    b.setStateInformation(state.getData(), (int)state.getSize());
    EXPECT_NEAR(b.parameters.getRawParameterValue(ids::time)->load(), 75.0f, 1e-4);
    EXPECT_EQ(b.parameters.getRawParameterValue(ids::quality)->load(), 1.0f);

    // Garbage leaves the parameters alone.
    const char junk[] = "not a state";
    // Sent to the restored instance, so 75 must survive; sizeof counts the terminating zero,
    // making 12 bytes.
    b.setStateInformation(junk, sizeof(junk));
    EXPECT_NEAR(b.parameters.getRawParameterValue(ids::time)->load(), 75.0f, 1e-4);
}
