#include "dsp/DelayLine.h"
#include "dsp/GranularPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace mirel
{
namespace
{

constexpr float kRate = 48000.0f;
using Line = RecordingLine<RESOLUTION_LINEAR_16, 192000, 2>;
constexpr int L = Line::kLength;

struct Recording
{
    Recording()
    {
        for (size_t b = 0; b < kBlockCount; ++b)
            blocks[b] = memory.data() + b * kBlockBytes;
        line.Init(blocks);
    }
    // Fills the whole buffer with a constant frame.
    void Fill(Frame<float> f)
    {
        for (int i = 0; i < L + 1; ++i)
            line.Write(f, false);
    }
    std::vector<uint8_t> memory = std::vector<uint8_t>(kRecordingBytes);
    uint8_t* blocks[kBlockCount];
    Line line;
};

DelayGrain StartedGrain(const Line& line, float position, float ratio, float length, float shape = 0.5f,
                        float gain = 1.0f, float pan = 0.5f, float subsample = 0.0f)
{
    DelayGrain g;
    g.Init(kRate);
    g.Start(&line, position, ratio, length, shape, gain, pan, subsample);
    return g;
}

TEST(DelayGrain, StartKeepsTheGrainClearOfTheHeadAndTheOldestSample)
{
    Recording r;
    struct Case
    {
        bool frozen;
        float position, ratio, length, subsample;
        float age;     // start age, samples
        int remaining; // the possibly shortened length
    } cases[] = {
        // Twice the speed on a running line (1 faster than the head): moved to age 1000, ending
        // exactly at the head.
        {false, 257.0f, 2.0f, 1000.0f, 0.0f, 1000.0f, 1000},
        // At the head's own speed: no limit on age or length.
        {false, 257.0f, 1.0f, 5.0f * L, 0.0f, 257.0f, 5 * L},
        {false, 257.0f, 1.0f, 1000.0f, 0.7f, 257.0f, 1000},
        // Reverse on a running line: 2 samples per sample away from the head, within half a buffer.
        {false, 1000.0f, -1.0f, static_cast<float>(L), 0.0f, 0.0f, L / 2},
        {false, 1000.0f, -1.0f, 10000.0f, 0.0f, 1000.0f, 10000},
        {false, L - 257.0f, -1.0f, 10000.0f, 0.0f, L - 20000.0f, 10000},
        // Frozen, reverse: towards older audio, limited to ages up to L - length.
        {true, L - 257.0f, -1.0f, 5000.0f, 0.0f, L - 5000.0f, 5000},
        // Frozen, forward: towards the newest sample, starting at least length samples back.
        {true, 257.0f, 1.0f, 5000.0f, 0.0f, 5000.0f, 5000},
        {true, 257.0f, 0.5f, 5000.0f, 0.0f, 2500.0f, 5000},
        // The trigger instant lies before this sample: the grain starts where it would be by now.
        {false, 2000.0f, 0.5f, 100.0f, 0.4f, 2000.2f, 100},
        {true, 20000.0f, 2.0f, 100.0f, 0.25f, 19999.5f, 100},
    };
    for (const Case& c : cases)
    {
        r.line.frozen = c.frozen;
        const DelayGrain g =
            StartedGrain(r.line, c.position, c.ratio, c.length, 0.5f, 1.0f, 0.5f, c.subsample);
        EXPECT_NEAR(g.position / 1024.0, c.age, 1.0 / 512) << c.ratio << " at " << c.position;
        EXPECT_EQ(g.remaining, c.remaining) << c.ratio << " at " << c.position;
        EXPECT_EQ(g.increment, static_cast<int>(c.ratio * 1024.0f));
    }
}

TEST(DelayGrain, PanLawAndEnvelopeShapes)
{
    Recording r;
    struct Pan
    {
        float pan, left, right;
    } pans[] = {{0.5f, 0.75f, 0.75f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {0.25f, 0.9375f, 0.4375f}};
    for (const Pan& p : pans)
    {
        const DelayGrain g = StartedGrain(r.line, 1000, 1, 1000, 0.5f, 0.5f, p.pan);
        EXPECT_FLOAT_EQ(g.gainLeft, 0.5f * p.left) << p.pan;
        EXPECT_FLOAT_EQ(g.gainRight, 0.5f * p.right) << p.pan;
    }

    const float length = 4800.0f;
    const float minAttack = 0.0005f * kRate, minDecay = 0.01f * kRate;
    struct Shape
    {
        float shape;
        float attack, sustain, decay; // segment lengths, samples
        float curve;
    } shapes[] = {
        {0.0f, 4.0f * minAttack, length, minDecay, 0.0f},         // flat gate
        {1.0f / 3.0f, minAttack, 2.0f, length, 0.0f},             // percussive
        {2.0f / 3.0f, 0.5f * length, 2.0f, 0.5f * length, 1.0f},  // smooth triangle
        {1.0f, length, 2.0f, minDecay, 0.0f},                     // reversed percussive
        {0.5f, 0.0625f * length, 2.0f, 0.9375f * length, 0.125f}, // a = 4 * 0.25^3
    };
    for (const Shape& s : shapes)
    {
        const DelayGrain g = StartedGrain(r.line, 1000, 1, length, s.shape);
        EXPECT_NEAR(1.0f / g.slopes[0], s.attack, 1e-2 * s.attack) << s.shape;
        EXPECT_NEAR(1.0f / g.slopes[1], s.sustain, 1e-2 * s.sustain) << s.shape;
        EXPECT_NEAR(1.0f / g.slopes[2], s.decay, 1e-2 * s.decay) << s.shape;
        EXPECT_NEAR(g.curve, s.curve, 1e-5) << s.shape;
        EXPECT_EQ(g.state, 0);
        EXPECT_EQ(g.level, 1.0f);
        EXPECT_EQ(g.fade, 0.0f);
    }
    // A sub-sample offset larger than the whole attack starts in the sustain.
    const DelayGrain late = StartedGrain(r.line, 1000, 1, length, 0.0f, 1.0f, 0.5f, 0.5f);
    EXPECT_EQ(late.state, 0);
    DelayGrain quick;
    quick.Init(kRate);
    quick.minAttack = 0.1f; // a 0.4-sample attack
    quick.Start(&r.line, 1000, 1, length, 0.0f, 1.0f, 0.5f, 0.9f);
    EXPECT_EQ(quick.state, 1);
    EXPECT_NEAR(quick.phase, (0.9f * 2.5f - 1.0f) / 2.5f / length, 1e-7);
}

// Renders a grain until it is idle and returns its left output per sample.
std::vector<float> Envelope(Recording& r, float shape, float length, int* samples = nullptr)
{
    DelayGrain g = StartedGrain(r.line, 10000, 1.0f, length, shape);
    std::vector<float> out;
    while (g.state <= 2 && out.size() < 10 * length)
    {
        Frame<float> f{0, 0};
        g.Render<HEAD_CROSSING_FADE, true>(&r.line, &f);
        out.push_back(f.l);
    }
    EXPECT_EQ(g.remaining, 0);
    if (samples)
        *samples = static_cast<int>(out.size());
    return out;
}

TEST(DelayGrain, EnvelopeSegmentsPlayInOrderAndEnd)
{
    Recording r;
    r.Fill({0.5f, 0.5f});
    r.line.frozen = true; // hold the recording; a ratio of 1 then moves towards newer audio
    const float length = 2400.0f;
    const float top = 0.5f * 0.75f;

    // Flat gate: rises within 2 ms, holds the whole length, falls over 10 ms.
    int n = 0;
    std::vector<float> gate = Envelope(r, 0.0f, length, &n);
    EXPECT_NEAR(n, 4 * 24 + 2400 + 480, 2);
    EXPECT_NEAR(gate[200], top, 1e-4);
    EXPECT_NEAR(gate[2400], top, 1e-4);
    EXPECT_LT(gate.back(), 1e-4 * top);

    // Percussive: instant rise, then a monotonic fall over the whole length.
    std::vector<float> hit = Envelope(r, 1.0f / 3.0f, length, &n);
    EXPECT_NEAR(n, 24 + 2 + 2400, 2);
    for (size_t i = 30; i < hit.size(); ++i)
        ASSERT_LE(hit[i], hit[i - 1]) << i;
    EXPECT_NEAR(hit[24 + 2 + 1200], top * std::pow(0.5f, 4.0f), 1e-3);

    // Triangle: smooth rise and fall, symmetric, peak in the middle.
    std::vector<float> tri = Envelope(r, 2.0f / 3.0f, length, &n);
    EXPECT_NEAR(n, 2400 + 2, 2);
    EXPECT_NEAR(tri[300], top * Smoothstep(0.25f), 1e-3);
    EXPECT_NEAR(tri[1200], top, 1e-3);
    EXPECT_NEAR(tri[1202 + 300], top * Smoothstep(0.75f), 1e-3);
    for (size_t i = 0; i < 1200; ++i)
        ASSERT_NEAR(tri[i], tri[tri.size() - 1 - i], 2e-3) << i;
}

TEST(DelayGrain, FadesOutNearTheWriteHeadAndStopsWhenItLeavesTheRecording)
{
    Recording r;
    r.Fill({0.5f, 0.5f});
    // Twice the speed on a running line: one sample per sample towards the head. A flat gate of
    // 1000 samples starting 257 samples back is moved to age 1000, so that it ends at the head.
    DelayGrain g = StartedGrain(r.line, 257.0f, 2.0f, 1000.0f, 0.0f);
    ASSERT_EQ(g.position, 1000 * 1024);
    std::vector<float> out;
    for (int i = 0; i < 1100 && g.state <= 2; ++i)
    {
        Frame<float> f{0, 0};
        g.Render<HEAD_CROSSING_FADE, true>(&r.line, &f);
        r.line.Write({0.5f, 0.5f}, false); // the recording keeps running
        out.push_back(f.l);
    }
    EXPECT_NEAR(out[500], 0.375f, 1e-4);                   // full level, 499 samples from the head
    EXPECT_NEAR(out[1000 - 128 - 1], 0.375f * 0.5f, 1e-3); // 128 samples away: halfway faded
    for (int k = 600; k < 1000; ++k)
        ASSERT_LE(out[k], out[k - 1] + 1e-6f) << k;
    EXPECT_EQ(out[999], 0.0f); // at the head
    // The next step would pass the head: the grain stops.
    EXPECT_EQ(g.state, 3);
    EXPECT_EQ(g.remaining, 0);
    EXPECT_EQ(g.position, 0);
    ASSERT_EQ(out.size(), 1001u);
    EXPECT_EQ(out[1000], 0.0f);
}

// Drives the player with a trigger every `interval` samples, recording grain events.
class PlayerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        player.Init(kRate);
        recording.Fill({0.5f, -0.5f});
        parameters.time = {0.5f, 0.0f, 0.0f, false};
        parameters.size = {0.97f, 0.0f, 0.0f, false};
        parameters.shape = {0.5f, 0.0f, 0.0f, false};
        parameters.pitch = {0.0f, 0.0f, 0.0f, false};
        parameters.singleGrain = false;
    }

    Frame<float> Step(bool trigger, float regularity = 1.0f)
    {
        Frame<float> out{0, 0};
        const TriggerGenerator::Output t{trigger, false, 0.0f, regularity, 0.0f};
        player.Render(&recording.line, t, parameters, &out);
        recording.line.Write({0.5f, -0.5f}, false);
        return out;
    }

    const GrainEvent& Event(uint32_t index) const { return hooks.grains[index % HostHooks::kGrainRingSize]; }

    tarnlib::RandomState random;
    tarnlib::Random::Scope randomScope{random};
    HostHooks hooks;
    HostHooks::Scope hooksScope{&hooks};
    Recording recording;
    DelayGranularPlayer player;
    Parameters parameters{};
};

TEST_F(PlayerFixture, GainFallsWithTheActiveCountAndARegularLoneGrainIsCentred)
{
    Step(true);
    ASSERT_EQ(hooks.grainCount.load(), 1u);
    EXPECT_EQ(Event(0).pan.load(), 0.5f);
    EXPECT_EQ(Event(0).gain.load(), 1.0f);
    EXPECT_EQ(Event(0).position.load(), 0.5f);
    for (int i = 0; i < 2000; ++i)
        Step(i == 999 || i == 1999);
    ASSERT_EQ(player.ActiveCount(), 3);
    Step(true);
    EXPECT_EQ(Event(3).gain.load(), 0.5f);
    EXPECT_EQ(Event(3).pan.load(), 0.5f); // regular and no randomisation: still centred
    EXPECT_GT(Event(3).ratio.load(), 0.0f);
    // A random trigger with four sounding grains scatters over the whole width.
    tarnlib::RandomState copy = random;
    tarnlib::Random::Scope peek(copy);
    tarnlib::Random::GetFloat();
    tarnlib::Random::GetFloat();
    const float uA = tarnlib::Random::GetFloat();
    const float uB = tarnlib::Random::GetFloat();
    {
        tarnlib::Random::Scope back(random);
        Step(true, 0.0f);
    }
    EXPECT_FLOAT_EQ(Event(4).pan.load(), 0.5f + (uA - 0.5f) * std::min(uB * 2.5f, 1.0f));
    EXPECT_FLOAT_EQ(Event(4).gain.load(), 1.0f / std::sqrt(5.0f));
}

TEST_F(PlayerFixture, DrawOrderOfAGrainStart)
{
    // Every knob without randomisation still draws twice; pan takes the 3rd and 4th number.
    tarnlib::RandomState copy = random;
    std::vector<float> d;
    {
        tarnlib::Random::Scope peek(copy);
        for (int i = 0; i < 10; ++i)
            d.push_back(tarnlib::Random::GetFloat());
    }
    Step(true, 0.0f); // a random trigger: full randomness
    EXPECT_FLOAT_EQ(Event(0).pan.load(), 0.5f + (d[2] - 0.5f) * std::min(d[3] * 0.5f, 1.0f));
    EXPECT_EQ(random.state, copy.state); // ten draws in all
}

TEST_F(PlayerFixture, SizeSetsLengthAndDirection)
{
    struct Case
    {
        float size;
        double seconds;
        bool reversed;
    } cases[] = {
        {1.0f / 3.0f, 4.0 / 512.0, false},
        {0.34f, 4.0 / 512.0, false}, // inside the flat spot at the minimum
        {0.33f, 4.0 / 512.0, true},
        {0.2f, 4.0 * std::pow(2.0, -9.0 * 0.84 * 1.025), true},
        {0.0f, 4.0, true},
        {0.97f, 4.0 * std::pow(2.0, -9.0 * 1.025 * (1.0 - 1.5 * (0.97 - 1.0 / 3.0))), false},
    };
    uint32_t k = 0;
    for (const Case& c : cases)
    {
        parameters.size.base = c.size;
        Step(true);
        EXPECT_NEAR(Event(k).duration.load(), c.seconds, 1e-4 * c.seconds) << c.size;
        EXPECT_EQ(Event(k).ratio.load() < 0.0f, c.reversed) << c.size;
        EXPECT_EQ(std::abs(Event(k).ratio.load()), 1.0f) << c.size;
        ++k;
        for (int i = 0; i < 2000; ++i)
            Step(false);
    }
}

TEST_F(PlayerFixture, TimeMapsToStartAgesClearOfBothEnds)
{
    parameters.pitch.base = 12.0f; // forward at twice the speed: rel 1, the age only grows
    parameters.size.base = 0.9f;
    struct Case
    {
        float time;
        float age;
    } cases[] = {{0.0f, 257.0f}, {1.0f, L - 257.0f}, {0.5f, 257.0f + 0.5f * (L - 514.0f)}};
    for (const Case& c : cases)
    {
        player.Init(kRate);
        parameters.time.base = c.time;
        Step(true);
        const DelayGrain& g = player.grains[0];
        const float length =
            player.maxLength * std::exp2(-9.0f * 1.025f * (1.0f - 1.5f * (0.9f - 0.33333331f)));
        // A grain twice as fast as the head must start at least its length back.
        EXPECT_NEAR(g.position / 1024.0f + 1.0f, std::max(c.age, length), 2.0f) << c.time;
    }
}

TEST_F(PlayerFixture, FastTriggersUseThePoolRoundRobinAndNeverCutASoundingGrain)
{
    parameters.size.base = 0.97f; // 2.4 s grains: all of them still sound when reused
    std::vector<int> used;
    for (int i = 0; i < 48 * 200; ++i)
    {
        const bool trigger = i % 48 == 0; // every millisecond
        if (trigger)
        {
            DelayGrain* next = player.order[0];
            // Pre-faded at the previous starts: silent by the time it is reused.
            ASSERT_FALSE(next->active()) << "start " << i / 48;
            used.push_back(static_cast<int>(next - player.grains));
        }
        Step(trigger);
    }
    for (size_t k = 0; k < used.size(); ++k)
        ASSERT_EQ(used[k], static_cast<int>(k % 32)) << k;
    EXPECT_EQ(hooks.grainCount.load(), 200u);
    // Only the grains ahead of the pre-fade sound: four are silent or fading at any time.
    EXPECT_GE(player.ActiveCount(), 27);
}

TEST_F(PlayerFixture, SlowTriggersReuseTheGrainsClosestToTheirEnd)
{
    parameters.size.base = 0.6f; // about 0.1 s
    for (int i = 0; i < 48000; ++i)
        Step(i % 4800 == 0);
    // Ten grains of 0.1 s, 0.1 s apart: only one or two ever overlap, so idle grains come first.
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(player.order[k]->remaining, player.order[k + 1 < 4 ? k + 1 : 3]->remaining);
    EXPECT_EQ(player.order[0]->remaining, 0);
    EXPECT_LE(player.ActiveCount(), 2);
    // A sounding grain is faded only over longFade or more at this rate.
    for (const DelayGrain& g : player.grains)
        if (g.active())
        {
            EXPECT_LE(g.fade, 1.0f / player.longFade + 1e-9f);
        }
}

TEST_F(PlayerFixture, OutputIsTheSumOfTheGrainsOverTheRecording)
{
    parameters.size.base = 0.9f;
    parameters.shape.base = 0.0f; // flat gate
    Frame<float> out{0, 0};
    for (int i = 0; i < 300; ++i)
        out = Step(i == 0);
    // One centred grain at gain 1 over a recording of (0.5, -0.5).
    EXPECT_NEAR(out.l, 0.5f * 0.75f, 1e-4);
    EXPECT_NEAR(out.r, -0.5f * 0.75f, 1e-4);
    for (int i = 0; i < 300; ++i)
        out = Step(i == 0);
    // Two grains at gain 1 and 1/sqrt(2), the second panned somewhere around the centre.
    EXPECT_GT(out.l, 0.5f * 0.75f * 1.5f);
}

} // namespace
} // namespace mirel

