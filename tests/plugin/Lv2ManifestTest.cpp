// The LV2 bundle's metadata as lilv reads it, against the processor's own parameters.
#include "plugin/FactoryPatches.h"
#include "plugin/QuorlenProcessor.h"

#include <lilv/lilv.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>

#include <gtest/gtest.h>

#include <cmath>

#ifdef QUORLEN_LV2_BUNDLE
namespace
{
// Identifies the plug-in in lilv's list and, with ":StateString" appended, names the property that
// holds a preset's saved state.
const char* const kUri = "https://tessel.audio/plugins/quorlen";
// Parameter i is looked up at port 4 + i, so parameter 0 is port 4 and parameter 42 is port 46. A
// port added ahead of the parameters has to move this number.
constexpr uint32_t kFirstParameterPort = 4;

// The link text a factory patch carries ("" for init and patches without links).
juce::String linksOf(const juce::String& name)
{
    // A patch whose name matches but whose XML is null or does not parse falls through to the
    // empty string below; an absent attribute reads as an empty string too.
    for (const auto& patch : qn::factoryLibrary())
        if (name == patch.name && patch.xml != nullptr)
            if (auto xml = juce::parseXML(juce::String::fromUTF8(patch.xml)))
                return xml->getStringAttribute("lfoLinks");
    return {};
}

// Each test gets a new lilv world holding just this one bundle, so plug-ins installed on the
// machine play no part, and a new processor to compare it with.
class Lv2Manifest : public ::testing::Test
{
protected:
    // The order matters: the bundle has to be loaded before the plug-in can be found, and the
    // world has to exist before node() can make a URI.
    void SetUp() override
    {
        world = lilv_world_new();
        // LV2 bundle URIs end in a slash, which is why one is added to the directory name.
        auto* bundle =
            lilv_new_file_uri(world, nullptr, (juce::String(QUORLEN_LV2_BUNDLE) + "/").toRawUTF8());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node(kUri));
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so the
        // tests can use plugin without checking it.
        ASSERT_NE(plugin, nullptr) << "no plug-in in " << QUORLEN_LV2_BUNDLE;
        lilv_world_load_resource(world,
                                 lilv_plugin_get_uri(plugin)); // lilv reads a plug-in's data when asked
    }
    // Nodes are freed before the world because a lilv node needs its world to be released.
    void TearDown() override
    {
        for (auto* n : nodes)
            lilv_node_free(n);
        lilv_world_free(world);
    }

    // A URI node freed with the fixture.
    LilvNode* node(const char* uri)
    {
        // Each call makes a new node and keeps it, even for a URI asked for before. The caller
        // must not free the result, nor call this before SetUp has created the world.
        nodes.push_back(lilv_new_uri(world, uri));
        return nodes.back();
    }
    bool has(const LilvPort* port, const char* property)
    {
        return lilv_port_has_property(plugin, port, node(property));
    }

    LilvWorld* world = nullptr;
    // Owned by the world, so it is not freed here and must not be used after lilv_world_free.
    const LilvPlugin* plugin = nullptr;
    // Holds only what node() made; nodes that a query hands over to a test are freed in that test.
    std::vector<LilvNode*> nodes;
    QuorlenProcessor processor;
};

// The scale points' labels in the order of their values; values gets the values.
juce::StringArray labels(const LilvPlugin* plugin, const LilvPort* port, std::vector<float>* values = nullptr)
{
    juce::StringArray result;
    std::vector<std::pair<float, juce::String>> points;
    auto* all = lilv_port_get_scale_points(plugin, port);
    LILV_FOREACH(scale_points, i, all)
    {
        const auto* p = lilv_scale_points_get(all, i);
        // The label is copied into a juce::String because the points and their nodes go when the
        // collection is freed below.
        points.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(p)),
                            lilv_node_as_string(lilv_scale_point_get_label(p)));
    }
    lilv_scale_points_free(all);
    // lilv gives no useful order for scale points, and callers compare the labels by position, so
    // they are sorted by value.
    std::sort(points.begin(), points.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [value, label] : points)
    {
        // Labels and values are added in step, so index i of both belongs to the same point.
        // values is appended to, not cleared, so it should arrive empty.
        result.add(label);
        if (values != nullptr)
            values->push_back(value);
    }
    return result;
}
} // namespace

