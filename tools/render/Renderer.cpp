#include "Renderer.h"

#include "DefaultSource.h"
#include "ParameterText.h"
#include "plugin/QuorlenPatches.h"
#include "plugin/QuorlenProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace qn::render
{
namespace
{
int fail(const juce::String& message)
{
    std::cerr << "quorlen-render: " << message << std::endl;
    return 1;
}

void warn(const juce::String& message) { std::cerr << "quorlen-render: warning: " << message << std::endl; }

// Reads a WAV or AIFF file; more than two channels keep the first two.
juce::String readInput(const juce::File& file, juce::AudioBuffer<float>& audio, double& rate)
{
    if (!file.existsAsFile())
        return "input file not found: " + file.getFullPathName();
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return "not a readable WAV or AIFF file: " + file.getFullPathName();
    if (reader->sampleRate < 1000.0 || reader->sampleRate > 768000.0 || reader->numChannels < 1)
        return "unsupported sample rate or channel count in " + file.getFullPathName();
    constexpr juce::int64 maxFrames = (juce::int64)3600 * 192000;
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > maxFrames)
        return "input is empty or longer than an hour: " + file.getFullPathName();
    if (reader->numChannels > 2)
        warn("input has " + juce::String(reader->numChannels) + " channels; using the first two");
    const int channels = (int)std::min<unsigned>(reader->numChannels, 2);
    audio.setSize(channels, (int)reader->lengthInSamples);
    if (!reader->read(&audio, 0, (int)reader->lengthInSamples, 0, true, channels > 1))
        return "could not read the audio of " + file.getFullPathName();
    rate = reader->sampleRate;
    return {};
}

juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& in, double fromRate, double toRate)
{
    const double ratio = fromRate / toRate;
    const int outLength = (int)std::ceil(in.getNumSamples() / ratio);
    juce::AudioBuffer<float> out(in.getNumChannels(), outLength);
    // Padding so the interpolator's look-ahead never reads past the input.
    juce::AudioBuffer<float> padded(in.getNumChannels(), in.getNumSamples() + 256);
    padded.clear();
    for (int c = 0; c < in.getNumChannels(); ++c)
    {
        padded.copyFrom(c, 0, in, c, 0, in.getNumSamples());
        juce::WindowedSincInterpolator interpolator;
        interpolator.process(ratio, padded.getReadPointer(c), out.getWritePointer(c), outLength);
    }
    return out;
}

// The host transport as the options describe it: a tempo, and a song position that advances with
// the rendered samples while "playing".
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead(double bpm, bool playing, double rate) : bpm(bpm), playing(playing), rate(rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setIsPlaying(playing);
        const double seconds = (double)samples / rate;
        info.setTimeInSamples(samples);
        info.setTimeInSeconds(seconds);
        info.setPpqPosition(playing ? seconds * bpm / 60.0 : 0.0);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{});
        return info;
    }

    juce::int64 samples = 0;

private:
    double bpm;
    bool playing;
    double rate;
};

juce::String readState(const juce::File& file, juce::MemoryBlock& state)
{
    if (!file.existsAsFile())
        return "state file not found: " + file.getFullPathName();
    if (!file.loadFileAsData(state) || state.getSize() == 0)
        return "cannot read the state file " + file.getFullPathName();
    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    if (xml == nullptr || !xml->hasTagName("quorlen"))
        return "not a saved quorlen state: " + file.getFullPathName();
    return {};
}

// Files are written next to their target under a temporary name and renamed into place, so a
// failure never leaves a half-written file where the user expects a finished one.
juce::File temporarySibling(const juce::File& target)
{
    return target.getSiblingFile("." + target.getFileName() + ".part-"
                                 + juce::String::toHexString(juce::Random::getSystemRandom().nextInt()));
}

juce::String moveIntoPlace(const juce::File& temp, const juce::File& target)
{
    if (!temp.moveFileTo(target))
    {
        temp.deleteFile();
        return "cannot move the finished file to " + target.getFullPathName();
    }
    return {};
}

juce::String writeAtomically(const juce::File& target, const juce::MemoryBlock& data)
{
    if (!target.getParentDirectory().isDirectory())
        return "output folder does not exist: " + target.getParentDirectory().getFullPathName();
    const auto temp = temporarySibling(target);
    if (!temp.replaceWithData(data.getData(), data.getSize()))
    {
        temp.deleteFile();
        return "cannot write " + target.getFullPathName();
    }
    return moveIntoPlace(temp, target);
}

// A factory patch by name ("bergen") or a .patch file, set at once as a patch load without morph.
juce::String loadPatch(QuorlenProcessor& processor, const juce::String& patch)
{
    QuorlenPatches patches(processor);
    const auto names = patches.factoryNames();
    if (const int index = names.indexOf(patch, true); index >= 0)
    {
        patches.loadFactory(index);
        return {};
    }
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(patch);
    if (!file.existsAsFile())
        return "unknown patch '" + patch + "': give a factory patch (" + names.joinIntoString(", ")
               + ") or a .patch file";
    if (!patches.loadText(file.getFileNameWithoutExtension(), file.loadFileAsString()))
        return "not a readable patch file: " + file.getFullPathName();
    return {};
}

class Progress
{
public:
    explicit Progress(juce::int64 total) : total(total), enabled(isatty(STDERR_FILENO) != 0) {}
    ~Progress()
    {
        if (shown)
            std::fprintf(stderr, "\r%60s\r", "");
    }
    void update(juce::int64 done)
    {
        if (!enabled)
            return;
        const double elapsed = seconds();
        if (elapsed < 1.0 || elapsed - lastShown < 0.1)
            return;
        lastShown = elapsed;
        shown = true;
        const int width = 40;
        const int filled = (int)(width * (double)done / (double)std::max<juce::int64>(total, 1));
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string((size_t)filled, '#').c_str(),
                     std::string((size_t)(width - filled), ' ').c_str(), (int)(100 * done / std::max<juce::int64>(total, 1)));
        std::fflush(stderr);
    }
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    juce::int64 total;
    bool enabled;
    bool shown = false;
    double lastShown = 0.0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

