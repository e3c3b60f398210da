#pragma once

// Child processes for the window test: started with extra environment, bounded in time, and
// always killed and reaped, whatever happens in the test.
#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport
{

class Child
{
public:
    using Environment = std::map<std::string, std::string>;

    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts argv[0] (searched in PATH) with the extra variables set; its stdout and stderr go to
    // logFile (or /dev/null). passFd, when >= 0, stays open in the child under the same number.
    bool start(const std::vector<std::string>& argv, const Environment& extra, const juce::File& logFile = {},
               int passFd = -1);
    // Waits at most timeoutMs for the exit; the exit status, or -1 on time-out or signal.
    int wait(int timeoutMs);
    void kill();
    bool running();
    pid_t id() const { return pid; }

private:
    pid_t pid = -1;
    int status = -1;
};

struct RunResult
{
    int exitCode = -1; // -1: timed out or died
    juce::String output;
};

// Runs a command to its end (at most timeoutMs) and collects what it prints on stdout.
RunResult run(const std::vector<std::string>& argv, const Child::Environment& extra, int timeoutMs);

// The full path of a program found in PATH, empty if none.
juce::String findProgram(const juce::String& name);

// Starts an Xvfb server of our own (program path xvfb) on a free display well away from the usual
// ones (a process without a DISPLAY falls back to :0, and must not find it), w x h x 24, keeping
// its frame buffer in dir; returns the display name (":n") once the server is ready, or empty.
juce::String startXServer(Child& server, const juce::String& xvfb, const juce::File& dir, int w, int h);

} // namespace testsupport
