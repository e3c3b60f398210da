#pragma once

#include "dsp/DelayController.h"
#include "dsp/Frame.h"
#include "dsp/GranularProcessor.h"
#include "dsp/Parameters.h"
#include "dsp/PeakLimiter.h"
#include "dsp/Random.h"
#include "dsp/Reverb.h"
#include "dsp/TriggerGenerator.h"
#include "dsp/WowAndFlutter.h"

#include <cstddef>
#include <cstdint>

namespace mirel
{

// The DSP core's entry point: records the input, plays it back as grains or delay taps through the
// engine of the selected quality, fades between the two modes, gives the dry signal the converter's
// character, mixes, and finishes with wow and flutter (dirty tape only), reverb and two limiters.
class Processor
{
public:
    // Quality index; fixes the recording format, the codec rate and the buffer length.
    enum Media
    {
        MEDIA_DIRTY_TAPE = 0,      // mu-law 8-bit, 24 kHz
        MEDIA_CLEAN_TAPE = 1,      // 12-bit, grains at 24 kHz behind a 2x converter at 48 kHz
        MEDIA_VINTAGE_DIGITAL = 2, // 12-bit, 32 kHz
        MEDIA_DIGITAL = 3,         // 16-bit, 48 kHz
    };
    static constexpr int kMediaCount = 4;

    struct MixParameters
    {
        float feedback;     // 0..1
        float dryWet;       // 0..1
        float reverb;       // 0..1
        bool triggerOutput; // the right output carries the trigger gate instead of audio
    };

    // Largest block Process handles in one pass, codec samples; longer blocks are split. The engine
    // runs blocks of a quarter of a millisecond (6 to 12 samples).
    static constexpr size_t kMaxBlock = 24;

    Processor() = default;
    // Owns lines and a reverb over memory held by the caller.
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // blocks: three recording blocks of 262144 bytes; reverbMemory: 32768 words. Both are owned by
    // the caller, outlive the processor and are cleared here. Leaves the processor in grain mode at
    // MEDIA_DIGITAL, stereo.
    void Init(uint8_t** blocks, uint16_t* reverbMemory);

    // Selects the quality (clamped to 0..3) and the mono recording. Erases the recording and restarts
    // triggers, delay clock, limiters and reverb modulation for the new codec rate.
    void Configure(Media media, bool mono);

    // One block at the codec rate. gateFlags may be null (no clock); freeze holds n flags (null reads
    // as never frozen); out may alias in. The host hooks, when set, are read and written here.
    void Process(SeedButtonState state, const uint8_t* gateFlags, const bool* freeze,
                 const ModulatedParameter& density, const Parameters& parameters, const MixParameters& mix,
                 const Frame<float>* in, Frame<float>* out, size_t n);

    Media media() const { return media_; }
    bool mono() const { return mono_; }
    bool delayMode() const { return modeFade_ > 0.0f; }
    float modeFade() const { return modeFade_; } // -1.5..1.5; below 0 grain mode
    float dryLevel() const { return dryLevel_; } // mix gains reached at the end of the last block
    float wetLevel() const { return wetLevel_; }

    // Write position and fill counter of the recording in use (the line of the configured quality
    // and mono flag).
    int32_t recordingHead() const;
    int32_t recordingWritten() const;
    // After the memory has been loaded from a frozen snapshot: restores the write position (clamped
    // into the recording) and holds the recording frozen with the snapshot's saved frames.
    void RestoreFrozenRecording(int32_t head);

    using DigitalEngine = GranularProcessor<RESOLUTION_LINEAR_16, 192000, 1>;
    using VintageDigitalEngine = GranularProcessor<RESOLUTION_LINEAR_12, 256000, 1>;
    using CleanTapeEngine = GranularProcessor<RESOLUTION_LINEAR_12, 256000, 2>;
    using DirtyTapeEngine = GranularProcessor<RESOLUTION_MU_LAW_8, 384000, 1>;

    const DigitalEngine& digital() const { return digital_; }
    const VintageDigitalEngine& vintageDigital() const { return vintageDigital_; }
    const CleanTapeEngine& cleanTape() const { return cleanTape_; }
    const DirtyTapeEngine& dirtyTape() const { return dirtyTape_; }

private:
    void ProcessBlock(SeedButtonState state, const uint8_t* gateFlags, const bool* freeze,
                      const ModulatedParameter& density, const Parameters& parameters,
                      const MixParameters& mix, const Frame<float>* in, Frame<float>* out, size_t n);
    // Calls f with the engine of the configured quality (self is the processor, const or not).
    template <typename Self, typename F> static void ForSelected(Self& self, F&& f)
    {
        switch (self.media_)
        {
        case MEDIA_DIRTY_TAPE:
            f(self.dirtyTape_);
            break;
        case MEDIA_CLEAN_TAPE:
            f(self.cleanTape_);
            break;
        case MEDIA_VINTAGE_DIGITAL:
            f(self.vintageDigital_);
            break;
        case MEDIA_DIGITAL:
            f(self.digital_);
            break;
        }
    }

    DigitalEngine digital_;
    VintageDigitalEngine vintageDigital_;
    CleanTapeEngine cleanTape_;
    DirtyTapeEngine dirtyTape_;
    TriggerGenerator triggerGenerator_;
    DelayController delayController_;
    Media media_ = MEDIA_DIGITAL;
    bool mono_ = false;
    float modeFade_ = -1.5f; // -1.5..1.5: below 0 grain mode, above 0 delay mode
    float dryLevel_ = 0.0f;
    float wetLevel_ = 0.0f;
    WowAndFlutter wowAndFlutter_;
    Reverb reverb_;
    PeakLimiter outputLimiter_ = {0.5f, 0.5f, 0.0f, 0.9f};
    PeakLimiter finalLimiter_ = {0.5f, 0.5f, 0.0f, 0.9f};
    tarnlib::RandomState random_;       // every draw of this core comes from here
    uint8_t* blocks_[kBlockCount] = {}; // the recording memory, for reconfiguration

    // One block of scratch.
    TriggerGenerator::Output triggers_[kMaxBlock];
    DelayController::Output taps_[kMaxBlock];
    uint8_t gateOut_[kMaxBlock];
    Frame<float> dry_[kMaxBlock];
    bool noFreeze_[kMaxBlock] = {};
};

// Indexed by Processor::Media.
constexpr float kCodecRates[Processor::kMediaCount] = {24000.0f, 48000.0f, 32000.0f, 48000.0f}; // Hz
// Stereo buffer length in seconds; the 12-bit 24 kHz entry is the rounded 256000 / 24000.
constexpr float kBufferSeconds[Processor::kMediaCount] = {16.0f, 10.667f, 8.0f, 4.0f};
// Codec samples per core sample.
constexpr int kDecimation[Processor::kMediaCount] = {1, 2, 1, 1};

} // namespace mirel