juce::String writeOutput(const juce::File& target, const juce::AudioBuffer<float>& audio, double rate,
                         bool float32)
{
    if (!target.getParentDirectory().isDirectory())
        return "output folder does not exist: " + target.getParentDirectory().getFullPathName();
    const auto temp = temporarySibling(target);
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temp);
        if (!stream->openedOk())
            return "cannot write " + target.getFullPathName();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), rate, (unsigned)audio.getNumChannels(), float32 ? 32 : 24, {}, 0));
        if (writer == nullptr)
        {
            stream.reset();
            temp.deleteFile();
            return "cannot encode a WAV file at " + juce::String(rate) + " Hz";
        }
        stream.release(); // the writer owns it now
        const bool ok = writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()) && writer->flush();
        writer.reset();
        if (!ok)
        {
            temp.deleteFile();
            return "writing " + target.getFullPathName() + " failed (disk full?)";
        }
    }
    return moveIntoPlace(temp, target);
}
} // namespace

int render(const RenderOptions& options)
{
    juce::AudioBuffer<float> input;
    double rate = kDefaultSourceRate;
    if (options.input == juce::File())
        input = makeDefaultSource();
    else if (auto error = readInput(options.input, input, rate); error.isNotEmpty())
        return fail(error);

    if (options.rate > 0.0 && std::abs(options.rate - rate) > 1e-6)
    {
        input = resample(input, rate, options.rate);
        rate = options.rate;
    }

    QuorlenProcessor processor;
    const bool monoInput = input.getNumChannels() == 1;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    if (!processor.setBusesLayout(layout))
        return fail("the plug-in refused the input layout");

    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (auto error = readState(options.stateIn, state); error.isNotEmpty())
            return fail(error);
        processor.setStateInformation(state.getData(), (int)state.getSize());
    }

    if (options.patch.isNotEmpty())
        if (auto error = loadPatch(processor, options.patch); error.isNotEmpty())
            return fail(error);

    for (const auto& setting : options.settings)
    {
        auto* parameter = processor.parameters.getParameter(setting.id);
        if (parameter == nullptr)
            return fail("unknown parameter id '" + setting.id + "'");
        float normalised = 0.0f;
        juce::String warning;
        if (auto error = normalisedValueFor(*parameter, setting.value, normalised, warning); error.isNotEmpty())
            return fail(error);
        if (warning.isNotEmpty())
            warn(warning);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(normalised);
        parameter->endChangeGesture();
    }

    const int maxBlock = options.blockSize;
    RenderPlayHead playHead(options.bpm, options.playing, rate);
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(rate, maxBlock);
    processor.prepareToPlay(rate, maxBlock);

    const double tail = options.tailSeconds >= 0.0 ? options.tailSeconds : processor.getTailLengthSeconds();
    const juce::int64 total = input.getNumSamples() + (juce::int64)std::llround(tail * rate);
    if (total > (juce::int64)std::numeric_limits<int>::max())
        return fail("the render would be too long");

    juce::AudioBuffer<float> result(2, (int)total);
    juce::AudioBuffer<float> block(2, maxBlock);
    juce::MidiBuffer midi;
    juce::Random blockSizes(0x5eed);
    Progress progress(total);
    const juce::int64 freezeAt = options.freezeAt >= 0.0 ? (juce::int64)std::llround(options.freezeAt * rate) : -1;

    for (juce::int64 pos = 0; pos < total;)
    {
        int n = options.randomBlocks ? 1 + blockSizes.nextInt(maxBlock) : maxBlock;
        n = (int)std::min<juce::int64>(n, total - pos);
        if (pos == freezeAt)
        {
            auto* freeze = processor.parameters.getParameter("freeze");
            freeze->beginChangeGesture();
            freeze->setValueNotifyingHost(1.0f);
            freeze->endChangeGesture();
        }
        else if (pos < freezeAt && pos + n > freezeAt)
            n = (int)(freezeAt - pos); // the block ends where freeze begins
        block.setSize(2, n, false, false, true);
        block.clear();
        const int available = (int)juce::jlimit<juce::int64>(0, n, input.getNumSamples() - pos);
        for (int c = 0; c < input.getNumChannels(); ++c)
            if (available > 0)
                block.copyFrom(c, 0, input, c, (int)pos, available);
        processor.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            result.copyFrom(c, (int)pos, block, c, 0, n);
        pos += n;
        playHead.samples = pos;
        progress.update(pos);
    }
    processor.releaseResources();
    const double elapsed = progress.seconds();

    if (auto error = writeOutput(options.output, result, rate, options.float32); error.isNotEmpty())
        return fail(error);

    if (options.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        if (auto error = writeAtomically(options.stateOut, state); error.isNotEmpty())
            return fail(error);
    }

    const float peak = result.getMagnitude(0, result.getNumSamples());
    const double seconds = (double)total / rate;
    std::cout << "rendered " << juce::String(seconds, 2) << " s at " << juce::String(rate, 0) << " Hz to "
              << options.output.getFullPathName() << ", peak "
              << juce::String(juce::Decibels::gainToDecibels(peak, -120.0f), 1) << " dBFS, "
              << juce::String(seconds / std::max(elapsed, 1e-9), 1) << "x real time" << std::endl;
    return 0;
}
} // namespace qn::render
