#pragma once

// Servers on the loopback address that a test starts and stops itself, for code that fetches from
// the network: no outside server, no network call leaves the machine.
#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>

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
    juce::String url() const
    {
        return "http://127.0.0.1:" + juce::String(listener.getBoundPort()) + "/versions.json";
    }
    int requests() const { return count.load(); }
    // Connections accepted, also those that never sent an HTTP request.
    int connections() const { return accepted.load(); }
    // Connections the client closed while the feed stayed quiet.
    int hangUps() const { return closed.load(); }

    void answer(int status, const juce::String& body)
    {
        const juce::ScopedLock sl(lock);
        quiet = false;
        this->status = status;
        this->body = body;
        location = {};
    }
    void redirect(const juce::String& to, int status = 302)
    {
        answer(status, {});
        const juce::ScopedLock sl(lock);
        location = to;
    }
    void stayQuiet()
    {
        const juce::ScopedLock sl(lock);
        quiet = true;
    }
    // Requests that arrive meanwhile wait for their answer until release(): the check stays in
    // flight for as long as the test needs.
    void hold() { held = true; }
    void release() { held = false; }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (listener.waitUntilReady(true, 20) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client(listener.waitForNextConnection());
            if (client == nullptr)
                continue;
            ++accepted;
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
        while (held.load() && !threadShouldExit())
            juce::Thread::sleep(2);

        bool silent;
        juce::String reply;
        {
            const juce::ScopedLock sl(lock);
            silent = quiet;
            const auto bytes = body.toUTF8();
            reply << "HTTP/1.1 " << status
                  << (status == 200           ? " OK"
                      : location.isNotEmpty() ? " Found"
                                              : " Not Found")
                  << "\r\n";
            if (location.isNotEmpty())
                reply << "Location: " << location << "\r\n";
            reply << "Content-Type: application/json\r\nContent-Length: " << (int)bytes.sizeInBytes() - 1
                  << "\r\nConnection: close\r\n\r\n"
                  << body;
        }
        if (silent)
        {
            // Hold the connection open until the client gives up or the test ends.
            char buffer[256];
            while (!threadShouldExit())
                if (client.waitUntilReady(true, 20) == 1 &&
                    client.read(buffer, (int)sizeof(buffer), false) <= 0)
                {
                    ++closed;
                    return;
                }
            return;
        }
        const auto bytes = reply.toUTF8();
        client.write(bytes.getAddress(), (int)bytes.sizeInBytes() - 1);
    }

    juce::StreamingSocket listener;
    bool listening = false;
    std::atomic<int> count{0}, accepted{0}, closed{0};
    std::atomic<bool> held{false};
    juce::CriticalSection lock;
    bool quiet = false;
    int status = 200;
    juce::String body = "{}";
    juce::String location;
};

// A loopback address where connecting never completes: the listener's accept queue holds one
// connection, which is kept there unaccepted, so the kernel drops every further SYN and a client
// waits in connect until its time-out.
class StalledConnect
{
public:
    StalledConnect()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        ready = listener >= 0 && filler >= 0 && bind(listener, (sockaddr*)&address, size) == 0 &&
                listen(listener, 0) == 0 && getsockname(listener, (sockaddr*)&address, &size) == 0 &&
                connect(filler, (sockaddr*)&address, size) == 0;
        port = ntohs(address.sin_port);
    }
    ~StalledConnect()
    {
        ::close(filler);
        ::close(listener);
    }
    StalledConnect(const StalledConnect&) = delete;
    StalledConnect& operator=(const StalledConnect&) = delete;

    bool isReady() const { return ready; }
    juce::String url() const { return "http://127.0.0.1:" + juce::String(port) + "/versions.json"; }

    // Whether a client is waiting in connect to this address (a socket in SYN_SENT towards it).
    bool clientWaiting() const
    {
        const auto remote =
            " 0100007F:" + juce::String::toHexString(port).paddedLeft('0', 4).toUpperCase() + " 02 ";
        std::ifstream table("/proc/net/tcp"); // reports a size of 0, so read it as a stream
        for (std::string line; std::getline(table, line);)
            if (juce::String(line).contains(remote))
                return true;
        return false;
    }

private:
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int filler = socket(AF_INET, SOCK_STREAM, 0);
    bool ready = false;
    int port = 0;
};
} // namespace testsupport
