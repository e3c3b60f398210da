/*
 * Delivers input frames from a file reader, a buffer in memory or silence, at the source's rate or
 * resampled. open, use or useSilence sets the channel count, length and rate, and resampleTo then
 * derives the ratio and output length from them. read goes straight to readSource when there is no
 * resampler; otherwise it draws on a staging buffer that readSource refills. The resampled path
 * keeps filter history and a running position, so its blocks must be read in order.
 */
#include "InputAudio.h"

#include "plugin/SoundReader.h"

#include <cmath>
#include <vector>

namespace qn::render
{
namespace
{
using Reason = SoundReader::Refusal::Reason;

juce::String refusalText(const SoundReader::Refusal& refusal, const juce::File& file)
{
    const auto path = file.getFullPathName();
    switch (refusal.reason)
    {
    case Reason::kNone:
        return {};
    case Reason::kMissing:
        return "input file not found: " + path;
    case Reason::kFolder:
        return "INPUT is a folder: " + path;
    case Reason::kNotRegular:
        return "INPUT is not a regular file: " + path;
    case Reason::kUnopenable:
        return "cannot open " + path + ": " + refusal.detail;
    case Reason::kEmpty:
        return "not a readable WAV, AIFF or FLAC file (it is empty): " + path;
    case Reason::kNotSound:
        return "not a readable WAV, AIFF or FLAC file: " + path;
    case Reason::kTruncated:
        return "truncated file: it ends before its format and audio are complete: " + path;
    case Reason::kDamaged:
        return "damaged " + SoundReader::formatName(refusal.format) + " header in " + path;
    // Only rates from 1 Hz up to just below the minimum are called unsupported. Zero, negative and
    // NaN rates, and refused rates above that band, fall through to the other message.
    case Reason::kBadRate:
        // A rate a sound could have is unsupported; zero, a negative or an absurd one is bad.
        if (refusal.rate >= 1.0 && refusal.rate < SoundReader::kMinRate)
            return "unsupported sample rate " + SoundReader::rateText(refusal.rate) + " Hz in " + path +
                   " (readable: 8000 to 768000 Hz)";
        return "bad sample rate " + SoundReader::rateText(refusal.rate) + " Hz in the header of " + path;
    case Reason::kChannels:
        if (refusal.channels < 1)
            return "the header of " + path + " declares no channels";
        return "INPUT has " + juce::String(refusal.channels) +
               " channels; give a mono or stereo file: " + path;
    case Reason::kEncoding:
        return "unsupported encoding " + refusal.encoding + " in " + path +
               " (readable: " + SoundReader::readableEncodings() + ")";
    case Reason::kNoAudio:
        return "INPUT holds no audio: " + path;
    case Reason::kUnknownLength:
        return "the FLAC stream in " + path + " does not say how long it is";
    case Reason::kTooLong:
        return "INPUT is too long: " + path;
    }
    return {};
}
} // namespace

// The interpolator fed in pieces from a staging buffer. It lags its input by a fixed number of
// samples, so it first takes that many one to one (output dropped) and output sample k lies at
// input time k * ratio; past the input's end it reads silence.
struct InputAudio::Resampler
{
    static constexpr int kStaged = 16384; // source frames held; far more than one output needs
    static constexpr int kLag = (int)juce::WindowedSincInterpolator::getBaseLatency();

