#pragma once

// Runs the framework's message loop inside a test, so timers and asynchronous calls fire on the
// test's (message) thread without modal loops.
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

namespace juce
{
// The framework's own dispatcher on Linux (its message loop calls it).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{
// Dispatches messages until done() is true or timeoutMs passed; returns done().
inline bool runMessageLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void runMessageLoopFor(int ms)
{
    runMessageLoopUntil([] { return false; }, ms);
}
} // namespace testsupport
