#include "family/FeedRequest.h"

#if JUCE_LINUX
#include <curl/curl.h>
#include <dlfcn.h>

#include <string>

// Protocol lists as text (7.85) and detaching a pending name lookup on cleanup (7.87).
static_assert(LIBCURL_VERSION_NUM >= 0x075700, "the feed request needs libcurl 7.87 or later");
#endif

namespace tessel::family
{
namespace
{
// The address's scheme in lower case when it is one a feed may use, else empty.
juce::String feedScheme(const juce::String& url)
{
    const auto scheme = juce::URL(url).getScheme().toLowerCase();
    return scheme == "http" || scheme == "https" ? scheme : juce::String();
}

#if JUCE_LINUX
// A name lookup still running when a transfer is cancelled is left to finish on curl's own
// thread (CURLOPT_QUICK_EXIT), so the transfer ends at once instead of after the resolver's
// time-out. That thread runs only curl's code, which is therefore kept mapped for the rest of the
// process: a host may unload this plug-in, and curl with it, while the lookup is still waiting.
void prepareCurl()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       curl_global_init(CURL_GLOBAL_DEFAULT);
                       Dl_info info{};
                       if (dladdr(reinterpret_cast<void*>(&curl_multi_wakeup), &info) != 0 &&
                           info.dli_fname != nullptr)
                           dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
                   });
}

// The transfer's two handles, released in the order curl asks for.
struct Transfer
{
    Transfer() : multi(curl_multi_init()), easy(curl_easy_init()) {}
    // Once the easy handle is configured.
    bool add()
    {
        added = multi != nullptr && easy != nullptr && curl_multi_add_handle(multi, easy) == CURLM_OK;
        return added;
    }
    ~Transfer()
    {
        if (added)
            curl_multi_remove_handle(multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURLM* multi;
    CURL* easy;
    bool added = false;
};

struct Body
{
    std::string bytes;
    size_t limit;
};

size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto& body = *static_cast<Body*>(user);
    const size_t n = size * count;
    if (n > body.limit - body.bytes.size())
        return 0; // over the limit: curl ends the transfer with an error
    body.bytes.append(data, n);
    return n;
}

bool configure(CURL* easy, const std::string& url, const std::string& scheme,
               const FeedRequest::Limits& limits, Body& body)
{
    const long timeoutSeconds = std::max(1L, ((long)limits.timeoutMs + 999) / 1000);
    const auto agent = std::string("curl/") + curl_version_info(CURLVERSION_NOW)->version;
    // A redirect keeps the feed's scheme, so an https feed is never read over http. A stalled
    // transfer is one below 100 bytes a second for the whole time-out.
    return curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_MAXREDIRS, (long)limits.maxRedirects) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, (long)limits.timeoutMs) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeoutSeconds) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body) == CURLE_OK;
}
#endif
} // namespace

bool FeedRequest::isCancelled()
{
    const std::lock_guard<std::mutex> guard(lock);
    return cancelled;
}

#if JUCE_LINUX
// The framework's curl stream notices a cancel only when its wait on the socket times out (a fifth
// of a second here, up to a second), and its cancel() releases the handles on the caller's thread,
// waiting there for a pending name lookup. Here a cancel wakes the multi handle's poll at once and
// the handles are released on the thread that ran the transfer.
std::string FeedRequest::get(const juce::String& url, const Limits& limits)
{
    const auto scheme = feedScheme(url).toStdString();
    if (scheme.empty())
        return {};
    prepareCurl();
    Transfer transfer;
    Body body{{}, limits.maxBytes};
    if (transfer.easy == nullptr || !configure(transfer.easy, url.toStdString(), scheme, limits, body) ||
        !transfer.add())
        return {};
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (cancelled)
            return {};
        active = transfer.multi;
    }

    CURLcode result = CURLE_ABORTED_BY_CALLBACK; // until curl reports the transfer's end
    for (;;)
    {
        int running = 0;
        if (curl_multi_perform(transfer.multi, &running) != CURLM_OK)
            break;
        if (running == 0)
        {
            int left = 0;
            while (const CURLMsg* message = curl_multi_info_read(transfer.multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.easy)
                    result = message->data.result;
            break;
        }
        // A cancel after this check still ends the poll below: its wake-up stays pending.
        if (isCancelled() || curl_multi_poll(transfer.multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }
    {
        // Before the handles go, so cancel() never wakes a freed one.
        const std::lock_guard<std::mutex> guard(lock);
        active = nullptr;
    }

    long status = 0;
    if (result != CURLE_OK || curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status != 200)
        return {};
    return std::string(body.bytes.data(), body.bytes.size());
}

void FeedRequest::cancel()
{
    const std::lock_guard<std::mutex> guard(lock);
    cancelled = true;
    if (active != nullptr)
        curl_multi_wakeup(static_cast<CURLM*>(active));
}
#else
// The framework's stream cannot be told which schemes a redirect may use, so none is followed.
std::string FeedRequest::get(const juce::String& url, const Limits& limits)
{
    if (feedScheme(url).isEmpty())
        return {};
    juce::WebInputStream stream(juce::URL(url), false);
    stream.withConnectionTimeout(limits.timeoutMs).withNumRedirectsToFollow(0);
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (cancelled)
            return {};
        active = &stream;
    }

    juce::MemoryOutputStream body;
    bool ok = stream.connect(nullptr) && stream.getStatusCode() == 200;
    while (ok && !stream.isExhausted() && !isCancelled())
    {
        char buffer[4096];
        const int got = stream.read(buffer, (int)sizeof(buffer));
        if (got <= 0)
            break;
        body.write(buffer, (size_t)got);
        ok = body.getDataSize() <= limits.maxBytes;
    }
    // A transfer that stalled or was cut short is not exhausted.
    ok = ok && stream.isExhausted() && !stream.isError() && !isCancelled();
    {
        const std::lock_guard<std::mutex> guard(lock);
        active = nullptr;
    }
    return ok ? std::string(static_cast<const char*>(body.getData()), body.getDataSize()) : std::string();
}

void FeedRequest::cancel()
{
    const std::lock_guard<std::mutex> guard(lock);
    cancelled = true;
    if (active != nullptr)
        static_cast<juce::WebInputStream*>(active)->cancel();
}
#endif
} // namespace tessel::family
