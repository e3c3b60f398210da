#include "Renderer.h"

#include "DefaultSource.h"
#include "InputAudio.h"
#include "ParameterText.h"
#include "PendingFile.h"
#include "family/DocumentReader.h"
#include "family/PatchStore.h"
#include "family/SafeFile.h"
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenPatches.h"
#include "plugin/QuorlenProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace qn::render
{
namespace
{
volatile std::sig_atomic_t interrupted = 0;

// Ctrl-C or a kill ends the render between blocks, so the pending files are removed on the way out.
void stopOnSignal(int)
{
    interrupted = 1;
}

// Parameter ids are matched ignoring case ("drywet" is "dryWet").
juce::RangedAudioParameter* parameterWithId(QuorlenProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ranged != nullptr && ranged->getParameterID().equalsIgnoreCase(id))
            return ranged;
    return nullptr;
}

int fail(const juce::String& message)
{
    std::cerr << "quorlen-render: " << printable(message) << std::endl;
    return 1;
}

void warn(const juce::String& message)
{
    std::cerr << "quorlen-render: warning: " << printable(message) << std::endl;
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

// Only a regular file no larger than any state the plug-in writes is read: a FIFO or a device
// would block or never end, and a huge file would be loaded whole before being refused.
juce::String readState(const juce::File& file, juce::MemoryBlock& state)
{
    if (!file.exists())
        return "state file not found: " + file.getFullPathName();
    if (auto error = tessel::family::SafeFile::read(file, QuorlenProcessor::kMaxStateBytes, state);
        error.isNotEmpty())
        return "cannot read the state file: " + error;
    // Read as the plug-in reads it.
    auto xml = tessel::family::DocumentReader::xmlFromBinary(state.getData(), state.getSize());
    if (xml == nullptr || !xml->hasTagName("quorlen"))
        return "not a saved quorlen state: " + file.getFullPathName();
    return {};
}

// Written and flushed to disk under the pending name; renamed only once the render is complete.
juce::String writeState(QuorlenProcessor& processor, PendingFile& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    file.write(state.getData(), state.getSize());
    return file.finish();
}

// A .patch file given to --patch, or none when the name is a factory patch.
juce::File patchFileOf(const juce::String& patch, const juce::StringArray& factoryNames)
{
    if (patch.isEmpty() || factoryNames.contains(patch, true))
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile(patch);
}

// A factory patch by name ("bergen", any case) or a .patch file, set at once as a patch load
// without morph.
juce::String loadPatch(QuorlenProcessor& processor, const juce::String& patch)
{
    QuorlenPatches patches(processor);
    const auto names = patches.factoryNames();
    const auto file = patchFileOf(patch, names);
    if (file == juce::File())
    {
        patches.loadFactory(names.indexOf(patch, true));
        return {};
    }
    if (!file.existsAsFile())
    {
        if (patch.containsChar('/') || patch.endsWithIgnoreCase(".patch"))
            return "patch file not found: " + file.getFullPathName();
        return "unknown patch '" + shortened(patch) + "': give a factory patch (" +
               names.joinIntoString(", ") + ") or a .patch file";
    }
    juce::String text;
    if (!tessel::family::SafeFile::readText(file, tessel::family::PatchStore::kMaxPatchBytes, text))
    {
        juce::MemoryBlock unused;
        const auto why =
            tessel::family::SafeFile::read(file, tessel::family::PatchStore::kMaxPatchBytes, unused);
        return "not a readable patch file: " + (why.isNotEmpty() ? why : file.getFullPathName());
    }
    if (!patches.loadText(file.getFileNameWithoutExtension(), text))
        return "not a readable patch file: " + file.getFullPathName();
    return {};
}

// A progress bar on stderr, only when stderr is a terminal and the render takes over a second.
class Progress
{
public:
    Progress(juce::int64 total, double rate) : total(std::max<juce::int64>(total, 1)), rate(rate) {}
    ~Progress()
    {
        if (shown)
            std::fprintf(stderr, "\r%72s\r", "");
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
        constexpr int width = 40;
        const double part = std::clamp((double)done / (double)total, 0.0, 1.0);
        const int filled = (int)(width * part);
        std::fprintf(stderr, "\r[%s%s] %3d%%  %.0f of %.0f s", std::string((size_t)filled, '#').c_str(),
                     std::string((size_t)(width - filled), ' ').c_str(), (int)(100.0 * part),
                     (double)done / rate, (double)total / rate);
        std::fflush(stderr);
    }
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    juce::int64 total;
    double rate;
    bool enabled = isatty(STDERR_FILENO) != 0;
    bool shown = false;
    double lastShown = 0.0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// The WAV output, written block by block into its pending file, which checks every write, the
// header written again at the end included.
class OutputWriter
{
public:
    juce::String open(PendingFile& file, double rate, bool float32)
    {
        auto stream = file.stream();
        juce::WavAudioFormat wav;
        writer.reset(wav.createWriterFor(stream.get(), rate, 2, float32 ? 32 : 24, {}, 0));
        if (writer == nullptr)
            return "cannot encode a WAV file at " + juce::String(rate) + " Hz";
        stream.release(); // the writer owns it now
        return {};
    }
    bool write(const juce::AudioBuffer<float>& block, int start, int count)
    {
        peak = std::max(peak, block.getMagnitude(start, count));
        return writer->writeFromAudioSampleBuffer(block, start, count);
    }
    // Completes the header and waits until the disk holds the file; the one-line error, or an
    // empty string.
    juce::String finish(PendingFile& file)
    {
        writer.reset(); // writes the final header
        return file.finish();
    }
    float peakLevel() const { return peak; }

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    float peak = 0.0f;
};

void setSwitch(juce::AudioProcessorValueTreeState& parameters, const char* id, bool on)
{
    auto* parameter = parameters.getParameter(id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(on ? 1.0f : 0.0f);
    parameter->endChangeGesture();
}

// Host samples of silence run before the input so that its first sample meets a running engine:
// two codec starts of a quarter second (the one after prepare, and the restart when the requested
// quality or source differs from the start-up one), plus the latency and a chunk of margin.
juce::int64 startupSamples(double rate, int latency)
{
    return (juce::int64)std::ceil(2 * 0.25 * rate) + latency + 128;
}

// One render in its steps, each returning the one-line error that ends the render, or nothing:
// the paths checked, the input opened, the processor built for it, the settings applied (state,
// patch, --set, --load), the host's prepare, the output files opened, the blocks streamed and
// both files committed.
class Render
{
public:
    explicit Render(const RenderOptions& o) : options(o) {}

    juce::String checkPaths();
    juce::String openInput();
    juce::String createProcessor();
    juce::String applySettings();
    juce::String prepare();
    juce::String openOutputs();
    juce::String stream();
    juce::String commit();
    void summarise() const;

private:
    juce::String restoreState();
    juce::String setParameters();
    juce::String loadSound();

    const RenderOptions& options;
    // The input is read and resampled as the blocks need it.
    InputAudio input;
    bool silentInput = false; // a loaded sound without INPUT plays from silence
    double rate = 0.0;
    std::unique_ptr<QuorlenProcessor> processor;
    std::unique_ptr<RenderPlayHead> playHead;

    // In host samples.
    juce::int64 inputLength = 0, total = 0, preRoll = 0, streamLength = 0;
    juce::int64 freezeAt = -1; // in input samples
    int latency = 0;

    // The writer goes before the files it writes into.
    std::unique_ptr<PendingFile> wavFile, stateFile;
    OutputWriter output;
    std::unique_ptr<Progress> progress;
    double elapsed = 0.0;
};

juce::String Render::checkPaths()
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const std::vector<NamedFile> reads{
        {"INPUT", options.input},
        {"--state", options.stateIn},
        {"--load", options.load},
        {"--patch", options.patch.isEmpty() ? juce::File() : cwd.getChildFile(options.patch)}};
    if (auto error = checkWritable({"OUTPUT", options.output}, reads); error.isNotEmpty())
        return error;
    if (options.stateOut == juce::File())
        return {};
    auto stateReads = reads;
    // Updating the state file in place is fine.
    stateReads.erase(std::remove_if(stateReads.begin(), stateReads.end(),
                                    [](const NamedFile& f) { return f.what == "--state"; }),
                     stateReads.end());
    stateReads.push_back({"OUTPUT", options.output});
    return checkWritable({"--save-state", options.stateOut}, stateReads);
}

juce::String Render::openInput()
{
    // A loaded sound without INPUT plays from silence, as long as the sound (sized once loaded).
    silentInput = options.input == juce::File() && options.load != juce::File();
    if (silentInput)
        input.useSilence(2, options.rate > 0.0 ? options.rate : kDefaultSourceRate);
    else if (options.input == juce::File())
        input.use(makeDefaultSource(), kDefaultSourceRate);
    else if (auto error = input.open(options.input); error.isNotEmpty())
        return error;
    if (options.rate > 0.0 && std::abs(options.rate - input.rate()) > 1e-6)
        input.resampleTo(options.rate);
    rate = input.rate();
    return {};
}

juce::String Render::createProcessor()
{
    processor = std::make_unique<QuorlenProcessor>();
    const bool monoInput = input.channels() == 1;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    if (!processor->setBusesLayout(layout))
        return "the plug-in refused the input layout";
    return {};
}

juce::String Render::applySettings()
{
    if (auto error = restoreState(); error.isNotEmpty())
        return error;
    if (options.patch.isNotEmpty())
        if (auto error = loadPatch(*processor, options.patch); error.isNotEmpty())
            return error;
    if (auto error = setParameters(); error.isNotEmpty())
        return error;
    return loadSound();
}

juce::String Render::restoreState()
{
    if (options.stateIn == juce::File())
        return {};
    juce::MemoryBlock state;
    if (auto error = readState(options.stateIn, state); error.isNotEmpty())
        return error;
    processor->setStateInformation(state.getData(), (int)state.getSize());
    return {};
}

juce::String Render::setParameters()
{
    for (const auto& setting : options.settings)
    {
        auto* parameter = parameterWithId(*processor, setting.id);
        if (parameter == nullptr)
            return "unknown parameter id '" + shortened(setting.id) + "'";
        float normalised = 0.0f;
        juce::String warning;
        if (auto error = normalisedValueFor(*parameter, setting.value, normalised, warning);
            error.isNotEmpty())
            return error;
        if (warning.isNotEmpty())
            warn(warning);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(normalised);
        parameter->endChangeGesture();
    }
    return {};
}

// Last, so that it records at the quality and source set above and its freeze stays on; the
// first block takes it over.
juce::String Render::loadSound()
{
    if (options.load == juce::File())
        return {};
    const auto loaded = processor->loadSound(options.load);
    if (!loaded.loaded)
        return loaded.message;
    std::cerr << "quorlen-render: " << printable(loaded.message) << std::endl;
    if (silentInput)
        input.setLength((juce::int64)std::ceil(loaded.seconds * rate));
    return {};
}

juce::String Render::prepare()
{
    const int maxBlock = options.blockSize;
    playHead = std::make_unique<RenderPlayHead>(options.bpm, options.playing, rate);
    processor->setPlayHead(playHead.get());
    processor->setRateAndBufferSizeDetails(rate, maxBlock);
    processor->prepareToPlay(rate, maxBlock);

    const double tail = options.tailSeconds >= 0.0 ? options.tailSeconds : processor->getTailLengthSeconds();
    inputLength = input.length();
    total = inputLength + (juce::int64)std::llround(tail * rate);
    // Aligned (the default): silence runs first while the engine starts, and the output is read
    // one latency later than the input is fed, so output sample n belongs to input sample n.
    latency = options.hostTiming ? 0 : processor->getLatencySamples();
    preRoll = options.hostTiming ? 0 : startupSamples(rate, latency);
    streamLength = preRoll + latency + total;

    if (options.freezeAt >= 0.0)
    {
        freezeAt = (juce::int64)std::llround(options.freezeAt * rate);
        if (freezeAt >= total)
        {
            warn("--freeze-at " + juce::String(options.freezeAt) + " is past the end of the render (" +
                 juce::String((double)total / rate, 2) + " s); freeze stays off");
            freezeAt = -1;
        }
    }
    return {};
}

juce::String Render::openOutputs()
{
    wavFile = std::make_unique<PendingFile>(options.output);
    if (auto error = wavFile->create(); error.isNotEmpty())
        return error;
    if (options.stateOut != juce::File())
    {
        stateFile = std::make_unique<PendingFile>(options.stateOut);
        if (auto error = stateFile->create(); error.isNotEmpty())
            return error;
    }
    return output.open(*wavFile, rate, options.float32);
}

juce::String Render::stream()
{
    const int maxBlock = options.blockSize;
    juce::AudioBuffer<float> block(2, maxBlock);
    juce::MidiBuffer midi;
    juce::Random blockSizes(0x5eed);
    progress = std::make_unique<Progress>(streamLength, rate);

    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    for (juce::int64 pos = 0; pos < streamLength;)
    {
        if (interrupted != 0)
            return "interrupted; nothing was written";
        const juce::int64 inputPos = pos - preRoll; // the input sample fed first in this block
        int n = options.randomBlocks ? 1 + blockSizes.nextInt(maxBlock) : maxBlock;
        n = (int)std::min<juce::int64>(n, streamLength - pos);
        if (freezeAt >= 0 && inputPos == freezeAt)
            setSwitch(processor->parameters, qn::ids::freeze, true);
        else if (freezeAt >= 0 && inputPos < freezeAt && inputPos + n > freezeAt)
            n = (int)(freezeAt - inputPos); // the block ends where freeze begins

        block.setSize(2, n, false, false, true);
        block.clear();
        const juce::int64 from = std::max<juce::int64>(inputPos, 0);
        const juce::int64 to = std::min<juce::int64>(inputPos + n, inputLength);
        if (to > from)
            if (auto error = input.read(from, (int)(to - from), block, (int)(from - inputPos));
                error.isNotEmpty())
                return error;

        playHead->samples = inputPos;
        processor->processBlock(block, midi);

        // This block's output belongs to the input samples one latency earlier.
        const juce::int64 outputPos = inputPos - latency;
        const juce::int64 keepFrom = std::max<juce::int64>(outputPos, 0);
        const juce::int64 keepTo = std::min<juce::int64>(outputPos + n, total);
        if (keepTo > keepFrom && !output.write(block, (int)(keepFrom - outputPos), (int)(keepTo - keepFrom)))
        {
            const auto error = wavFile->finish();
            return error.isNotEmpty() ? error : "cannot write " + options.output.getFullPathName();
        }
        pos += n;
        progress->update(pos);
    }
    processor->releaseResources();
    elapsed = progress->seconds();
    return {};
}

// Both files are complete on disk before either replaces what was there.
juce::String Render::commit()
{
    if (auto error = output.finish(*wavFile); error.isNotEmpty())
        return error;
    if (stateFile != nullptr)
        if (auto error = writeState(*processor, *stateFile); error.isNotEmpty())
            return error;
    if (auto error = wavFile->commit(); error.isNotEmpty())
        return error;
    if (stateFile != nullptr)
        return stateFile->commit();
    return {};
}

void Render::summarise() const
{
    const double seconds = (double)total / rate;
    std::cout << "rendered " << juce::String(seconds, 2) << " s at " << juce::String(rate, 0) << " Hz to "
              << options.output.getFullPathName() << ", peak "
              << juce::String(juce::Decibels::gainToDecibels(output.peakLevel(), -120.0f), 1) << " dBFS, "
              << juce::String(seconds / std::max(elapsed, 1e-9), 1) << "x real time" << std::endl;
}
} // namespace

int render(const RenderOptions& options)
{
    // A file grown past the process's size limit fails its write like a full disk, reported as
    // such, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    Render job(options);
    for (auto step :
         {&Render::checkPaths, &Render::openInput, &Render::createProcessor, &Render::applySettings,
          &Render::prepare, &Render::openOutputs, &Render::stream, &Render::commit})
        if (auto error = (job.*step)(); error.isNotEmpty())
            return fail(error);
    job.summarise();
    return 0;
}
} // namespace qn::render
