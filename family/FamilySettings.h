#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tessel::family
{

// The settings file shared by every plug-in of the family: the light/dark choice, the colours
// edited in the palette editor and the update check's switch. Within a process there is one
// instance per file (shared()), which every processor and editor uses. Other processes write the
// file too, so every write starts from the file as it is now; nothing is written behind the
// caller's back.
class FamilySettings : private juce::AsyncUpdater
{
public:
    // Told on the message thread: at once for a change made there, else once the message thread
    // gets to it.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // An edit through set or remove changed what properties() shows for the key.
        virtual void familySettingChanged(const juce::String& key) { juce::ignoreUnused(key); }
        // The properties were read from the file again (a reload, or the one before a write).
        virtual void familySettingsReloaded() {}
    };

    // The process's one instance for the file (the per-user one by default): made by the first
    // caller, shared while anyone holds it. Any thread.
    static std::shared_ptr<FamilySettings> shared(const juce::File& file = defaultFile());

    // An instance of its own on the file, as another process has it (tests, tools).
    explicit FamilySettings(const juce::File& file);

    ~FamilySettings() override;

    FamilySettings(const FamilySettings&) = delete;
    FamilySettings& operator=(const FamilySettings&) = delete;

    // Message thread.
    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

    // Reads are always fine; a write made here directly is lost at the next reload unless it is
    // saved first. Edits meant to survive reloads go through set and remove.
    juce::PropertySet& properties() { return values; }
    const juce::PropertySet& properties() const { return values; }

    const juce::File& file() const { return path; }

    // Writes properties() as they are (tools and tests; editors write through reloadAndWrite).
    // False when writing failed; the file on disk is then as it was.
    bool save();

    // Unsaved edits (the palette editor's live colours): visible at once through properties(),
    // kept across reloads, written by the next reloadAndWrite.
    void set(const juce::String& key, const juce::String& value);
    void remove(const juce::String& key);
    bool hasUnsavedEdits() const;

    // Reads the file as it is now: keys another process removed are gone, keys it added or
    // changed come in, and the unsaved edits stay on top. A missing or unreadable file reads as
    // empty, as does one that is not a settings document, is not a regular file or is larger
    // than kMaxFileBytes.
    void reload();

    // Reloads, applies change (which edits through set and remove), and writes the file when the
    // result differs from what was read; the unsaved edits are written with it. False only when
    // writing failed.
    bool reloadAndWrite(const std::function<void(FamilySettings&)>& change = {});

    // The title's light/dark switch: writes "light" on top of the file as it is now. Other
    // unsaved edits stay unsaved: the palette editor's colours wait for its own save.
    bool writeLight(bool light);

    // "light", default false: a fresh installation is dark.
    bool light() const;

    // The framework's description of the file (its name and folder, XML storage); the file itself
    // is read and written here, by the bounded reader and with checked writes.
    static juce::PropertiesFile::Options options();
    static juce::File defaultFile();

    static constexpr const char* lightKey = "light";
    // A few dozen colours and switches take a few kilobytes.
    static constexpr size_t kMaxFileBytes = 1024 * 1024;

private:
    juce::StringPairArray readFile() const;
    void applyEdits(juce::StringPairArray& properties) const;
    bool write(const juce::StringPairArray& properties) const;
    // Shows properties through values.
    void show(const juce::StringPairArray& properties);
    void notifyReloaded();
    void handleAsyncUpdate() override;

    const juce::File path;
    // Its own lock guards the values, which processors may read on the host's threads; it guards
    // edits too.
    juce::PropertySet values{false};
    std::map<juce::String, std::optional<juce::String>> edits; // key → new value, or removed
    juce::ListenerList<Listener> listeners;
};

} // namespace tessel::family
