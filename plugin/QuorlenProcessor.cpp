/*
 * Runs the audio: each block reads the host's transport, renders the clock gates, copies the input
 * with non-finite samples zeroed, feeds the engine in steps of at most 64 samples and ends with
 * the output stage. Parameters are read through atomic handles, many of them by way of the LFO
 * bank. A recording comes from another thread in pendingFrozen, guarded by frozenLock and
 * announced by frozenWaiting; levels and frozen state go out through atomics. prepareToPlay sizes
 * the buffers before the first block.
 */
#include "plugin/QuorlenProcessor.h"

#include "plugin/ParameterIds.h"
#include "plugin/SoundFile.h"
#include "plugin/core/Chords.h"
#include "ui/QuorlenEditor.h"

#include <cmath>

QuorlenProcessor::QuorlenProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "quorlen", createLayout()),
      lfoBank(parameters) // also registers the continuous parameters with the glide
{
    // The file as it is now: the shared instance may have been read long before.
    familySettings->reload();
    light.store(familySettings->light(), std::memory_order_release);

    // Each handle points to the atomic with the parameter's plain value, so the audio thread needs
    // no lookup by name.
    auto handle = [this](const char* id) { return parameters.getRawParameterValue(id); };
    namespace ids = qn::ids;
    // The fields are filled by position, so this order must follow their declaration.
    handles = {handle(ids::time),    handle(ids::size),    handle(ids::shape),    handle(ids::pitch),
               handle(ids::timeRnd), handle(ids::sizeRnd), handle(ids::shapeRnd), handle(ids::pitchRnd),
               handle(ids::chord),   handle(ids::mode),    handle(ids::density),  handle(ids::rate),
               handle(ids::sync),    handle(ids::seed),    handle(ids::quality),  handle(ids::source),
               handle(ids::gain),    handle(ids::freeze),  handle(ids::feedback), handle(ids::dryWet),
               handle(ids::reverb),  handle(ids::volume),  handle(ids::limit)};

    // These reconfigure the engine, so they change only through a fade to silence.
    lfoBank.glide.addSwitch(handles.quality);
    lfoBank.glide.addSwitch(handles.source);
    lfoBank.glide.addSwitch(handles.mode);
}

QuorlenProcessor::~QuorlenProcessor() = default;

bool QuorlenProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // The output must be stereo; a mono input is accepted and processBlock feeds it to both sides.
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo() &&
           (in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono());
}

void QuorlenProcessor::prepareToPlay(double sampleRate, int maxBlock)
{
    // At least 64, the longest step processBlock gives the engine. An announced block of 32 thus
    // gets buffers of 128 samples.
    const int block = std::max(maxBlock, 64);
    const size_t n = 2 * (size_t)block; // room for hosts that exceed the announced size a little
    clockGates.assign(n, 0);
    inputCopyL.assign(n, 0.0f);
    inputCopyR.assign(n, 0.0f);

    output.prepare(sampleRate);
    inputs.source = 0;
    engine.inputs = inputs;
    engine.prepare(sampleRate, block);
    if (engine.latency() != getLatencySamples())
        setLatencySamples(engine.latency());
}

