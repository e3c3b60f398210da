/*
 * Exercises whole-file writes and bounded reads in a real folder, and the UTF-8 check on plain
 * bytes. Write and read report failure as text, with an empty string meaning success, so the tests
 * look at that text and then at what is left on disk or in the output block.
 */
#include "family/SafeFile.h"

#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using tessel::family::SafeFile;
using testsupport::FileSizeLimit;

namespace
{
class SafeFileTest : public ::testing::Test
{
protected:
    // Used for its unique path only: SetUp makes a folder there, and TearDown removes it with its
    // contents.
    juce::TemporaryFile scratch;
    juce::File dir;

    void SetUp() override
    {
        dir = scratch.getFile();
        ASSERT_TRUE(dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }
};

} // namespace

TEST_F(SafeFileTest, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    const auto target = dir.getChildFile("s.state");
    ASSERT_EQ(SafeFile::write(target, juce::String("old contents")), "");
    ::chmod(target.getFullPathName().toRawUTF8(), 0640);

    juce::MemoryBlock big(100000, true);
    {
        // The 100000 bytes do not fit under 4096, so this write fails; the limit ends with the
        // block, and the same write succeeds below.
        FileSizeLimit full(4096);
        const auto error = SafeFile::write(target, big.getData(), big.getSize());
        EXPECT_TRUE(error.startsWith("cannot write " + target.getFullPathName())) << error;
    }
    EXPECT_EQ(target.loadFileAsString(), "old contents");
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, "*"), 1) << "no temporary file left";

    ASSERT_EQ(SafeFile::write(target, big.getData(), big.getSize()), "");
    EXPECT_EQ(target.getSize(), 100000);
    struct stat info = {};
    ASSERT_EQ(::stat(target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
}

TEST_F(SafeFileTest, RefusesWhatIsNotARegularFileOrTooLarge)
{
    ASSERT_EQ(::mkfifo(dir.getChildFile("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    dir.getChildFile("folder").createDirectory();
    ASSERT_EQ(SafeFile::write(dir.getChildFile("small"), juce::String("12345")), "");

    struct Case
    {
        juce::File file;
        // Inclusive, in bytes: the five-byte file is refused at 4 and read at 5.
        size_t limit;
        const char* mentions; // empty: read
    };
    const Case cases[] = {
        {dir.getChildFile("fifo"), 100, "not a regular file"}, // would block without a writer
        {juce::File("/dev/zero"), 100, "not a regular file"},
        {dir.getChildFile("folder"), 100, "is a folder"},
        {dir.getChildFile("missing"), 100, "not found"},
        {dir.getChildFile("small"), 4, "too large"},
        {dir.getChildFile("small"), 5, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.getFullPathName());
        juce::MemoryBlock out;
        const auto error = SafeFile::read(c.file, c.limit, out);
        EXPECT_TRUE(juce::String(c.mentions).isEmpty() ? error.isEmpty() : error.contains(c.mentions))
            << error;
        // A refused read hands out no bytes, not even the first 4 of the file that is too large.
        EXPECT_EQ(out.getSize(), error.isEmpty() ? 5u : 0u);
    }

    // A rename would replace a fifo without ever opening it, so write has to refuse such a target
    // by its type.
    for (const auto& target : {dir.getChildFile("fifo"), juce::File("/dev/null"), dir.getChildFile("folder")})
        EXPECT_TRUE(SafeFile::write(target, juce::String("x")).contains("cannot write"))
            << target.getFullPathName();
    struct stat info = {};
    // Run with enough rights, a rename would leave a regular file at this path for the whole
    // system.
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "a device is never renamed over";
}

TEST(SafeFileText, AcceptsOnlyWellFormedUtf8)
{
    const std::pair<const char*, bool> cases[] = {
        {"plain", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", true},
        {"cut \xc3", false},
        {"cut \xe2\x82", false},
        {"stray \x80", false},
        {"overlong \xc0\xaf", false},
        {"surrogate \xed\xa0\x80", false},
        {"past the end \xf4\x90\x80\x80", false},
        {"\xff", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(SafeFile::isUtf8(text, std::strlen(text)), valid) << text;
    // The length is given by hand: strlen would stop at 1 and pass only the leading letter, which
    // is valid.
    EXPECT_FALSE(SafeFile::isUtf8("a\0b", 3)) << "a zero byte ends text early in the framework";
}
