#include "engine/GateQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirelport
{

void GateQueue::push(const uint8_t* gate, int n, double ratio)
{
    if (n <= 0)
        return;
    // Equal rates from phase 0: 0 + 1 reaches 1 and 1 - 1 is 0 again, one byte per host sample.
    if (ratio == 1.0 && phase_ == 0.0 && fill_ + n <= kCapacity)
    {
        if (gate != nullptr)
            std::memcpy(bytes_.data() + fill_, gate, static_cast<size_t>(n));
        else
            std::memset(bytes_.data() + fill_, 0, static_cast<size_t>(n));
        fill_ += n;
        last_ = gate != nullptr ? gate[n - 1] : 0;
        return;
    }
    // A ratio of at most 1 with 32 fractional bits or fewer, from a phase below 1 that has them too
    // (2:1, 4:1): every sum and difference below is exact in a double, so counting in units of 2^-32
    // gives the same phases, with at most one byte per host sample while the queue has room.
    constexpr double kUnit = 4294967296.0; // 2^32
    const double ratioUnits = ratio * kUnit;
    const double phaseUnits = phase_ * kUnit;
    if (ratio > 0.0 && ratio <= 1.0 && phase_ >= 0.0 && phase_ < 1.0 && fill_ + n <= kCapacity &&
        std::floor(ratioUnits) == ratioUnits && std::floor(phaseUnits) == phaseUnits)
    {
        const uint64_t step = static_cast<uint64_t>(ratioUnits);
        uint64_t units = static_cast<uint64_t>(phaseUnits);
        uint8_t* bytes = bytes_.data();
        int fill = fill_;
        for (int i = 0; i < n; ++i)
        {
            // Written either way; only a whole codec sample keeps it.
            bytes[fill] = gate != nullptr ? gate[i] : 0;
            units += step;
            fill += static_cast<int>(units >> 32);
            units &= 0xFFFFFFFFu;
        }
        fill_ = fill;
        phase_ = static_cast<double>(units) / kUnit;
        last_ = gate != nullptr ? gate[n - 1] : 0;
        return;
    }
    // Kept in locals: the byte stores would otherwise reload them from the object every sample.
    double phase = phase_;
    int fill = fill_;
    uint8_t byte = last_;
    uint8_t* bytes = bytes_.data();
    for (int i = 0; i < n; ++i)
    {
        byte = gate != nullptr ? gate[i] : 0;
        phase += ratio;
        while (phase >= 1.0)
        {
            if (fill >= kCapacity)
                break;
            bytes[fill++] = byte;
            phase -= 1.0;
        }
    }
    phase_ = phase;
    fill_ = fill;
    last_ = byte;
}

void GateQueue::read(int from, uint8_t* out, int n) const
{
    const int queued = std::clamp(fill_ - from, 0, n);
    if (queued > 0)
        std::memcpy(out, bytes_.data() + from, static_cast<size_t>(queued));
    std::memset(out + queued, last_, static_cast<size_t>(n - queued));
}

void GateQueue::drop(int n)
{
    const int used = std::min(n, fill_);
    std::memmove(bytes_.data(), bytes_.data() + used, static_cast<size_t>(fill_ - used));
    fill_ -= used;
}

} // namespace mirelport
