#include "ui/kit/FamilySettings.h"

#include "ui/kit/Palette.h"

namespace tessel::ui
{

FamilySettings::FamilySettings() : FamilySettings(defaultFile()) {}

FamilySettings::FamilySettings(const juce::File& path)
    : file(std::make_unique<juce::PropertiesFile>(path, options()))
{
}

FamilySettings::~FamilySettings()
{
    // The framework would save unsaved changes here; changes are only written when asked for.
    file->setNeedsToBeSaved(false);
}

bool FamilySettings::light() const
{
    return file->getBoolValue(lightKey, false);
}

juce::PropertiesFile::Options FamilySettings::options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "family";
    o.filenameSuffix = ".settings";
    o.folderName = "tessel";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.millisecondsBeforeSaving = -1; // never save on its own
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

juce::File FamilySettings::defaultFile()
{
#if JUCE_MAC
    return options().getDefaultFile();
#else
    // The framework would put the folder straight into the home directory on Linux.
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("tessel")
        .getChildFile("family.settings");
#endif
}

juce::String FamilySettings::colourKey(bool light, int token)
{
    return juce::String(light ? "riso.light." : "riso.dark.") + tokenName(token);
}

juce::String FamilySettings::colourText(juce::Colour colour)
{
    return juce::String::toHexString((int)(colour.getARGB() & 0xffffffu)).paddedLeft('0', 6).toLowerCase();
}

} // namespace tessel::ui
