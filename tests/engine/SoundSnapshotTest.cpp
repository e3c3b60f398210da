#include "engine/SoundSnapshot.h"

#include "dsp/Tables.h"
#include "engine/Engine.h"
#include "tests/engine/EngineDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace mirelport
{
namespace
{

constexpr double kPi = 3.14159265358979323846;

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

int Signed12(int field)
{
    return ((field & 0x0FFF) ^ 0x0800) - 0x0800;
}

// Reads a snapshot's recording straight from its documented byte layout, independent of the
// recording line's own code.
class Decoder
{
public:
    explicit Decoder(const std::vector<uint8_t>& snapshot)
        : bytes_(snapshot), head_(static_cast<int>(Word(snapshot, 4))),
          quality_(static_cast<int>(Word(snapshot, 8))), mono_(Word(snapshot, 12) != 0)
    {
        const int stereoLength[] = {384000, 256000, 256000, 192000};
        length_ = stereoLength[quality_] * (mono_ ? 2 : 1);
    }

    int length() const { return length_; }

    // The sample written `age` samples ago (age 1 is the newest): {left, right}.
    std::pair<float, float> back(int age) const { return at((head_ + age) % length_); }

    std::pair<float, float> at(int position) const
    {
        const uint8_t* p = nullptr;
        if (quality_ == 0) // mu-law: a byte per sample, left then right
        {
            p = item(position, mono_ ? 1 : 2);
            const float l = mirel::lut_ulaw_f[p[0]];
            return {l, mono_ ? l : mirel::lut_ulaw_f[p[1]]};
        }
        if (quality_ == 3) // int16 little-endian, left then right
        {
            p = item(position, mono_ ? 2 : 4);
            const float l = static_cast<int16_t>(p[0] | p[1] << 8) / 32768.0f;
            return {l, mono_ ? l : static_cast<int16_t>(p[2] | p[3] << 8) / 32768.0f};
        }
        // 12 bits in 24-bit words: stereo left in bits 0-11, right in 12-23; mono position 2k in
        // bits 12-23 and 2k + 1 in bits 0-11 of word k.
        p = item(mono_ ? position / 2 : position, 3);
        const int word = p[0] | p[1] << 8 | p[2] << 16;
        if (mono_)
        {
            const float v = Signed12(position % 2 == 0 ? word >> 12 : word) / 2048.0f;
            return {v, v};
        }
        return {Signed12(word) / 2048.0f, Signed12(word >> 12) / 2048.0f};
    }

private:
    const uint8_t* item(int index, int size) const
    {
        const int perBlock = 262144 / size;
        return bytes_.data() + 16 + (index / perBlock) * 262144 + (index % perBlock) * size;
    }

    const std::vector<uint8_t>& bytes_;
    int head_;
    int quality_;
    bool mono_;
    int length_ = 0;
};

// Largest error the format's encoding may add to a sample of value x.
float Resolution(int quality, float x)
{
    switch (quality)
    {
    case 0:
        return std::fabs(x) / 16.0f + 2.0f / 4096.0f; // mu-law: 16 steps per segment
    case 3:
        return 1.0f / 32768.0f;
    default:
        return 1.0f / 2048.0f + 1.0f / 32768.0f;
    }
}

// A two-channel sine sweep from 40 Hz to `top` over `seconds`, faded in and out over 10 ms.
struct Sweep
{
    double seconds;
    double top;

    std::pair<double, double> at(double t) const
    {
        if (t < 0.0 || t > seconds)
            return {0.0, 0.0};
        const double phase = 2.0 * kPi * (40.0 * t + (top - 40.0) * t * t / (2.0 * seconds));
        const double fade = std::min({1.0, t / 0.01, (seconds - t) / 0.01});
        return {0.6 * fade * std::sin(phase), -0.45 * fade * std::cos(phase * 0.5)};
    }
};

struct Sampled
{
    std::vector<float> l, r;
    SoundSnapshot::Sound sound(double rate, bool twoChannels) const
    {
        SoundSnapshot::Sound s;
        s.left = l.data();
        s.right = twoChannels ? r.data() : nullptr;
        s.frames = static_cast<int64_t>(l.size());
        s.rate = rate;
        return s;
    }
};

template <typename Signal> Sampled Sample(Signal signal, double rate, int64_t frames)
{
    Sampled s;
    for (int64_t i = 0; i < frames; ++i)
    {
        const auto [l, r] = signal(static_cast<double>(i) / rate);
        s.l.push_back(static_cast<float>(l));
        s.r.push_back(static_cast<float>(r));
    }
    return s;
}

// A sound comes back out of the recording as the sweep it was, at the record rate, in the format's
// resolution: every quality, stereo and mono, one or two channels, at the record rate and at others.
// The newest recorded sample is the end of the sound, everything older than the sound is silence,
// and the engine restores the snapshot and plays it.
TEST(SoundSnapshot, SoundComesBackFromTheRecording)
{
    struct Case
    {
        int quality;
        int source;
        double rate;
        bool twoChannels;
        float converterError; // what the record-rate conversion may add within the sweep's band
    };
    const Case cases[] = {
        {0, 0, 44100.0, true, 1e-3f},  {0, 1, 48000.0, true, 1e-3f}, {1, 0, 44100.0, true, 1e-3f},
        {1, 1, 96000.0, false, 1e-3f}, {2, 0, 32000.0, true, 0.0f},  {2, 1, 22050.0, true, 1e-3f},
        {3, 0, 48000.0, false, 0.0f},  {3, 1, 44100.0, true, 1e-3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "quality " << c.quality << " source " << c.source << " at " << c.rate);
        const double recordRate = SoundSnapshot::recordRate(c.quality);
        const Sweep sweep{1.5, 0.15 * recordRate};
        const int64_t frames = static_cast<int64_t>(1.5 * c.rate);
        const Sampled sampled = Sample([&](double t) { return sweep.at(t); }, c.rate, frames);

        const SoundSnapshot::Result result =
            SoundSnapshot::make(sampled.sound(c.rate, c.twoChannels), c.quality, c.source);
        ASSERT_EQ(result.status, SoundSnapshot::Status::kLoaded);
        ASSERT_EQ(result.snapshot.size(), Engine::kSnapshotBytes);
        EXPECT_EQ(std::memcmp(result.snapshot.data(), "VLOM", 4), 0);
        EXPECT_EQ(Word(result.snapshot, 8), static_cast<uint32_t>(c.quality));
        EXPECT_EQ(Word(result.snapshot, 12), static_cast<uint32_t>(c.source));
        EXPECT_NEAR(result.seconds, 1.5, 2.0 / recordRate);
        EXPECT_NEAR(result.soundSeconds, static_cast<double>(frames) / c.rate, 1e-12);

        const Decoder decoder(result.snapshot);
        ASSERT_EQ(decoder.length(), result.length);
        ASSERT_EQ(result.length, SoundSnapshot::length(c.quality, c.source));
        // Output j of the converter is the sound at input frame j * step - 1 (at equal rates, j).
        const double step = c.rate / recordRate;
        const double offset = c.rate == recordRate ? 0.0 : 1.0;
        for (int k = 0; k < result.frames; ++k)
        {
            const int j = result.frames - 1 - k;
            const auto [l, r] = sweep.at((j * step - offset) / c.rate);
            const float wantR = c.twoChannels ? static_cast<float>(r) : static_cast<float>(l);
            const float wantL = static_cast<float>(l);
            const float mixed = c.source == 1 ? 0.5f * (wantL + wantR) : wantL;
            const auto [gotL, gotR] = decoder.back(k + 1);
            const float errL = std::fabs(gotL - (c.source == 1 ? mixed : wantL));
            const float errR = std::fabs(gotR - (c.source == 1 ? mixed : wantR));
            const float allowedL = Resolution(c.quality, c.source == 1 ? mixed : wantL) + c.converterError;
            const float allowedR = Resolution(c.quality, c.source == 1 ? mixed : wantR) + c.converterError;
            if (errL > allowedL || errR > allowedR)
            {
                ADD_FAILURE() << "recorded " << k << " samples before the end: " << gotL << ", " << gotR
                              << " for " << wantL << ", " << wantR;
                break;
            }
        }
        for (int age = result.frames + 1; age <= result.length; age += 997)
        {
            const auto [l, r] = decoder.back(age);
            ASSERT_EQ(l, 0.0f) << "older than the sound, " << age;
            ASSERT_EQ(r, 0.0f) << "older than the sound, " << age;
        }

        // The engine restores it as it is and plays it: with freeze on and no input, the wet
        // signal comes from the sound.
        Engine engine;
        engine.inputs.quality = c.quality;
        engine.inputs.source = c.source;
        engine.inputs.freeze = true;
        engine.inputs.dryWet = 1.0f;
        engine.inputs.time = 0.01f; // the newest material, where the sound is
        engine.inputs.density = 0.85f;
        engine.prepare(48000.0, 64);
        ASSERT_TRUE(engine.loadFrozenBuffer(result.snapshot));
        EXPECT_EQ(engine.saveFrozenBuffer(), result.snapshot);
        const test::Stereo out =
            test::Drive(engine, test::StartupSamples(48000.0) + 24000, 64, test::Silence);
        double energy = 0.0;
        for (size_t i = out.l.size() - 12000; i < out.l.size(); ++i)
            energy += out.l[i] * out.l[i] + out.r[i] * out.r[i];
        EXPECT_GT(energy, 1.0) << "the frozen sound plays";
    }
}

// A sound longer than the recording keeps its last part, the end still newest; the caller may hand
// over just that part and say how much came before. Non-finite samples record as silence.
TEST(SoundSnapshot, LongSoundsKeepTheirEnd)
{
    // At the record rate the placement is exact: the newest sample is the last frame.
    {
        const int length = SoundSnapshot::length(3, 0);
        Sampled ramp;
        const int64_t frames = length + 5000;
        for (int64_t i = 0; i < frames; ++i)
        {
            ramp.l.push_back(static_cast<float>(i % 20000) / 40000.0f);
            ramp.r.push_back(-static_cast<float>(i % 30000) / 40000.0f);
        }
        ramp.l[static_cast<size_t>(frames - 7)] = std::nanf("");
        ramp.r[static_cast<size_t>(frames - 7)] = INFINITY;
        const SoundSnapshot::Result result = SoundSnapshot::make(ramp.sound(48000.0, true), 3, 0);
        ASSERT_EQ(result.status, SoundSnapshot::Status::kTrimmed);
        EXPECT_EQ(result.frames, length);
        EXPECT_DOUBLE_EQ(result.seconds, 4.0);
        const Decoder decoder(result.snapshot);
        for (int age = 1; age <= length; ++age)
        {
            const size_t i = static_cast<size_t>(frames - age);
            const float wantL =
                age == 7 ? 0.0f : static_cast<float>(static_cast<int16_t>(ramp.l[i] * 32768.0f)) / 32768.0f;
            const float wantR =
                age == 7 ? 0.0f : static_cast<float>(static_cast<int16_t>(ramp.r[i] * 32768.0f)) / 32768.0f;
            const auto [l, r] = decoder.back(age);
            if (l != wantL || r != wantR)
            {
                ADD_FAILURE() << "age " << age << ": " << l << ", " << r << " for " << wantL << ", " << wantR;
                break;
            }
        }
    }

    // Converted: a slow sine places the kept part to within a converter step of the end.
    struct Case
    {
        int quality;
        int source;
        double rate;
        int64_t framesBefore;
    };
    const Case cases[] = {{0, 1, 44100.0, 0}, {1, 0, 96000.0, 0}, {2, 0, 44100.0, 1000000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " at " << c.rate);
        const int length = SoundSnapshot::length(c.quality, c.source);
        const double recordRate = SoundSnapshot::recordRate(c.quality);
        const double seconds = length / recordRate + 3.0;
        const int64_t all = static_cast<int64_t>(seconds * c.rate);
        // Faded out over its last 20 ms, so that the end is not a step the converter rounds off.
        const double last = (all - 1) / c.rate;
        auto sine = [last](double t)
        {
            const double fade = std::min(1.0, (last - t) / 0.02);
            return std::pair<double, double>{0.5 * fade * std::sin(2 * kPi * 50 * t),
                                             0.5 * fade * std::cos(2 * kPi * 50 * t)};
        };
        // With framesBefore set, only the part the loader asks for is handed over.
        const int64_t handed =
            c.framesBefore > 0 ? SoundSnapshot::framesNeeded(c.quality, c.source, c.rate) : all;
        const int64_t skipped = all - handed;
        Sampled tail = Sample([&](double t) { return sine(t + skipped / c.rate); }, c.rate, handed);
        SoundSnapshot::Sound sound = tail.sound(c.rate, true);
        sound.framesBefore = c.framesBefore > 0 ? skipped : 0;

        const SoundSnapshot::Result result = SoundSnapshot::make(sound, c.quality, c.source);
        ASSERT_EQ(result.status, SoundSnapshot::Status::kTrimmed);
        EXPECT_EQ(result.frames, length);
        EXPECT_NEAR(result.soundSeconds, static_cast<double>(all) / c.rate, 1e-9);
        const Decoder decoder(result.snapshot);
        const double end = last;
        for (int age = 1; age <= length; age += 37)
        {
            const auto [l, r] = sine(end - (age - 1) / recordRate);
            const double want = c.source == 1 ? 0.5 * (l + r) : l;
            const auto got = decoder.back(age);
            // 50 Hz moves at most 0.16 per millisecond; a step of timing is below 0.01.
            ASSERT_NEAR(got.first, want, 0.012 + Resolution(c.quality, static_cast<float>(want)))
                << "age " << age;
        }
    }
}

// Sounds that cannot be recorded give no snapshot and say why.
// A sound at a rate above the recording's is band-limited to the recording's band before it is
// taken down: a tone above the recording's Nyquist leaves almost nothing instead of folding back
// as an alias (20 kHz into a 32 kHz recording would come back at 12 kHz, about as loud), while one
// well inside the band comes through whole. The converter's 32 taps make the edge a few kHz wide.
TEST(SoundSnapshot, SoundsAboveTheRecordRateAreBandLimited)
{
    struct Case
    {
        int quality;
        double rate;
        double tone; // Hz
        bool passes;
    };
    const double vintage = SoundSnapshot::recordRate(2);
    ASSERT_EQ(vintage, 32000.0);
    const Case cases[] = {
        {2, 96000.0, 20000.0, false}, {2, 48000.0, 20000.0, false}, {2, 44100.0, 19000.0, false},
        {2, 96000.0, 5000.0, true},   {2, 48000.0, 8000.0, true},   {3, 96000.0, 32000.0, false},
        {3, 96000.0, 10000.0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", " << c.tone << " Hz at " << c.rate);
        const Sampled sampled = Sample(
            [&](double t)
            {
                const double v = 0.6 * std::sin(2.0 * kPi * c.tone * t);
                return std::pair<double, double>{v, v};
            },
            c.rate, static_cast<int64_t>(c.rate));
        const SoundSnapshot::Result result = SoundSnapshot::make(sampled.sound(c.rate, false), c.quality, 0);
        ASSERT_TRUE(result.ok());
        const Decoder decoder(result.snapshot);
        // The middle of the second, clear of the converter's start and end.
        double energy = 0.0;
        const int from = result.frames / 4, to = 3 * result.frames / 4;
        for (int age = from; age < to; ++age)
            energy += decoder.back(age).first * decoder.back(age).first;
        const double rms = std::sqrt(energy / (to - from));
        if (c.passes)
            EXPECT_NEAR(rms, 0.6 / std::sqrt(2.0), 0.01);
        else
            EXPECT_LT(rms, 0.02) << "an alias at " << SoundSnapshot::recordRate(c.quality) - c.tone << " Hz";
    }
}

TEST(SoundSnapshot, UnusableSoundsGiveNoSnapshot)
{
    const std::vector<float> one(64, 0.25f);
    struct Case
    {
        const float* left;
        int64_t frames;
        double rate;
        SoundSnapshot::Status status;
    };
    const Case cases[] = {
        {one.data(), 0, 48000.0, SoundSnapshot::Status::kEmpty},
        {one.data(), -5, 48000.0, SoundSnapshot::Status::kEmpty},
        {nullptr, 64, 48000.0, SoundSnapshot::Status::kEmpty},
        {one.data(), 64, 0.0, SoundSnapshot::Status::kBadRate},
        {one.data(), 64, std::nan(""), SoundSnapshot::Status::kBadRate},
        {one.data(), 64, 7999.0, SoundSnapshot::Status::kBadRate},
        {one.data(), 64, 1.0e6, SoundSnapshot::Status::kBadRate},
    };
    for (const Case& c : cases)
    {
        SoundSnapshot::Sound sound;
        sound.left = c.left;
        sound.frames = c.frames;
        sound.rate = c.rate;
        const SoundSnapshot::Result result = SoundSnapshot::make(sound, 2, 0);
        EXPECT_EQ(result.status, c.status) << c.frames << " frames at " << c.rate;
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.snapshot.empty());
    }
    EXPECT_EQ(SoundSnapshot::framesNeeded(3, 0, 0.0), 0);

    // One frame is a sound.
    SoundSnapshot::Sound single;
    single.left = one.data();
    single.frames = 1;
    single.rate = 8000.0;
    const SoundSnapshot::Result result = SoundSnapshot::make(single, 0, 1);
    EXPECT_TRUE(result.ok());
    EXPECT_GE(result.frames, 1);
}

} // namespace
} // namespace mirelport
