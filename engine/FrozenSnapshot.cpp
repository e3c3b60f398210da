/*
 * Encodes and decodes the snapshot header, and passes the recording between the audio thread and a
 * saving thread without the audio thread ever waiting. declareStill publishes the configuration
 * and then the flag; save copies while holding the mutex; reclaim clears the flag before the
 * memory may change again.
 */
#include "engine/FrozenSnapshot.h"

#include <cstring>

namespace mirelport
{

namespace
{

// Little-endian fields of the snapshot header.
void PutWord(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint8_t kMagic[4] = {'V', 'L', 'O', 'M'};

} // namespace

void FrozenSnapshot::writeHeader(uint8_t* bytes, int32_t writePosition, uint32_t quality, bool mono)
{
    std::memcpy(bytes, kMagic, 4);
    PutWord(bytes + 4, static_cast<uint32_t>(writePosition));
    PutWord(bytes + 8, quality);
    PutWord(bytes + 12, mono ? 1u : 0u);
}

bool FrozenSnapshot::matches(const std::vector<uint8_t>& bytes)
{
    return bytes.size() == kBytes && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

FrozenSnapshot::Header FrozenSnapshot::readHeader(const uint8_t* bytes)
{
    // The fields come back unchecked, so callers must bound them before using them as an index; a
    // nonzero mono word counts as mono.
    return {static_cast<int32_t>(GetWord(bytes + 4)), GetWord(bytes + 8), GetWord(bytes + 12) != 0};
}

bool FrozenSnapshot::reclaim()
{
    if (!still_.load(std::memory_order_relaxed))
        return true;
    // On failure still_ stays true, so the memory must be left alone and reclaim called again
    // later.
    if (!mutex_.try_lock())
        return false;
    // Relaxed is enough because the store is made under the mutex: a save that locks afterwards
    // sees false.
    still_.store(false, std::memory_order_relaxed);
    mutex_.unlock();
    return true;
}

void FrozenSnapshot::declareStill(int32_t writePosition, uint32_t quality, bool mono)
{
    writePosition_.store(writePosition, std::memory_order_relaxed);
    quality_.store(quality, std::memory_order_relaxed);
    mono_.store(mono ? 1u : 0u, std::memory_order_relaxed);
    // Stored last, so a save that reads true with acquire also sees the three values above.
    still_.store(true, std::memory_order_release);
}

std::vector<uint8_t> FrozenSnapshot::save(const uint8_t* memory, const std::atomic<bool>& frozen) const
{
    if (!frozen.load(std::memory_order_relaxed) || !still_.load(std::memory_order_relaxed))
        return {};
    std::vector<uint8_t> bytes(kBytes); // allocated before the audio thread can be held up
    const std::lock_guard<std::mutex> lock(mutex_);
    // Checked again because a reclaim may have succeeded during the allocation.
    if (!still_.load(std::memory_order_acquire) || !frozen.load(std::memory_order_relaxed))
        return {};
    writeHeader(bytes.data(), writePosition_.load(std::memory_order_relaxed),
                quality_.load(std::memory_order_relaxed), mono_.load(std::memory_order_relaxed) != 0);
    std::memcpy(bytes.data() + kHeaderBytes, memory, mirel::kRecordingBytes);
    return bytes;
}

} // namespace mirelport
