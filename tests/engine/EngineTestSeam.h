#pragma once

#include "engine/Engine.h"

#include <mutex>

namespace mirelport
{
// What tests reach inside an engine: its control channels, and the lock a save holds while it
// copies the recording (held from another thread, it makes the audio thread find the engine busy).
struct EngineTestSeam
{
    // k in the order the inputs feed the channels: time, size, shape, timeRandom, sizeRandom,
    // shapeRandom, pitchRandom, density, feedback, dryWet, reverb.
    static const PotChannel& potChannel(const Engine& engine, int k) { return engine.pots_[k]; }
    static std::mutex& snapshotLock(Engine& engine) { return engine.snapshot_.mutex_; }
};
} // namespace mirelport
