#include "dsp/Processor.h"

#include "dsp/HostHooks.h"
#include "dsp/MuLaw.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mirel
{
namespace
{

using Media = Processor::Media;

// The memory the engine hands over, pre-filled with a pattern so that clearing is visible.
struct Core
{
    Core() : memory(kRecordingBytes, 0x5A), reverbMemory(Reverb::kMemoryWords, 0x1234)
    {
        for (size_t b = 0; b < kBlockCount; ++b)
            blocks[b] = memory.data() + b * kBlockBytes;
        processor = std::make_unique<Processor>();
        processor->Init(blocks, reverbMemory.data());
    }

    std::vector<uint8_t> memory;
    std::vector<uint16_t> reverbMemory;
    uint8_t* blocks[kBlockCount];
    std::unique_ptr<Processor> processor;
};

// Control records as the engine builds them, with a neutral starting point: knobs centred, no
// randomisation, seed released (the engine never sends idle), no grain starting (density in the
// manual band).
struct Controls
{
    SeedButtonState state = SEED_BUTTON_RELEASED;
    ModulatedParameter density = {0.5f, 0.0f};
    Parameters parameters = {
        {0.5f, 0.0f, 0.0f, false},
        {0.5f, 0.0f, 0.0f, false},
        {0.5f, 0.0f, 0.0f, false},
        {0.0f, 0.0f, 0.0f, false},
        false,
    };
    Processor::MixParameters mix = {0.0f, 0.5f, 0.0f, false};
};

size_t CodecBlock(Media media)
{
    return static_cast<size_t>(kCodecRates[media]) / 4000; // a quarter of a millisecond
}

using Signal = std::function<Frame<float>(size_t)>;
using Sink = std::function<void(size_t, const Frame<float>&)>;

// Runs `blocks` codec blocks, the input of codec sample i being signal(i), and hands every output
// frame to sink. `start` numbers the first sample. Adds the heap allocations made inside Process to
// *allocations when given. Returns the samples run.
size_t RunBlocks(Processor& p, const Controls& controls, size_t blocks, const Signal& signal,
                 const Sink& sink, size_t start = 0, long* allocations = nullptr)
{
    const size_t n = CodecBlock(p.media());
    Frame<float> in[Processor::kMaxBlock];
    Frame<float> out[Processor::kMaxBlock];
    bool freeze[Processor::kMaxBlock] = {};
    for (size_t block = 0; block < blocks; ++block)
    {
        const size_t first = start + block * n;
        for (size_t i = 0; i < n; ++i)
            in[i] = signal(first + i);
        {
            qn::test::AllocationCounter counter;
            p.Process(controls.state, nullptr, freeze, controls.density, controls.parameters, controls.mix,
                      in, out, n);
            if (allocations != nullptr)
                *allocations += counter.count();
        }
        for (size_t i = 0; i < n; ++i)
            sink(first + i, out[i]);
    }
    return blocks * n;
}

// Whole codec blocks covering at least `seconds`.
size_t RunSeconds(Processor& p, const Controls& controls, float seconds, const Signal& signal,
                  const Sink& sink, long* allocations = nullptr)
{
    const float blocksPerSecond = kCodecRates[p.media()] / static_cast<float>(CodecBlock(p.media()));
    return RunBlocks(p, controls, static_cast<size_t>(std::ceil(seconds * blocksPerSecond)), signal, sink, 0,
                     allocations);
}

Frame<float> Silence(size_t)
{
    return {0.0f, 0.0f};
}

void Discard(size_t, const Frame<float>&) {}

// Plucked notes of an arpeggio, a quarter of a second each, the right channel slightly detuned.
Signal Music(float rate)
{
    return [rate](size_t i) -> Frame<float>
    {
        static const float kNotes[] = {220.0f, 277.18f, 329.63f, 440.0f, 329.63f, 277.18f};
        const size_t noteLength = static_cast<size_t>(rate / 4.0f);
        const float f = kNotes[(i / noteLength) % 6];
        const float t = static_cast<float>(i % noteLength) / rate;
        const float envelope = 0.75f * std::exp(-8.0f * t); // peaks near full scale
        const float w = 6.2831853f * t;
        return {envelope * (std::sin(w * f) + 0.3f * std::sin(2.0f * w * f)),
                envelope * (std::sin(w * f * 1.003f) + 0.3f * std::sin(3.0f * w * f))};
    };
}

// Size held at 1.0 from start-up: the wet stays open for 0.75 s, closes by 1.5 s where delay mode
// begins, and is back 0.75 s later.
TEST(Processor, ModeFadeClosesTheWetAroundTheSwitch)
{
    Core core;
    Processor& p = *core.processor;
    HostHooks hooks;
    HostHooks::Scope scope(&hooks);
    Controls controls;
    controls.parameters.size.base = 1.0f;
    controls.mix.dryWet = 1.0f;

    struct Checkpoint
    {
        float seconds;
        bool delayMode;
        float minWet;
        float maxWet;
    };
    const Checkpoint checkpoints[] = {
        {0.001f, false, 1.5f, 1.5f}, // open from the first block: the fade starts at -1.5
        {0.749f, false, 1.5f, 1.5f},   {0.9f, false, 0.1f, 1.45f},   {1.1f, false, 0.1f, 1.4f},
        {1.499f, false, 0.0f, 0.001f}, {1.501f, true, 0.0f, 0.001f}, {1.9f, true, 0.1f, 1.45f},
        {2.251f, true, 1.5f, 1.5f},    {3.5f, true, 1.5f, 1.5f}, // the fade stops at +1.5
    };
    const float blocksPerSecond = kCodecRates[p.media()] / static_cast<float>(CodecBlock(p.media()));
    size_t blocks = 0;
    for (const Checkpoint& c : checkpoints)
    {
        const size_t target = static_cast<size_t>(std::ceil(c.seconds * blocksPerSecond));
        RunBlocks(p, controls, target - blocks, Silence, Discard);
        blocks = target;
        EXPECT_EQ(p.delayMode(), c.delayMode) << c.seconds << " s";
        EXPECT_EQ(hooks.tapCount.load(), c.delayMode ? 8 : 0) << c.seconds << " s";
        EXPECT_GE(p.wetLevel(), c.minWet) << c.seconds << " s";
        EXPECT_LE(p.wetLevel(), c.maxWet) << c.seconds << " s";
    }
    EXPECT_FLOAT_EQ(p.modeFade(), 1.5f);
}

TEST(Processor, ModeSwitchHasHysteresis)
{
    struct Case
    {
        bool startInDelayMode;
        float size;
        bool delayModeAfter;
    };
    const Case cases[] = {
        {true, 0.985f, true},   // above 0.98 keeps delay mode
        {false, 0.985f, false}, // below 0.99 does not enter it
        {true, 0.975f, false},
        {false, 0.995f, true},
    };
    for (const Case& c : cases)
    {
        Core core;
        Processor& p = *core.processor;
        Controls controls;
        if (c.startInDelayMode)
        {
            controls.parameters.size.base = 1.0f;
            RunSeconds(p, controls, 3.1f, Silence, Discard);
            ASSERT_TRUE(p.delayMode());
        }
        controls.parameters.size.base = c.size;
        RunSeconds(p, controls, 3.1f, Silence, Discard);
        EXPECT_EQ(p.delayMode(), c.delayModeAfter)
            << c.size << (c.startInDelayMode ? " from delay" : " from grain");
    }
}

// At dry/wet 0 the output is 0.75 times the dry signal with the converter's character: mu-law at
// dirty tape, 12-bit truncation at vintage digital, untouched otherwise.
TEST(Processor, DryPathCarriesTheConverterCharacter)
{
    const float in = 0.1f;
    struct Case
    {
        Media media;
        float dry; // what the converter makes of +0.1; -0.1 becomes its negative
    };
    const Case cases[] = {
        {Processor::MEDIA_DIRTY_TAPE, DecodeMuLaw(EncodeMuLaw(in))},
        {Processor::MEDIA_CLEAN_TAPE, in},
        {Processor::MEDIA_VINTAGE_DIGITAL, 0.099853515625f}, // trunc(409.6) / 4096
        {Processor::MEDIA_DIGITAL, in},
    };
    ASSERT_NE(cases[0].dry, in); // mu-law colours this level
    for (const Case& c : cases)
    {
        Core core;
        Processor& p = *core.processor;
        p.Configure(c.media, false);
        Controls controls;
        controls.mix.dryWet = 0.0f;
        Frame<float> last = {};
        RunSeconds(
            p, controls, 0.5f,
            [in](size_t) {
                return Frame<float>{in, -in};
            },
            [&last](size_t, const Frame<float>& f) { last = f; });
        EXPECT_FLOAT_EQ(last.l, 0.75f * c.dry) << c.media;
        EXPECT_FLOAT_EQ(last.r, -0.75f * c.dry) << c.media;
    }
}

// Dry gain 0.75 (1 - m^2), wet gain 1.5 m (2 - m), each ramped linearly across the block that
// follows a change.
TEST(Processor, DryWetLawAndItsRamp)
{
    struct Case
    {
        float dryWet;
        float dry;
        float wet;
    };
    const Case cases[] = {
        {0.0f, 0.75f, 0.0f},  {0.5f, 0.5625f, 1.125f},
        {1.0f, 0.0f, 1.5f},   {1.7f, 0.0f, 1.5f}, // out of range: clamped
        {-0.3f, 0.75f, 0.0f},
    };
    const float in = 0.25f;
    const auto constant = [in](size_t) { return Frame<float>{in, in}; };
    for (const Case& from : cases)
    {
        for (const Case& to : cases)
        {
            Core core;
            Processor& p = *core.processor;
            Controls controls; // no grain starts: the wet signal is silent
            controls.mix.dryWet = from.dryWet;
            RunSeconds(p, controls, 0.01f, constant, Discard);
            EXPECT_FLOAT_EQ(p.dryLevel(), from.dry) << from.dryWet;
            EXPECT_FLOAT_EQ(p.wetLevel(), from.wet) << from.dryWet;

            controls.mix.dryWet = to.dryWet;
            const size_t n = CodecBlock(p.media());
            std::vector<Frame<float>> out;
            RunBlocks(p, controls, 1, constant, [&out](size_t, const Frame<float>& f) { out.push_back(f); });
            ASSERT_EQ(out.size(), n);
            for (size_t i = 0; i < n; ++i)
            {
                const float t = static_cast<float>(i + 1) / static_cast<float>(n);
                EXPECT_NEAR(out[i].l, in * (from.dry + t * (to.dry - from.dry)), 1e-6f)
                    << from.dryWet << " -> " << to.dryWet << " at " << i;
            }
            EXPECT_FLOAT_EQ(p.dryLevel(), to.dry);
            EXPECT_FLOAT_EQ(p.wetLevel(), to.wet);
        }
    }
}

// Every byte of the recording memory that belongs to the new quality's format reads as silence.
void ExpectSilentRecording(const Core& core, Media media)
{
    const size_t savedOffset = kSavedOffset; // the freeze's saved frames, cleared as float zeros
    for (size_t b = 0; b < kBlockCount; ++b)
    {
        for (size_t i = 0; i < kBlockBytes; ++i)
        {
            uint8_t expected = media == Processor::MEDIA_DIRTY_TAPE ? 0xFF : 0x00;
            if (b == kBlockCount - 1 && i >= savedOffset)
                expected = 0x00;
            const bool twelveBit =
                media == Processor::MEDIA_CLEAN_TAPE || media == Processor::MEDIA_VINTAGE_DIGITAL;
            if (twelveBit && i == kBlockBytes - 1)
                continue; // past the last whole 3-byte word: no sample lives there
            ASSERT_EQ(core.memory[b * kBlockBytes + i], expected) << "block " << b << " byte " << i;
        }
    }
}

TEST(Processor, ReconfigurationClearsTheRecording)
{
    struct Case
    {
        Media from;
        bool fromMono;
        Media to;
        bool toMono;
    };
    const Case cases[] = {
        {Processor::MEDIA_DIGITAL, false, Processor::MEDIA_DIRTY_TAPE, false},
        {Processor::MEDIA_DIRTY_TAPE, true, Processor::MEDIA_VINTAGE_DIGITAL, false},
        {Processor::MEDIA_VINTAGE_DIGITAL, false, Processor::MEDIA_CLEAN_TAPE, true},
        {Processor::MEDIA_CLEAN_TAPE, true, Processor::MEDIA_DIGITAL, true},
        {Processor::MEDIA_DIRTY_TAPE, false, Processor::MEDIA_DIRTY_TAPE, true}, // mono change only
        {Processor::MEDIA_DIGITAL, false, Processor::MEDIA_DIGITAL, false},      // same configuration
    };
    for (const Case& c : cases)
    {
        Core core;
        Processor& p = *core.processor;
        p.Configure(c.from, c.fromMono);
        Controls controls;
        controls.mix.feedback = 0.5f;
        RunSeconds(p, controls, 0.3f, Music(kCodecRates[c.from]), Discard);
        ASSERT_NE(p.recordingHead(), 0);
        p.Configure(c.to, c.toMono);
        EXPECT_EQ(p.media(), c.to);
        EXPECT_EQ(p.mono(), c.toMono);
        EXPECT_EQ(p.recordingHead(), 0);
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        ExpectSilentRecording(core, c.to);
    }
}

// With the trigger output on, the right channel carries the gate (-0.8 while high) and the left one
// the mono sum of what the output would otherwise be. In grain mode the gate is the trigger
// generator's, driven by the density split: near the centre of the knob its modulation moves the
// density, further out the rate, to which the host's rate offset adds.
TEST(Processor, TriggerOutputCarriesTheGateAndTheMonoSum)
{
    struct Case
    {
        bool delayMode;
        float density;
        float cv;
        float rateOffset; // semitones
        float densityMod; // the split the trigger generator must see
        float rateTerm;
    };
    const Case cases[] = {
        {false, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f},             // regular, about 43 per second
        {false, 0.1f, 0.3f, 0.0f, 0.0f, 0.3f},             // far from the centre: all to the rate
        {false, 0.1f, 0.3f, 12.0f, 0.0f, 0.3f + 0.2f},     // plus an octave of rate offset
        {false, 0.3f, -0.1f, 0.0f, -0.1f, 0.0f},           // near the centre: all to the density
        {false, 0.3f, 0.1f, -12.0f, 0.1f, -12.0f / 60.0f}, // an octave slower
        {true, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.density) + " " + std::to_string(c.cv) + " " +
                     std::to_string(c.rateOffset));
        HostHooks hooks;
        hooks.rateOffset = c.rateOffset;
        HostHooks::Scope scope(&hooks);
        Core with;
        Core without;
        Controls controls;
        controls.density = {c.density, c.cv};
        controls.mix.dryWet = 0.6f;
        controls.parameters.size.base = c.delayMode ? 1.0f : 0.6f;
        const float rate = kCodecRates[with.processor->media()];
        std::vector<Frame<float>> plain;
        RunSeconds(*without.processor, controls, 2.0f, Music(rate),
                   [&plain](size_t, const Frame<float>& f) { plain.push_back(f); });

        TriggerGenerator reference;
        reference.Init(rate);
        TriggerGenerator::Output pulse[1];

        controls.mix.triggerOutput = true;
        size_t high = 0;
        size_t low = 0;
        size_t wrongSum = 0;
        size_t wrongLevel = 0;
        size_t wrongGate = 0;
        RunSeconds(*with.processor, controls, 2.0f, Music(rate),
                   [&](size_t i, const Frame<float>& f)
                   {
                       wrongSum += f.l == (plain[i].l + plain[i].r) * 0.5f ? 0 : 1;
                       wrongLevel += f.r == -0.8f || f.r == 0.0f ? 0 : 1;
                       (f.r != 0.0f ? high : low) += 1;
                       if (!c.delayMode)
                       {
                           reference.Render(controls.state, nullptr, c.density, c.densityMod, c.rateTerm,
                                            pulse, 1);
                           wrongGate += (f.r != 0.0f) == pulse[0].gate ? 0 : 1;
                       }
                   });
        EXPECT_EQ(wrongSum, 0u);
        EXPECT_EQ(wrongLevel, 0u);
        EXPECT_EQ(wrongGate, 0u);
        // The gate is high for part of each period only.
        EXPECT_GT(high, plain.size() / 10);
        EXPECT_GT(low, plain.size() / 10);
    }
}

struct EndToEndCase
{
    Media media;
    bool delayMode;
    bool mono;
};

class ProcessorEndToEnd : public ::testing::TestWithParam<EndToEndCase>
{
};

// A few seconds of plucked notes with feedback, reverb and some randomisation: the output stays
// finite and within the limiters' range, the wet path plays, and nothing allocates.
TEST_P(ProcessorEndToEnd, MusicInFiniteBoundedAndAudible)
{
    const EndToEndCase c = GetParam();
    Core core;
    Processor& p = *core.processor;
    HostHooks hooks;
    hooks.chordMask = 0x091; // major triad
    HostHooks::Scope scope(&hooks);
    p.Configure(c.media, c.mono);
    const float rate = kCodecRates[c.media];

    Controls controls;
    controls.density.value = 0.3f; // regular, about 4.9 grains per second
    // Close to the newest material, so that grains read what has been recorded even in the 32 s
    // mono recording.
    controls.parameters.time = {0.02f, 0.05f, 0.0f, false};
    controls.parameters.size = {c.delayMode ? 1.0f : 0.7f, 0.2f, 0.0f, false};
    controls.parameters.shape = {0.6f, -0.2f, 0.0f, false};
    controls.parameters.pitch = {c.delayMode ? 7.0f : 0.0f, 0.1f, 0.0f, false}; // taps pitch-shifted
    controls.mix = {0.6f, 1.0f, 0.4f, false};                                   // wet only

    float peak = 0.0f;
    size_t above = 0; // samples beyond the limiters' 0.9 threshold, with a small margin
    size_t samples = 0;
    bool finite = true;
    double wetEnergy = 0.0;
    size_t wetSamples = 0;
    // Delay mode is reached after the 1.5 s mode fade and is fully open 0.75 s later.
    const size_t audibleFrom = static_cast<size_t>((c.delayMode ? 2.3f : 0.5f) * rate);
    long allocations = 0;
    RunSeconds(
        p, controls, 5.0f, Music(rate),
        [&](size_t i, const Frame<float>& f)
        {
            finite = finite && std::isfinite(f.l) && std::isfinite(f.r);
            const float magnitude = std::fmax(std::fabs(f.l), std::fabs(f.r));
            peak = std::fmax(peak, magnitude);
            above += magnitude > 0.92f ? 1 : 0;
            ++samples;
            if (i >= audibleFrom)
            {
                wetEnergy += static_cast<double>(f.l) * f.l + static_cast<double>(f.r) * f.r;
                ++wetSamples;
            }
        },
        &allocations);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(p.delayMode(), c.delayMode);
    EXPECT_TRUE(finite);
    // The limiters catch a rise within a few samples and then hold it at 0.9: only onsets get
    // through, and by little.
    EXPECT_LE(peak, 1.15f);
    EXPECT_LT(above, samples / 1000);
    EXPECT_GT(std::sqrt(wetEnergy / static_cast<double>(2 * wetSamples)), 0.01);
    EXPECT_EQ(hooks.tapCount.load(), c.delayMode ? 8 : 0);
    if (!c.delayMode)
    {
        EXPECT_GT(hooks.grainCount.load(), 10u);
    }
}

std::string CaseName(const ::testing::TestParamInfo<EndToEndCase>& info)
{
    static const char* kNames[] = {"DirtyTape", "CleanTape", "VintageDigital", "Digital"};
    return std::string(kNames[info.param.media]) + (info.param.delayMode ? "Delay" : "Grains") +
           (info.param.mono ? "Mono" : "Stereo");
}

INSTANTIATE_TEST_SUITE_P(EveryQualityAndMode, ProcessorEndToEnd,
                         ::testing::Values(EndToEndCase{Processor::MEDIA_DIRTY_TAPE, false, false},
                                           EndToEndCase{Processor::MEDIA_DIRTY_TAPE, true, true},
                                           EndToEndCase{Processor::MEDIA_CLEAN_TAPE, false, true},
                                           EndToEndCase{Processor::MEDIA_CLEAN_TAPE, true, false},
                                           EndToEndCase{Processor::MEDIA_VINTAGE_DIGITAL, false, false},
                                           EndToEndCase{Processor::MEDIA_VINTAGE_DIGITAL, true, true},
                                           EndToEndCase{Processor::MEDIA_DIGITAL, false, true},
                                           EndToEndCase{Processor::MEDIA_DIGITAL, true, false}),
                         CaseName);

} // namespace
} // namespace mirel