namespace mirel
{
namespace
{

// A texture rendered on its own and the same texture rendered on two threads at once (two cores,
// each with its own generator) are identical sample for sample.
std::vector<float> RenderTexture(int samples)
{
    tarnlib::RandomState random;
    tarnlib::Random::Scope scope(random);
    Recording recording;
    static thread_local DelayGranularPlayer player;
    player.Init(kRate);
    Parameters p{};
    p.time = {0.3f, 0.8f, 0.0f, false};
    p.size = {0.6f, -0.5f, 0.0f, false};
    p.shape = {0.5f, 0.4f, 0.0f, false};
    p.pitch = {0.0f, 0.5f, 0.0f, false};
    std::vector<float> out;
    for (int i = 0; i < samples; ++i)
    {
        recording.line.Write({std::sin(0.01f * i), std::cos(0.013f * i)}, false);
        Frame<float> f{0, 0};
        const TriggerGenerator::Output t{i % 300 == 0, false, 0.25f, 0.0f, 0.0f};
        player.Render(&recording.line, t, p, &f);
        out.push_back(f.l);
        out.push_back(f.r);
    }
    return out;
}

TEST(DelayGranularPlayer, CoresOnDifferentThreadsRenderIndependently)
{
    const std::vector<float> alone = RenderTexture(24000);
    std::vector<float> a, b;
    std::thread ta([&] { a = RenderTexture(24000); });
    std::thread tb([&] { b = RenderTexture(24000); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, alone);
    EXPECT_EQ(b, alone);
    float peak = 0.0f;
    for (float v : alone)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.1f); // the texture is not silence
}

} // namespace
} // namespace mirel
