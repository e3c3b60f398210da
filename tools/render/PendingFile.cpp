/*
 * Keeps output under a temporary name until it is finished, and checks paths before work starts. A
 * PendingFile picks a dot-prefixed, randomly numbered name beside the target; commit moves that
 * file to the target, and the destructor deletes it unless the move succeeded. checkWritable
 * returns the first problem it finds and uses isSameFile to catch an input reached through another
 * path.
 */
#include "PendingFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qn::render
{
PendingFile::PendingFile(const juce::File& target)
    : finalFile(target),
      temp(target.getSiblingFile("." + target.getFileName() + ".part-" +
                                 juce::String::toHexString(juce::Random::getSystemRandom().nextInt())))
{
}

PendingFile::~PendingFile()
{
    if (!committed)
        temp.deleteFile();
}

juce::String PendingFile::create()
{
    if (!temp.replaceWithData("", 0))
        return "cannot write in " + finalFile.getParentDirectory().getFullPathName();
    return {};
}

juce::String PendingFile::commit()
{
    if (!temp.moveFileTo(finalFile))
        return "cannot move the finished file to " + finalFile.getFullPathName();
    // Set after a successful move alone, so a failed one still leaves the temporary file to the
    // destructor.
    committed = true;
    return {};
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    // stat follows links, and device plus inode identify a file whatever its path; if either file
    // is missing the answer is false.
    struct stat sa = {}, sb = {};
    if (::stat(a.getFullPathName().toRawUTF8(), &sa) != 0 ||
        ::stat(b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::String checkWritable(const NamedFile& output, const std::vector<NamedFile>& reads)
{
    const auto path = output.file.getFullPathName();
    if (output.file.isDirectory())
        return output.what + " is a folder: " + path;
    const auto folder = output.file.getParentDirectory();
    if (!folder.isDirectory())
        return "the folder of " + output.what + " does not exist: " + folder.getFullPathName();
    // The folder is tested and not the file, as adding and renaming entries needs write and search
    // permission there.
    if (::access(folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return "cannot write in the folder of " + output.what + ": " + folder.getFullPathName();
    // An empty File stands for a path that was not given. Comparing paths also works when the
    // output does not exist yet, where isSameFile gives false.
    for (const auto& read : reads)
        if (read.file != juce::File() && (read.file == output.file || isSameFile(read.file, output.file)))
            return output.what + " would overwrite " + read.what + ": " + path;
    return {};
}
} // namespace qn::render
