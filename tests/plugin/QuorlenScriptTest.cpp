/*
 * Runs the entry script in a child bash and judges it by its exit code and what it prints.
 * runScript catches both streams in files inside a temporary folder, reads them, then deletes the
 * folder; expectUsage checks whichever stream should hold the usage. Asking for help prints it to
 * stdout, while giving no command prints it to stderr and fails.
 */
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
struct Run
{
    int exitCode;
    juce::String out, err;
};

// Runs the project's entry script with one argument (none when empty); no command here builds.
Run runScript(const juce::String& argument)
{
    // This picks an unused name without creating anything, so the folder is made next.
    const auto dir = juce::File::createTempFile("script");
    EXPECT_TRUE(dir.createDirectory());
    const auto out = dir.getChildFile("out.txt"), err = dir.getChildFile("err.txt");
    juce::String command = "'" QUORLEN_SOURCE_DIR "/quorlen'";
    if (argument.isNotEmpty())
        command << " " << argument;
    // With the streams sent to files there is no pipe to fill up and stall the script while the
    // test waits; stdin is empty, so a read ends at once.
    command << " >'" << out.getFullPathName() << "' 2>'" << err.getFullPathName() << "' </dev/null";
    juce::ChildProcess process;
    EXPECT_TRUE(process.start(juce::StringArray{"/bin/bash", "-c", command}, 0));
    EXPECT_TRUE(process.waitForProcessToFinish(30000));
    Run r{(int)process.getExitCode(), out.loadFileAsString(), err.loadFileAsString()};
    dir.deleteRecursively();
    return r;
}

// Every line of the usage names a command or continues the line above; no line of the script
// itself leaks into it.
void expectUsage(const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(text.trimEnd());
    ASSERT_GT(lines.size(), 5);
    for (const auto* command : {"render", "test", "install", "build", "help"})
        EXPECT_TRUE(text.contains("./quorlen " + juce::String(command))) << command;
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith("  ")) << "line " << i << ": " << lines[i];
    EXPECT_FALSE(text.contains("set -e"));
}
} // namespace

TEST(QuorlenScript, HelpPrintsTheUsageAndSucceeds)
{
    for (const auto* argument : {"help", "--help", "-h"})
    {
        SCOPED_TRACE(argument);
        const auto r = runScript(argument);
        EXPECT_EQ(r.exitCode, 0);
        expectUsage(r.out);
        EXPECT_TRUE(r.err.isEmpty()) << r.err;
    }
}

TEST(QuorlenScript, NoCommandShowsTheUsageAndAnUnknownOneFailsInOneLine)
{
    auto r = runScript("");
    EXPECT_NE(r.exitCode, 0);
    expectUsage(r.err);

    r = runScript("frobnicate");
    EXPECT_NE(r.exitCode, 0);
    // The final newline is trimmed first, so one found here means a second line.
    EXPECT_EQ(r.err.trimEnd().indexOfChar('\n'), -1) << r.err;
    EXPECT_TRUE(r.err.contains("unknown command: frobnicate")) << r.err;
}
