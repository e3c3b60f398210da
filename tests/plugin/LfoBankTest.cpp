/*
 * Runs the LFO bank chunk by chunk and checks its oscillators, its links and the modulated values
 * that come out. Rig plays the audio callback on a full processor: links edited by toggle or text
 * are taken over, the glides step, then the LFOs advance. Locking LFO 1 to the beat turns the song
 * position into a phase, so results can be worked out by hand: the sine peaks at 0.25 and bottoms
 * at 0.75. A bare processor with 70 parameters stands in where the link limit must be passed, and
 * the last test edits links while another thread runs chunks.
 */
#include "plugin/LfoBank.h"
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using qn::ids::LfoPart;
using tessel::lfo::Bank;
using tessel::lfo::LfoOscillator;

namespace
{
constexpr float kBeatRate = 0.42f; // synced rate index floor(0.42 × 15) = 6: "1/4", one beat per cycle

struct Rig
{
    // Must stay declared before bank: members initialise in declaration order, and bank refers
    // into this processor.
    QuorlenProcessor proc;
    Bank& bank = proc.lfoBank;

    // Takes the value in the parameter's own units and goes through its range, so skew and steps
    // apply as they would for a host. The assertion on an unknown id leaves only this helper; the
    // test itself runs on.
    void set(const juce::String& id, float plain)
    {
        auto* p = proc.parameters.getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    // The address of the parameter's raw value is the key by which the bank looks up a modulated
    // value.
    const std::atomic<float>* handle(const juce::String& id)
    {
        return proc.parameters.getRawParameterValue(id);
    }
    float value(const juce::String& id) { return bank.value(handle(id)); }

    // One chunk as the audio callback runs it.
    void chunk(int len = 64, double rate = 48000, double bpm = 120, bool playing = false, double ppq = 0)
    {
        // The takeover comes first so that a link edited since the last chunk already counts in
        // this one, and the glide steps before the LFOs advance because their own controls are
        // glided too.
        bank.takeOverLinks();
        bank.glide.step(len, rate);
        bank.advance(len, rate, bpm, playing, ppq);
    }
    // LFO 1 as a sine locked to the beat, so its phase is the song position's fraction.
    void lockLfo1ToBeat(float depth)
    {
        set("lfo1Shape", 0.0f);
        set("lfo1Sync", 1.0f);
        set("lfo1Rate", kBeatRate);
        set("lfo1Depth", depth);
    }
    // With one cycle per beat the 8 whole beats drop out: phase 0.25 plays at beat 8.25, the
    // sine's peak. Links edited before the call are taken over by the chunk it runs.
    float valueAtPhase(const juce::String& id, double phase)
    {
        chunk(64, 48000, 120, true, 8.0 + phase);
        return value(id);
    }
};
} // namespace

TEST(LfoBank, IdsAndPageNames)
{
    EXPECT_EQ(qn::ids::lfo(1, LfoPart::shape), "lfo1Shape");
    EXPECT_EQ(qn::ids::lfo(3, LfoPart::depth), "lfo3Depth");
    // Ids count straight through while the shown names go by page, so LFO 3 has the id "lfo3Rate"
    // but is shown as "LFO 1b Rate".
    const char* pages[] = {"1a", "2a", "1b", "2b"};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(Bank::pageName(n), pages[n - 1]) << n;

    Rig rig;
    EXPECT_EQ(rig.proc.parameters.getParameter("lfo3Rate")->getName(100), "LFO 1b Rate");
    EXPECT_EQ(rig.proc.parameters.getParameter("lfo4Uni")->getName(100), "LFO 2b Unipolar");
}

// The bank runs one oscillator per LFO on that LFO's own five parameters (glided), over the chunk
// the audio callback gives it, free-running or locked to the song position.
TEST(LfoBank, EachLfoRunsAnOscillatorOnItsOwnParameters)
{
    struct Setting
    {
        float shape, rate, sync, uni, depth;
    };
    // The four rows pair free-running and synced with bipolar and unipolar in every combination,
    // and one depth is negative.
    const Setting settings[Bank::kMaxLfos] = {{0.1f, 0.7f, 0, 0, 0.8f},
                                              {0.45f, 0.5f, 1, 0, -0.6f},
                                              {0.8f, 0.9f, 0, 1, 0.3f},
                                              {0.95f, 0.2f, 1, 1, 1.0f}};
    Rig rig;
    for (int n = 1; n <= Bank::kMaxLfos; ++n)
    {
        const Setting& s = settings[n - 1];
        rig.set(qn::ids::lfo(n, LfoPart::shape), s.shape);
        rig.set(qn::ids::lfo(n, LfoPart::rate), s.rate);
        rig.set(qn::ids::lfo(n, LfoPart::sync), s.sync);
        rig.set(qn::ids::lfo(n, LfoPart::uni), s.uni);
        rig.set(qn::ids::lfo(n, LfoPart::depth), s.depth);
    }
    // Reads the knobs as set, without glide. The comparisons below are exact, so the bank's glided
    // controls must equal these from the first chunk on.
    auto raw = [&](int n, LfoPart part) { return rig.handle(qn::ids::lfo(n, part))->load(); };
    std::vector<LfoOscillator> reference;
    for (int i = 0; i < Bank::kMaxLfos; ++i)
        reference.emplace_back(i);

    // The first 30 chunks run with the transport stopped, the rest with it playing. The position
    // moves 0.37 beats a chunk, though 64 samples at 140 bpm last only about 0.003, so the synced
    // LFOs must follow jumps.
    for (int c = 0; c < 60; ++c)
    {
        const bool playing = c >= 30;
        const double ppq = 0.37 * c;
        rig.chunk(64, 48000, 140, playing, ppq);
        for (int i = 0; i < Bank::kMaxLfos; ++i)
        {
            const int n = i + 1;
            SCOPED_TRACE(testing::Message() << "LFO " << n << ", chunk " << c);
            const LfoOscillator::Controls controls{raw(n, LfoPart::shape), raw(n, LfoPart::rate),
                                                   raw(n, LfoPart::sync), raw(n, LfoPart::uni)};
            // Oscillators carry state, so each reference advances exactly once per chunk, by the
            // same 64 samples the bank was given.
            const float v = reference[(size_t)i].advance(controls, 64 / 48000.0, 140, playing, ppq);
            ASSERT_EQ(rig.bank.outShown[(size_t)i].load(), v);
            ASSERT_EQ(rig.bank.phaseShown[(size_t)i].load(), (float)reference[(size_t)i].phase());
            ASSERT_EQ(rig.bank.depthShown[(size_t)i].load(), raw(n, LfoPart::depth));
        }
    }
}

TEST(LfoBank, BipolarLfoSwingsHalfTheTravelAroundTheKnobAndClips)
{
    struct Case
    {
        float knob;
        double phase;
        float expected;
    };
    // At depth 1 the swing is half of the 0 to 100 travel: 50 + 50 = 100 at the peak, 90 - 50 = 40
    // at the trough.
    for (const Case c : {Case{50, 0.25, 100}, Case{90, 0.75, 40}})
    {
        SCOPED_TRACE(testing::Message() << "time " << c.knob << " at phase " << c.phase);
        Rig rig;
        rig.lockLfo1ToBeat(1.0f);
        rig.set("time", c.knob);
        rig.bank.toggle("time", 1);
        EXPECT_NEAR(rig.valueAtPhase("time", c.phase), c.expected, 1e-3);
        // Nothing here sets "size"; 30 is what a new processor starts with.
        EXPECT_NEAR(rig.value("size"), 30.0f, 1e-6) << "unlinked parameters keep their glided value";
    }
}

TEST(LfoBank, ModulationOfASkewedParameterWorksInItsNormalisedTravel)
{
    Rig rig;
    rig.lockLfo1ToBeat(0.5f);
    rig.set("volume", -12.0f);
    rig.bank.toggle("volume", 1);
    const auto& range = rig.proc.parameters.getParameter("volume")->getNormalisableRange();
    // Depth 0.5 times half the travel is 0.25, added in normalised units and only then converted
    // to the parameter's own scale. An offset added in plain units would miss on a skewed range.
    EXPECT_NEAR(rig.valueAtPhase("volume", 0.25), range.convertFrom0to1(range.convertTo0to1(-12.0f) + 0.25f),
                1e-3);
    EXPECT_NEAR(rig.valueAtPhase("volume", 0.75), range.convertFrom0to1(range.convertTo0to1(-12.0f) - 0.25f),
                1e-3);
}

TEST(LfoBank, LfoParametersCanBeModulatedByOtherLfos)
{
    // LFO 2 (a sine at the beat) drives LFO 1's depth; LFO 1 drives "time".
    Rig rig;
    rig.lockLfo1ToBeat(0.0f);
    rig.set("lfo2Shape", 0.0f);
    rig.set("lfo2Sync", 1.0f);
    rig.set("lfo2Rate", kBeatRate);
    rig.set("lfo2Depth", 1.0f);
    rig.set("time", 50.0f);
    rig.bank.toggle("lfo1Depth", 2);
    rig.bank.toggle("time", 1);
    // LFO 2 at its peak lifts LFO 1's depth from 0 to 1, but LFO 1 runs this chunk on the depth
    // known before it, 0, so "time" stays at 50.
    rig.chunk(64, 48000, 120, true, 0.25);
    EXPECT_NEAR(rig.value("time"), 50.0f, 1e-4) << "LFO 1 read LFO 2's output of the chunk before";
    EXPECT_NEAR(rig.value("lfo1Depth"), 1.0f, 1e-4);
    // The same position gives the same phase, so the only change is that LFO 1 now sees depth 1:
    // 50 + 50 = 100.
    rig.chunk(64, 48000, 120, true, 0.25);
    EXPECT_NEAR(rig.bank.depthShown[0].load(), 1.0f, 1e-4);
    EXPECT_NEAR(rig.value("time"), 100.0f, 1e-3);
}

TEST(LfoBank, ToggleLinksAndUnlinks)
{
    Rig rig;
    auto& bank = rig.bank;
    // Only the four toggles that change a link may raise the version: "reverb" on, "reverb" off,
    // "size" to LFO 1, "size" to LFO 2.
    const int version = bank.linkVersion.load();
    bank.toggle("reverb", 1);
    bank.toggle("reverb", 1);
    EXPECT_EQ(bank.linkOf("reverb"), 0);
    bank.toggle("size", 1);
    // A parameter holds one link at most, so a second LFO replaces the first instead of joining
    // it.
    bank.toggle("size", 2);
    EXPECT_EQ(bank.linkOf("size"), 2);
    EXPECT_EQ(bank.links().size(), 1u);
    // An unknown id and an LFO number above 4 are ignored: no link is made and nothing is
    // published.
    bank.toggle("bogus", 1);
    bank.toggle("time", 5);
    EXPECT_EQ(bank.links().size(), 1u);
    EXPECT_EQ(bank.linkVersion.load(), version + 4) << "every change publishes";

    bank.toggle("time", 2);
    bank.toggle("dryWet", 1);
    // Drops both links to LFO 2, "size" and "time", and leaves the one to LFO 1.
    bank.clear(2);
    EXPECT_EQ(bank.assignmentsToString(), "dryWet:1");
}

TEST(LfoBank, LinkTextInBothDirections)
{
    Rig rig;
    auto& bank = rig.bank;
    EXPECT_EQ(bank.assignmentsToString(), "");
    bank.toggle("size", 2);
    bank.toggle("reverb", 1);
    bank.toggle("lfo1Depth", 3);
    // The text is sorted by id, not by the order of linking, so equal link sets give equal text.
    EXPECT_EQ(bank.assignmentsToString(), "lfo1Depth:3 reverb:1 size:2");

    struct Case
    {
        const char* text;
        const char* kept;
    };
    // Entries with an unknown id, no id, no number or a number outside 1 to 4 are dropped one by
    // one without spoiling the rest. Of two entries for one id the later wins, and "size:2x" still
    // reads as 2 while "time:1:2" is dropped.
    for (const Case c :
         {Case{"reverb:1 bogus:2 size:9 :3 time", "reverb:1"}, Case{"", ""},
          Case{"time:1  size:2 time:3", "size:2 time:3"}, Case{"time:0 size:-1 dryWet:4", "dryWet:4"},
          Case{"size:2x time:1:2", "size:2"}, Case{"gain:4 chord:1", "chord:1 gain:4"}})
    {
        // The text before never keeps "feedback", so this toggle makes a link each time round and
        // never removes one.
        bank.toggle("feedback", 1); // replaced entirely by the text
        bank.assignmentsFromString(c.text);
        EXPECT_EQ(bank.assignmentsToString(), juce::String(c.kept)) << c.text;
    }
}

TEST(LfoBank, LinksReachTheAudioSideOnlyAtTakeOver)
{
    Rig rig;
    rig.lockLfo1ToBeat(1.0f);
    rig.set("time", 50.0f);
    rig.chunk(64, 48000, 120, true, 0.25);
    rig.bank.toggle("time", 1);
    // Calls advance directly because chunk would take the links over first.
    rig.bank.advance(64, 48000, 120, true, 0.25);
    EXPECT_NEAR(rig.value("time"), 50.0f, 1e-4) << "not taken over yet";
    // No advance follows, yet the value changes: it is worked out from the links taken over and
    // the LFO's latest output.
    rig.bank.takeOverLinks();
    EXPECT_NEAR(rig.value("time"), 100.0f, 1e-3);
    rig.bank.assignmentsFromString("");
    rig.bank.takeOverLinks();
    EXPECT_NEAR(rig.value("time"), 50.0f, 1e-4);
}

TEST(LfoBank, ModulatedNormShowsTheUnglidedKnobPlusTheShownSwing)
{
    Rig rig;
    rig.lockLfo1ToBeat(0.5f);
    rig.set("dryWet", 40.0f);
    rig.bank.toggle("dryWet", 1);
    rig.chunk(64, 48000, 120, true, 0.25);
    // Knob 40 of 100 is 0.4, and depth 0.5 at the sine's peak adds 0.25.
    EXPECT_NEAR(rig.bank.modulatedNorm("dryWet"), 0.4f + 0.25f, 1e-5);
    rig.set("dryWet", 100.0f); // the display follows the knob at once, not through the glide
    // 1.0 + 0.25 is held at 1.0. No chunk has run since the knob moved.
    EXPECT_NEAR(rig.bank.modulatedNorm("dryWet"), 1.0f, 1e-6);
    // Without a link the knob's own position is returned, and an unknown id gives 0.
    EXPECT_NEAR(rig.bank.modulatedNorm("reverb"), 0.2f, 1e-6);
    EXPECT_EQ(rig.bank.modulatedNorm("bogus"), 0.0f);
}

namespace
{
// A processor with more float parameters than the link table holds.
class ManyParameters : public juce::AudioProcessor
{
public:
    ManyParameters() : tree(*this, nullptr, "many", layout()) {}

