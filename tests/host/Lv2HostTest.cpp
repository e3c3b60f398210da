// Drives the built LV2 bundle through lilv the way hosts that only offer control ports do:
// instantiate, set control ports, run blocks, read the latency port, save and restore the state.
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/host/Bundles.h"
#include "tests/host/HeapCallCounter.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const kUri = "https://tessel.audio/plugins/quorlen";
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;

// The host's URI map: a plain table, filled only while instantiating and saving.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri)
                     {
                         auto* self = static_cast<UridMap*>(h);
                         auto [it, added] = self->ids.emplace(uri, (LV2_URID)self->uris.size() + 1);
                         if (added)
                             self->uris.push_back(uri);
                         return it->second;
                     }};
    LV2_URID_Unmap unmap{this,
                         [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char*
                         {
                             auto* self = static_cast<UridMap*>(h);
                             return id >= 1 && id <= self->uris.size() ? self->uris[id - 1].c_str() : nullptr;
                         }};
    LV2_Feature mapFeature{LV2_URID__map, &map}, unmapFeature{LV2_URID__unmap, &unmap};
    const LV2_Feature* features[3] = {&mapFeature, &unmapFeature, nullptr};
};

// lilv's world with the built bundle and the installed specifications.
struct World
{
    World()
    {
        world = lilv_world_new();
        lilv_world_load_all(world); // main() points HOME at a folder whose .lv2/ links the bundle
        auto* uri = lilv_new_uri(world, kUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~World() { lilv_world_free(world); }
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

World& world()
{
    static World w;
    return w;
}

// One instance with a buffer for every port, connected as a plain control-port host connects it.
class Host
{
public:
    explicit Host(const LV2_Feature* const* features)
    {
        auto* p = world().plugin;
        instance = lilv_plugin_instantiate(p, kRate, features);
        if (instance == nullptr)
            return;
        const uint32_t n = lilv_plugin_get_num_ports(p);
        controls.assign(n, 0.0f);
        std::vector<float> mins(n), maxs(n), defaults(n);
        lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defaults.data());
        auto* audio = lilv_new_uri(world().world, LILV_URI_AUDIO_PORT);
        auto* control = lilv_new_uri(world().world, LILV_URI_CONTROL_PORT);
        auto* input = lilv_new_uri(world().world, LILV_URI_INPUT_PORT);
        for (uint32_t i = 0; i < n; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index(p, i);
            symbols[lilv_node_as_string(lilv_port_get_symbol(p, port))] = i;
            if (lilv_port_is_a(p, port, audio))
            {
                const bool in = lilv_port_is_a(p, port, input);
                auto& buffer = (in ? inputs : outputs)[in ? inCount++ : outCount++];
                buffer.assign(kBlock, 0.0f);
                lilv_instance_connect_port(instance, i, buffer.data());
            }
            else if (lilv_port_is_a(p, port, control))
            {
                controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port(instance, i, &controls[i]);
            }
            // The transport's atom port is optional and stays unconnected unless a test sends it.
        }
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(input);
        lilv_instance_activate(instance);
    }

    ~Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    bool ok() const { return instance != nullptr; }
    uint32_t port(const std::string& symbol) const { return symbols.at(symbol); }
    float& control(const std::string& symbol) { return controls[port(symbol)]; }

    // Runs one block of the test signal (or silence) and returns its output.
    void run(bool silent = false)
    {
        for (uint32_t k = 0; k < kBlock; ++k, ++position)
            for (int c = 0; c < 2; ++c)
                inputs[c][k] = silent ? 0.0f
                                      : 0.3f * std::sin(0.031f * (float)position * (c ? 1.5f : 1.0f)) +
                                            0.05f * std::sin(0.27f * (float)position);
        lilv_instance_run(instance, kBlock);
    }

    // Seconds of blocks; returns the RMS of the left output over the last quarter of them.
    float runFor(double seconds, bool silent = false)
    {
        const int blocks = (int)(seconds * kRate / kBlock);
        double sum = 0.0;
        int counted = 0;
        for (int b = 0; b < blocks; ++b)
        {
            run(silent);
            if (b >= blocks * 3 / 4)
                for (float v : outputs[0])
                {
                    sum += (double)v * v;
                    ++counted;
                }
        }
        return counted > 0 ? (float)std::sqrt(sum / counted) : 0.0f;
    }

    // The plug-in's own state through its state interface, as bytes of its stored text.
    std::string save()
    {
        const auto* iface = static_cast<const LV2_State_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        std::string text;
        if (iface == nullptr)
            return text;
        iface->save(
            lilv_instance_get_handle(instance),
            [](LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
            {
                static_cast<std::string*>(h)->assign(static_cast<const char*>(value), size);
                return LV2_STATE_SUCCESS;
            },
            &text, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return text;
    }

    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<float> inputs[2], outputs[2];
    std::map<std::string, uint32_t> symbols;
    int inCount = 0, outCount = 0;
    long position = 0;
};

// Applies a state as hosts do: its port values to the host's controls, then the plug-in's own.
void restore(const LilvState* state, Host& host)
{
    lilv_state_restore(
        state, host.instance,
        [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t)
        {
            if (size == sizeof(float))
                static_cast<Host*>(user)->control(symbol) = *static_cast<const float*>(value);
        },
        &host, 0, nullptr);
}

// The plug-in's XML inside a saved state text (the framework's memory-block text of its binary XML).
std::unique_ptr<juce::XmlElement> stateXml(const std::string& text)
{
    juce::MemoryBlock bytes;
    if (!bytes.fromBase64Encoding(juce::String::fromUTF8(text.c_str())))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(bytes.getData(), (int)bytes.getSize());
}

double savedValue(const juce::XmlElement& xml, const char* id)
{
    for (auto* param : xml.getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == id)
            return param->getDoubleAttribute("value");
    return std::nan("");
}
} // namespace

// lilv reads the bundle under test, which main() links into HOME's .lv2/, and no other copy
// (one installed on the system would otherwise be what the tests check).
TEST(Lv2Host, LoadsTheBundleUnderTest)
{
    ASSERT_NE(world().plugin, nullptr) << "the bundle is not installed for lilv";
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(world().plugin)), nullptr);
    ASSERT_NE(path, nullptr);
    const juce::File found(juce::String::fromUTF8(path));
    lilv_free(path);
    EXPECT_EQ(found.getLinkedTarget().getFullPathName(), qn::test::lv2Bundle().getFullPathName());
}

// A host with no features at all, as the simplest command-line hosts are: the control ports alone
// set the sound, the output follows "volume", and the latency port reports the delay.
TEST(Lv2Host, ControlPortsAloneDriveThePlugin)
{
    ASSERT_NE(world().plugin, nullptr) << "the bundle is not installed for lilv";
    const LV2_Feature* none[] = {nullptr};
    Host host(none);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(lilv_plugin_get_num_ports(world().plugin), 51u);
    EXPECT_EQ(host.control("volume"), 0.0f);
    EXPECT_EQ(host.control("limit"), 1.0f);

    host.control("limit") = 0.0f; // the limiter would flatten the level difference
    const float loud = host.runFor(1.0);
    ASSERT_GT(loud, 0.02f);
    EXPECT_EQ(host.controls[host.port("latency")], 103.0f);

    host.control("volume") = -36.0f;
    const float quiet = host.runFor(0.5);
    EXPECT_NEAR(quiet / loud, std::pow(10.0f, -36.0f / 20.0f), 0.002f);

    // Out of range is clamped: -1000 dB plays as the range's -36.
    host.control("volume") = -1000.0f;
    EXPECT_NEAR(host.runFor(0.5) / loud, std::pow(10.0f, -36.0f / 20.0f), 0.002f);
    EXPECT_EQ(host.save(), "") << "without the URI map there is no state to save";
}

// Bypassed, the output is the input delayed by the reported latency, so the host's compensation
// keeps it in line; enabled again, the effect comes back.
TEST(Lv2Host, BypassPassesTheInputInLineWithTheLatency)
{
    const LV2_Feature* none[] = {nullptr};
    Host host(none);
    ASSERT_TRUE(host.ok());
    host.runFor(0.2);
    host.control("enabled") = 0.0f;
    host.runFor(0.1);                     // past the 10 ms fade
    const auto previous = host.inputs[0]; // the input of the block before
    host.run();
    const int latency = (int)host.controls[host.port("latency")];
    ASSERT_GT(latency, 0);
    float worst = 0.0f;
    for (uint32_t k = (uint32_t)latency; k < kBlock; ++k)
        worst = std::max(worst, std::fabs(host.outputs[0][k] - host.inputs[0][k - (uint32_t)latency]));
    for (uint32_t k = 0; k < (uint32_t)latency; ++k)
        worst = std::max(worst, std::fabs(host.outputs[0][k] - previous[kBlock - (uint32_t)latency + k]));
    EXPECT_EQ(worst, 0.0f);

    host.control("enabled") = 1.0f;
    host.control("dryWet") = 100.0f;
    host.runFor(0.3);
    float difference = 0.0f;
    for (uint32_t k = (uint32_t)latency; k < kBlock; ++k)
        difference =
            std::max(difference, std::fabs(host.outputs[0][k] - host.inputs[0][k - (uint32_t)latency]));
    EXPECT_GT(difference, 0.01f);
}

// A frozen state saved by a host, written out as text and restored into a new instance: the
// values set through ports are the ones saved, and saving again gives the same bytes.
TEST(Lv2Host, StateFromPortsRoundTripsFrozen)
{
    UridMap urids;
    Host host(urids.features);
    ASSERT_TRUE(host.ok());
    host.control("reverb") = 42.0f;
    host.control("time") = 5.0f; // grains read the newest second, all there is
    host.control("dryWet") = 100.0f;
    host.control("density") = 90.0f;
    host.runFor(1.0);
    host.control("freeze") = 1.0f;
    host.runFor(0.3);

    const auto saved = host.save();
    const auto xml = stateXml(saved);
    ASSERT_NE(xml, nullptr);
    EXPECT_DOUBLE_EQ(savedValue(*xml, "reverb"), 42.0);
    EXPECT_DOUBLE_EQ(savedValue(*xml, "time"), 5.0);
    EXPECT_DOUBLE_EQ(savedValue(*xml, "freeze"), 1.0);
    EXPECT_NE(xml->getChildByName("frozen_buffer"), nullptr) << "a frozen state carries the recording";

    auto* w = world().world;
    struct Ctx
    {
        Host* host;
        LV2_URID floatType;
    } ctx{&host, urids.map.map(urids.map.handle, LV2_ATOM__Float)};
    auto* state = lilv_state_new_from_instance(
        world().plugin, host.instance, &urids.map, nullptr, nullptr, nullptr, nullptr,
        [](const char* symbol, void* user, uint32_t* size, uint32_t* type) -> const void*
        {
            auto* c = static_cast<Ctx*>(user);
            *size = sizeof(float);
            *type = c->floatType;
            return &c->host->control(symbol);
        },
        &ctx, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_NE(state, nullptr);
    char* text = lilv_state_to_string(w, &urids.map, &urids.unmap, state, "urn:quorlen:test-state", nullptr);
    lilv_state_free(state);
    ASSERT_NE(text, nullptr);
    auto* loaded = lilv_state_new_from_string(w, &urids.map, text);
    lilv_free(text);
    ASSERT_NE(loaded, nullptr);

    Host other(urids.features);
    ASSERT_TRUE(other.ok());
    restore(loaded, other);
    lilv_state_free(loaded);
    EXPECT_EQ(other.control("reverb"), 42.0f) << "the host's own port values come back too";

    EXPECT_GT(other.runFor(1.0, true), 0.003f) << "silence in: what plays is the restored recording";
    const auto again = other.save();
    EXPECT_EQ(again.size(), saved.size());
    EXPECT_TRUE(again == saved) << "saved, restored through lilv and saved again: the same bytes";
}

// A state text a host hands back damaged or forged changes nothing; its byte count is checked
// before anything is decoded.
TEST(Lv2Host, RestoreRefusesBrokenStates)
{
    UridMap urids;
    Host host(urids.features);
    ASSERT_TRUE(host.ok());
    host.control("time") = 33.0f;
    host.run();
    const auto before = host.save();
    const auto* iface = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(host.instance, LV2_STATE__interface));
    ASSERT_NE(iface, nullptr);
    const LV2_URID stringType = urids.map.map(urids.map.handle, LV2_ATOM__String);
    for (std::string broken : {"", "12", "-1.abcd", "99999999999.abcd", "4000000.abcd", "20.!!!!"})
    {
        SCOPED_TRACE(broken);
        struct Ctx
        {
            std::string* text;
            LV2_URID type;
        } ctx{&broken, stringType};
        iface->restore(
            lilv_instance_get_handle(host.instance),
            [](LV2_State_Handle h, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                auto* c = static_cast<Ctx*>(h);
                *size = c->text->size() + 1;
                *type = c->type;
                *flags = LV2_STATE_IS_POD;
                return c->text->c_str();
            },
            &ctx, 0, nullptr);
        host.run();
        EXPECT_TRUE(host.save() == before);
    }
}

// run() calls no heap function: steady blocks with the host's transport arriving, and the blocks
// after each port switch that reconfigures the engine or bypasses it.
TEST(Lv2Host, RunMakesNoHeapCall)
{
    if (!qn::test::HeapCallCounter::available())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";
    UridMap urids;
    Host host(urids.features);
    ASSERT_TRUE(host.ok());

    // The transport rolls at 90 bpm; the grain clock and LFO 1 follow it.
    alignas(8) uint8_t atoms[1024];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &urids.map);
    const auto timePort = host.port("transport");
    lilv_instance_connect_port(host.instance, timePort, atoms);
    double beat = 0.0;
    auto sendPosition = [&]
    {
        lv2_atom_forge_set_buffer(&forge, atoms, sizeof(atoms));
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, urids.map.map(urids.map.handle, LV2_TIME__Position));
        lv2_atom_forge_key(&forge, urids.map.map(urids.map.handle, LV2_TIME__speed));
        lv2_atom_forge_float(&forge, 1.0f);
        lv2_atom_forge_key(&forge, urids.map.map(urids.map.handle, LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float(&forge, 90.0f);
        lv2_atom_forge_key(&forge, urids.map.map(urids.map.handle, LV2_TIME__beat));
        lv2_atom_forge_double(&forge, beat);
        lv2_atom_forge_pop(&forge, &object);
        lv2_atom_forge_pop(&forge, &sequence);
        beat += kBlock * 90.0 / 60.0 / kRate;
    };
    host.control("sync") = 1.0f;
    host.control("lfo1Sync") = 1.0f;
    host.control("dryWet") = 80.0f;

    auto callsIn = [&](int blocks)
    {
        long calls = 0;
        for (int b = 0; b < blocks; ++b)
        {
            sendPosition();
            qn::test::HeapCallCounter counter;
            host.run();
            calls += counter.count();
        }
        return calls;
    };
    sendPosition();
    host.run(); // the first block takes every port over
    std::vector<std::pair<std::string, long>> counts{{"400 steady blocks", callsIn(400)}};
    const std::pair<const char*, float> switches[] = {
        {"quality", 0.0f}, {"quality", 1.0f}, {"quality", 2.0f}, {"quality", 3.0f}, {"mode", 1.0f},
        {"freeze", 1.0f},  {"source", 1.0f},  {"freeze", 0.0f},  {"mode", 0.0f},    {"source", 0.0f},
        {"enabled", 0.0f}, {"enabled", 1.0f}, {"chord", 8.0f},   {"volume", 6.0f}};
    for (auto [symbol, value] : switches)
    {
        host.control(symbol) = value;
        counts.emplace_back(std::string(symbol) + " to " + std::to_string(value), callsIn(40));
    }
    for (const auto& [phase, calls] : counts)
        EXPECT_EQ(calls, 0) << "heap calls in run() in " << phase;
    for (const auto& caller : qn::test::HeapCallCounter::firstCallers())
        ADD_FAILURE() << "a heap call from " << caller;
}

// Each preset of the bundle, applied through lilv as jalv's and Ardour's preset menus apply it
// (its port values, then its state): the plug-in then holds the state that choosing that patch in
// the patch menu leaves, and its ports the values of that state.
TEST(Lv2Host, PresetsLoadTheStateTheirPatchLeaves)
{
    auto* w = world().world;
    UridMap urids;
    auto* presetClass = lilv_new_uri(w, LV2_PRESETS__Preset);
    auto* labelUri = lilv_new_uri(w, LILV_NS_RDFS "label");
    auto* presets = lilv_plugin_get_related(world().plugin, presetClass);
    const auto states =
        juce::File(QUORLEN_PRESET_STATES).findChildFiles(juce::File::findFiles, false, "*.state");
    ASSERT_GE(states.size(), 20);
    EXPECT_EQ((int)lilv_nodes_size(presets), states.size()) << "a preset for every factory patch";
    LILV_FOREACH(nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(w, preset);
        auto* label = lilv_world_get(w, preset, labelUri, nullptr);
        ASSERT_NE(label, nullptr);
        const juce::String name = lilv_node_as_string(label);
        lilv_node_free(label);
        SCOPED_TRACE(name.toStdString());

        juce::MemoryBlock expected;
        ASSERT_TRUE(juce::File(QUORLEN_PRESET_STATES).getChildFile(name + ".state").loadFileAsData(expected));
        auto reference = juce::AudioProcessor::getXmlFromBinary(expected.getData(), (int)expected.getSize());
        ASSERT_NE(reference, nullptr);

        Host host(urids.features);
        ASSERT_TRUE(host.ok());
        auto* state = lilv_state_new_from_world(w, &urids.map, preset);
        ASSERT_NE(state, nullptr);
        restore(state, host);
        lilv_state_free(state);
        host.run();

        auto loaded = stateXml(host.save());
        ASSERT_NE(loaded, nullptr);
        loaded->removeAttribute("editorSize");
        EXPECT_EQ(loaded->toString(), reference->toString());
        for (auto* param : reference->getChildWithTagNameIterator("PARAM"))
        {
            const auto id = param->getStringAttribute("id").toStdString();
            EXPECT_FLOAT_EQ(host.control(id), (float)param->getDoubleAttribute("value")) << id;
        }
    }
    lilv_nodes_free(presets);
    lilv_node_free(labelUri);
    lilv_node_free(presetClass);
}
