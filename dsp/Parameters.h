#pragma once

#include <cstddef>
#include <cstdint>

namespace mirel
{

// Smooth random modulation between random targets; its owner sets `step`, the reading in
// RandomizedParameter::value advances it.
struct RandomWalkModulation
{
    float phase; // 0..1 between `from` and `to`
    float step;  // per-sample base increment of `phase`
    float from;  // previous target, -1..1
    float to;    // next target, -1..1
};

// One knob with its randomisation and modulation.
struct RandomizedParameter
{
    float base;   // knob value: 0..1 (time, size, shape) or semitones, bipolar (pitch)
    float amount; // -1..1: randomisation depth, its sign picks the flavour; with modulation
                  // connected, >= 0 is the modulation depth, < 0 a randomisation depth scaled by cv
    float cv;     // modulation value, already clamped by the engine
    bool cvConnected;

    // walk null: one-shot random reading; else a smooth walk advanced by n samples (the time
    // since the previous reading). range scales random offsets; clamp selects the unipolar form
    // and limits the result to [0, 1].
    float value(RandomWalkModulation* walk, size_t n, float range, bool clamp) const;

    // One-shot bipolar pitch reading (+-24 semitones times the depth), snapped to the chord of the
    // host hooks, returned as a playback ratio (1.0 = no transposition).
    float pitch_value() const;
};

// Snaps semitones to the nearest pitch class allowed by the host hooks' chord mask (ties go up).
// Returned unchanged when there are no hooks or the mask is 0.
float QuantizeToChord(float semitones);

// Control record the engine fills before every block.
struct Parameters
{
    RandomizedParameter time;  // 0 = newest material .. 1 = oldest; delay time in delay mode
    RandomizedParameter size;  // grain size and direction; base 1.0 selects delay mode, where
                               // its amount is the tone control
    RandomizedParameter shape; // grain envelope; tap envelope in delay mode
    RandomizedParameter pitch; // transposition, semitones
    bool singleGrain;          // always false here: grains are stolen round-robin
};

// Density control: knob 0..1 (0.5 is the centre) and its modulation (0 when not connected).
struct ModulatedParameter
{
    float value;
    float cv;
};

// Seed button, passed by value. Any state other than idle holds the seed gate high; a change from
// released to pressed is a press.
enum SeedButtonState
{
    SEED_BUTTON_IDLE = 0,
    SEED_BUTTON_PRESSED = 1,
    SEED_BUTTON_RELEASED = 2,
};

// Gate inputs arrive as one flag byte per sample: a rising sample carries 3, a high one 1, a
// falling one 4, a low one 0.
constexpr uint8_t kGateHigh = 1;
constexpr uint8_t kGateRising = 2;
constexpr uint8_t kGateFalling = 4;

// Storage format of the recording.
enum Resolution
{
    RESOLUTION_MU_LAW_8 = 0,  // 8-bit G.711 mu-law
    RESOLUTION_LINEAR_12 = 1, // 12-bit linear, two samples in three bytes
    RESOLUTION_LINEAR_16 = 2, // 16-bit linear
};

// Interpolation of fractional buffer reads.
enum Interpolation
{
    INTERPOLATION_HERMITE = 2, // 4-point Hermite
};

// What a grain does near the write head.
enum HeadCrossingPolicy
{
    HEAD_CROSSING_FADE = 0, // fade out over the last 256 samples before the head
};

} // namespace mirel
