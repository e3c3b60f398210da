/*
 * Turns raw parameter handles into glided values that LFOs swing, and carries link edits from the
 * message thread to the audio thread. An edit changes linkMap, then rebuild() flattens the map
 * into a staged table sorted by handle and raises linkVersion. takeOverLinks() copies that table
 * into the live one, which value() searches on each read. advance() steps the oscillators and
 * publishes the outputs and depths that value() applies from then on. Locks are taken in one
 * order, linksLock before stageLock, and the audio-thread methods touch only stageLock, without
 * waiting for it.
 */
#include "plugin/LfoBank.h"

#include "plugin/ParameterIds.h"

#include <algorithm>
#include <functional>

namespace tessel::lfo
{
namespace
{
constexpr float kGlideStepLimit = 0.999f; // float parameters with a coarser step are not glided

// Reads a parameter with neither glide nor LFO swing, which advance() wants for the sync and uni
// switches. A parameter the tree does not have leaves a null handle and reads as 0.
float load(const std::atomic<float>* handle)
{
    return handle != nullptr ? handle->load(std::memory_order_relaxed) : 0.0f;
}
} // namespace

Bank::Bank(juce::AudioProcessorValueTreeState& t, int lfoCount)
    : tree(t), count(juce::jlimit(1, kMaxLfos, lfoCount))
{
    for (int i = 0; i < kMaxLfos; ++i)
    {
        auto& lfo = lfos[(size_t)i];
        const int n = i + 1;
        if (i < count)
        {
            lfo.shapeParam = tree.getRawParameterValue(qn::ids::lfo(n, qn::ids::LfoPart::shape));
            lfo.rateParam = tree.getRawParameterValue(qn::ids::lfo(n, qn::ids::LfoPart::rate));
            lfo.syncParam = tree.getRawParameterValue(qn::ids::lfo(n, qn::ids::LfoPart::sync));
            lfo.depthParam = tree.getRawParameterValue(qn::ids::lfo(n, qn::ids::LfoPart::depth));
            lfo.uniParam = tree.getRawParameterValue(qn::ids::lfo(n, qn::ids::LfoPart::uni));
        }
        lfo.oscillator = LfoOscillator(i);
        outShown[(size_t)i].store(0.0f);
        phaseShown[(size_t)i].store(0.0f);
        depthShown[(size_t)i].store(0.0f);
        modOut[(size_t)i].store(0.0f);
        modDepth[(size_t)i].store(0.0f);
    }

    // Choices, switches and coarsely stepped floats stay out of the glide, so they jump to a new
    // value instead of passing through the ones between.
    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            if (!ranged->isDiscrete() && !ranged->isBoolean() &&
                ranged->getNormalisableRange().interval < kGlideStepLimit)
                glide.addContinuous(tree.getRawParameterValue(ranged->paramID));
}

juce::String Bank::pageName(int n)
{
    // LFOs 1 and 3 share box 1, 2 and 4 box 2; the first two are page a.
    return juce::String(n == 1 || n == 3 ? 1 : 2) + (n <= 2 ? "a" : "b");
}

bool Bank::isParameter(const juce::String& id) const
{
    return tree.getParameter(id) != nullptr;
}

void Bank::toggle(const juce::String& id, int n)
{
    if (!isParameter(id) || n < 1 || n > count)
        return;
    // Held until rebuild() has published, so edits from two threads are staged in the order they
    // were made. rebuild() takes the lock again, which works because a CriticalSection is
    // re-entrant.
    const juce::ScopedLock sl(linksLock);
    auto it = linkMap.find(id);
    if (it != linkMap.end() && it->second == n)
        linkMap.erase(it);
    else
        linkMap[id] = n;
    rebuild();
}

void Bank::clear(int n)
{
    const juce::ScopedLock sl(linksLock);
    for (auto it = linkMap.begin(); it != linkMap.end();)
        it = it->second == n ? linkMap.erase(it) : std::next(it);
    rebuild();
}

int Bank::linkOf(const juce::String& id) const
{
    const juce::ScopedLock sl(linksLock);
    auto it = linkMap.find(id);
    return it != linkMap.end() ? it->second : 0;
}

std::map<juce::String, int> Bank::links() const
{
    const juce::ScopedLock sl(linksLock);
    return linkMap;
}

void Bank::rebuild()
{
    const juce::ScopedLock sl(linksLock);
    std::array<Target, kMaxTargets> table{};
    int c = 0;
    for (const auto& [id, n] : linkMap)
    {
        // Links past the 64th in id order stay in linkMap and in the saved text but do not reach
        // the audio thread.
        if (c >= kMaxTargets)
            break;
        auto* param = tree.getParameter(id);
        const auto* handle = tree.getRawParameterValue(id);
        if (param == nullptr || handle == nullptr || n < 1 || n > count)
            continue;
        const auto& range = param->getNormalisableRange();
        // The table counts LFOs from 0, so a link to LFO 3 is stored as 2.
        table[(size_t)c++] = {handle, range.start, range.end, range.skew, n - 1};
    }

    // Stored by handle so the audio thread finds a parameter's target by binary search; which
    // links are published is still decided in id order above.
    const auto less = std::less<const std::atomic<float>*>();
    // Only the c filled entries are sorted; the null handles behind them must stay outside the
    // searched part.
    std::sort(table.begin(), table.begin() + c,
              [&](const Target& a, const Target& b) { return less(a.handle, b.handle); });

    // Table, count and version change under one lock, so whoever holds it sees a version that
    // belongs to the table.
    const juce::SpinLock::ScopedLockType staged(stageLock);
    stagedTargets = table;
    stagedCount = c;
    linkVersion.fetch_add(1, std::memory_order_release);
}

juce::String Bank::assignmentsToString() const
{
    const juce::ScopedLock sl(linksLock);
    juce::StringArray items;
    for (const auto& [id, n] : linkMap)
        items.add(id + ":" + juce::String(n));
    return items.joinIntoString(" ");
}

// Replaces all links. Items that name no parameter or no existing LFO are dropped: with four LFOs,
// "pitch:1 size:9 time" keeps only pitch, since 9 is out of range and a missing number counts as
// 0. If an id appears twice, the last valid item wins.
void Bank::assignmentsFromString(const juce::String& text)
{
    const juce::ScopedLock sl(linksLock);
    linkMap.clear();
    for (const auto& token : juce::StringArray::fromTokens(text, " ", ""))
    {
        const int colon = token.lastIndexOfChar(':');
        const auto id = colon >= 0 ? token.substring(0, colon) : token;
        const int n = colon >= 0 ? token.substring(colon + 1).getIntValue() : 0;
        if (id.isNotEmpty() && n >= 1 && n <= count && isParameter(id))
            linkMap[id] = n;
    }
    rebuild();
}

// When the lock is busy, liveVersion stays old, so the next block tries again and the current one
// runs on the previous links.
void Bank::takeOverLinks()
{
    const int version = linkVersion.load(std::memory_order_acquire);
    if (version == liveVersion || !stageLock.tryEnter())
        return;
    for (int i = 0; i < kMaxTargets; ++i)
    {
        const auto& from = stagedTargets[(size_t)i];
        auto& to = targets[(size_t)i];
        to.handle.store(from.handle, std::memory_order_relaxed);
        to.start.store(from.start, std::memory_order_relaxed);
        to.end.store(from.end, std::memory_order_relaxed);
        to.skew.store(from.skew, std::memory_order_relaxed);
        to.lfo.store(from.lfo, std::memory_order_relaxed);
    }
    liveCount.store(stagedCount, std::memory_order_relaxed);
    // Read again under the lock, because another rebuild() may have published since the first
    // load; this is the version of the table just copied.
    liveVersion = linkVersion.load(std::memory_order_relaxed);
    stageLock.exit();
}

void Bank::advance(int len, double sampleRate, double bpm, bool playing, double ppq)
{
    // An unset sample rate falls back to 48000 Hz, which avoids dividing by zero; 480 samples then
    // last 0.01 s.
    const double sr = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double seconds = std::max(len, 0) / sr;
    std::array<float, kMaxLfos> out{}, depth{};

    for (int i = 0; i < count; ++i)
    {
        auto& lfo = lfos[(size_t)i];
        // Depth, shape and rate go through value(), so an LFO can be linked to another LFO's
        // controls or to its own.
        const float d = value(lfo.depthParam);
        const LfoOscillator::Controls controls{value(lfo.shapeParam), value(lfo.rateParam),
                                               load(lfo.syncParam), load(lfo.uniParam)};
        const float v = lfo.oscillator.advance(controls, seconds, bpm, playing, ppq);

        outShown[(size_t)i].store(v, std::memory_order_relaxed);
        phaseShown[(size_t)i].store((float)lfo.oscillator.phase(), std::memory_order_relaxed);
        depthShown[(size_t)i].store(d, std::memory_order_relaxed);
        out[(size_t)i] = v;
        depth[(size_t)i] = d;
    }

    // All LFOs read the previous chunk's outputs above, so publish only after the loop.
    for (int i = 0; i < count; ++i)
    {
        modOut[(size_t)i].store(out[(size_t)i], std::memory_order_relaxed);
        modDepth[(size_t)i].store(depth[(size_t)i], std::memory_order_relaxed);
    }
}

// Finds the first live entry whose handle is not less than the one asked for, then checks that it
// is the same handle. An unlinked parameter, or an empty table, gives the glided base value. The
// search relies on std::less, the same order rebuild() sorts by.
float Bank::value(const std::atomic<float>* handle) const
{
    const float base = glide.valueOf(handle);
    if (handle == nullptr)
        return base;
    // Binary search of the live table, which rebuild() ordered by handle.
    const auto less = std::less<const std::atomic<float>*>();
    const int live = std::min(liveCount.load(std::memory_order_relaxed), kMaxTargets);
    int lo = 0, hi = live;
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (less(targets[(size_t)mid].handle.load(std::memory_order_relaxed), handle))
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search ends at live when every stored handle sorts before this one, and there is no
    // entry to read there.
    if (lo >= live)
        return base;
    const auto& t = targets[(size_t)lo];
    if (t.handle.load(std::memory_order_relaxed) != handle)
        return base;

    const float start = t.start.load(std::memory_order_relaxed);
    const float end = t.end.load(std::memory_order_relaxed);
    const float skew = t.skew.load(std::memory_order_relaxed);
    const size_t lfo = (size_t)std::clamp((int)t.lfo.load(std::memory_order_relaxed), 0, kMaxLfos - 1);

    return modulate(base, start, end, skew, modOut[lfo].load(std::memory_order_relaxed),
                    modDepth[lfo].load(std::memory_order_relaxed));
}

// Works from linkMap and the parameter's own value rather than the live table and the glide, so a
// knob follows an edit at once. linkOf() waits for linksLock, which keeps this method off the
// audio thread. An unknown id gives 0.
float Bank::modulatedNorm(const juce::String& id) const
{
    auto* param = tree.getParameter(id);
    if (param == nullptr)
        return 0.0f;
    float u = param->getValue();
    const int n = linkOf(id);
    if (n >= 1 && n <= count)
        u = swing(u, outShown[(size_t)n - 1].load(std::memory_order_relaxed),
                  depthShown[(size_t)n - 1].load(std::memory_order_relaxed));
    return u;
}
} // namespace tessel::lfo
