#include "engine/Engine.h"

#include "dsp/Simd.h"
#include "engine/Clamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace mirelport
{

namespace
{

using tarnlib::Float4;

// Output samples stay below +1.0: the largest value handed on is 0.999999.
constexpr float kOutputCeiling = 0.999999f;

template <typename T> inline T ClampOutput(T x)
{
    return ClampFinite(x, -1.0f, kOutputCeiling);
}

inline int ClampQuality(int32_t q)
{
    return q < 0 ? 0 : (q > Engine::kQualityCount - 1 ? Engine::kQualityCount - 1 : q);
}

// The latency covers, at each codec rate, this many codec samples of path (both resamplers'
// look-ahead, a codec block and margin); the slowest rate needs the most host samples.
struct LatencyPath
{
    double rate;
    double length;
};
constexpr LatencyPath kLatencyPaths[] = {{24000.0, 48.0}, {32000.0, 52.0}, {48000.0, 60.0}};

// Resampler cutoff between two rates: 46 % of the lower rate's Nyquist frequency, in cycles per
// input sample.
double PathCutoff(double inputRate, double outputRate)
{
    return std::min(outputRate / inputRate, 1.0) * 0.5 * 0.92;
}

// Modulation inputs: scale of the raw value, smoothing per codec block and the range handed on.
struct ModulationRange
{
    float scale;
    float coefficient;
    float low;
    float high;
};
constexpr ModulationRange kModulation[Engine::kModCount] = {
    {0.32f, 0.5f, -1.6f, 1.6f},   // time
    {0.32f, 0.5f, -1.6f, 1.6f},   // size
    {0.32f, 0.5f, -1.6f, 1.6f},   // shape
    {12.0f, 1.0f, -60.0f, 60.0f}, // pitch, semitones
    {0.2f, 1.0f, -1.0f, 1.0f},    // density
    {0.2f, 0.1f, -1.0f, 1.0f},    // assignable
};

enum Pot
{
    kPotTime,
    kPotSize,
    kPotShape,
    kPotTimeRandom,
    kPotSizeRandom,
    kPotShapeRandom,
    kPotPitchRandom,
    kPotDensity,
    kPotFeedback,
    kPotDryWet,
    kPotReverb,
};

} // namespace

// The core with the memory it runs on; kept on the heap, it is large.
struct Engine::Core
{
    Core() : memory(new uint8_t[mirel::kRecordingBytes]()), workspace(new uint16_t[kWorkspaceWords]())
    {
        uint8_t* blocks[mirel::kBlockCount];
        for (size_t b = 0; b < mirel::kBlockCount; ++b)
            blocks[b] = memory.get() + b * mirel::kBlockBytes;
        processor.Init(blocks, workspace.get());
    }

    std::unique_ptr<uint8_t[]> memory;     // the recording, three regions of 262144 bytes
    std::unique_ptr<uint16_t[]> workspace; // the reverb's delay memory
    mirel::HostHooks hooks;
    mirel::Processor processor;
};

Engine::Engine()
    : core_(std::make_unique<Core>()), codecInL_(kFifoSize, 0.0f), codecInR_(kFifoSize, 0.0f),
      outFifoL_(kFifoSize, 0.0f), outFifoR_(kFifoSize, 0.0f)
{
    for (PotChannel& pot : pots_)
        pot.kind = PotChannel::kUnipolar;
    for (int k = kPotTimeRandom; k <= kPotPitchRandom; ++k)
        pots_[k].kind = PotChannel::kBipolarDeadZone;
    // Grain positions must not wander with the last bit of the knob.
    pots_[kPotTime].hysteresis = 0.001f;
}

Engine::~Engine() = default;

double Engine::codecRate() const
{
    return mirel::kCodecRates[core_->processor.media()];
}

long Engine::pipelineDelay(double) const
{
    // No whole codec blocks wait between the core and the output resampler; three host samples of
    // margin for the resamplers' own delays.
    return 3;
}

void Engine::prepare(double hostRate, int)
{
    // Rates outside what any host runs at would overflow the FIFOs between chunks.
    hostRate_ = hostRate != hostRate ? 48000.0 : std::clamp(hostRate, 8000.0, 768000.0);
    samplesProcessed_ = 0;

    long worst = 0;
    for (const LatencyPath& path : kLatencyPaths)
    {
        // + 4 host samples of headroom.
        const long samples =
            static_cast<long>(std::ceil(hostRate_ * path.length / path.rate)) + pipelineDelay(path.rate) + 4;
        worst = std::max(worst, samples);
    }
    latency_ = static_cast<int>(std::max(worst, 0L));

    // Every kernel a codec restart at this host rate can ask for, so that one never builds on the
    // audio thread.
    double toCodec[std::size(mirel::kCodecRates)];
    double fromCodec[std::size(mirel::kCodecRates)];
    for (size_t m = 0; m < std::size(mirel::kCodecRates); ++m)
    {
        toCodec[m] = PathCutoff(hostRate_, mirel::kCodecRates[m]);
        fromCodec[m] = PathCutoff(mirel::kCodecRates[m], hostRate_);
    }
    inputResampler_.prepareKernels(toCodec, static_cast<int>(std::size(toCodec)));
    outputResampler_.prepareKernels(fromCodec, static_cast<int>(std::size(fromCodec)));

    std::fill(codecInL_.begin(), codecInL_.end(), 0.0f);
    std::fill(codecInR_.begin(), codecInR_.end(), 0.0f);
    std::fill(outFifoL_.begin(), outFifoL_.end(), 0.0f);
    std::fill(outFifoR_.begin(), outFifoR_.end(), 0.0f);
    std::fill(std::begin(blockOutL_), std::end(blockOutL_), 0.0f);
    std::fill(std::begin(blockOutR_), std::end(blockOutR_), 0.0f);
    codecInFill_ = 0;
    gates_.restart();
    outFill_ = 0;

    codecRunning_ = false;
    monitorStateChange();
    if (!codecRunning_)
        startCodec(true);
}

void Engine::startCodec(bool resetGain)
{
    const int media = core_->processor.media();
    const double rate = mirel::kCodecRates[media];
    codecBlock_ = static_cast<int>(rate) / 4000; // 0.25 ms

    if (resetGain)
    {
        gainControl_.level = 0.0f;
        gainControl_.saturation = 0.0f;
    }
    gainControl_.mode = media == mirel::Processor::MEDIA_DIRTY_TAPE   ? GainControl::kSaturate
                        : media == mirel::Processor::MEDIA_CLEAN_TAPE ? GainControl::kSaturateByLevel
                                                                      : GainControl::kClipOnly;
    gainControl_.release = static_cast<float>(1.0 / rate);

    std::fill(std::begin(clockRing_), std::end(clockRing_), uint8_t{0});
    clockIndex_ = 0;
    startupBlocks_ = kStartupBlocks;

    inputResampler_.configure(hostRate_, rate, PathCutoff(hostRate_, rate));
    outputResampler_.configure(rate, hostRate_, PathCutoff(rate, hostRate_));

    codecInFill_ = 0;
    gates_.restart();

    // Each resampler delays by one of its input samples: one host sample on the way in, one codec
    // sample on the way out. The zeros ahead of the output make up the rest of the reported latency,
    // so the delivered delay matches it to half a host sample at every rate and quality.
    const long resamplerDelay = std::lround(1.0 + hostRate_ / rate);
    outFill_ =
        static_cast<int>(std::clamp(static_cast<long>(latency_) - resamplerDelay, 0L, long{kFifoSize}));
    std::fill(outFifoL_.begin(), outFifoL_.begin() + outFill_, 0.0f);
    std::fill(outFifoR_.begin(), outFifoR_.begin() + outFill_, 0.0f);

    codecRunning_ = true;
}

void Engine::monitorStateChange()
{
    if (frozen_.load(std::memory_order_relaxed) || startupBlocks_ > 0)
        return;
    mirel::Processor& processor = core_->processor;
    const int q = ClampQuality(inputs.quality);
    const bool mono = inputs.source == 1;
    const bool monoChanged = mono != processor.mono();
    if (!codecRunning_ || q != processor.media() || monoChanged)
    {
        // Reconfiguring clears the recording; wait while a save copies it.
        if (!snapshot_.reclaim())
            return;
        processor.Configure(static_cast<mirel::Processor::Media>(q), mono);
        frozenRun_ = 0;
        startCodec(monoChanged || !codecRunning_);
    }
}

void Engine::setSeedButton(bool pressed)
{
    if (pressed == seedLast_)
        return;
    seedLast_ = pressed;
    seedPressed_ = pressed;
    seedReleased_ = !pressed;
    if (pressed)
        pressPending_ = true;
}

// The core starts a grain by hand on a rising edge of the seed level, and runs its pulse trains and
// clock following while that level is high. Between presses the level stays high (released); a
// press drops it for one codec block so that the core sees the edge, then holds it (pressed) for
// at least one block, so a tap shorter than a block still fires.
mirel::SeedButtonState Engine::seedState()
{
    if (pressPending_)
    {
        pressPending_ = false;
        pressShown_ = true;
        return mirel::SEED_BUTTON_IDLE;
    }
    if (pressShown_ || !seedReleased_)
    {
        pressShown_ = false;
        return mirel::SEED_BUTTON_PRESSED;
    }
    return mirel::SEED_BUTTON_RELEASED;
}

void Engine::declareStill()
{
    const mirel::Processor& processor = core_->processor;
    snapshot_.declareStill(processor.recordingHead(), static_cast<uint32_t>(processor.media()),
                           processor.mono());
}

void Engine::process(const float* inL, const float* inR, float* outL, float* outR, const uint8_t* gate, int n)
{
    requestedQuality_.store(inputs.quality, std::memory_order_relaxed);
    requestedSource_.store(inputs.source, std::memory_order_relaxed);

    monitorStateChange();
    if (n <= 0)
        return;
    const double ratio = codecRate() / hostRate_;

    for (int c = 0; c < n; c += kChunk)
    {
        const int m = std::min(kChunk, n - c);

        inputResampler_.push(inL + c, inR + c, m);

        gates_.push(gate != nullptr ? gate + c : nullptr, m, ratio);

        codecInFill_ += inputResampler_.pull(codecInL_.data() + codecInFill_, codecInR_.data() + codecInFill_,
                                             kFifoSize - codecInFill_);

        int consumed = 0;
        while (codecInFill_ - consumed >= codecBlock_)
        {
            gates_.read(consumed, blockGate_, codecBlock_);
            processBlock(codecInL_.data() + consumed, codecInR_.data() + consumed, blockGate_, blockOutL_,
                         blockOutR_, codecBlock_);
            outputResampler_.push(blockOutL_, blockOutR_, codecBlock_);
            consumed += codecBlock_;
        }
        if (consumed > 0)
        {
            const size_t rest = static_cast<size_t>(codecInFill_ - consumed);
            std::memmove(codecInL_.data(), codecInL_.data() + consumed, rest * sizeof(float));
            std::memmove(codecInR_.data(), codecInR_.data() + consumed, rest * sizeof(float));
            codecInFill_ -= consumed;
            gates_.drop(consumed);
        }

        outFill_ += outputResampler_.pull(outFifoL_.data() + outFill_, outFifoR_.data() + outFill_,
                                          kFifoSize - outFill_);

        // The codec-rate output is clipped, but the output resampler may ring above it again.
        const int ready = std::min(outFill_, m);
        for (int i = 0; i < ready; ++i)
        {
            outL[c + i] = ClampOutput(outFifoL_[static_cast<size_t>(i)]);
            outR[c + i] = ClampOutput(outFifoR_[static_cast<size_t>(i)]);
        }
        for (int i = ready; i < m; ++i)
        {
            outL[c + i] = 0.0f;
            outR[c + i] = 0.0f;
        }
        if (ready > 0)
        {
            const size_t rest = static_cast<size_t>(outFill_ - ready);
            std::memmove(outFifoL_.data(), outFifoL_.data() + ready, rest * sizeof(float));
            std::memmove(outFifoR_.data(), outFifoR_.data() + ready, rest * sizeof(float));
            outFill_ -= ready;
        }
        samplesProcessed_ += static_cast<uint64_t>(m);
    }
}

void Engine::processBlock(const float* inL, const float* inR, const uint8_t* gate, float* outL, float* outR,
                          int n)
{
    const Inputs& in = inputs;
    mirel::Processor& processor = core_->processor;

    const float knobs[kPotCount] = {in.time,       in.size,        in.shape,       in.timeRandom,
                                    in.sizeRandom, in.shapeRandom, in.pitchRandom, in.density,
                                    in.feedback,   in.dryWet,      in.reverb};
    for (int k = 0; k < kPotCount; ++k)
        pots_[k].Update(knobs[k]);

    float mod[kModCount];
    for (int k = 0; k < kModCount; ++k)
    {
        const ModulationRange& range = kModulation[k];
        const float target =
            in.modConnected[k] ? ClampFinite(in.modValue[k], -1e6f, 1e6f) * range.scale : 0.0f;
        modSmoothed_[k] += (target - modSmoothed_[k]) * range.coefficient;
        mod[k] = mirel::Clamp(modSmoothed_[k], range.low, range.high);
    }

    // Freeze: the whole block from the control, or per sample from bit 1 of the gate bytes.
    const uint8_t freezeAll = in.freeze ? 2 : 0;
    uint8_t any = 0;
    uint8_t every = 2;
    for (int i = 0; i < n; ++i)
    {
        const uint8_t f = (gate[i] | freezeAll) & 2;
        freezeFlags_[i] = f != 0;
        any |= f;
        every &= f;
    }
    bool anyFrozen = any != 0;
    bool allFrozen = n >= 1 && every != 0;

    // The clock, delayed by ten codec blocks, as gate flags.
    bool tick = false;
    const uint8_t* gateFlags = nullptr;
    if (in.externalClock)
    {
        const uint8_t delay = static_cast<uint8_t>(kClockDelay * n);
        for (int i = 0; i < n; ++i)
        {
            clockRing_[clockIndex_] = gate[i];
            const uint8_t delayed = clockRing_[static_cast<uint8_t>(clockIndex_ - delay)];
            ++clockIndex_;
            const bool high = (delayed & 1) != 0;
            const bool wasHigh = (clockState_ & mirel::kGateHigh) != 0;
            uint8_t flag = 0;
            if (high)
                flag = wasHigh ? mirel::kGateHigh : mirel::kGateHigh | mirel::kGateRising;
            else if (wasHigh)
                flag = mirel::kGateFalling;
            clockFlags_[i] = flag;
            clockState_ = flag;
            tick = tick || high;
        }
        gateFlags = clockFlags_;
    }
    else
    {
        clockState_ = 0;
    }

    activity_ = (tick && startupBlocks_ == 0) || seedPressed_;

    const size_t count = static_cast<size_t>(n);
    gainControl_.Process(startupBlocks_ == 0, in.inputGain, in.source != 0, inL, inR, blockIn_, count);
    const float p = gainControl_.level * gainControl_.gain;
    inputLevel_ = p > 1.0f ? 1.0f : 0.75f * p * p;

    if (startupBlocks_ > 0)
    {
        --startupBlocks_;
        frozen_.store(anyFrozen, std::memory_order_relaxed);
        std::fill(outL, outL + n, 0.0f);
        std::fill(outR, outR + n, 0.0f);
        return;
    }

    // The first frozen samples still go to the core's crossfade store inside the recording memory;
    // after them a fully frozen block leaves the memory untouched.
    const int settled = mirel::kSavedFrames * mirel::kDecimation[processor.media()];
    if ((!allFrozen || frozenRun_ < settled) && !snapshot_.reclaim())
    {
        // A save is copying the memory right now: hold the freeze a block longer, or, right after a
        // restore, let the core sit this block out.
        if (frozenRun_ < settled)
        {
            frozen_.store(anyFrozen, std::memory_order_relaxed);
            std::fill(outL, outL + n, 0.0f);
            std::fill(outR, outR + n, 0.0f);
            return;
        }
        std::fill(freezeFlags_, freezeFlags_ + n, true);
        anyFrozen = allFrozen = true;
    }
    frozen_.store(anyFrozen, std::memory_order_relaxed);

    const mirel::ModulatedParameter density{pots_[kPotDensity].output, in.modConnected[4] ? mod[4] : 0.0f};

    pitchSmoothed_ += (ClampFinite(in.pitch, -128.0f, 128.0f) - pitchSmoothed_) * 0.05f;
    const float size = in.delayMode ? 1.0f : std::min(pots_[kPotSize].output, 0.97f);
    const mirel::Parameters parameters{
        {pots_[kPotTime].output, pots_[kPotTimeRandom].output, mod[0], in.modConnected[0]},
        {size, pots_[kPotSizeRandom].output, mod[1], in.modConnected[1]},
        {pots_[kPotShape].output, pots_[kPotShapeRandom].output, mod[2], in.modConnected[2]},
        {pitchSmoothed_, pots_[kPotPitchRandom].output, mod[3], in.modConnected[3]},
        false,
    };

    // The assignable modulation; its -0.002 offset lets the controls reach a clean 0.
    const float a = (in.modConnected[5] ? mod[5] : 0.0f) - 0.002f;
    float weights[3] = {0.0f, 0.0f, 0.0f};
    if (in.assignTarget >= 0 && in.assignTarget <= 2)
    {
        weights[in.assignTarget] = 1.0f;
    }
    else if (in.assignTarget == 3)
    {
        for (int k = 0; k < 3; ++k)
        {
            const float w = in.assignWeights[k];
            // Eight-bit weights, never quite 1.
            weights[k] = w < 0.0f ? 0.0f : (w > 1.0f ? 255.0f / 256.0f : std::floor(w * 255.0f) / 256.0f);
        }
    }
    // 1.005 lets the knobs reach the end of the range despite the 16-bit quantisation.
    const mirel::Processor::MixParameters mix{
        ClampFinite(pots_[kPotFeedback].output * 1.005f + a * weights[0], 0.0f, 1.0f),
        ClampFinite(pots_[kPotDryWet].output * 1.005f + a * weights[1], 0.0f, 1.0f),
        ClampFinite(pots_[kPotReverb].output * 1.005f + a * weights[2], 0.0f, 1.0f),
        in.triggerOutput,
    };

    mirel::HostHooks& hooks = core_->hooks;
    hooks.chordMask = static_cast<uint16_t>(in.chordMask & 0x0FFF);
    hooks.chordRoot = in.chordRoot;
    hooks.rateOffset = in.rateOffset;
    {
        const mirel::HostHooks::Scope scope(&hooks);
        processor.Process(seedState(), gateFlags, freezeFlags_, density, parameters, mix, blockIn_, blockOut_,
                          count);
    }

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Float4 frames01, frames23;
        std::memcpy(&frames01, blockOut_ + i, sizeof frames01);
        std::memcpy(&frames23, blockOut_ + i + 2, sizeof frames23);
        tarnlib::Store4(outL + i, ClampOutput(__builtin_shufflevector(frames01, frames23, 0, 2, 4, 6)));
        tarnlib::Store4(outR + i, ClampOutput(__builtin_shufflevector(frames01, frames23, 1, 3, 5, 7)));
    }
    for (; i < n; ++i)
    {
        outL[i] = ClampOutput(blockOut_[i].l);
        outR[i] = ClampOutput(blockOut_[i].r);
    }

    frozenRun_ = allFrozen ? std::min(frozenRun_ + n, settled) : 0;
    if (allFrozen && frozenRun_ >= settled && !snapshot_.still())
        declareStill();
}