    // Source frames per output frame: 96000 Hz rendered at 48000 Hz gives 2.
    double ratio = 1.0;
    juce::int64 length = 0;   // output frames
    juce::int64 produced = 0; // output frames handed out
    // This also counts the silence staged past the source's end, so it can exceed the source
    // length.
    juce::int64 staged = 0;   // source frames read into the staging buffer so far
    bool primed = false;
    // One per channel, since each keeps its own filter history. Both must be fed the same frames
    // to stay aligned.
    juce::WindowedSincInterpolator interpolators[2];
    juce::AudioBuffer<float> buffer{2, kStaged};
    int from = 0, to = 0; // the staged frames not yet taken
    std::vector<float> dropped = std::vector<float>((size_t)kLag);
};

InputAudio::InputAudio() = default;
InputAudio::~InputAudio() = default;

juce::String InputAudio::open(const juce::File& input)
{
    SoundReader::Refusal refusal;
    reader = SoundReader::open(input, refusal);
    if (reader == nullptr)
        return refusalText(refusal, input);
    // From here on the open has succeeded; after a refusal the channel count, length and rates
    // keep their earlier values.
    file = input;
    numChannels = reader->channels();
    sourceLength = reader->frames();
    sourceRate = outputRate = reader->sampleRate();
    return {};
}

// Takes over the buffer by move. readSource prefers a reader when there is one, so use one kind of
// source per object.
void InputAudio::use(juce::AudioBuffer<float> source, double rate)
{
    jassert(source.getNumChannels() <= 2); // as INPUT
    audio = std::move(source);
    numChannels = audio.getNumChannels();
    sourceLength = audio.getNumSamples();
    sourceRate = outputRate = rate;
}

void InputAudio::useSilence(int channels, double rate)
{
    // No samples are stored: with audio empty, readSource's zero fill supplies the silence.
    numChannels = channels;
    sourceLength = 0;
    sourceRate = outputRate = rate;
}

void InputAudio::setLength(juce::int64 frames)
{
    // resampleTo computes its output length from this value once, so set the length before calling
    // it.
    sourceLength = frames;
}

void InputAudio::resampleTo(double rate)
{
    resampler = std::make_unique<Resampler>();
    resampler->ratio = sourceRate / rate;
    // Rounding up keeps a partial last frame: 1001 source frames at ratio 2 give 501 output
    // frames.
    resampler->length = (juce::int64)std::ceil((double)sourceLength / resampler->ratio);
    outputRate = rate;
}

juce::int64 InputAudio::length() const
{
    return resampler != nullptr ? resampler->length : sourceLength;
}

bool InputAudio::readSource(juce::int64 start, int count, float* const* out)
{
    if (reader != nullptr)
        return reader->read(start, count, out);
    for (int c = 0; c < numChannels; ++c)
    {
        std::fill(out[c], out[c] + count, 0.0f);
        // Only the overlap with the stored samples is copied over the zeros. With 100 samples,
        // start 90 and count 20, from is 90 and to is 100, so the last 10 frames stay silent.
        const auto from = std::clamp<juce::int64>(start, 0, audio.getNumSamples());
        const auto to = std::clamp<juce::int64>(start + count, from, audio.getNumSamples());
        if (to > from)
            std::copy(audio.getReadPointer(c) + from, audio.getReadPointer(c) + to, out[c] + (from - start));
    }
    return true;
}

juce::String InputAudio::read(juce::int64 start, int count, juce::AudioBuffer<float>& block, int offset)
{
    const auto failed = "could not read the audio of " + file.getFullPathName();
    float* out[2] = {};
    for (int c = 0; c < numChannels; ++c)
        out[c] = block.getWritePointer(c) + offset;
    if (resampler == nullptr)
        return readSource(start, count, out) ? juce::String() : failed;

    auto& r = *resampler;
    // The interpolators cannot seek, so a start other than the running position is refused.
    if (start != r.produced)
        return "the input was read out of order";
    // Takes the staged frames not yet used to the front and reads more behind them.
    const auto refill = [&]
    {
        // Unused frames must survive a refill because the interpolators have not consumed them
        // yet; dropping them would leave a gap in the sound.
        const int kept = r.to - r.from;
        float* staged[2] = {};
        for (int c = 0; c < numChannels; ++c)
        {
            staged[c] = r.buffer.getWritePointer(c);
            std::copy(staged[c] + r.from, staged[c] + r.to, staged[c]);
            staged[c] += kept;
        }
        const int n = Resampler::kStaged - kept;
        r.from = 0;
        r.to = Resampler::kStaged;
        r.staged += n;
        // staged has already been advanced, so subtracting n gives the source position where this
        // piece begins.
        return readSource(r.staged - n, n, staged);
    };
    for (int done = 0; done < count;)
    {
        const int available = r.to - r.from;
        // The first read finds nothing staged, so it refills, then primes here, and only then
        // produces output. Priming happens once per resampler, not once per block.
        if (!r.primed && available >= Resampler::kLag)
        {
            for (int c = 0; c < numChannels; ++c)
                r.interpolators[c].process(1.0, r.buffer.getReadPointer(c) + r.from, r.dropped.data(),
                                           Resampler::kLag);
            r.from += Resampler::kLag;
            r.primed = true;
            continue;
        }
        // n outputs take fewer than 1 + n * ratio inputs, whatever the interpolator's phase.
        const int n =
            !r.primed ? 0 : (int)std::min<double>(count - done, std::floor((available - 3) / r.ratio));
        if (n <= 0)
        {
            if (!refill())
                return failed;
            continue;
        }
        // The channels share one ratio and one history length, so they consume the same number of
        // frames and the last result stands for both.
        int used = 0;
        for (int c = 0; c < numChannels; ++c)
            used = r.interpolators[c].process(r.ratio, r.buffer.getReadPointer(c) + r.from, out[c] + done, n);
        r.from += used;
        done += n;
    }
    // Reached only once the whole block has been delivered, so the next start must equal the old
    // one plus count.
    r.produced += count;
    return {};
}
} // namespace qn::render
