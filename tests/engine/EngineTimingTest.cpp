#include "engine/Engine.h"
#include "tests/engine/EngineDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace mirelport
{
namespace
{

using test::Drive;
using test::EnergyCentre;
using test::kRandomBlocks;
using test::Stereo;

// The dry path only: no wet signal, feedback or reverb, so nothing but the two resamplers and the
// FIFOs delays the input.
std::unique_ptr<Engine> DryEngine(double hostRate, int quality)
{
    auto engine = std::make_unique<Engine>();
    engine->inputs.dryWet = 0.0f;
    engine->inputs.quality = quality;
    engine->prepare(hostRate, 512);
    return engine;
}

TEST(EngineLatency, ReportedValueDependsOnTheHostRateOnly)
{
    struct Case
    {
        double hostRate;
        int latency;
    };
    const Case cases[] = {{44100.0, 96}, {48000.0, 103}, {96000.0, 199}};
    for (const Case& c : cases)
    {
        for (int quality = 0; quality < Engine::kQualityCount; ++quality)
        {
            std::unique_ptr<Engine> engine = DryEngine(c.hostRate, quality);
            EXPECT_EQ(engine->latency(), c.latency) << c.hostRate << " Hz, quality " << quality;
            // A live quality change (once the start-up silence is over) restarts the codec but
            // keeps the reported latency.
            engine->inputs.quality = (quality + 2) % Engine::kQualityCount;
            Drive(*engine, test::StartupSamples(c.hostRate) + 1024, 64, test::Silence);
            EXPECT_EQ(engine->codecRate(), mirel::kCodecRates[engine->inputs.quality]);
            EXPECT_EQ(engine->latency(), c.latency) << c.hostRate << " Hz, quality " << quality;
        }
    }
}

// How close an impulse arrives to the reported latency, host samples: up to 0.5 from rounding the
// resamplers' fractional delay, and at host rates several times the codec rate up to about 0.7 more
// from the phase at which the impulse meets the codec-rate grid.
constexpr double kArrivalTolerance = 1.25;

// Impulses through the dry path arrive with a delay that does not depend on how the host cuts its
// blocks: the whole output is the same for every block pattern, and the delay matches the reported
// latency.
TEST(EngineLatency, ImpulseDelayIsIndependentOfBlockSizes)
{
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const int blockSizes[] = {1, 64, 1024, kRandomBlocks};
    for (double rate : rates)
    {
        for (int quality = 1; quality <= 3; ++quality)
        {
            const int64_t first = test::StartupSamples(rate) + static_cast<int64_t>(0.05 * rate);
            // One sample more than 50 ms, so the impulses meet the codec grid at different phases.
            const int64_t spacing = static_cast<int64_t>(0.05 * rate) + 1;
            auto impulses = [&](int64_t t)
            {
                const bool on = t >= first && (t - first) % spacing == 0;
                return std::pair<float, float>{on ? 0.5f : 0.0f, on ? -0.5f : 0.0f};
            };
            const int64_t frames = first + 6 * spacing;

            Stereo reference;
            for (int blockSize : blockSizes)
            {
                std::unique_ptr<Engine> engine = DryEngine(rate, quality);
                const Stereo out = Drive(*engine, frames, blockSize, impulses);
                const int latency = engine->latency();
                const double reach = 40.0 * std::max(1.0, rate / engine->codecRate());
                for (int k = 0; k < 5; ++k)
                {
                    const int64_t at = first + k * spacing;
                    const double arrival = EnergyCentre(out.l, at + latency - static_cast<int64_t>(reach),
                                                        at + latency + static_cast<int64_t>(reach)) -
                                           static_cast<double>(at);
                    EXPECT_NEAR(arrival, latency, kArrivalTolerance)
                        << rate << " Hz, quality " << quality << ", blocks " << blockSize << ", impulse "
                        << k;
                }
                if (reference.l.empty())
                {
                    reference = out;
                    continue;
                }
                float difference = 0.0f;
                for (size_t t = 0; t < out.l.size(); ++t)
                {
                    difference = std::max(difference, std::fabs(out.l[t] - reference.l[t]));
                    difference = std::max(difference, std::fabs(out.r[t] - reference.r[t]));
                }
                EXPECT_LE(difference, 1e-6f)
                    << rate << " Hz, quality " << quality << ", blocks " << blockSize;
            }
        }
    }
}

// Minutes of host-like blocks with quality changes in between: every impulse arrives at the same
// delay within a quality, and each restart lands on the reported latency again.
TEST(EngineLatency, DelayDoesNotDriftOverMinutesOrAcrossQualityChanges)
{
    const double rate = 44100.0;
    const int64_t spacing = static_cast<int64_t>(2.0 * rate);
    const int64_t segment = static_cast<int64_t>(40.0 * rate);
    const int qualities[] = {1, 3, 2};
    const int64_t frames = segment * 3;
    std::unique_ptr<Engine> engine = DryEngine(rate, qualities[0]);
    const int latency = engine->latency();

    // Impulses 1 s into each 2 s period, clear of the restarts at the segment boundaries.
    auto impulses = [&](int64_t t)
    {
        const bool on = t % spacing == spacing / 2;
        return std::pair<float, float>{on ? 0.5f : 0.0f, 0.0f};
    };
    auto control = [&](int64_t t) { engine->inputs.quality = qualities[std::min<int64_t>(t / segment, 2)]; };
    const Stereo out = Drive(*engine, frames, kRandomBlocks, impulses, control, 11);

    for (int s = 0; s < 3; ++s)
    {
        double firstArrival = -1.0;
        for (int64_t at = s * segment + spacing + spacing / 2; at + spacing < (s + 1) * segment;
             at += spacing)
        {
            const double arrival =
                EnergyCentre(out.l, at + latency - 80, at + latency + 80) - static_cast<double>(at);
            if (firstArrival < 0.0)
                firstArrival = arrival;
            EXPECT_NEAR(arrival, firstArrival, 1e-3)
                << "quality " << qualities[s] << " at " << at / rate << " s";
            EXPECT_NEAR(arrival, latency, kArrivalTolerance)
                << "quality " << qualities[s] << " at " << at / rate << " s";
        }
    }
}

// First host sample at or after `from` where |y| reaches half of `level`, linearly interpolated.
double HalfCrossing(const std::vector<float>& y, int64_t from, float level)
{
    const float half = 0.5f * std::fabs(level);
    for (size_t t = static_cast<size_t>(std::max<int64_t>(from, 1)); t < y.size(); ++t)
    {
        if (std::fabs(y[t]) >= half)
        {
            const double a = std::fabs(y[t - 1]), b = std::fabs(y[t]);
            return static_cast<double>(t) - (b - half) / (b - a);
        }
    }
    return -1.0;
}

// Every codec start (prepare, a quality change, a mono/stereo change, a host re-prepare) is
// followed by 1000 silent codec blocks: the output is exactly zero until the first block after
// them can reach it, and a steady input then returns where the silence plus the latency ends.
TEST(EngineStartup, SilenceAfterPrepareAndEveryRestart)
{
    const double rate = 48000.0;
    Engine engine;
    engine.inputs.dryWet = 0.0f;
    engine.inputs.quality = 3;
    engine.prepare(rate, 64);
    const int latency = engine.latency();

    struct Restart
    {
        const char* name;
        double seconds;
        void (*apply)(Engine&);
    };
    const Restart restarts[] = {
        {"prepare", 0.0, [](Engine&) {}},
        {"quality 3 to 2", 0.5, [](Engine& e) { e.inputs.quality = 2; }},
        {"stereo to mono", 1.0, [](Engine& e) { e.inputs.source = 1; }},
        {"host re-prepare", 1.5, [](Engine& e) { e.prepare(48000.0, 64); }},
    };
    int applied = 0;
    auto control = [&](int64_t t)
    {
        for (const Restart& r : restarts)
        {
            if (r.seconds > 0.0 && t == static_cast<int64_t>(r.seconds * rate))
            {
                r.apply(engine);
                ++applied;
            }
        }
    };
    const float dc = 0.4f;
    const Stereo out = Drive(
        engine, static_cast<int64_t>(2.0 * rate), 64,
        [&](int64_t) {
            return std::pair<float, float>{dc, dc};
        },
        control);
    ASSERT_EQ(applied, 3);
    EXPECT_EQ(engine.latency(), latency);

    for (const Restart& r : restarts)
    {
        const int64_t t0 = static_cast<int64_t>(r.seconds * rate);
        const double codecRate = r.seconds < 0.5 ? 48000.0 : 32000.0;
        const double hostPerCodec = rate / codecRate;
        const double block = (codecRate / 4000.0) * hostPerCodec; // one codec block, host samples
        // The codec resumes 0.25 s after the start; its first sample lies one host sample before.
        const double resume = static_cast<double>(t0) + test::StartupSamples(rate) - 1.0 + latency;
        // Before the output resampler's kernel reaches the first live codec sample, the output is 0.
        const int64_t silentUntil = static_cast<int64_t>(resume - 17.0 * hostPerCodec);
        EXPECT_EQ(test::Peak(out.l, t0, silentUntil), 0.0f) << r.name;
        EXPECT_EQ(test::Peak(out.r, t0, silentUntil), 0.0f) << r.name;
        // The steady level returns (0.75 x the input on the dry path) half a block either way of
        // the expected instant; a block more or less of silence would miss it.
        const double back = HalfCrossing(out.l, silentUntil, 0.75f * dc);
        EXPECT_NEAR(back, resume, 0.5 * block + 2.0) << r.name;
        EXPECT_NEAR(out.l[static_cast<size_t>(resume + 3.0 * block)], 0.75f * dc, 0.02f) << r.name;
    }
}

// A quality change restarts the codec on the audio thread with kernels that prepare built for the
// host rate: it sounds exactly like prepare starting the codec at the new quality after the same
// history. On the dry path, with the input silent before each change and below the level at which
// the clean-tape stage saturates, prepare's reset of the gain stage changes nothing; dirty tape
// comes last, its saturation would carry over.
TEST(EngineStartup, QualityChangeSoundsLikeAStartAtThatQuality)
{
    const int changes[] = {3, 1, 2, 0}; // from 2: every codec rate, both ways, and 48 kHz to 48 kHz
    const int changeCount = static_cast<int>(std::size(changes));
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        const int64_t live = static_cast<int64_t>(0.5 * rate) / 64 * 64;  // signal after a change
        const int64_t quiet = static_cast<int64_t>(0.3 * rate) / 64 * 64; // silence before the next
        const int64_t period = live + quiet;
        auto signal = [&](int64_t t)
        {
            const int64_t since = (t - quiet) % period;
            return t >= quiet && since < live ? test::Noise(since) : test::Silence(t);
        };
        // Change c at quiet + c * period; the one numbered `prepared` is made by prepare instead.
        auto run = [&](int prepared, int64_t frames, int* builds)
        {
            std::unique_ptr<Engine> engine = DryEngine(rate, 2);
            *builds = engine->kernelBuilds();
            Stereo out = Drive(*engine, frames, 64, signal,
                               [&](int64_t t)
                               {
                                   if (t < quiet || (t - quiet) % period != 0)
                                       return;
                                   const int c = static_cast<int>((t - quiet) / period);
                                   engine->inputs.quality = changes[c];
                                   if (c == prepared)
                                       engine->prepare(rate, 64);
                               });
            *builds = engine->kernelBuilds() - *builds;
            return out;
        };
        int builds = 0;
        const Stereo changed = run(-1, quiet + period * changeCount, &builds);
        EXPECT_EQ(builds, 0) << rate << " Hz";

        for (int c = 0; c < changeCount; ++c)
        {
            const int64_t from = quiet + period * c;
            const Stereo started = run(c, from + live, &builds);
            ASSERT_GT(test::Peak(started.l, from, from + live), 0.05f)
                << rate << " Hz, quality " << changes[c];
            const bool same =
                std::equal(started.l.begin() + from, started.l.end(), changed.l.begin() + from) &&
                std::equal(started.r.begin() + from, started.r.end(), changed.r.begin() + from);
            EXPECT_TRUE(same) << rate << " Hz, quality " << changes[c];
        }
    }
}

// While the recording is frozen a quality change waits; the release lets it through, with its
// restart and silence.
TEST(EngineStartup, QualityChangeWhileFrozenWaitsForTheRelease)
{
    const double rate = 48000.0;
    Engine engine;
    engine.inputs.dryWet = 0.0f;
    engine.inputs.quality = 3;
    engine.prepare(rate, 64);
    const int64_t freezeAt = static_cast<int64_t>(0.4 * rate);
    const int64_t changeAt = static_cast<int64_t>(0.5 * rate);
    const int64_t releaseAt = static_cast<int64_t>(1.0 * rate);
    std::vector<double> rateSeen;
    auto control = [&](int64_t t)
    {
        engine.inputs.freeze = t >= freezeAt && t < releaseAt;
        engine.inputs.quality = t >= changeAt ? 2 : 3;
        rateSeen.push_back(engine.codecRate());
    };
    const float dc = 0.4f;
    const Stereo out = Drive(
        engine, static_cast<int64_t>(1.2 * rate), 64,
        [&](int64_t) {
            return std::pair<float, float>{dc, dc};
        },
        control);

    // The core kept its configuration through the frozen stretch and switched right after it.
    const size_t lastFrozenBlock = static_cast<size_t>(releaseAt / 64) - 1;
    EXPECT_EQ(rateSeen[lastFrozenBlock], 48000.0);
    EXPECT_EQ(engine.codecRate(), 32000.0);
    // No restart while frozen: the dry signal runs on.
    EXPECT_NEAR(out.l[static_cast<size_t>(releaseAt - 1)], 0.75f * dc, 0.02f);
    // The release restarts the codec: silence once the pending output has drained.
    const int64_t drained = releaseAt + engine.latency() + 64;
    EXPECT_EQ(test::Peak(out.l, drained, drained + test::StartupSamples(rate) / 2), 0.0f);
}

} // namespace
} // namespace mirelport
