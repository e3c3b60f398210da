#pragma once

#include "dsp/Simd.h"

#include <cstddef>
#include <vector>

namespace mirelport
{

// Streaming arbitrary-ratio resampler for one stereo stream: a 32-tap Kaiser-windowed sinc read at
// 256 precomputed fractional phases, linearly interpolated between neighbouring phases. Input is pushed
// into a history, output is pulled as far as the history allows; the history is compacted only
// rarely, in large moves. When the step is a whole number of phases (equal rates, 2:1, 1:2) every
// read position falls exactly on a phase and the interpolation is skipped.
//
// Building a kernel table takes about a millisecond, too long for an audio callback, so the kernels
// a user will switch between can be prepared ahead; configure then only selects one.
//
// All storage is allocated by the constructor and prepareKernels; nothing else allocates.
class StereoResampler
{
public:
    static constexpr int kTaps = 32;
    static constexpr int kPhases = 256;          // fractional phases per input sample
    static constexpr int kRowFloats = 2 * kTaps; // a phase row: its kernel, then the step to the next row
    static constexpr int kTableFloats = kPhases * kRowFloats;
    static constexpr int kCapacity = 32768; // history per channel, samples
    static constexpr int kLookBack = 16;    // taps reach 15 samples back and 16 ahead of the read position
    static constexpr double kCompactAt = 16384.0; // read position beyond which pull compacts

    StereoResampler();

    StereoResampler(const StereoResampler&) = delete;
    StereoResampler& operator=(const StereoResampler&) = delete;

    // New rates (Hz, clamped to 1 .. 10 MHz), a kernel for the cutoff and a restart.
    void configure(double inputRate, double outputRate, double cutoff);

    // Kernel for a cutoff in cycles per input sample, clamped to 0.001 .. 0.5. Every phase row is
    // normalised to a DC gain of 1. A prepared kernel is only selected; any other cutoff is built in
    // place of the kernel in use.
    void buildTable(double cutoff);

    // Allocates: not for the audio thread. Replaces the prepared kernels by one for each distinct
    // cutoff of the n given, reusing the tables of those already there. The kernel in use stays
    // selected if it is among them, otherwise the first one is (configure picks the one it needs).
    void prepareKernels(const double* cutoffs, int n);

    // Kernel tables built so far, by any of the calls above.
    int kernelBuilds() const { return kernelBuilds_; }
    int kernelCount() const { return static_cast<int>(cutoffs_.size()); }

    // Zeroed history, with the look-back already in it: the first output is centred one input sample
    // before the first pushed sample.
    void restart();

    // Appends up to n samples per channel; what does not fit is dropped. Returns the number taken.
    int push(const float* inL, const float* inR, int n);

    // Produces up to maxOut samples per channel; returns how many.
    int pull(float* outL, float* outR, int maxOut);

    double inputRate() const { return inputRate_; }
    double outputRate() const { return outputRate_; }
    double step() const { return step_; } // input samples per output sample
    int count() const { return count_; }  // valid samples in the history
    double readPosition() const { return readPosition_; }
    // Phase row j (0 .. kPhases - 1): kTaps kernel values, then kTaps differences to row j + 1.
    const float* row(int j) const { return table_ + j * kRowFloats; }

    // Equal-rate and 1:2 outputs eight at a time where the CPU has eight-lane vectors (the
    // default), else four; the output is the same.
    void useWideVectors(bool wide) { wide_ = wide && tarnlib::EightLanesSupported(); }
    bool wideVectors() const { return wide_; }

private:
    void compact(int shift);
    size_t selected() const { return static_cast<size_t>(table_ - tables_.data()) / kTableFloats; }

    double inputRate_ = 48000.0;
    double outputRate_ = 48000.0;
    double step_ = 1.0;
    bool stepOnPhases_ = true; // step_ is a whole number of phases
    // Kernel tables of kPhases rows of kRowFloats, row j = fractional position j / kPhases; table s
    // was built for cutoffs_[s] and table_ is the one in use.
    std::vector<float> tables_;
    std::vector<double> cutoffs_;
    float* table_ = nullptr;
    int kernelBuilds_ = 0;
    std::vector<float> left_;
    std::vector<float> right_;
    int count_ = kLookBack;
    double readPosition_ = kLookBack - 1;
    bool wide_ = false;
};

} // namespace mirelport
