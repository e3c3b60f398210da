#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace tessel::ui
{

// The settings file shared by every plug-in of the family: the light/dark choice and the colours
// edited in the palette editor. Other instances and processes write it too, so callers reload
// before every write and save explicitly; nothing is written behind their back.
class FamilySettings
{
public:
    // The per-user file: ~/Library/Application Support/tessel/family.settings on macOS, the
    // user's application-data folder + tessel/family.settings elsewhere (~/.config on Linux).
    FamilySettings();

    // A settings file at the given place (tests, tools).
    explicit FamilySettings(const juce::File& file);

    ~FamilySettings();

    FamilySettings(const FamilySettings&) = delete;
    FamilySettings& operator=(const FamilySettings&) = delete;

    juce::PropertiesFile& properties() { return *file; }
    const juce::PropertiesFile& properties() const { return *file; }

    // "light", default false: a fresh installation is dark.
    bool light() const;

    static juce::PropertiesFile::Options options();
    static juce::File defaultFile();

    // "riso.light." or "riso.dark." followed by the token name, e.g. "riso.dark.key ink".
    static juce::String colourKey(bool light, int token);

    // The stored form of a colour: six lower-case hex digits RRGGBB.
    static juce::String colourText(juce::Colour colour);

    static constexpr const char* lightKey = "light";

private:
    std::unique_ptr<juce::PropertiesFile> file;
};

} // namespace tessel::ui