    // Static because it runs while the constructor is still building the tree. The LFO defaults
    // (sine, synced, one cycle per beat, full depth) let a test reach the peak without setting
    // anything.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        // Two digits make text order match number order; unpadded, "p10" would sort before "p9".
        for (int i = 0; i < 70; ++i)
            l.add(std::make_unique<juce::AudioParameterFloat>(
                juce::ParameterID{"p" + juce::String(i).paddedLeft('0', 2), 1}, "p", 0.0f, 1.0f, 0.5f));
        for (int n = 1; n <= 4; ++n)
        {
            l.add(std::make_unique<juce::AudioParameterFloat>(
                juce::ParameterID{qn::ids::lfo(n, LfoPart::shape), 1}, "s", 0.0f, 1.0f, 0.0f));
            l.add(std::make_unique<juce::AudioParameterFloat>(
                juce::ParameterID{qn::ids::lfo(n, LfoPart::rate), 1}, "r", 0.0f, 1.0f, kBeatRate));
            l.add(std::make_unique<juce::AudioParameterBool>(
                juce::ParameterID{qn::ids::lfo(n, LfoPart::sync), 1}, "y", true));
            l.add(std::make_unique<juce::AudioParameterFloat>(
                juce::ParameterID{qn::ids::lfo(n, LfoPart::depth), 1}, "d", -1.0f, 1.0f, 1.0f));
            l.add(std::make_unique<juce::AudioParameterBool>(
                juce::ParameterID{qn::ids::lfo(n, LfoPart::uni), 1}, "u", false));
        }
        return l;
    }

