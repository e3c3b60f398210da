#pragma once

namespace mirel
{

// The DSP core's entry point.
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
};

// Indexed by Processor::Media.
constexpr float kCodecRates[Processor::kMediaCount] = {24000.0f, 48000.0f, 32000.0f, 48000.0f}; // Hz
// Stereo buffer length in seconds; the 12-bit 24 kHz entry is the rounded 256000 / 24000.
constexpr float kBufferSeconds[Processor::kMediaCount] = {16.0f, 10.667f, 8.0f, 4.0f};
// Codec samples per core sample.
constexpr int kDecimation[Processor::kMediaCount] = {1, 2, 1, 1};

} // namespace mirel