// Every parameter is the control port after the audio ports in the processor's order: its id as
// the symbol, its name, plain range and default, switches as toggles, choices and the chord as
// named integer lists, units where the value has one.
TEST_F(Lv2Manifest, EveryParameterIsAControlPortLikeTheParameter)
{
    const auto& parameters = processor.getParameters();
    // A new parameter has to be counted here and in the preset test, which expects as many port
    // values.
    ASSERT_EQ(parameters.size(), 43);
    auto* control = node(LILV_URI_CONTROL_PORT);
    auto* input = node(LILV_URI_INPUT_PORT);
    auto* unit = node(LV2_UNITS__unit);
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(p->getParameterID().toStdString());
        const auto* port = lilv_plugin_get_port_by_index(plugin, kFirstParameterPort + (uint32_t)i);
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, control) && lilv_port_is_a(plugin, port, input));
        // The symbol belongs to the port and is not freed, unlike the name below, which lilv
        // returns as a new node.
        EXPECT_EQ(juce::String(lilv_node_as_string(lilv_port_get_symbol(plugin, port))), p->getParameterID());
        auto* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(juce::String(lilv_node_as_string(name)), p->getName(1024));
        lilv_node_free(name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // lilv makes three new nodes for the caller to free; one stays null if the manifest leaves
        // that value out, which the assertion catches.
        lilv_port_get_range(plugin, port, &def, &min, &max);
        ASSERT_TRUE(def != nullptr && min != nullptr && max != nullptr);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ(lilv_node_as_float(min), range.start);
        EXPECT_EQ(lilv_node_as_float(max), range.end);
        // The ends are compared exactly, but the default is stored as 0 to 1 and converted back,
        // so it gets a tolerance.
        EXPECT_NEAR(lilv_node_as_float(def), p->convertFrom0to1(p->getDefaultValue()), 1e-6);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        const bool toggle = dynamic_cast<juce::AudioParameterBool*>(p) != nullptr;
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(p);
        // Toggles are ruled out first because a bool's range also steps by 1. A float parameter
        // with a step of 1, such as the chord, counts as named just like a choice.
        const bool named = !toggle && (choice != nullptr || range.interval == 1.0f);
        EXPECT_EQ(has(port, LV2_CORE__toggled), toggle);
        EXPECT_EQ(has(port, LV2_CORE__integer), named);
        EXPECT_EQ(has(port, LV2_CORE__enumeration), named);
        if (named) // each name at the plain value it stands for: 0, 1, 2 .. from the range's start
        {
            std::vector<float> values, expected;
            labels(plugin, port, &values);
            // Both ends are included: a range of 0 to 3 expects the four values 0, 1, 2, 3. Whole
            // steps are exact in a float, so the lists can be compared for equality.
            for (float v = range.start; v <= range.end; v += 1.0f)
                expected.push_back(v);
            EXPECT_EQ(values, expected);
        }
        if (choice != nullptr)
            EXPECT_EQ(labels(plugin, port), choice->choices);
        // The chord is a float parameter with no list of choices to compare with, so its names are
        // spelt out.
        if (p->getParameterID() == "chord")
            EXPECT_EQ(labels(plugin, port),
                      juce::StringArray({"off", "octaves", "fifths", "sus2", "sus4", "major", "minor",
                                         "major 7", "minor 7", "dom 7", "major 9", "minor 9", "6/9"}));
        // The match is case-sensitive: it takes "lfo1Shape" but neither "shape" nor "shapeRnd".
        if (p->getParameterID().endsWith("Shape"))
        {
            const auto shapes = labels(plugin, port);
            EXPECT_EQ(shapes.size(), 18);
            EXPECT_EQ(shapes[0], "sine");
            EXPECT_EQ(shapes[17], "noise");
            EXPECT_FALSE(has(port, LV2_CORE__enumeration)) << "the shape slides between its waveforms";
        }

        const std::map<juce::String, const char*> units = {
            {"gain", LV2_UNITS__db},   {"volume", LV2_UNITS__db}, {"pitch", LV2_UNITS__semitone12TET},
            {"time", LV2_UNITS__pc},   {"shape", LV2_UNITS__pc},  {"feedback", LV2_UNITS__pc},
            {"dryWet", LV2_UNITS__pc}, {"reverb", LV2_UNITS__pc}};
        auto* given = lilv_port_get(plugin, port, unit);
        const auto expected = units.find(p->getParameterID());
        // A missing unit and an id outside the table both become an empty string, so this one
        // comparison catches a wrong unit, a missing one and one that should not be there.
        EXPECT_EQ(given == nullptr ? juce::String() : juce::String(lilv_node_as_uri(given)),
                  expected == units.end() ? juce::String() : juce::String(expected->second));
        lilv_node_free(given);
    }
}

