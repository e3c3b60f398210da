/*
 * Reads and writes whole files through POSIX calls and reports trouble as one line of text or as
 * false. Reading goes from readText() through read() to openRegular(), which examines the opened
 * descriptor and not the path, so the file checked is the file read. Writing fills a new sibling
 * file, syncs it and renames it over the target as the last step; a failure on the way removes the
 * sibling. The system's error texts come from errno, which has to be used or saved before another
 * call can change it.
 */
#include "family/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel::family
{
namespace
{
juce::String reason()
{
    return juce::String::fromUTF8(std::strerror(errno));
}

} // namespace

bool SafeFile::writeAll(int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        // A write may take only part of the buffer, say 3000 of 5000 bytes; the loop then goes on
        // with the remaining 2000.
        const auto done = ::write(fd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
        {
            // A return of 0 sets no errno, so one is supplied here; otherwise the caller would
            // report a stale error.
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += done;
        size -= (size_t)done;
    }
    return true;
}

int SafeFile::openRegular(const juce::String& path, struct stat& info, OpenProblem& problem)
{
    problem = OpenProblem::none;
    info = {};
    const int fd =
        path.isEmpty() ? -1 : ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        problem = path.isEmpty() || errno == ENOENT || errno == ENOTDIR ? OpenProblem::missing
                                                                        : OpenProblem::unopenable;
        return -1;
    }
    if (::fstat(fd, &info) != 0)
        problem = OpenProblem::unopenable;
    else if (S_ISDIR(info.st_mode))
        problem = OpenProblem::folder;
    else if (!S_ISREG(info.st_mode))
        problem = OpenProblem::notRegular;
    if (problem != OpenProblem::none)
    {
        // close() may change errno, and read() still builds its message from it when fstat() has
        // failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

juce::File SafeFile::temporaryFor(const juce::File& target)
{
    // rename() cannot cross file systems, so the temporary file sits in the target's own folder.
    return target.getSiblingFile("." + target.getFileName() + ".part-" +
                                 juce::String::toHexString(juce::Random::getSystemRandom().nextInt()));
}

juce::String SafeFile::write(const juce::File& target, const void* data, size_t size)
{
    const auto path = target.getFullPathName();
    struct stat existing = {};
    const bool exists = ::stat(path.toRawUTF8(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return "cannot write " + path + ": not a regular file";

    const auto temp = temporaryFor(target);
    const auto tempPath = temp.getFullPathName();
    // O_EXCL makes the open fail when the random name is already taken, so another file is not
    // overwritten. The umask narrows 0666 for a new target.
    const int fd = ::open(tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return "cannot write " + path + ": " + reason();
    // A replaced file keeps who may read it.
    bool ok = (!exists || ::fchmod(fd, existing.st_mode & 07777) == 0) && writeAll(fd, data, size) &&
              ::fsync(fd) == 0;
    // Saved before close() can replace errno. An error from close() counts only if nothing failed
    // earlier, so the first cause is the one reported.
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
        ok = false, error = errno;
    // The rename swaps the name in one step, so anyone opening the target gets the whole old or
    // the whole new content. It has to follow fsync(), or a crash could leave the new name on data
    // that never reached the disk.
    if (ok && ::rename(tempPath.toRawUTF8(), path.toRawUTF8()) == 0)
        return {};
    if (ok)
        error = errno;
    ::unlink(tempPath.toRawUTF8());
    return "cannot write " + path + ": " + juce::String::fromUTF8(std::strerror(error));
}

juce::String SafeFile::write(const juce::File& target, const juce::String& utf8Text)
{
    return write(target, utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8());
}

juce::String SafeFile::read(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    const auto path = file.getFullPathName();
    struct stat info = {};
    SafeFile::OpenProblem opened;
    const int fd = openRegular(path, info, opened);
    juce::String problem;
    switch (opened)
    {
    case OpenProblem::none:
        break;
    case OpenProblem::missing:
        return "file not found: " + path;
    case OpenProblem::folder:
        return path + " is a folder";
    case OpenProblem::notRegular:
        return path + " is not a regular file";
    case OpenProblem::unopenable:
        return "cannot read " + path + ": " + reason();
    }
    // From here on failures set problem instead of returning, so that the descriptor is closed at
    // the end.
    if ((unsigned long long)info.st_size > maxBytes)
        problem = path + " is too large (" + juce::String((juce::int64)info.st_size) + " bytes, at most " +
                  juce::String((juce::int64)maxBytes) + ")";
    if (problem.isEmpty())
    {
        // One byte more than the size: a file that grows meanwhile is read only up to the bound.
        out.setSize((size_t)info.st_size + 1);
        size_t got = 0;
        while (got < out.getSize())
        {
            const auto n = ::read(fd, static_cast<char*>(out.getData()) + got, out.getSize() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                problem = "cannot read " + path + ": " + reason();
            if (n <= 0)
                break;
            got += (size_t)n;
        }
        // With maxBytes 100 and a 100-byte file that has grown since fstat(), got reaches 101 and
        // the file is refused.
        if (problem.isEmpty() && got > maxBytes)
            problem = path + " is too large (at most " + juce::String((juce::int64)maxBytes) + " bytes)";
        // Drops the spare byte, or everything after a failure, so out never holds a partial file
        // next to an error.
        out.setSize(problem.isEmpty() ? got : 0);
    }
    ::close(fd);
    return problem;
}

bool SafeFile::readText(const juce::File& file, size_t maxBytes, juce::String& out)
{
    juce::MemoryBlock bytes;
    out = {};
    if (read(file, maxBytes, bytes).isNotEmpty())
        return false;
    auto* text = static_cast<const char*>(bytes.getData());
    size_t size = bytes.getSize();
    if (size >= 3 && std::memcmp(text, "\xef\xbb\xbf", 3) == 0)
        text += 3, size -= 3;
    if (!isUtf8(text, size))
        return false;
    // The block has no terminating zero, so the length must go along with the pointer.
    out = juce::String::fromUTF8(text, (int)size);
    return true;
}

// Takes one sequence per round: the lead byte gives the number of continuation bytes and the first
// bits of the value, and each continuation byte adds six more. C3 A9 starts with 3 and becomes 3 *
// 64 + 41 = 233, which passes; C0 80 becomes 0, below the lowest value for two bytes, and is
// refused. Empty input counts as well-formed.
bool SafeFile::isUtf8(const char* text, size_t size)
{
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < size;)
    {
        const unsigned c = b[i];
        size_t extra = 0;
        unsigned lowest = 0, value = 0;
        if (c < 0x80)
            extra = 0, value = c;
        else if ((c & 0xe0) == 0xc0)
            extra = 1, lowest = 0x80, value = c & 0x1f;
        else if ((c & 0xf0) == 0xe0)
            extra = 2, lowest = 0x800, value = c & 0x0f;
        else if ((c & 0xf8) == 0xf0)
            extra = 3, lowest = 0x10000, value = c & 0x07;
        else
            return false;
        // Has to come before the loop below, which reads b[i + k] without a bounds check. As i <
        // size, the subtraction cannot wrap.
        if (c == 0 || extra > size - i - 1)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((b[i + k] & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (b[i + k] & 0x3f);
        }
        // Overlong forms, surrogates and values past the last code point.
        if (value < lowest || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
            return false;
        i += extra + 1;
    }
    return true;
}
} // namespace tessel::family
