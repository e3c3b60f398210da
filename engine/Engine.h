#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Frame.h"
#include "dsp/HostHooks.h"
#include "dsp/Parameters.h"
#include "dsp/Processor.h"
#include "engine/Grain.h"
#include "engine/StereoResampler.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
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
    static constexpr int kMaxCodecBlock = 24;   // codec samples; the largest block is 48000 / 4000 = 12
    static constexpr int kFifoSize = 32768;     // samples per channel of each FIFO
    static constexpr int kChunk = 1024;         // host samples handled per pass through the FIFOs
    static constexpr int kStartupBlocks = 1000; // silent codec blocks after a codec start: 0.25 s
    static constexpr int kClockDelay = 10;      // codec blocks by which the clock path is delayed
    static constexpr size_t kSnapshotHeader = 16;
    static constexpr size_t kSnapshotBytes = kSnapshotHeader + mirel::kRecordingBytes; // 786448
    static constexpr uint8_t kSnapshotMagic[4] = {'V', 'L', 'O', 'M'};                  // a snapshot's first bytes
    static constexpr size_t kWorkspaceWords = 32768; // the reverb's 16-bit delay memory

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

    // One control value as a quantised hardware knob delivers it, once per codec block.
    class PotChannel
    {
    public:
        enum Kind : int32_t
        {
            kUnipolar = 0,        // 0..1 passes through
            kBipolarDeadZone = 1, // -1..1, square law, +-0.03 dead zone around the centre
        };

        int32_t kind = kUnipolar;
        float state = 0.0f;        // one-pole smoothed value, the shape's range
        float coefficient = 0.05f; // smoothing per codec block, 0..1
        float output = 0.0f;       // value handed on
        float hysteresis = 0.0f;   // output dead band, 0 = none

        // x: the knob, 0..1 (clamped; NaN reads as 0). The result is in `output`.
        void Process(float x)
        {
            // A 16-bit converter: full scale reads 65535/65536, never 1.0.
            const int32_t q = x > 0.0f ? static_cast<int32_t>((x < 1.0f ? x : 1.0f) * 65535.0f) : 0;
            const float v = static_cast<float>(q) / 65536.0f;
            float y = v;
            if (kind == kBipolarDeadZone)
            {
                const float d = v - 0.5f;
                const float magnitude = (d < 0.0f ? -d : d) - 0.03f;
                // 4.255319 = 1 / (0.5 * 0.47): reaches +-1 at the ends of the travel.
                y = d * 4.255319f * (magnitude > 0.0f ? magnitude : 0.0f);
            }
            state += coefficient * (y - state);
            if (hysteresis == 0.0f)
            {
                output = state;
            }
            else if (state - output > hysteresis)
            {
                output = state - hysteresis;
            }
            else if (state - output < -hysteresis)
            {
                output = state + hysteresis;
            }
        }

        // Process, skipped while the channel rests: a run that gave back its state and output
        // unchanged does so again for the same knob value, state and output. kind, coefficient and
        // hysteresis are set before the first run.
        void Update(float x)
        {
            const uint32_t knob = Bits(x);
            const uint32_t was[2] = {Bits(state), Bits(output)};
            if (resting_ && knob == rest_[0] && was[0] == rest_[1] && was[1] == rest_[2])
                return;
            Process(x);
            rest_[0] = knob;
            rest_[1] = Bits(state);
            rest_[2] = Bits(output);
            resting_ = rest_[1] == was[0] && rest_[2] == was[1];
        }

        bool resting() const { return resting_; }

    private:
        static uint32_t Bits(float x)
        {
            uint32_t b;
            std::memcpy(&b, &x, sizeof b);
            return b;
        }

        bool resting_ = false;
        uint32_t rest_[3] = {}; // knob, state and output of the run that rested
    };

    // Input gain, input level follower and the converter's saturation, once per codec block.
    class GainControl
    {
    public:
        enum Mode : int32_t
        {
            kClipOnly = 0,
            kSaturate = 1,        // always saturate
            kSaturateByLevel = 2, // saturation fades in as the gained peak goes from 0.75 to 1.25
        };

        static constexpr float kMinGainDb = -24.0f;
        static constexpr float kMaxGainDb = 12.0f;

        float level = 0.0f;              // peak follower of the input before the gain, 0..1
        float gain = 1.0f;               // linear gain reached at the end of the last block
        float gainNow = 1.0f;            // linear gain of the last sample processed (for the meter)
        float saturation = 0.0f;         // saturation mix reached, 0..1
        int32_t mode = kClipOnly;        // Mode
        bool started = false;            // the gain has been set once; the first block jumps to it
        float release = 1.0f / 48000.0f; // release step of the level follower: 1 / codec rate

        // measure: update the level follower. gainDb: -24..+12 dB (clamped; NaN reads as -24).
        // mono: both channels take inL. n samples of each input become n frames in out.
        void Process(bool measure, float gainDb, bool mono, const float* inL, const float* inR,
                     mirel::Frame<float>* out, size_t n);
    };

    // Host gate bytes, each held for the codec samples that fall within its host sample, queued
    // until the codec blocks take them. Storage is allocated by the constructor.
    class GateQueue
    {
    public:
        GateQueue() : bytes_(kFifoSize, 0) {}

        // Empty, at phase 0; the last byte stays.
        void restart()
        {
            fill_ = 0;
            phase_ = 0.0;
        }
        // n host bytes (gate null: zeros) at ratio codec samples per host sample; what does not fit
        // in kFifoSize is dropped.
        void push(const uint8_t* gate, int n, double ratio);
        // n bytes from queue position from on; past the queued ones the last host byte holds.
        void read(int from, uint8_t* out, int n) const;
        // Drops up to n bytes from the front.
        void drop(int n);

        int size() const { return fill_; }
        double phase() const { return phase_; }
        uint8_t last() const { return last_; }
        const uint8_t* data() const { return bytes_.data(); }

    private:
        std::vector<uint8_t> bytes_;
        int fill_ = 0;
        double phase_ = 0.0;
        uint8_t last_ = 0;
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
    // Whether bytes have a snapshot's size and magic, the only ones loadFrozenBuffer takes.
    static bool isSnapshot(const std::vector<uint8_t>& bytes);
    // The kSnapshotHeader bytes that start a snapshot of a recording in this configuration.
    static void writeSnapshotHeader(uint8_t* bytes, int32_t writePosition, uint32_t quality, bool mono);

private:
    friend struct EngineTestSeam; // tests: the control channels and the snapshot lock

    struct Core;

    void startCodec(bool resetGain);
    void monitorStateChange();
    void processBlock(const float* inL, const float* inR, const uint8_t* gate, float* outL, float* outR,
                      int n);
    mirel::SeedButtonState seedState();
    // The audio thread takes back the right to change the recording memory after it was declared
    // still; false while a save is copying it.
    bool reclaimMemory();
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

    // Snapshot hand-over. The audio thread declares the memory still (release store) once the core
    // stops writing it and publishes the header beside it; before it changes the memory again it
    // must take snapshotMutex_ once with try_lock. A save copies only under that mutex and while
    // still_ is set, so it can never see a write.
    mutable std::mutex snapshotMutex_;
    std::atomic<bool> still_{false};
    std::atomic<int32_t> stillWritePosition_{0};
    std::atomic<uint32_t> stillQuality_{0};
    std::atomic<uint32_t> stillMono_{0};
    int frozenRun_ = 0; // codec samples the core has run with every freeze flag set, up to the settling count
};

} // namespace mirelport
