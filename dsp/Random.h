#pragma once

#include <cstdint>

namespace tarnlib
{

// The generator state of one DSP core. Every random draw of a core (grains, trigger intervals,
// randomised knobs, delay mode, reverb and wow and flutter) comes from one sequence, so the order of
// draws inside a core is part of its sound. Each core owns its own state: instances running on
// different host threads never share one.
struct RandomState
{
    uint32_t state = 0x21; // start-up value of every core
};

// Linear congruential generator: state = state * 1664525 + 1013904223 (mod 2^32).
// Draws use the state that the innermost active Scope on the calling thread names; without one they
// use a per-thread fallback state (also starting at 0x21), which keeps free-standing code and tests
// deterministic.
class Random
{
public:
    // Binds a core's state to the calling thread for the duration of a Process call.
    class Scope
    {
    public:
        explicit Scope(RandomState& state) : previous_(current_) { current_ = &state; }
        ~Scope() { current_ = previous_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RandomState* previous_;
    };

    static uint32_t GetWord()
    {
        RandomState* s = current_ != nullptr ? current_ : &fallback_;
        s->state = s->state * 1664525u + 1013904223u;
        return s->state;
    }

    // state / 2^32 in [0, 1). The top 24 bits are taken so that the float can never round up to
    // 1.0 (a rounded conversion does so for the 128 largest states).
    static float GetFloat() { return static_cast<float>(GetWord() >> 8) * (1.0f / 16777216.0f); }

    // The state the next draw on this thread advances.
    static RandomState& State() { return current_ != nullptr ? *current_ : fallback_; }

private:
    // Initial-exec: a loaded plug-in module then gets these in every thread's static block,
    // instead of the lazy per-thread allocation that would happen on the audio thread's first draw.
    [[gnu::tls_model("initial-exec")]] static inline thread_local RandomState* current_ = nullptr;
    [[gnu::tls_model("initial-exec")]] static inline thread_local RandomState fallback_;
};

} // namespace tarnlib
