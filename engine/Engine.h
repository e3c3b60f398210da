#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Frame.h"
#include "dsp/HostHooks.h"
#include "dsp/Parameters.h"
#include "dsp/Processor.h"
#include "engine/FrozenSnapshot.h"
#include "engine/GainControl.h"
#include "engine/GateQueue.h"
#include "engine/Grain.h"
#include "engine/PotChannel.h"
#include "engine/StereoResampler.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mirelport
{

// Runs the texture core at its fixed codec rate inside host-rate blocks of any size: resamples the
// input to the codec rate, cuts it into codec blocks of 0.25 ms, turns the control values into the
// core's records once per block and resamples the result back with a constant latency.
//
// Threads: everything runs on the audio thread except bufferSeconds, readGrains and readTaps (the
// editor's timer) and saveFrozenBuffer (the host's state thread). Nothing on the audio thread
// allocates, locks or waits after construction.
class Engine
{
public:
    static constexpr int kQualityCount = mirel::Processor::kMediaCount;
    static constexpr int kPotCount = 11;
    static constexpr int kModCount = 6;
    static constexpr int kMaxCodecBlock = 24; // codec samples; the largest block is 48000 / 4000 = 12
    static constexpr int kFifoSize = GateQueue::kCapacity; // samples per channel of each FIFO
    static constexpr int kChunk = 1024;                    // host samples handled per pass through the FIFOs
    static constexpr int kStartupBlocks = 1000;            // silent codec blocks after a codec start: 0.25 s
    static constexpr int kClockDelay = 10;                 // codec blocks by which the clock path is delayed
    static constexpr size_t kSnapshotBytes = FrozenSnapshot::kBytes; // 786448
    static constexpr size_t kWorkspaceWords = 32768;                 // the reverb's 16-bit delay memory

    // The control block the plug-in writes before every process call.
    struct Inputs
    {
        float time = 0.5f;        // 0..1
        float size = 0.5f;        // 0..1 (the plug-in sends at most 0.97)
        float shape = 0.5f;       // 0..1
        float density = 0.5f;     // 0..1, 0.5 is the centre
        float timeRandom = 0.5f;  // 0..1, 0.5 = no randomisation
        float sizeRandom = 0.5f;  // 0..1, 0.5 = none; the tone control in delay mode
        float shapeRandom = 0.5f; // 0..1, 0.5 = none
        float pitchRandom = 0.5f; // 0..1, 0.5 = none
        float feedback = 0.0f;    // 0..1
        float dryWet = 0.5f;      // 0..1
        float reverb = 0.0f;      // 0..1
        int32_t quality = 3;      // 0..3 (clamped): dirty tape, clean tape, vintage digital, digital
        float inputGain = 0.0f;   // dB, -24..+12 (clamped)
        int32_t assignTarget = 0; // assignable modulation: 0 feedback, 1 dry/wet, 2 reverb,
                                  // 3 weighted by assignWeights
        float assignWeights[3] = {1.0f, 0.0f, 0.5f}; // feedback, dry/wet, reverb; 0..1
        bool triggerOutput = false;                  // the right output carries the trigger gate
        int32_t source = 0;                          // 0 stereo, 1 mono (left input only)
        bool modConnected[kModCount] = {};           // time, size, shape, pitch, density, assignable
        float modValue[kModCount] = {};              // same order, -1..1 nominal
        bool externalClock = false;                  // bit 0 of the gate bytes is a clock
        bool freeze = false;                         // hold the recording
        float pitch = 0.0f;                          // semitones, -128..128 (clamped)
        bool delayMode = false;                      // pitch-shifting taps instead of grains
        uint16_t chordMask = 0;  // allowed pitch classes, bit k = k semitones above the root
        int32_t chordRoot = 0;   // semitones
        float rateOffset = 0.0f; // trigger-rate offset, semitones
    };

    Engine();
    ~Engine();
    Engine(const Engine&) = delete; // owns the core's memory
    Engine& operator=(const Engine&) = delete;

    // Written by the plug-in before each process call, read on the audio thread only.
    Inputs inputs;

    // hostRate in Hz (clamped to 8000..768000); maxBlock is not needed. Restarts the codec path
    // and computes latency().
    void prepare(double hostRate, int maxBlock);

    // Level of the seed control; call before each process.
    void setSeedButton(bool pressed);

    // n host samples (any n >= 0). gate may be null; otherwise one byte per sample: bit 0 is the
    // clock (used when inputs.externalClock is set), bit 1 freezes the sample. The output lies in
    // -1 .. 0.999999.
    void process(const float* inL, const float* inR, float* outL, float* outR, const uint8_t* gate, int n);

    // Host samples the output lags the input by, the same at every quality; valid after prepare.
    int latency() const { return latency_; }
    double hostRate() const { return hostRate_; }
    uint64_t samplesProcessed() const { return samplesProcessed_; }
    // Codec rate of the quality the core is configured for, Hz.
    double codecRate() const;
    // Host samples of margin in the latency for the codec path at codecRate (Hz).
    long pipelineDelay(double codecRate) const;
    // Resampler kernel tables built so far; prepare builds all that restarts at its host rate need.
    int kernelBuilds() const { return inputResampler_.kernelBuilds() + outputResampler_.kernelBuilds(); }

    // Display outputs of the last process call.
    bool frozen() const { return frozen_.load(std::memory_order_relaxed); }
    bool activity() const { return activity_; }
    float inputLevel() const { return inputLevel_; } // 0..1

    // Any thread. Seconds of recording at the requested quality and source, for the time axis.
    float bufferSeconds() const;
    // Any thread. Grain starts this reader has not seen (see ReadGrainStarts); returns the count.
    int readGrains(Grain* out, int max, unsigned& cursor) const;
    // Any thread. Delay times (seconds) and levels of the current taps, at most max and 16;
    // returns the count, 0 in grain mode.
    int readTaps(float* times, float* levels, int max) const;

    // Any thread. The frozen recording as a 786448-byte snapshot (the magic, write position, quality,
    // mono flag, the raw memory), or empty when the recording is not held still.
    std::vector<uint8_t> saveFrozenBuffer() const;
    // Audio thread, between process calls. Restores a snapshot and restarts the codec (0.25 s of
    // silence). A snapshot of the wrong size or magic is ignored. Returns false only when a save is
    // copying the memory at this moment: the snapshot was not taken, hand it over again later.
    bool loadFrozenBuffer(const std::vector<uint8_t>& bytes);

private:
    friend struct EngineTestSeam; // tests: the control channels and the snapshot lock

    struct Core;

    void startCodec(bool resetGain);
    void monitorStateChange();
    void processBlock(const float* inL, const float* inR, const uint8_t* gate, float* outL, float* outR,
                      int n);
    mirel::SeedButtonState seedState();
    // Declares the recording memory still in the core's configuration.
    void declareStill();

    std::unique_ptr<Core> core_;

    double hostRate_ = 48000.0;
    int latency_ = 0;
    uint64_t samplesProcessed_ = 0;
    bool codecRunning_ = false;
    int codecBlock_ = 12;
    int startupBlocks_ = 0;

    GainControl gainControl_;
    PotChannel pots_[kPotCount];

    StereoResampler inputResampler_;
    StereoResampler outputResampler_;

    std::vector<float> codecInL_, codecInR_;
    int codecInFill_ = 0;
    GateQueue gates_;
    std::vector<float> outFifoL_, outFifoR_;
    int outFill_ = 0;

    float blockOutL_[kMaxCodecBlock] = {};
    float blockOutR_[kMaxCodecBlock] = {};
    uint8_t blockGate_[kMaxCodecBlock] = {};
    uint8_t clockFlags_[kMaxCodecBlock] = {};
    bool freezeFlags_[kMaxCodecBlock] = {};
    mirel::Frame<float> blockIn_[kMaxCodecBlock] = {};
    mirel::Frame<float> blockOut_[kMaxCodecBlock] = {};

    uint8_t clockRing_[256] = {};
    uint8_t clockIndex_ = 0;
    uint8_t clockState_ = 0;

    float modSmoothed_[kModCount] = {};
    float pitchSmoothed_ = 0.0f;

    bool seedLast_ = false;
    bool seedPressed_ = false;
    bool seedReleased_ = true;
    bool pressPending_ = false; // a press not yet shown to the core
    bool pressShown_ = false;   // the core saw the press start; show it held for one block at least

    std::atomic<bool> frozen_{false};
    bool activity_ = false;
    float inputLevel_ = 0.0f;

    // Requested quality and source as of the last process call, for bufferSeconds.
    std::atomic<int32_t> requestedQuality_{3};
    std::atomic<int32_t> requestedSource_{0};

    FrozenSnapshot snapshot_;
    int frozenRun_ = 0; // codec samples the core has run with every freeze flag set, up to the settling count
};

} // namespace mirelport
