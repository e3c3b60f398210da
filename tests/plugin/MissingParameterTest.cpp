// A parameter that a host's saved state or a patch file lacks, or holds no finite value for, loads
// as its default in both: what was set before the load never shows through.
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenPatches.h"
#include "plugin/QuorlenProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
namespace ids = qn::ids;
using ids::LfoPart;

// Every parameter away from its default, as a session that has been played with.
void moveEverything(QuorlenProcessor& p)
{
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost(param->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
}

void loadAsState(QuorlenProcessor& p, const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), block);
    p.setStateInformation(block.getData(), (int)block.getSize());
}

bool loadAsPatch(QuorlenProcessor& p, const juce::String& xml)
{
    QuorlenPatches patches(p);
    return patches.loadText("case", xml);
}

// A saved state of a played-with session without its unipolar switches, as releases before
// those switches wrote it.
juce::String stateWithoutUnipolarSwitches(std::set<juce::String>& given)
{
    QuorlenProcessor source;
    moveEverything(source);
    juce::MemoryBlock block;
    source.getStateInformation(block);
    auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        const auto id = child->getStringAttribute("id");
        if (id.endsWith("Uni"))
            xml->removeChildElement(child, true);
        else
            given.insert(id);
        child = next;
    }
    return xml->toString();
}
} // namespace

TEST(MissingParameters, LoadAsTheirDefaultsInStatesAndPatchesAlike)
{
    struct Case
    {
        const char* name;
        juce::String xml;
        std::set<juce::String> given; // the entries with a usable value
    };
    std::vector<Case> cases = {
        {"one entry", R"(<quorlen><PARAM id="time" value="42.0"/></quorlen>)", {ids::time}},
        {"no entries", "<quorlen/>", {}},
        {"entries without a value",
         R"(<quorlen><PARAM id="time"/><PARAM id="lfo3Uni"/><PARAM id="size" value="-20"/></quorlen>)",
         {ids::size}},
        {"values that are not finite",
         R"(<quorlen><PARAM id="time" value="nan"/><PARAM id="lfo1Uni" value="inf"/>
            <PARAM id="pitch" value="-inf"/><PARAM id="shape" value="20"/></quorlen>)",
         {ids::shape}},
        {"a state from before the unipolar switches", {}, {}},
    };
    cases.back().xml = stateWithoutUnipolarSwitches(cases.back().given);

    for (const auto& c : cases)
    {
        QuorlenProcessor asState, asPatch;
        moveEverything(asState);
        moveEverything(asPatch);
        loadAsState(asState, c.xml);
        ASSERT_TRUE(loadAsPatch(asPatch, c.xml)) << c.name;
        const auto& stateParams = asState.getParameters();
        const auto& patchParams = asPatch.getParameters();
        for (int i = 0; i < stateParams.size(); ++i)
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*>(stateParams[i])->paramID;
            const float loaded = stateParams[i]->getValue();
            EXPECT_EQ(patchParams[i]->getValue(), loaded) << c.name << ": " << id;
            if (c.given.count(id) == 0)
            {
                EXPECT_EQ(loaded, stateParams[i]->getDefaultValue()) << c.name << ": " << id;
            }
            else
            {
                EXPECT_NE(loaded, stateParams[i]->getDefaultValue()) << c.name << ": " << id;
            }
        }
    }
}
