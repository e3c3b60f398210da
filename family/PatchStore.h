#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>
#include <vector>

namespace tessel::family
{
// A plug-in's patches: the built-in initial patch "init", factory patches compiled into the
// program and the user's ".patch" files below a per-plug-in folder. Loads and saves the parameter
// tree's state and morphs continuous parameters toward a newly chosen patch. Message thread; the
// state's name and its copies are taken under the owner's state lock, so a host saving or
// restoring on another thread at the same time sees either the old or the new state.
class PatchStore : private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    // Told on the message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A patch was loaded, saved, reset or named here (at once), or the state's name changed
        // otherwise, as when the host restores a state (once the message thread gets to it).
        virtual void currentPatchChanged(const juce::String& name) { juce::ignoreUnused(name); }
        // A patch file was written, or patches of older releases were moved into the folder.
        virtual void patchFolderChanged() {}
    };

    struct Shipped
    {
        juce::String name;
        const char* xml = nullptr; // UTF-8 XML text compiled into the program
    };

    // dataRoot is the per-user application-data folder the maker's folder "tessel" sits in; empty
    // means the system's (~/Library/Application Support on macOS, ~/.config on Linux).
    // stateLock is the owner's lock around every read and write of the tree's state object: the
    // host may save or restore the state on its own thread while the store names or saves a
    // patch here (the tree's own lock is private to the framework). Never the audio thread's.
    PatchStore(juce::AudioProcessorValueTreeState& tree, const juce::CriticalSection& stateLock,
               const juce::String& pluginName, juce::File dataRoot = {});
    ~PatchStore() override;

    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

    // A patch is a few kilobytes of parameters and links; larger files are refused unread.
    static constexpr size_t kMaxPatchBytes = 1024 * 1024;

    juce::File pluginFolder() const;
    // "init", then the factory patches in order.
    juce::StringArray factoryNames() const;
    // Index into factoryNames(); 0, an unknown index or a factory text that fails loads "init".
    void loadFactory(int index);
    // The factory patches' texts, in the order of factoryNames() after "init".
    const std::vector<Shipped>& factoryTexts() const { return shipped; }
    // The current patch name, "init" when none was loaded, saved or reset.
    juce::String current() const;
    // Every parameter to its default, links cleared.
    void loadInit();
    // A user patch by its name relative to folder(); false when missing or unreadable. Moves the
    // patches of older releases into place first.
    bool load(const juce::String& name);
    // Parses a patch text and sets every parameter it names; false (and no change) when it is not
    // a value tree. Missing unipolar switches load as bipolar.
    bool loadText(const juce::String& name, const juce::String& xml);
    // Writes the current settings under the cleaned name; false when it cleans to nothing or
    // writing fails. Moves the patches of older releases into place first.
    bool save(const juce::String& name);

    // pluginFolder()/"patches".
    juce::File folder() const;
    // Moves the patches of older releases into folder(): the "presets" folder when there is no
    // "patches" folder yet, and ".preset" and ".vexpreset" files to ".patch" where no such patch
    // exists. Only the first call of a store looks; load(), save() and the patch bar call it
    // before they use the folder.
    void migrateOldPatches();
    // The file of a patch name, "/" separating sub-folders.
    juce::File fileFor(const juce::String& name) const;
    // Names the current patch and tells the listeners.
    void setCurrent(const juce::String& name);
    // Turns a typed name into a safe relative path: no reserved characters, no empty, "." or ".."
    // segments, at most 128 characters per segment.
    static juce::String cleanName(const juce::String& name);

    // Runs loadStep; continuous parameters then travel from their old to their new values over
    // 20 ticks of 16 ms as host gestures. Choices and switches change at once, and everything does
    // when the system asks for reduced motion. A morph still running is first completed at its
    // targets.
    void morph(const std::function<void()>& loadStep);
    bool morphing() const { return morpher.isTimerRunning(); }

    std::function<void(juce::ValueTree&)> onCapture;               // adds data to a state about to be saved
    std::function<void(const juce::ValueTree&)> onApply;           // after a patch has been loaded
    std::vector<std::pair<juce::String, juce::File>> extraFolders; // offered for revealing

protected:
    std::vector<Shipped> shipped;

private:
    class Morpher : public juce::Timer
    {
    public:
        struct Item
        {
            juce::RangedAudioParameter* parameter = nullptr;
            float from = 0.0f, to = 0.0f; // normalised
        };

        void timerCallback() override;
        // Stops, sets every item to its target and ends its gesture.
        void finish();

        std::vector<Item> items;
        float progress = 0.0f; // 0 … 1
    };

    std::vector<juce::RangedAudioParameter*> rangedParameters() const;
    bool loadDocument(const juce::String& name, std::unique_ptr<juce::XmlElement> element);
    // Sets the state's name; the caller tells the listeners.
    void nameState(const juce::String& patch);
    void tellCurrent();

    // Any thread that changes the state (a host restoring it holds the state lock).
    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeRedirected(juce::ValueTree& redirected) override;
    // The message thread, after a change of the state from elsewhere.
    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState& tree;
    const juce::CriticalSection& stateLock;
    const juce::String pluginName;
    const juce::File dataRoot;
    bool migrated = false;
    Morpher morpher;
    juce::ListenerList<Listener> listeners;
    juce::String told; // the name the listeners last heard

    JUCE_DECLARE_NON_COPYABLE(PatchStore)
};
} // namespace tessel::family
