/*
 * Starts programs for tests in process groups of their own and reaps them, using POSIX calls. Both
 * ways in go through spawn: a Child runs in the background and is polled, waited for or killed
 * through its pid, while run blocks, reads stdout from a pipe and reaps the process itself. A
 * Child's pid is above zero only while it has a process left to reap. startXServer builds on Child
 * and tries display numbers until a server reports itself ready.
 */
#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport
{

namespace
{
// Inherited entries named in extra are dropped before the new ones are appended: with DISPLAY=:101
// in extra, an inherited DISPLAY=:0 is left out.
std::vector<std::string> environmentWith(const Child::Environment& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        const auto name = entry.substr(0, entry.find('='));
        if (extra.count(name) == 0)
            env.push_back(entry);
    }
    for (const auto& [name, value] : extra)
        env.push_back(name + "=" + value);
    return env;
}

// The pointers lead into the strings themselves, so the vector must outlive them unchanged; exec
// needs the null at the end.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

pid_t spawn(std::vector<std::string> argv, const Child::Environment& extra, int outFd, int errFd, int passFd)
{
    // Built before the fork: in the child of a threaded process another thread's heap lock may
    // stay held, so allocating there could hang.
    auto env = environmentWith(extra);
    auto args = pointers(argv);
    auto envp = pointers(env);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Child: own process group, so a kill reaches anything it starts.
    setpgid(0, 0);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    // dup2 clears close-on-exec on the copy, so output survives the exec although outFd itself was
    // opened with O_CLOEXEC.
    dup2(outFd >= 0 ? outFd : devNull, 1);
    dup2(errFd >= 0 ? errFd : devNull, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != passFd)
            close(fd);
    execvpe(args[0], args.data(), envp.data());
    // Reached only when the exec fails; _exit skips the exit handlers and buffered output copied
    // from the parent.
    _exit(127);
}
} // namespace

Child::~Child()
{
    kill();
}

bool Child::start(const std::vector<std::string>& argv, const Environment& extra, const juce::File& logFile,
                  int passFd)
{
    int out = -1;
    if (logFile != juce::File())
        out = open(logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid = spawn(argv, extra, out, out, passFd);
    if (out >= 0)
        close(out);
    status = -1;
    // True means the fork worked; a program that cannot be executed shows up later as exit status
    // 127.
    return pid > 0;
}

bool Child::running()
{
    if (pid <= 0)
        return false;
    int s = 0;
    const pid_t r = waitpid(pid, &s, WNOHANG);
    if (r == 0)
        return true;
    // Death by signal or a waitpid error gives -1. Clearing pid keeps later calls from signalling
    // a number the system may have reused.
    status = r == pid && WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    pid = -1;
    return false;
}

int Child::wait(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

void Child::kill()
{
    if (pid <= 0)
        return;
    ::kill(-pid, SIGTERM);
    // wait also returns -1 for a child that SIGTERM ended, but then pid is already cleared; a
    // time-out leaves it set.
    if (wait(2000) == -1 && pid > 0)
    {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        int s = 0;
        waitpid(pid, &s, 0);
        pid = -1;
    }
}

RunResult run(const std::vector<std::string>& argv, const Child::Environment& extra, int timeoutMs)
{
    int fds[2];
    RunResult result;
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = spawn(argv, extra, fds[1], -1, -1);
    // While the parent held the write end, read would never see end of file.
    close(fds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, (int)std::min<long long>(left, 100)) > 0)
        {
            const auto n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break; // closed: the command is done
            text.append(buffer, (size_t)n);
        }
    }
    close(fds[0]);
    int s = 0;
    // stdout can close before the process exits, so reaping polls up to the same deadline. A
    // time-out leaves exitCode at -1 but keeps the text read so far.
    for (;;)
    {
        const pid_t r = waitpid(pid, &s, WNOHANG);
        if (r == pid)
        {
            result.exitCode = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill(-pid, SIGKILL);
            waitpid(pid, &s, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.output = juce::String::fromUTF8(text.data(), (int)text.size());
    return result;
}

juce::String findProgram(const juce::String& name)
{
    const auto* path = std::getenv("PATH");
    for (const auto& dir : juce::StringArray::fromTokens(path != nullptr ? path : "/usr/bin:/bin", ":", ""))
    {
        const auto file = juce::File(dir).getChildFile(name);
        if (dir.isNotEmpty() && file.existsAsFile() && access(file.getFullPathName().toRawUTF8(), X_OK) == 0)
            return file.getFullPathName();
    }
    return {};
}

juce::String startXServer(Child& server, const juce::String& xvfb, const juce::File& dir, int w, int h)
{
    // Process 1234 gets base 134 and tries 134 to 173, so tests running side by side mostly begin
    // at different numbers.
    const int base = 100 + (int)(getpid() % 400);
    for (int n = base; n < base + 40; ++n)
    {
        if (juce::File("/tmp/.X11-unix/X" + juce::String(n)).exists() ||
            juce::File("/tmp/.X" + juce::String(n) + "-lock").exists())
            continue;
        // The server reports readiness (its display number) through a pipe.
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        server.start({xvfb.toStdString(), ":" + std::to_string(n), "-displayfd", std::to_string(fds[1]),
                      "-screen", "0", std::to_string(w) + "x" + std::to_string(h) + "x24", "-nolisten", "tcp",
                      "-fbdir", dir.getFullPathName().toStdString(), "-noreset"},
                     {}, dir.getChildFile("xvfb.log"), fds[1]);
        close(fds[1]);
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline && server.running())
        {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            // The number arrives one character at a time and ends with a newline; end of file
            // stops the loop too.
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty() && server.running())
            return ":" + juce::String(number);
        server.kill(); // taken meanwhile, or it failed: try the next one
    }
    return {};
}

} // namespace testsupport
