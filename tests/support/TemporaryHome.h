#pragma once

// Points HOME at a fresh folder for as long as it lives, so the per-user files (family settings,
// patches, the update cache) of the code under test never touch the real user's.
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testsupport
{
class TemporaryHome
{
public:
    explicit TemporaryHome(const juce::String& tag)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("quorlen-" + tag + "-" + juce::Uuid().toString()))
    {
        if (const char* old = std::getenv("HOME"))
            previous = old;
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        setenv("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const juce::File& path() const { return folder; }

private:
    const juce::File folder;
    juce::String previous;
};
} // namespace testsupport
