#include "family/FamilySettings.h"

#include "family/DocumentReader.h"
#include "family/SafeFile.h"

namespace tessel::family
{

FamilySettings::FamilySettings() : FamilySettings(defaultFile()) {}

namespace
{
// The framework's settings document: <PROPERTIES> with one <VALUE name=".." val=".."/> per key.
constexpr const char* kFileTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
} // namespace

FamilySettings::FamilySettings(const juce::File& file) : path(file)
{
    values.getAllProperties() = readFile();
}

FamilySettings::~FamilySettings() = default;

bool FamilySettings::light() const
{
    return values.getBoolValue(lightKey, false);
}

void FamilySettings::set(const juce::String& key, const juce::String& value)
{
    edits[key] = value;
    values.setValue(key, value);
}

void FamilySettings::remove(const juce::String& key)
{
    edits[key] = std::nullopt;
    values.removeValue(key);
}

juce::StringPairArray FamilySettings::readFile() const
{
    juce::StringPairArray read(false);
    juce::MemoryBlock text;
    if (SafeFile::read(path, kMaxFileBytes, text).isNotEmpty())
        return read;
    const auto doc = DocumentReader::xml(static_cast<const char*>(text.getData()), text.getSize());
    if (doc == nullptr || !doc->hasTagName(kFileTag))
        return read;
    for (auto* e : doc->getChildWithTagNameIterator(kValueTag))
    {
        const auto name = e->getStringAttribute("name");
        if (name.isEmpty())
            continue;
        // The framework stores a value that looks like XML as a child element.
        const auto* child = e->getFirstChildElement();
        read.set(name, child != nullptr ? child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                        : e->getStringAttribute("val"));
    }
    return read;
}

bool FamilySettings::write(const juce::StringPairArray& properties) const
{
    if (path == juce::File() || path.isDirectory() || !path.getParentDirectory().createDirectory())
        return false;
    juce::XmlElement doc(kFileTag);
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* e = doc.createNewChildElement(kValueTag);
        e->setAttribute("name", properties.getAllKeys()[i]);
        e->setAttribute("val", properties.getAllValues()[i]);
    }
    return SafeFile::write(path, doc.toString()).isEmpty();
}

bool FamilySettings::save()
{
    return write(values.getAllProperties());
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
    values.getAllProperties() = properties;
}

bool FamilySettings::reloadAndWrite(const std::function<void(FamilySettings&)>& change)
{
    const auto onDisk = readFile();
    auto properties = onDisk;
    applyEdits(properties);
    values.getAllProperties() = properties;
    if (change)
        change(*this);
    edits.clear();
    if (values.getAllProperties() == onDisk && path.existsAsFile())
        return true;
    return write(values.getAllProperties());
}

bool FamilySettings::writeLight(bool isLight)
{
    return reloadAndWrite([isLight](FamilySettings& s) { s.set(lightKey, isLight ? "1" : "0"); });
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

} // namespace tessel::family
