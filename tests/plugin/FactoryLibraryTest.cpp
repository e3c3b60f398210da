// The factory library: what the menu lists, that each text says what it means to, and that every
// patch, rendered over two sources none was tuned on, is heard in time, stays under the limiter's
// ceiling and sounds measurably unlike every other patch and unlike the dry signal.
#include "family/DocumentReader.h"
#include "plugin/FactoryPatches.h"
#include "plugin/QuorlenPatches.h"
#include "plugin/QuorlenProcessor.h"
#include "tests/support/ForcedMotion.h"
#include "tests/support/MessageLoop.h"
#include "tools/patches/PatchCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <set>

namespace
{
using namespace qn::patches;

// Two patches closer than this (in the units of PatchCheck.h: 4 dB of level, a third of an
// octave of centroid, 1.5 times the onset rate, 0.1 of width, 6 dB of tail, 2 dB of level
// movement, 0.1 of pitch-class profile, summed as squares over both sources) count as the same
// sound. The library's closest pair is at about 2.0.
constexpr double kMinDistance = 1.5;

juce::RangedAudioParameter* parameter(QuorlenProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p); ranged->paramID == id)
            return ranged;
    return nullptr;
}

// The state a host would save, without the window size (as the host presets carry it).
juce::String savedState(QuorlenProcessor& processor)
{
    juce::MemoryBlock data;
    processor.getStateInformation(data);
    auto xml = juce::AudioProcessor::getXmlFromBinary(data.getData(), (int)data.getSize());
    if (xml == nullptr)
        return {};
    xml->removeAttribute("editorSize");
    return xml->toString();
}
} // namespace

TEST(FactoryLibrary, MenuListsTheLibraryInOrderWithInitFirst)
{
    QuorlenProcessor processor;
    QuorlenPatches patches(processor);
    const auto names = patches.factoryNames();
    const auto library = qn::factoryLibrary();
    ASSERT_EQ((size_t)names.size(), library.count);
    EXPECT_GE(library.count, 20u);
    EXPECT_EQ(names[0], "init");
    EXPECT_EQ(library.patches[0].xml, nullptr);
    EXPECT_TRUE(names.contains("bergen"));
    std::set<juce::String> seen;
    for (size_t i = 0; i < library.count; ++i)
    {
        const auto& p = library.patches[i];
        const juce::String name(p.name), description(p.description);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(names[(int)i], name);
        EXPECT_TRUE(seen.insert(name).second) << "named twice";
        EXPECT_TRUE(name.isNotEmpty() && name.length() <= 10 &&
                    name.containsOnly("abcdefghijklmnopqrstuvwxyz"));
        EXPECT_TRUE(description.isNotEmpty() && description.length() <= 200 &&
                    !description.containsChar('\n'));
        EXPECT_EQ(i == 0, p.xml == nullptr) << "only init has no text";
        EXPECT_GT(p.heardWithin, 0.0);
    }
}

// A misspelt id, a value outside its range or between the steps of a stepped parameter, or a
// link to nothing would load without a word as something else.
TEST(FactoryLibrary, EveryTextSetsWhatItNames)
{
    for (const auto& p : qn::factoryLibrary())
    {
        if (p.xml == nullptr)
            continue;
        SCOPED_TRACE(p.name);
        auto xml = tessel::family::DocumentReader::xml(juce::String::fromUTF8(p.xml));
        ASSERT_NE(xml, nullptr) << "does not parse";
        EXPECT_TRUE(xml->hasTagName("quorlen"));
        EXPECT_EQ(xml->getStringAttribute("presetName"), p.name);

        QuorlenProcessor processor;
        QuorlenPatches patches(processor);
        ASSERT_TRUE(patches.loadText(p.name, juce::String::fromUTF8(p.xml)));
        for (auto* child : xml->getChildIterator())
        {
            const auto id = child->getStringAttribute("id");
            EXPECT_TRUE(child->hasTagName("PARAM")) << id;
            auto* target = parameter(processor, id);
            ASSERT_NE(target, nullptr) << "no parameter " << id;
            const float wanted = (float)child->getDoubleAttribute("value");
            EXPECT_NEAR(processor.parameters.getRawParameterValue(id)->load(), wanted,
                        1e-4f * std::max(1.0f, std::fabs(wanted)))
                << id << " was clamped or rounded";
        }
        const auto links = xml->getStringAttribute("lfoLinks");
        EXPECT_EQ(processor.lfoBank.assignmentsToString(), links) << "a link was dropped";
    }
}

// Choosing a patch in the menu (the morph run to its end) leaves the same state as loading it at
// once, which is what the host presets are made from.
TEST(FactoryLibrary, ChoosingInTheMenuEndsAtTheLoadedState)
{
    testsupport::ForcedMotion motion{false};
    const auto count = (int)qn::factoryLibrary().count;
    std::vector<std::unique_ptr<QuorlenProcessor>> chosen, loaded;
    std::vector<std::unique_ptr<QuorlenPatches>> stores;
    for (int i = 0; i < count; ++i)
    {
        chosen.push_back(std::make_unique<QuorlenProcessor>());
        loaded.push_back(std::make_unique<QuorlenProcessor>());
        stores.push_back(std::make_unique<QuorlenPatches>(*chosen.back()));
        // Start from somewhere else, so every knob travels.
        stores.back()->loadFactory((i + 1) % count);
        stores.back()->morph([&s = *stores.back(), i] { s.loadFactory(i); });
        QuorlenPatches(*loaded.back()).loadFactory(i);
    }
    ASSERT_TRUE(testsupport::runMessageLoopUntil(
        [&] { return std::none_of(stores.begin(), stores.end(), [](auto& s) { return s->morphing(); }); },
        5000));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(savedState(*chosen[(size_t)i]), savedState(*loaded[(size_t)i]))
            << stores[(size_t)i]->current();
}

TEST(FactoryLibrary, EveryPatchIsHeardInTimeUnderTheCeilingAndUnlikeTheOthers)
{
    const auto started = std::chrono::steady_clock::now();
    auto patches = factoryPatches();
    // The dry signal as a patch would pass it: a patch that sounds like it has lost its effect.
    patches.push_back(
        {"(dry)", R"(<quorlen><PARAM id="dryWet" value="0"/><PARAM id="reverb" value="0"/></quorlen>)"});
    const auto sources = checkSources();
    const auto renders = renderAll(patches, sources);
    const auto measures = measureAll(renders, sources);

    const auto library = qn::factoryLibrary();
    for (size_t p = 0; p < library.count; ++p)
        for (size_t s = 0; s < sources.size(); ++s)
        {
            const auto& m = measures[p][s];
            SCOPED_TRACE(std::string(library.patches[p].name) + " over " + sources[s].name);
            EXPECT_TRUE(std::isfinite(m.peak));
            EXPECT_LE(m.peak, kCeiling + 1e-4) << "past the limiter's ceiling";
            EXPECT_GE(m.heardAt, 0.0) << "never heard";
            EXPECT_LE(m.heardAt, library.patches[p].heardWithin) << "heard later than its entry says";
        }

    double closest = 1e9;
    for (size_t p = 0; p < patches.size(); ++p)
        for (size_t q = p + 1; q < patches.size(); ++q)
        {
            const double d = distance(measures[p], measures[q]);
            closest = std::min(closest, d);
            EXPECT_GE(d, kMinDistance) << patches[p].name << " and " << patches[q].name << " sound alike";
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "rendered and measured " << patches.size() << " patches over " << sources.size()
              << " sources in " << seconds << " s; closest pair at " << closest << "\n";
}
