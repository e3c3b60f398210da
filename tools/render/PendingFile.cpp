/*
 * Writes go through a buffer into a temporary file, and the target's name changes hands only in
 * commit(), by a rename. The order is create(), then write() and setPosition() directly or through
 * stream(), then finish(), then commit(), which calls finish() itself. The first errno is kept in
 * one field that later writes and seeks test, so a caller may ignore single results and still get
 * the failure from finish(). The two free functions at the end look at paths only and touch no
 * pending file.
 */
#include "PendingFile.h"

#include "family/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn::render
{
namespace
{
constexpr size_t kBufferBytes = 1 << 16;

juce::String reason(int error)
{
    return juce::String::fromUTF8(std::strerror(error));
}

// The framework's writers see the pending file through this. Their own flush() only asks for
// what is buffered to be passed on; reaching the disk is PendingFile::finish()'s job.
class PendingStream : public juce::OutputStream
{
public:
    explicit PendingStream(PendingFile& file) : file(file) {}
    void flush() override {}
    bool setPosition(juce::int64 position) override { return file.setPosition(position); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write(const void* data, size_t size) override { return file.write(data, size); }

private:
    PendingFile& file;
};
} // namespace

PendingFile::PendingFile(const juce::File& target)
    : finalFile(target), temp(tessel::family::SafeFile::temporaryFor(target))
{
}

PendingFile::~PendingFile()
{
    // Still open here means finish() was never reached, as when a render stops early.
    if (fd >= 0)
        ::close(fd);
    // created is set only after our own open succeeded, so a file that already had the temporary
    // name is not removed.
    if (created && !committed)
        ::unlink(temp.getFullPathName().toRawUTF8());
}

juce::String PendingFile::create()
{
    // stat() follows links, so a link to a device is refused as well. A target that does not exist
    // yet is fine.
    struct stat existing = {};
    const bool exists = ::stat(finalFile.getFullPathName().toRawUTF8(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return "cannot write " + finalFile.getFullPathName() + ": not a regular file";
    // O_EXCL makes the open fail when the temporary name is taken, instead of writing into that
    // file.
    fd = ::open(temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return "cannot write in " + finalFile.getParentDirectory().getFullPathName() + ": " + reason(errno);
    created = true;
    // A replaced file keeps who may read it.
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return "cannot write " + finalFile.getFullPathName() + ": " + reason(errno);
    buffer.resize(kBufferBytes);
    return {};
}

bool PendingFile::fail()
{
    // Only the first failure is stored. EIO stands in when errno is 0, so error cannot stay 0
    // after a failure.
    if (error == 0)
        error = errno != 0 ? errno : EIO;
    return false;
}

bool PendingFile::flushBuffer()
{
    // The count is cleared before writing, so bytes of a failed write are not sent again.
    const size_t size = buffered;
    buffered = 0;
    return tessel::family::SafeFile::writeAll(fd, buffer.data(), size) || fail();
}

bool PendingFile::write(const void* data, size_t size)
{
    if (error != 0 || fd < 0)
        return fail();
    auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        // A full buffer is written out only when more bytes follow. From an empty buffer, 100000
        // bytes are copied as 65536, flushed, and the other 34464 stay buffered.
        if (buffered == buffer.size() && !flushBuffer())
            return false;
        const size_t n = std::min(size, buffer.size() - buffered);
        std::memcpy(buffer.data() + buffered, bytes, n);
        buffered += n;
        bytes += n;
        size -= n;
        position += (juce::int64)n;
    }
    return true;
}

bool PendingFile::setPosition(juce::int64 newPosition)
{
    if (error != 0 || fd < 0)
        return fail();
    if (newPosition == position)
        return true;
    // The buffered bytes belong at the old offset, so they must go out before the descriptor
    // moves.
    if (!flushBuffer())
        return false;
    if (::lseek(fd, (off_t)newPosition, SEEK_SET) != (off_t)newPosition)
        return fail();
    position = newPosition;
    return true;
}

std::unique_ptr<juce::OutputStream> PendingFile::stream()
{
    return std::make_unique<PendingStream>(*this);
}

juce::String PendingFile::finish()
{
    if (fd >= 0)
    {
        // A failed flushBuffer() has already recorded its error, so only a failing fsync() needs
        // fail() here.
        if (error == 0 && flushBuffer() && ::fsync(fd) != 0)
            fail();
        if (::close(fd) != 0 && error == 0)
            fail();
        // Cleared even if close() failed, so nothing closes the descriptor twice. A later
        // finish(), such as the one in commit(), skips this block and returns the same outcome.
        fd = -1;
        buffer = {};
    }
    else if (!created)
        error = error != 0 ? error : EBADF;
    if (error != 0)
        return "cannot write " + finalFile.getFullPathName() + ": " + reason(error);
    return {};
}

juce::String PendingFile::commit()
{
    if (auto problem = finish(); problem.isNotEmpty())
        return problem;
    // Checked again: something may have taken the target's name while the render ran.
    struct stat existing = {};
    const auto path = finalFile.getFullPathName();
    if (::stat(path.toRawUTF8(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return "cannot write " + path + ": not a regular file";
    if (::rename(temp.getFullPathName().toRawUTF8(), path.toRawUTF8()) != 0)
        return "cannot move the finished file to " + path + ": " + reason(errno);
    // The temporary name is gone after the rename, so the destructor has nothing to unlink.
    committed = true;
    return {};
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    struct stat sa = {}, sb = {};
    if (::stat(a.getFullPathName().toRawUTF8(), &sa) != 0 ||
        ::stat(b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    // An inode number is unique only within its device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::String checkWritable(const NamedFile& output, const std::vector<NamedFile>& reads)
{
    const auto path = output.file.getFullPathName();
    if (output.file.isDirectory())
        return output.what + " is a folder: " + path;
    // A FIFO or a device (also through a link) is never renamed over.
    struct stat existing = {};
    if (::stat(path.toRawUTF8(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return output.what + " is not a regular file: " + path;
    const auto folder = output.file.getParentDirectory();
    if (!folder.isDirectory())
        return "the folder of " + output.what + " does not exist: " + folder.getFullPathName();
    // The temporary file is created and renamed in this folder, so the folder's own permissions
    // count.
    if (::access(folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return "cannot write in the folder of " + output.what + ": " + folder.getFullPathName();
    // Unset options arrive as an empty File and are skipped. Comparing paths also catches files
    // that do not exist yet, for which isSameFile() returns false.
    for (const auto& read : reads)
        if (read.file != juce::File() && (read.file == output.file || isSameFile(read.file, output.file)))
            return output.what + " would overwrite " + read.what + ": " + path;
    return {};
}
} // namespace qn::render
