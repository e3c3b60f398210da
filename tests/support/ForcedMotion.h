/*
 * Sets an environment variable for the length of a scope and forgets the cached answer after each
 * change, so that neither the code under test nor a later test keeps an answer from the other
 * setting.
 */
#pragma once

#include "family/ReducedMotion.h"

#include <cstdlib>

namespace testsupport
{
// Forces the reduce-motion answer through the environment and restores it afterwards.
class ForcedMotion
{
public:
    explicit ForcedMotion(bool reduced) : ForcedMotion(reduced ? "1" : "0") {}
    explicit ForcedMotion(const char* value)
    {
        // Copied before the setenv below, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            previous = old;
        ::setenv(name, value, 1);
        tessel::family::ReducedMotion::forgetCachedAnswer();
    }
    ~ForcedMotion()
    {
        if (previous.isEmpty())
            ::unsetenv(name);
        else
            ::setenv(name, previous.toRawUTF8(), 1);
        tessel::family::ReducedMotion::forgetCachedAnswer();
    }
    ForcedMotion(const ForcedMotion&) = delete;
    ForcedMotion& operator=(const ForcedMotion&) = delete;

private:
    static constexpr const char* name = "TESSEL_REDUCE_MOTION";
    juce::String previous;
};
} // namespace testsupport
