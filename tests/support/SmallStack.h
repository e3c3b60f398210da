#pragma once

// Runs a piece of a test on a thread with a small stack, as some hosts give their threads: what
// recurses once per nesting level of a document overflows it.
#include <cstddef>
#include <functional>
#include <pthread.h>

namespace testsupport
{
// Returns false when the thread could not be started; body has run otherwise.
inline bool runOnSmallStack(const std::function<void()>& body, size_t stackBytes = 256 * 1024)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    const auto call = [](void* data) -> void*
    {
        (*static_cast<const std::function<void()>*>(data))();
        return nullptr;
    };
    const bool started =
        pthread_create(&thread, &attributes, call, const_cast<std::function<void()>*>(&body)) == 0;
    if (started)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return started;
}
} // namespace testsupport
