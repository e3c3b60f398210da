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

void FamilySettings::set(const juce::String& key, const juce::String& value)
{
    edits[key] = value;
    file->setValue(key, value);
}

void FamilySettings::remove(const juce::String& key)
{
    edits[key] = std::nullopt;
    file->removeValue(key);
}

juce::StringPairArray FamilySettings::readFile() const
{
    // A second, short-lived handle: the framework's own reload only adds what it reads, so keys
    // removed from the file would live on in memory and come back with the next save.
    return juce::PropertiesFile(file->getFile(), options()).getAllProperties();
}

void FamilySettings::applyEdits(juce::StringPairArray& properties) const
{
    for (const auto& [key, value] : edits)
    {
        if (value)
            properties.set(key, *value);
        else
            properties.remove(juce::StringRef(key));
    }
}

void FamilySettings::reload()
{
    auto properties = readFile();
    applyEdits(properties);
    file->getAllProperties() = properties;
}

bool FamilySettings::reloadAndWrite(const std::function<void(FamilySettings&)>& change)
{
    const auto onDisk = readFile();
    auto properties = onDisk;
    applyEdits(properties);
    file->getAllProperties() = properties;
    if (change)
        change(*this);
    edits.clear();
    if (file->getAllProperties() == onDisk && file->getFile().existsAsFile())
    {
        file->setNeedsToBeSaved(false);
        return true;
    }
    return file->save();
}

bool FamilySettings::writeLight(bool isLight)
{
    return reloadAndWrite([isLight](FamilySettings& s) { s.set(lightKey, isLight ? "1" : "0"); });
}

bool FamilySettings::resetColours()
{
    return reloadAndWrite(
        [](FamilySettings& s)
        {
            for (int token = 0; token < tokenCount; ++token)
                for (bool variant : {false, true})
                    s.remove(colourKey(variant, token));
        });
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