float Engine::bufferSeconds() const
{
    const int q = ClampQuality(requestedQuality_.load(std::memory_order_relaxed));
    const bool mono = requestedSource_.load(std::memory_order_relaxed) == 1;
    return mirel::kBufferSeconds[q] * (mono ? 2.0f : 1.0f);
}

int Engine::readGrains(Grain* out, int max, unsigned& cursor) const
{
    return ReadGrainStarts(core_->hooks, out, max, cursor);
}

int Engine::readTaps(float* times, float* levels, int max) const
{
    const mirel::HostHooks& hooks = core_->hooks;
    int n = std::min(hooks.tapCount.load(std::memory_order_relaxed), max);
    n = std::min(n, mirel::HostHooks::kMaxTaps);
    for (int k = 0; k < n; ++k)
    {
        times[k] = hooks.tapTimes[k].load(std::memory_order_relaxed);
        levels[k] = hooks.tapLevels[k].load(std::memory_order_relaxed);
    }
    return n;
}

std::vector<uint8_t> Engine::saveFrozenBuffer() const
{
    return snapshot_.save(core_->memory.get(), frozen_);
}

bool Engine::loadFrozenBuffer(const std::vector<uint8_t>& bytes)
{
    if (!FrozenSnapshot::matches(bytes))
        return true;
    if (!snapshot_.reclaim())
        return false;

    const FrozenSnapshot::Header header = FrozenSnapshot::readHeader(bytes.data());
    const uint32_t quality = std::min<uint32_t>(header.quality, kQualityCount - 1);
    const bool mono = header.mono;
    mirel::Processor& processor = core_->processor;
    processor.Configure(static_cast<mirel::Processor::Media>(quality), mono);
    std::memcpy(core_->memory.get(), bytes.data() + FrozenSnapshot::kHeaderBytes, mirel::kRecordingBytes);
    // A foreign write position must not send the recording head outside its line.
    processor.RestoreFrozenRecording(header.writePosition);

    frozenRun_ = 0;
    frozen_.store(true, std::memory_order_relaxed);
    declareStill();
    startCodec(true);
    return true;
}

} // namespace mirelport
