#pragma once

// A one-route HTTP server on the loopback address that a test starts and stops itself, for code
// that fetches from the network: no outside server, no network call leaves the machine.
#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <memory>

namespace testsupport
{
// A one-route HTTP server on 127.0.0.1 that the test owns: every request gets the same answer,
// or none at all while it stays quiet (the client then runs into its time-out).
class LoopbackFeed : private juce::Thread
{
public:
    LoopbackFeed() : juce::Thread("loopback feed")
    {
        // A client that hangs up mid-answer must not kill the test with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        listening = listener.createListener(0, "127.0.0.1");
        startThread();
    }
    ~LoopbackFeed() override
    {
        signalThreadShouldExit();
        stopThread(5000);
        listener.close();
    }

    bool isListening() const { return listening; }
    juce::String url() const { return "http://127.0.0.1:" + juce::String(listener.getBoundPort()) + "/versions.json"; }
    int requests() const { return count.load(); }

    void answer(int status, const juce::String& body)
    {
        const juce::ScopedLock sl(lock);
        quiet = false;
        this->status = status;
        this->body = body;
    }
    void stayQuiet()
    {
        const juce::ScopedLock sl(lock);
        quiet = true;
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (listener.waitUntilReady(true, 20) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client(listener.waitForNextConnection());
            if (client != nullptr)
                serve(*client);
        }
    }

    void serve(juce::StreamingSocket& client)
    {
        juce::String request;
        while (!request.contains("\r\n\r\n") && !threadShouldExit())
        {
            if (client.waitUntilReady(true, 20) != 1)
                continue;
            char buffer[1024];
            const int got = client.read(buffer, (int)sizeof(buffer), false);
            if (got <= 0)
                return;
            request += juce::String::fromUTF8(buffer, got);
        }
        ++count;

        bool silent;
        juce::String reply;
        {
            const juce::ScopedLock sl(lock);
            silent = quiet;
            const auto bytes = body.toUTF8();
            reply << "HTTP/1.1 " << status << (status == 200 ? " OK" : " Not Found") << "\r\n"
                  << "Content-Type: application/json\r\nContent-Length: " << (int)bytes.sizeInBytes() - 1
                  << "\r\nConnection: close\r\n\r\n"
                  << body;
        }
        if (silent)
        {
            // Hold the connection open until the client gives up or the test ends.
            char buffer[256];
            while (!threadShouldExit())
                if (client.waitUntilReady(true, 20) == 1 && client.read(buffer, (int)sizeof(buffer), false) <= 0)
                    return;
            return;
        }
        const auto bytes = reply.toUTF8();
        client.write(bytes.getAddress(), (int)bytes.sizeInBytes() - 1);
    }

    juce::StreamingSocket listener;
    bool listening = false;
    std::atomic<int> count{0};
    juce::CriticalSection lock;
    bool quiet = false;
    int status = 200;
    juce::String body = "{}";
};
} // namespace testsupport
