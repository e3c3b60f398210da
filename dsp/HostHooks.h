#pragma once

#include <atomic>
#include <cstdint>

namespace mirel
{

// One grain start, as published for the display. Fields are relaxed atomics: a reader that has
// fallen a whole ring behind may read an entry while the core replaces it.
struct GrainEvent
{
    std::atomic<float> position; // 0..1, start position as a fraction of the buffer length
    std::atomic<float> ratio;    // signed playback ratio; negative = backwards
    std::atomic<float> duration; // seconds
    std::atomic<float> gain;     // amplitude
    std::atomic<float> pan;      // 0..1
};

// The record through which the engine passes chord and rate settings into the core and the core
// publishes its taps and grain starts. The engine owns it and points host_hooks at it around each
// Process call.
struct HostHooks
{
    static constexpr int kMaxTaps = 16;
    static constexpr uint32_t kGrainRingSize = 64;

    // Written by the engine on the audio thread before each block, read by the core.
    uint16_t chordMask = 0;  // allowed pitch classes, bit k = k semitones above the root (low 12 bits)
    int32_t chordRoot = 0;   // root offset, semitones
    float rateOffset = 0.0f; // trigger-rate offset, semitones

    // Written by the core every block, read by the display without a lock: each value is either
    // the old or the new one.
    std::atomic<int32_t> tapCount{0};         // 8 after a delay-mode block, 0 after a grain-mode block
    std::atomic<float> tapTimes[kMaxTaps]{};  // seconds
    std::atomic<float> tapLevels[kMaxTaps]{}; // gains

    // Ring of recent grain starts; grainCount counts every event ever written. An entry is
    // complete before the release store of grainCount; readers load it with acquire.
    GrainEvent grains[kGrainRingSize]{};
    std::atomic<uint32_t> grainCount{0};

    HostHooks() = default;
    HostHooks(const HostHooks&) = delete;
    HostHooks& operator=(const HostHooks&) = delete;

    // Single producer (the audio thread).
    void PublishGrain(float position, float ratio, float duration, float gain, float pan)
    {
        const uint32_t count = grainCount.load(std::memory_order_relaxed);
        GrainEvent& e = grains[count % kGrainRingSize];
        e.position.store(position, std::memory_order_relaxed);
        e.ratio.store(ratio, std::memory_order_relaxed);
        e.duration.store(duration, std::memory_order_relaxed);
        e.gain.store(gain, std::memory_order_relaxed);
        e.pan.store(pan, std::memory_order_relaxed);
        grainCount.store(count + 1, std::memory_order_release);
    }

    // Points host_hooks at a record for the lifetime of the scope (the engine's Process call).
    class Scope
    {
    public:
        explicit Scope(HostHooks* hooks);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        HostHooks* previous_;
    };
};

// Set by the engine just before Processor::Process and cleared right after, on the audio thread.
// When null the core skips every read (no quantisation, no rate offset) and writes nothing.
// Defined inline so that every access is a direct thread-local load, without the wrapper call an
// extern declaration costs. Initial-exec for the same reason as the random state: no lazy
// per-thread allocation on the audio thread inside a loaded module.
[[gnu::tls_model("initial-exec")]] inline thread_local HostHooks* host_hooks = nullptr;

inline HostHooks::Scope::Scope(HostHooks* hooks) : previous_(host_hooks)
{
    host_hooks = hooks;
}

inline HostHooks::Scope::~Scope()
{
    host_hooks = previous_;
}

} // namespace mirel
