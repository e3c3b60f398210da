/*
 * Keeps a settings file in memory as two layers: the properties last read from disk, and a map of
 * unsaved edits that is laid over them again after each reload. A reload runs in a fixed order:
 * read the file, apply the edits, show the result through the property set, notify listeners. The
 * property set's own lock guards both layers; disk access and listener calls made here take place
 * without it.
 */
#include "family/FamilySettings.h"

#include "family/DocumentReader.h"
#include "family/SafeFile.h"

#include <mutex>

namespace tessel::family
{

namespace
{
// The framework's settings document: <PROPERTIES> with one <VALUE name=".." val=".."/> per key.
constexpr const char* kFileTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
} // namespace

std::shared_ptr<FamilySettings> FamilySettings::shared(const juce::File& file)
{
    static std::mutex mutex;
    // Weak pointers keep this table from holding an instance alive. Expired entries are swept
    // before the lookup.
    static std::map<juce::String, std::weak_ptr<FamilySettings>> instances;
    const std::lock_guard<std::mutex> guard(mutex);
    for (auto it = instances.begin(); it != instances.end();)
        it = it->second.expired() ? instances.erase(it) : std::next(it);
    auto& slot = instances[file.getFullPathName()];
    auto instance = slot.lock();
    if (instance == nullptr)
    {
        // Built with the mutex held, so a second caller for the same file waits and gets this
        // instance, already loaded.
        instance = std::make_shared<FamilySettings>(file);
        slot = instance;
    }
    return instance;
}

FamilySettings::FamilySettings(const juce::File& file) : path(file)
{
    show(readFile());
}

FamilySettings::~FamilySettings()
{
    // An update still queued would otherwise call back into a destroyed object.
    cancelPendingUpdate();
}

bool FamilySettings::light() const
{
    return values.getBoolValue(lightKey, false);
}

void FamilySettings::set(const juce::String& key, const juce::String& value)
{
    bool changed = false;
    {
        const juce::ScopedLock sl(values.getLock());
        // Recorded even when the value is the same: setting "1" over "1" tells no listener, yet
        // leaves an unsaved edit that will override what a later reload finds.
        edits[key] = value;
        changed = !values.containsKey(key) || values.getValue(key) != value;
        values.setValue(key, value);
    }
    // Called after the lock is released, so a listener does not run with it held.
    if (changed)
        listeners.call([&key](Listener& l) { l.familySettingChanged(key); });
}

void FamilySettings::remove(const juce::String& key)
{
    bool changed = false;
    {
        const juce::ScopedLock sl(values.getLock());
        // An empty optional marks a removal. Merely erasing the entry would let the next reload
        // bring the key back from the file.
        edits[key] = std::nullopt;
        changed = values.containsKey(key);
        values.removeValue(key);
    }
    if (changed)
        listeners.call([&key](Listener& l) { l.familySettingChanged(key); });
}

bool FamilySettings::hasUnsavedEdits() const
{
    const juce::ScopedLock sl(values.getLock());
    return !edits.empty();
}

void FamilySettings::show(const juce::StringPairArray& properties)
{
    const juce::ScopedLock sl(values.getLock());
    values.getAllProperties() = properties;
}

void FamilySettings::notifyReloaded()
{
    // A processor made on a host's thread reloads too; views hear of it on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // A notification queued earlier from another thread is covered by the call below, so
        // listeners are not told twice.
        cancelPendingUpdate();
        listeners.call([](Listener& l) { l.familySettingsReloaded(); });
    }
    else
        triggerAsyncUpdate();
}

void FamilySettings::handleAsyncUpdate()
{
    listeners.call([](Listener& l) { l.familySettingsReloaded(); });
}

juce::StringPairArray FamilySettings::readFile() const
{
    // False makes keys case-sensitive, as in the property set. A name that occurs twice keeps its
    // last value.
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
        read.set(name, child != nullptr
                           ? child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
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
    juce::StringPairArray properties(false);
    {
        const juce::ScopedLock sl(values.getLock());
        // Copied under the lock and written outside it, so threads reading values do not wait for
        // the disk.
        properties = values.getAllProperties();
    }
    return write(properties);
}

void FamilySettings::applyEdits(juce::StringPairArray& properties) const
{
    // The lock is re-entrant, which writeLight relies on when it calls this and show while already
    // holding it.
    const juce::ScopedLock sl(values.getLock());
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
    show(properties);
    notifyReloaded();
}

bool FamilySettings::reloadAndWrite(const std::function<void(FamilySettings&)>& change)
{
    const auto onDisk = readFile();
    auto properties = onDisk;
    applyEdits(properties);
    show(properties);
    // Runs once the fresh values are shown and without the lock, so the callback sees the file's
    // state with the edits on top.
    if (change)
        change(*this);
    juce::StringPairArray result(false);
    {
        const juce::ScopedLock sl(values.getLock());
        // Cleared in the same locked step as the copy, so an edit arriving afterwards stays
        // recorded as unsaved.
        edits.clear();
        result = values.getAllProperties();
    }
    // A missing file reads as empty and could equal an empty result, so the existence check makes
    // sure it is still created.
    const bool written = (result == onDisk && path.existsAsFile()) || write(result);
    notifyReloaded();
    return written;
}

bool FamilySettings::writeLight(bool isLight)
{
    const juce::String value = isLight ? "1" : "0";
    auto properties = readFile();
    const bool unchanged =
        properties.containsKey(lightKey) && properties[lightKey] == value && path.existsAsFile();
    // Goes into the copy read from disk, not the shown values, which keeps other unsaved edits out
    // of the file.
    properties.set(lightKey, value);
    const bool written = unchanged || write(properties);
    {
        const juce::ScopedLock sl(values.getLock());
        // An older edit of this key would win over the new choice: with "0" pending and "1" just
        // written, applyEdits would show "0" again.
        edits.erase(lightKey);
        applyEdits(properties);
        show(properties);
    }
    notifyReloaded();
    return written;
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