void QuorlenProcessor::fillInputs(bool syncOn)
{
    auto v = [this](std::atomic<float>* h) { return lfoBank.value(h); };
    // For the three switches registered in the constructor: reading them from the glide keeps a
    // change from the engine until the fade has made room for it.
    auto held = [this](std::atomic<float>* h) { return lfoBank.glide.valueOf(h); };
    // Maps -100 .. 100 to 0 .. 1 with 0 at the middle: 50 gives 0.75.
    auto bipolar = [](float x) { return juce::jlimit(0.0f, 1.0f, x * 0.005f + 0.5f); };

    inputs.time = v(handles.time) / 100.0f;
    // Both halves of the mapping meet at 1/3 for size 0. The default of 30 gives about 0.524 and
    // -50 gives about 0.167.
    const float size = v(handles.size);
    // -100 .. 0 .. 100 map to 0 .. 1/3 .. 0.97: the core's 1.0 means delay mode.
    inputs.size = size >= 0.0f ? 1.0f / 3.0f + 0.63666666f * std::min(size, 100.0f) / 100.0f
                               : (std::max(size, -100.0f) / 100.0f + 1.0f) / 3.0f;
    inputs.shape = v(handles.shape) / 100.0f;
    inputs.timeRandom = bipolar(v(handles.timeRnd));
    inputs.sizeRandom = bipolar(v(handles.sizeRnd));
    inputs.shapeRandom = bipolar(v(handles.shapeRnd));
    inputs.pitchRandom = bipolar(v(handles.pitchRnd));
    inputs.pitch = v(handles.pitch);
    inputs.density = bipolar(v(handles.density));
    inputs.feedback = v(handles.feedback) / 100.0f;
    inputs.dryWet = v(handles.dryWet) / 100.0f;
    inputs.reverb = v(handles.reverb) / 100.0f;
    inputs.quality = juce::roundToInt(held(handles.quality));
    inputs.inputGain = v(handles.gain);
    inputs.source = held(handles.source) > 0.5f ? 1 : 0;
    // Read straight from the parameter, past the glide, so it takes effect at the next step
    // without a fade.
    inputs.freeze = handles.freeze->load(std::memory_order_relaxed) > 0.5f;
    inputs.delayMode = held(handles.mode) > 0.5f;
    inputs.chordMask = qn::kChordMasks[(size_t)juce::jlimit(0, 12, juce::roundToInt(v(handles.chord)))];
    inputs.chordRoot = 0;
    // With sync on, the rate acts through tempoClock.render instead, and the offset below stays 0.
    inputs.externalClock = syncOn;
    // Unsynced, "rate" spans +-24 semitones (the 0.25x .. 4x of its text).
    inputs.rateOffset = syncOn ? 0.0f : (v(handles.rate) - 0.5f) * 48.0f;
}

void QuorlenProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    midi.clear();
    const int n = buffer.getNumSamples();

    if ((int)clockGates.size() < n) // a host exceeding twice its announced block: the only allocation
    {
        clockGates.resize((size_t)n, 0);
        inputCopyL.resize((size_t)n, 0.0f);
        inputCopyR.resize((size_t)n, 0.0f);
    }
    // Keeps the divisions by the rate valid while no sample rate has been set.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;

    // Used as they stand when the host has no play head or gives no position: 120 bpm, stopped at
    // beat 0.
    double bpm = 120.0, ppq = 0.0;
    bool playing = false;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
        {
            bpm = position->getBpm().orFallback(120.0);
            // Written as a negation so that nan fails it too.
            if (!(bpm > 0.0) || !std::isfinite(bpm))
                bpm = 120.0;
            ppq = position->getPpqPosition().orFallback(0.0);
            if (!std::isfinite(ppq))
                ppq = 0.0;
            playing = position->getIsPlaying();
        }
    // At 120 bpm and 48000 hz this is 2 / 48000, one beat in 24000 samples.
    const double beatsPerSample = bpm / 60.0 / rate;

    lfoBank.takeOverLinks();
    const bool syncOn = handles.sync->load(std::memory_order_relaxed) > 0.5f;
    // Renders the gates for the whole block at once; the steps below each read their own slice.
    tempoClock.render(clockGates.data(), n, ppq, beatsPerSample, playing, syncOn,
                      lfoBank.value(handles.rate));

    if (frozenWaiting.load(std::memory_order_acquire))
    {
        // The audio thread must not wait for another thread, so it only tries the lock. The flag
        // is cleared under that lock and only after the engine has taken the recording; otherwise
        // the next block tries again.
        std::unique_lock<std::mutex> lock(frozenLock, std::try_to_lock);
        // Busy (the state thread is handing over, or a save is copying the recording): next block.
        if (lock.owns_lock() && engine.loadFrozenBuffer(pendingFrozen))
            frozenWaiting.store(false, std::memory_order_release);
    }

    if (n > 0 && buffer.getNumChannels() > 0)
    {
        float* left = buffer.getWritePointer(0);
        float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : left;
        const float* inL = buffer.getReadPointer(0);
        // With a mono input the second channel of the buffer is output only and holds no input, so
        // the left one serves both sides.
        const float* inR =
            getTotalNumInputChannels() >= 2 && buffer.getNumChannels() > 1 ? buffer.getReadPointer(1) : inL;
        // An upstream plug-in can send NaN, infinity or absurd values; none may reach any state.
        float peak = 0.0f;
        for (int k = 0; k < n; ++k)
        {
            const float l = std::isfinite(inL[k]) ? inL[k] : 0.0f;
            const float r = std::isfinite(inR[k]) ? inR[k] : 0.0f;
            // The engine writes its output to the buffer the input came in, so it reads from these
            // copies.
            inputCopyL[(size_t)k] = l;
            inputCopyR[(size_t)k] = r;
            peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
        }
        if (peak > inputPeak.load(std::memory_order_relaxed))
            inputPeak.store(peak, std::memory_order_release);

        // Inputs are refreshed once per step: a block of 150 samples runs as 64, 64 and 22.
        for (int start = 0; start < n;)
        {
            const int len = std::min(n - start, 64);
            // The glide and the LFOs move first, because fillInputs reads their values for this
            // step. The beat position is that of the step's first sample.
            lfoBank.glide.step(len, rate);
            lfoBank.advance(len, rate, bpm, playing, ppq + start * beatsPerSample);
            fillInputs(syncOn);
            engine.setSeedButton(handles.seed->load(std::memory_order_relaxed) > 0.5f);
            engine.inputs = inputs;
            engine.process(inputCopyL.data() + start, inputCopyR.data() + start, left + start, right + start,
                           clockGates.data() + start, len);
            // With one channel both pointers are the same memory, and null for the right keeps the
            // fade from being applied twice.
            if (lfoBank.glide.fadeGainAtStart() < 1.0f || lfoBank.glide.fadeGainAtEnd() < 1.0f)
                lfoBank.glide.applyFade(left + start, right != left ? right + start : nullptr, len);
            start += len;
        }

        // Runs once over the whole block, with the volume as it stands after the last step.
        output.process(left, right, n, rate, lfoBank.value(handles.volume),
                       handles.limit->load(std::memory_order_relaxed) > 0.5f);
    }

    frozenShown.store(engine.frozen(), std::memory_order_release);
    activityShown.store(engine.activity(), std::memory_order_release);
    inputLevelShown.store(engine.inputLevel(), std::memory_order_release);
}

QuorlenProcessor::SoundLoad QuorlenProcessor::loadSound(const juce::File& file)
{
    // The file is read for the quality and source set now, clamped to what the engine has.
    const int quality =
        juce::jlimit(0, mirelport::Engine::kQualityCount - 1, juce::roundToInt(handles.quality->load()));
    const int source = handles.source->load() > 0.5f ? 1 : 0;
    auto sound = qn::SoundFile::read(file, quality, source);
    if (!sound.ok())
        return {false, sound.message, 0.0};

    // Freeze first: the recording must already be held when the audio thread takes the sound over,
    // or it would record over it.
    if (auto* freeze = parameters.getParameter(qn::ids::freeze);
        freeze != nullptr && freeze->getValue() < 0.5f)
    {
        // The gesture tells the host that this is a user's change, so it can record it as
        // automation.
        freeze->beginChangeGesture();
        freeze->setValueNotifyingHost(1.0f);
        freeze->endChangeGesture();
    }
    // Happens last, and only for a file that was read: a failed load returns above with freeze and
    // the current recording untouched.
    handOverFrozen(std::move(sound.snapshot));
    return {true, sound.message, sound.seconds};
}

juce::AudioProcessorEditor* QuorlenProcessor::createEditor()
{
    return new QuorlenEditor(*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorlenProcessor();
}
