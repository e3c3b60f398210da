#include "family/PatchStore.h"

#include "family/DocumentReader.h"
#include "family/ReducedMotion.h"
#include "family/SafeFile.h"

#include <cmath>

namespace tessel::family
{
namespace
{
constexpr float kMorphStep = 0.05f;        // per tick: the morph completes on the 20th tick
constexpr int kMorphTickMs = 16;           // one display frame
constexpr float kMorphThreshold = 0.0005f; // smaller normalised changes just jump
constexpr int kMaxSegmentLength = 128;
// The state's and every patch file's name of the current patch; states and patches saved by
// older releases carry it under this name too.
constexpr const char* kNameProperty = "presetName";

void setWithGesture(juce::RangedAudioParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost(normalised);
    p.endChangeGesture();
}

juce::File systemDataRoot()
{
    const auto base = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    return base.getChildFile("Application Support");
#else
    return base;
#endif
}
} // namespace

PatchStore::PatchStore(juce::AudioProcessorValueTreeState& t, const juce::CriticalSection& lock,
                       const juce::String& name, juce::File root)
    : tree(t), stateLock(lock), pluginName(name), dataRoot(root == juce::File() ? systemDataRoot() : root)
{
    // A host restoring a state renames the patch on its own thread, under the state lock.
    const juce::ScopedLock sl(stateLock);
    tree.state.addListener(this);
    told = current();
}

PatchStore::~PatchStore()
{
    {
        // Once off the state's listeners under its lock, no host thread reaches the store.
        const juce::ScopedLock sl(stateLock);
        tree.state.removeListener(this);
    }
    cancelPendingUpdate();
    morpher.finish();
}

juce::File PatchStore::pluginFolder() const
{
    return dataRoot.getChildFile("tessel").getChildFile(pluginName);
}

juce::StringArray PatchStore::factoryNames() const
{
    juce::StringArray names("init");
    for (const auto& s : shipped)
        names.add(s.name);
    return names;
}

void PatchStore::loadFactory(int index)
{
    if (index >= 1 && index <= (int)shipped.size())
    {
        const auto& s = shipped[(size_t)index - 1];
        if (s.xml != nullptr && loadText(s.name, juce::String::fromUTF8(s.xml)))
            return;
    }
    loadInit();
}

juce::String PatchStore::current() const
{
    const juce::ScopedLock sl(stateLock);
    return tree.state.getProperty(kNameProperty, "init").toString();
}

void PatchStore::setCurrent(const juce::String& name)
{
    nameState(name);
    tellCurrent();
}

void PatchStore::nameState(const juce::String& patch)
{
    const juce::ScopedLock sl(stateLock);
    tree.state.setProperty(kNameProperty, patch, nullptr);
}

void PatchStore::tellCurrent()
{
    cancelPendingUpdate(); // the listeners hear the name as it is now
    told = current();
    listeners.call([this](Listener& l) { l.currentPatchChanged(told); });
}

void PatchStore::valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& property)
{
    if (property == juce::StringRef(kNameProperty) && changed == tree.state)
        triggerAsyncUpdate();
}

void PatchStore::valueTreeRedirected(juce::ValueTree&)
{
    triggerAsyncUpdate();
}

void PatchStore::handleAsyncUpdate()
{
    const auto name = current();
    if (name == told)
        return;
    told = name;
    listeners.call([this](Listener& l) { l.currentPatchChanged(told); });
}

std::vector<juce::RangedAudioParameter*> PatchStore::rangedParameters() const
{
    std::vector<juce::RangedAudioParameter*> list;
    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            list.push_back(ranged);
    return list;
}

void PatchStore::loadInit()
{
    for (auto* p : rangedParameters())
        setWithGesture(*p, p->getDefaultValue());
    nameState("init");
    if (onApply)
        onApply(juce::ValueTree("init"));
    tellCurrent();
}

bool PatchStore::load(const juce::String& name)
{
    migrateOldPatches();
    juce::MemoryBlock text;
    if (SafeFile::read(fileFor(name), kMaxPatchBytes, text).isNotEmpty())
        return false;
    return loadDocument(name, DocumentReader::xml(static_cast<const char*>(text.getData()), text.getSize()));
}

bool PatchStore::loadText(const juce::String& name, const juce::String& xml)
{
    return loadDocument(name, DocumentReader::xml(xml));
}

bool PatchStore::loadDocument(const juce::String& name, std::unique_ptr<juce::XmlElement> element)
{
    if (element == nullptr)
        return false;
    const auto patch = juce::ValueTree::fromXml(*element);
    if (!patch.isValid())
        return false;

    // As a host's saved state does, a patch sets every parameter: one it holds no value for (an
    // entry missing, without a value, or nan or inf, which would stick) loads as its default,
    // whatever was set before. Patches from before the unipolar switches load bipolar LFOs.
    for (auto* p : rangedParameters())
    {
        const auto value = patch.getChildWithProperty("id", p->paramID).getProperty("value");
        if (!value.isVoid() && std::isfinite((double)value))
            setWithGesture(*p, p->convertTo0to1((float)(double)value));
        else
            setWithGesture(*p, p->getDefaultValue());
    }
    nameState(name);
    if (onApply)
        onApply(patch);
    tellCurrent();
    return true;
}