// Hosts list a release under the delay effects, with a description and a version that follows
// the project's: minor 2 x (100 x major + minor), micro 2 x patch, both even, the minor non-zero.
TEST_F(Lv2Manifest, PublishesAReleaseOfADelayEffect)
{
    EXPECT_TRUE(lilv_world_ask(world, lilv_plugin_get_uri(plugin), node(LILV_NS_RDF "type"),
                               node(LV2_CORE__DelayPlugin)));
    auto* minor = lilv_world_get(world, lilv_plugin_get_uri(plugin), node(LV2_CORE__minorVersion), nullptr);
    auto* micro = lilv_world_get(world, lilv_plugin_get_uri(plugin), node(LV2_CORE__microVersion), nullptr);
    ASSERT_TRUE(minor != nullptr && micro != nullptr);
    juce::StringArray version;
    version.addTokens(QUORLEN_VERSION, ".", "");
    ASSERT_EQ(version.size(), 3);
    // For example, version 1.2.3 gives minor 2 x (100 + 2) = 204 and micro 2 x 3 = 6.
    EXPECT_EQ(lilv_node_as_int(minor), 2 * (100 * version[0].getIntValue() + version[1].getIntValue()));
    EXPECT_EQ(lilv_node_as_int(micro), 2 * version[2].getIntValue());
    // In LV2 an odd minor or micro, or a minor of 0, marks a development version. A project
    // version of 0.0.x would give minor 0 and fail here.
    EXPECT_TRUE(lilv_node_as_int(minor) > 0 && lilv_node_as_int(minor) % 2 == 0 &&
                lilv_node_as_int(micro) % 2 == 0);
    lilv_node_free(minor);
    lilv_node_free(micro);
    auto* comment = lilv_world_get(world, lilv_plugin_get_uri(plugin), node(LILV_NS_RDFS "comment"), nullptr);
    ASSERT_NE(comment, nullptr);
    EXPECT_GT(juce::String(lilv_node_as_string(comment)).length(), 60);
    lilv_node_free(comment);
}

// Each preset is a factory patch: its state restores that patch with its links, and its port
// values are the values that state gives, so a host that applies only the ports gets the same
// sound; "init" is every parameter at its default.
TEST_F(Lv2Manifest, PresetsAreTheFactoryPatches)
{
    auto* presets = lilv_plugin_get_related(plugin, node(LV2_PRESETS__Preset));
    juce::StringArray names;
    LILV_FOREACH(nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get(presets, i);
        // lilv reads a preset's own data only when asked, so this has to come before the queries
        // on it.
        lilv_world_load_resource(world, preset);
        auto* label = lilv_world_get(world, preset, node(LILV_NS_RDFS "label"), nullptr);
        ASSERT_NE(label, nullptr);
        const juce::String name = lilv_node_as_string(label);
        lilv_node_free(label);
        names.add(name);
        SCOPED_TRACE(name.toStdString());

        auto* state = lilv_world_get(world, preset, node(LV2_STATE__state), nullptr);
        ASSERT_NE(state, nullptr);
        auto* text =
            lilv_world_get(world, state, node((juce::String(kUri) + ":StateString").toRawUTF8()), nullptr);
        lilv_node_free(state);
        ASSERT_NE(text, nullptr);
        juce::MemoryBlock bytes;
        // This is JUCE's own base64 form, with the size in front, not the standard one; text in
        // another form makes it return false.
        ASSERT_TRUE(bytes.fromBase64Encoding(lilv_node_as_string(text)));
        lilv_node_free(text);
        // A new processor for each preset, so nothing left from the previous one can hide a value
        // the state lacks.
        QuorlenProcessor restored;
        restored.setStateInformation(bytes.getData(), (int)bytes.getSize());
        EXPECT_EQ(restored.parameters.state.getProperty("presetName").toString(), name);

        std::map<juce::String, float> values;
        auto* ports = lilv_world_find_nodes(world, preset, node(LV2_CORE__port), nullptr);
        LILV_FOREACH(nodes, k, ports)
        {
            // These are plain nodes within the preset, not LilvPort objects, so they are matched
            // to parameters by symbol and not by index.
            const auto* port = lilv_nodes_get(ports, k);
            auto* symbol = lilv_world_get(world, port, node(LV2_CORE__symbol), nullptr);
            auto* value = lilv_world_get(world, port, node(LV2_PRESETS__value), nullptr);
            if (symbol != nullptr && value != nullptr)
                values[lilv_node_as_string(symbol)] = lilv_node_as_float(value);
            lilv_node_free(symbol);
            lilv_node_free(value);
        }
        lilv_nodes_free(ports);
        // Counted before the loop because values[id] adds a 0 for an id that is not there, which
        // would pass for any parameter whose value is 0. A repeated symbol shares one key and also
        // lowers the count.
        EXPECT_EQ(values.size(), 43u);
        for (auto* p : restored.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            const auto id = ranged->getParameterID();
            // This is the plain value, in the same units as the preset's port values, not the 0 to
            // 1 value.
            const float plain = restored.parameters.getRawParameterValue(id)->load();
            EXPECT_NEAR(values[id], plain, 1e-6) << id;
            if (name == "init")
                EXPECT_NEAR(plain, ranged->convertFrom0to1(ranged->getDefaultValue()), 1e-6) << id;
        }
        // Compared as exact text, so a factory patch has to spell its links just as
        // assignmentsToString writes them.
        EXPECT_EQ(restored.lfoBank.assignmentsToString(), linksOf(name)) << "the links come with the patch";
    }
    lilv_nodes_free(presets);
    juce::StringArray library;
    for (const auto& patch : qn::factoryLibrary())
        library.add(patch.name);
    EXPECT_EQ(names.size(), library.size());
    // The presets need not come in the library's order, so both lists are sorted before they are
    // compared; a name that appears twice in only one of them still shows up.
    names.sort(false);
    library.sort(false);
    EXPECT_EQ(names, library);
}
#endif
