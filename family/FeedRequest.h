#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>

namespace tessel::family
{
// One GET of a small document over http or https for a background thread: bounded in time and
// size, following redirects only to the address's own scheme (an https feed never lands on
// http), and cancellable from any thread at any moment, so the thread running it can always be
// joined at once instead of being waited for or killed.
class FeedRequest
{
public:
    struct Limits
    {
        int timeoutMs = 5000; // connecting, and a stalled transfer
        int maxRedirects = 3;
        size_t maxBytes = 64 * 1024;
    };

    FeedRequest() = default;

    // The body of a 200 answer that arrived whole, as the bytes the server sent (they are
    // untrusted: decode them with a checked reader); empty on any failure, on a redirect to
    // another scheme, on a body over the limit and once cancelled. Blocks the calling thread; one
    // call at a time.
    std::string get(const juce::String& url, const Limits& limits);

    // Any thread: a get() in progress returns at once, and every later one does too.
    void cancel();

private:
    bool isCancelled();

    std::mutex lock; // guards cancelled and active
    bool cancelled = false;
    // What cancel() interrupts while a get() runs: the transfer's curl multi handle on Linux, the
    // framework's stream elsewhere.
    void* active = nullptr;

    JUCE_DECLARE_NON_COPYABLE(FeedRequest)
};
} // namespace tessel::family
