#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirelport
{

// Turns a decoded sound into a frozen-buffer snapshot (the format Engine::saveFrozenBuffer writes
// and Engine::loadFrozenBuffer restores), as if the recording had just taken it in: converted to the
// rate the recording runs at for the quality, encoded by the recording line's own write, the end of
// the sound just behind the write head. A sound longer than the recording keeps its last part; a
// shorter one has silence before it.
//
// Allocates and takes milliseconds: not for the audio thread.
class SoundSnapshot
{
public:
    static constexpr double kMinRate = 8000.0; // Hz, sound rates accepted
    static constexpr double kMaxRate = 768000.0;

    // A sound of one or two channels, samples -1..1 nominal (louder ones saturate as the recording
    // does; non-finite ones are silence).
    struct Sound
    {
        const float* left = nullptr;
        const float* right = nullptr; // null: one channel, heard on both sides
        int64_t frames = 0;
        double rate = 0.0; // Hz
        // Frames of the sound before `left`/`right` that the caller did not read (it may read just
        // the part framesNeeded asks for); they only count towards the status.
        int64_t framesBefore = 0;
    };

    enum class Status
    {
        kLoaded,  // the whole sound is in the recording
        kTrimmed, // only its last part fits
        kEmpty,   // no frames
        kBadRate, // the rate is not finite or outside kMinRate .. kMaxRate
    };

    struct Result
    {
        Status status = Status::kEmpty;
        std::vector<uint8_t> snapshot; // FrozenSnapshot::kBytes, empty unless loaded or trimmed
        int32_t frames = 0;            // recording frames (mono: samples) the sound fills
        int32_t length = 0;            // recording frames (mono: samples) of the buffer
        double seconds = 0.0;          // of the sound in the recording
        double soundSeconds = 0.0;     // of the whole sound, framesBefore included

        bool ok() const { return status == Status::kLoaded || status == Status::kTrimmed; }
    };

    // quality 0..3 (clamped), source 1 = mono (the two channels mixed), anything else stereo.
    static Result make(const Sound& sound, int quality, int source);

    // The loudest |sample| of either channel in each of `bins` equal stretches of the recording a
    // snapshot holds, oldest first; empty when the bytes are not a snapshot. Allocates.
    static std::vector<float> peaks(const std::vector<uint8_t>& snapshot, int bins);

    // Rate the recording runs at for a quality: the codec rate over its decimation, Hz.
    static double recordRate(int quality);
    // Frames (stereo) or samples (mono) the recording holds.
    static int32_t length(int quality, int source);
    // Frames at `rate` from the end of a sound that are enough to fill the recording: a caller
    // reading a long file needs no more (0 when the rate is not accepted).
    static int64_t framesNeeded(int quality, int source, double rate);
};

} // namespace mirelport
