#pragma once

#include "dsp/DelayLine.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace mirelport
{

// The frozen recording as bytes, and its hand-over from the audio thread to a thread that saves
// it. A snapshot is a 16-byte header ("VLOM", then the write position, quality and mono flag as
// little-endian 32-bit words) followed by the raw recording memory.
//
// The audio thread declares the memory still (release store) once the core stops writing it and
// publishes the header beside it; before it changes the memory again it must reclaim it, which
// takes the mutex once with try_lock. A save copies only under that mutex and while the memory is
// still, so it can never see a write.
class FrozenSnapshot
{
public:
    static constexpr size_t kHeaderBytes = 16;
    static constexpr size_t kBytes = kHeaderBytes + mirel::kRecordingBytes; // 786448

    struct Header
    {
        int32_t writePosition;
        uint32_t quality;
        bool mono;
    };

    // The kHeaderBytes bytes that start a snapshot of a recording in this configuration.
    static void writeHeader(uint8_t* bytes, int32_t writePosition, uint32_t quality, bool mono);
    // Whether bytes have a snapshot's size and magic.
    static bool matches(const std::vector<uint8_t>& bytes);
    // The header of a snapshot that matches.
    static Header readHeader(const uint8_t* bytes);

    // Audio thread. Takes back the right to change the recording memory after it was declared
    // still; false while a save is copying it.
    bool reclaim();
    // Audio thread. The memory stays as it is, in this configuration, until it is reclaimed.
    void declareStill(int32_t writePosition, uint32_t quality, bool mono);
    bool still() const { return still_.load(std::memory_order_relaxed); }

    // Any thread. The mirel::kRecordingBytes of memory behind its header, copied while the memory
    // is still and frozen is set; empty otherwise.
    std::vector<uint8_t> save(const uint8_t* memory, const std::atomic<bool>& frozen) const;

private:
    friend struct EngineTestSeam; // tests: the lock a save holds

    mutable std::mutex mutex_;
    std::atomic<bool> still_{false};
    std::atomic<int32_t> writePosition_{0};
    std::atomic<uint32_t> quality_{0};
    std::atomic<uint32_t> mono_{0};
};

} // namespace mirelport
