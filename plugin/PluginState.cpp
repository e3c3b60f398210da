// The host's saved state: the parameter tree as XML with the LFO links, pages and editor size,
// and while frozen the recording itself, inside the framework's binary XML wrapper.
#include "plugin/QuorlenProcessor.h"

#include "family/DocumentReader.h"

#include <cmath>

namespace
{
const char* const kFrozenTag = "frozen_buffer";

// The framework's memory-block text: the byte count in decimal, a dot, six bits per character.
// Its decoder sizes the block from that count before looking at anything else, so a count of -1
// throws and a huge one allocates gigabytes: only the one size a snapshot has gets decoded.
std::vector<uint8_t> decodeSnapshot(const juce::String& text)
{
    const int dot = text.indexOfChar('.');
    const auto count = text.substring(0, dot).trim();
    if (dot < 0 || count.isEmpty() || !count.containsOnly("0123456789") || count.length() > 12 ||
        (size_t)count.getLargeIntValue() != mirelport::Engine::kSnapshotBytes)
        return {};
    juce::MemoryBlock decoded;
    if (!decoded.fromBase64Encoding(text.trimStart()) ||
        decoded.getSize() != mirelport::Engine::kSnapshotBytes)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(decoded.getData());
    return {bytes, bytes + decoded.getSize()};
}

// A "PARAM" value of nan or inf would stay in the parameter, the glide and every later save: such
// an entry is dropped and loads as a missing one.
void dropNonFiniteValues(juce::XmlElement& root)
{
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagName("PARAM") && child->hasAttribute("value") &&
            !std::isfinite(child->getDoubleAttribute("value")))
            root.removeChildElement(child, true);
        child = next;
    }
}
} // namespace

void QuorlenProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    std::unique_ptr<juce::XmlElement> xml;
    {
        const juce::ScopedLock sl(stateLock);
        auto state = parameters.copyState();
        // A value set on the audio thread without the tree's knowledge (a plug-in format's port,
        // which may not lock) reaches the tree only later: the copy takes every current value.
        for (auto* p : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            {
                auto child = state.getChildWithProperty("id", ranged->getParameterID());
                const float value = parameters.getRawParameterValue(ranged->getParameterID())->load();
                if (child.isValid() && (float)(double)child.getProperty("value") != value)
                    child.setProperty("value", value, nullptr);
            }
        state.setProperty("lfoLinks", lfoBank.assignmentsToString(), nullptr);
        state.setProperty("lfoPages",
                          lfoPages[0].load(std::memory_order_acquire) +
                              2 * lfoPages[1].load(std::memory_order_acquire),
                          nullptr);
        state.setProperty("editorSize", editorSize.load(std::memory_order_acquire), nullptr);
        xml = state.createXml();
    }
    if (xml == nullptr)
        return;

    const auto snapshot = frozenToSave();
    if (!snapshot.empty())
        xml->createNewChildElement(kFrozenTag)
            ->addTextElement(juce::MemoryBlock(snapshot.data(), snapshot.size()).toBase64Encoding());
    copyXmlToBinary(*xml, destData);
}

void QuorlenProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Checks the wrapper's magic and stored length and reads the text through the bounded
    // reader; a state refused here, or one whose root is not ours, is ignored entirely, its
    // recording with it.
    if (sizeInBytes <= 0 || (size_t)sizeInBytes > kMaxStateBytes)
        return;
    auto xml = tessel::family::DocumentReader::xmlFromBinary(data, (size_t)sizeInBytes);
    const auto type = parameters.state.getType().toString();
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(type))
        return;

    // A state carries one recording: every frozen_buffer element leaves the tree (a stray one
    // would be saved again ahead of the real one), and the first that decodes is the recording.
    std::vector<uint8_t> frozen;
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase(kFrozenTag))
        {
            if (frozen.empty())
                frozen = decodeSnapshot(child->getAllSubText());
            xml->removeChildElement(child, true);
        }
        child = next;
    }

    {
        const juce::ScopedLock sl(stateLock);
        xml->setTagName(type);
        dropNonFiniteValues(*xml);
        const auto newState = juce::ValueTree::fromXml(*xml);

        // The framework sets every parameter the state lacks to its default: a state from before
        // the unipolar switches existed loads its LFOs as bipolar.
        parameters.replaceState(newState);
        lfoBank.assignmentsFromString(newState.getProperty("lfoLinks").toString());
        const int pages = (int)newState.getProperty("lfoPages", 0);
        lfoPages[0].store(pages & 1, std::memory_order_release);
        lfoPages[1].store((pages >> 1) & 1, std::memory_order_release);
        if (newState.hasProperty("editorSize"))
            editorSize.store((int)newState.getProperty("editorSize"), std::memory_order_release);
    }

    if (!frozen.empty())
        handOverFrozen(std::move(frozen));
}

std::vector<uint8_t> QuorlenProcessor::frozenToSave()
{
    // A recording handed over but not yet taken by the audio thread (a restore or a loaded sound
    // while the host runs no blocks) is what the next block plays: save that one.
    if (frozenWaiting.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(frozenLock);
        // Only what the engine would take: a snapshot's size and magic.
        if (frozenWaiting.load(std::memory_order_acquire) &&
            mirelport::FrozenSnapshot::matches(pendingFrozen))
            return pendingFrozen;
    }
    return engine.saveFrozenBuffer();
}

void QuorlenProcessor::handOverFrozen(std::vector<uint8_t> snapshot)
{
    std::lock_guard<std::mutex> lock(frozenLock);
    pendingFrozen = std::move(snapshot);
    frozenWaiting.store(true, std::memory_order_release);
}