    // The overrides below only satisfy the abstract base class; the bank is given nothing but the
    // tree.
    const juce::String getName() const override { return "many"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};
} // namespace

TEST(LfoBank, OnlyTheFirst64LinksInIdOrderModulate)
{
    ManyParameters proc;
    Bank bank(proc.tree);
    juce::StringArray items;
    // Linked from p69 down to p00, so a limit that went by order of arrival would keep the wrong
    // 64.
    for (int i = 69; i >= 0; --i)
        items.add("p" + juce::String(i).paddedLeft('0', 2) + ":1");
    bank.assignmentsFromString(items.joinIntoString(" "));
    EXPECT_EQ(bank.links().size(), 70u) << "all links are kept and saved";

    bank.takeOverLinks();
    bank.glide.step(64, 48000);
    bank.advance(64, 48000, 120, true, 0.25); // sine peak at depth 1
    auto valueOf = [&](const char* id) { return bank.value(proc.tree.getRawParameterValue(id)); };
    // A knob at 0.5 plus half the travel gives 1.0. p63 is the 64th id and the last to move; from
    // p64 on the value stays at 0.5.
    EXPECT_NEAR(valueOf("p00"), 1.0f, 1e-4);
    EXPECT_NEAR(valueOf("p63"), 1.0f, 1e-4);
    EXPECT_NEAR(valueOf("p64"), 0.5f, 1e-6);
    EXPECT_NEAR(valueOf("p69"), 0.5f, 1e-6);
}

TEST(LfoBank, LinkChangesWhileAudioRunsNeverBlockOrTear)
{
    Rig rig;
    rig.lockLfo1ToBeat(1.0f);
    rig.set("time", 50.0f);
    rig.chunk();

    std::atomic<bool> stop{false};
    std::atomic<int> outOfRange{0};
    std::thread audio(
        [&]
        {
            double ppq = 0.0;
            while (!stop.load())
            {
                rig.chunk(64, 48000, 120, true, ppq += 0.013);
                const float v = rig.value("time");
                // Written as a negated range test so that NaN, which fails every comparison, is
                // counted too.
                if (!(v >= 0.0f && v <= 100.0f))
                    ++outOfRange;
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        // Picks "time" every third turn and "size" otherwise, with the LFO number cycling through
        // 1 to 4, so links are made, replaced and removed while chunks run.
        rig.bank.toggle(i % 3 == 0 ? "time" : "size", 1 + i % 4);
        const float shown = rig.bank.modulatedNorm("time") + rig.value("time");
        ASSERT_TRUE(std::isfinite(shown));
        // Every 100th turn the whole link set is replaced by its own text, which covers the bulk
        // path as well as single toggles.
        if (i % 100 == 0)
            rig.bank.assignmentsFromString(rig.bank.assignmentsToString());
    }
    // Replaces whatever links the loop left, so the final value is known.
    rig.bank.assignmentsFromString("time:1");
    stop = true;
    // Must come before valueAtPhase, which runs a chunk on this thread; two threads would
    // otherwise advance the bank at once.
    audio.join();
    EXPECT_EQ(outOfRange.load(), 0);

    EXPECT_NEAR(rig.valueAtPhase("time", 0.25), 100.0f, 1e-3) << "the last publish is taken over";
}
