#pragma once

#include <cstdint>
#include <vector>

namespace mirelport
{

// Host gate bytes, each held for the codec samples that fall within its host sample, queued
// until the codec blocks take them. Storage is allocated by the constructor.
class GateQueue
{
public:
    static constexpr int kCapacity = 32768; // bytes

    GateQueue() : bytes_(kCapacity, 0) {}

    // Empty, at phase 0; the last byte stays.
    void restart()
    {
        fill_ = 0;
        phase_ = 0.0;
    }
    // n host bytes (gate null: zeros) at ratio codec samples per host sample; what does not fit
    // in kCapacity is dropped.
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

} // namespace mirelport