bool PatchStore::save(const juce::String& name)
{
    const auto clean = cleanName(name);
    if (clean.isEmpty())
        return false;
    migrateOldPatches();
    const auto f = fileFor(clean);
    f.getParentDirectory().createDirectory(); // a failure shows as a failed write below

    std::unique_ptr<juce::XmlElement> xml;
    {
        // Named and copied in one step: a host restoring meanwhile cannot slip in between.
        const juce::ScopedLock sl(stateLock);
        nameState(clean);
        auto state = tree.copyState();
        for (const char* key : {"editorSize", "editorWidth", "uiScale"})
            state.removeProperty(key, nullptr);
        if (onCapture)
            onCapture(state);
        xml = state.createXml();
    }
    const bool written = xml != nullptr && SafeFile::write(f, xml->toString()).isEmpty();
    tellCurrent();
    if (written)
        listeners.call([](Listener& l) { l.patchFolderChanged(); });
    return written;
}

juce::String PatchStore::cleanName(const juce::String& name)
{
    juce::StringArray kept;
    for (auto segment : juce::StringArray::fromTokens(name.replaceCharacter('\\', '/'), "/", ""))
    {
        segment = segment.trim().removeCharacters("\"#@,;:<>*^|?\\/");
        // A leading "~" would name a home folder to the framework's file class (and to a shell).
        while (segment.startsWithChar('~'))
            segment = segment.substring(1).trimStart();
        const int length = segment.length();
        if (length > kMaxSegmentLength)
        {
            // Keep a short extension when there is one.
            const int dot = segment.lastIndexOfChar('.');
            if (dot > std::max(0, length - 12))
                segment = segment.substring(0, kMaxSegmentLength - (length - dot)) + segment.substring(dot);
            else
                segment = segment.substring(0, kMaxSegmentLength);
        }
        if (segment.isNotEmpty() && segment != "." && segment != "..")
            kept.add(segment);
    }
    return kept.joinIntoString("/");
}

juce::File PatchStore::fileFor(const juce::String& name) const
{
    // Built segment by segment and literally: the framework's child-file lookup would take a
    // leading "~" or "/" as a place outside the folder and resolve "..". Empty, "." and ".."
    // segments are dropped, so every result lies inside the folder; a name with nothing left
    // has no file.
    juce::StringArray segments;
    for (const auto& segment : juce::StringArray::fromTokens(name, "/\\", ""))
        if (segment.isNotEmpty() && segment != "." && segment != "..")
            segments.add(segment);
    if (segments.isEmpty())
        return {};
    return juce::File(folder().getFullPathName() + juce::File::getSeparatorString() +
                      segments.joinIntoString(juce::File::getSeparatorString()) + ".patch");
}

juce::File PatchStore::folder() const
{
    return pluginFolder().getChildFile("patches");
}

void PatchStore::migrateOldPatches()
{
    if (migrated)
        return;
    migrated = true;

    // Older releases said "preset": their folder and file extensions.
    const auto patches = folder();
    const auto legacy = pluginFolder().getChildFile("presets");
    bool moved = legacy.isDirectory() && !patches.exists() && legacy.moveFileTo(patches);
    if (patches.isDirectory())
        for (const auto& f : patches.findChildFiles(juce::File::findFiles, true, "*.preset;*.vexpreset"))
        {
            // Never replace a patch the user already has under the new extension.
            const auto renamed = f.withFileExtension(".patch");
            if (!renamed.exists() && f.moveFileTo(renamed))
                moved = true;
        }
    if (moved)
        listeners.call([](Listener& l) { l.patchFolderChanged(); });
}

void PatchStore::morph(const std::function<void()>& loadStep)
{
    morpher.finish();
    if (ReducedMotion::reduced())
    {
        if (loadStep)
            loadStep();
        return;
    }

    std::vector<Morpher::Item> snapshot;
    for (auto* p : rangedParameters())
        if (!p->isDiscrete() && !p->isBoolean())
            snapshot.push_back({p, p->getValue(), 0.0f});

    if (loadStep)
        loadStep();

    for (auto& item : snapshot)
    {
        item.to = item.parameter->getValue();
        if (std::fabs(item.to - item.from) < kMorphThreshold)
            continue;
        // The gesture stays open until the morph ends.
        item.parameter->beginChangeGesture();
        item.parameter->setValueNotifyingHost(item.from);
        morpher.items.push_back(item);
    }
    morpher.progress = 0.0f;
    if (!morpher.items.empty())
        morpher.startTimer(kMorphTickMs);
}

void PatchStore::Morpher::finish()
{
    stopTimer();
    for (const auto& item : items)
    {
        item.parameter->setValueNotifyingHost(item.to);
        item.parameter->endChangeGesture();
    }
    items.clear();
}

void PatchStore::Morpher::timerCallback()
{
    progress += kMorphStep;
    if (progress >= 1.0f)
    {
        finish();
        return;
    }
    const float t = juce::jlimit(0.0f, 1.0f, progress);
    const float e = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t); // ease-out cubic: fast first, slow last
    for (const auto& item : items)
        item.parameter->setValueNotifyingHost(item.from + e * (item.to - item.from));
}
} // namespace tessel::family
