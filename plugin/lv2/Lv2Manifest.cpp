/*
 * Builds the three Turtle texts of an LV2 bundle as strings from a Bundle record. writeTurtle
 * fills the manifest, then the plug-in and editor description, then the presets, and small helpers
 * return the port nodes and the escaped literals it splices in. The helpers leave out the
 * separators between nodes, so the caller has to place every comma and full stop. Port indexes and
 * the state URI come from the same constants and functions the running plug-in uses, which keeps
 * the description and the binary in step.
 */
#include "plugin/lv2/Lv2Manifest.h"

#include <locale>
#include <sstream>

namespace qn::lv2
{
namespace
{
// Turtle prefixes hold for one document only, so each of the three texts starts with this block.
const char* const kPrefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                              "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                              "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                              "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                              "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                              "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                              "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
                              "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                              "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

const char* const kDescription =
    "A stereo effect that records its input into a lo-fi buffer (dirty tape, clean tape, vintage digital "
    "or digital) and plays it back as up to 32 overlapping grains with pitches snapped to a chord, or as "
    "a delay with eight pitch-shifting taps; with feedback, freeze, reverb, drive and a limiter, and four "
    "LFOs that move any knob.";

// A Turtle decimal, whatever the locale: always with a point, so it reads as a number of any range.
juce::String number(float v)
{
    std::ostringstream out;
    // A locale with a decimal comma or digit grouping would produce text that Turtle reads
    // differently or rejects.
    out.imbue(std::locale::classic());
    // Nine significant digits are enough to read back the same float; 0.1f is written as
    // 0.100000001.
    out.precision(9);
    out << v;
    auto text = juce::String(out.str());
    // 440 becomes 440.0, while 1e-05 stays as it is because Turtle accepts the exponent form as a
    // double.
    if (!text.containsAnyOf(".eE"))
        text << ".0";
    return text;
}

juce::String quoted(const juce::String& text)
{
    // Backslashes go first: escaped later, the ones added for quotes and line breaks would be
    // doubled. A line break has to become \n since a string in single quote marks cannot span
    // lines.
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n") + "\"";
}

juce::String iri(const juce::String& uri)
{
    // The text goes in unescaped, so it has to be a valid IRI already. A bare file name is a
    // relative reference, resolved against the location of the Turtle file.
    return "<" + uri + ">";
}

juce::String audioPort(uint32_t index, bool input, int channel, const juce::String& group)
{
    // Channels count from 1: channel 1 is designated left and any other right. The group has to
    // arrive as a finished IRI with its angle brackets.
    const auto kind = juce::String(input ? "in" : "out");
    juce::String s;
    s << "[\n\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
      << "\t\tlv2:index " << (int)index << " ;\n"
      << "\t\tlv2:symbol \"audio_" << kind << "_" << channel << "\" ;\n"
      << "\t\tlv2:name \"Audio " << (input ? "In " : "Out ") << channel << "\" ;\n"
      << "\t\tpg:group " << group << " ;\n"
      << "\t\tlv2:designation pg:" << (channel == 1 ? "left" : "right") << " ;\n\t]";
    return s;
}

juce::String controlPort(uint32_t index, const ControlPort& port)
{
    juce::String s;
    // The last statement here ends without a semicolon. Each optional part below begins with its
    // own, so any of them can be absent without leaving a gap in the syntax.
    s << "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << (int)index << " ;\n"
      << "\t\tlv2:symbol " << quoted(port.symbol) << " ;\n"
      << "\t\tlv2:name " << quoted(port.name) << " ;\n"
      << "\t\tlv2:default " << number(port.defaultValue) << " ;\n"
      << "\t\tlv2:minimum " << number(port.minimum) << " ;\n"
      << "\t\tlv2:maximum " << number(port.maximum);
    // The flags are collected first so that they form one comma-separated list, and so that the
    // predicate is left out when none is set.
    juce::StringArray properties;
    if (port.integer)
        properties.add("lv2:integer");
    if (port.toggled)
        properties.add("lv2:toggled");
    if (port.enumeration)
        properties.add("lv2:enumeration");
    if (!properties.isEmpty())
        s << " ;\n\t\tlv2:portProperty " << properties.joinIntoString(" , ");
    if (port.rangeSteps > 1)
        s << " ;\n\t\tpprops:rangeSteps " << port.rangeSteps;
    // The unit is appended to the prefix as a local name, so it has to be a term of the LV2 units
    // vocabulary: "db" gives units:db.
    if (port.unit.isNotEmpty())
        s << " ;\n\t\tunits:unit units:" << port.unit;
    // The first point writes the predicate and later ones only a comma, so two points give
    // lv2:scalePoint [ … ] , [ … ].
    for (size_t i = 0; i < port.scalePoints.size(); ++i)
        s << (i == 0 ? " ;\n\t\tlv2:scalePoint " : " , ") << "[ rdfs:label "
          << quoted(port.scalePoints[i].label) << " ; rdf:value " << number(port.scalePoints[i].value)
          << " ]";
    // Turtle allows a semicolon before the closing bracket, so the end is the same whichever
    // optional parts were written.
    s << " ;\n\t]";
    return s;
}

// The ports every host drives: enable, free-wheeling, latency and the transport.
juce::String hostPorts()
{
    // Four nodes joined by commas, ready to continue the plug-in's port list. The transport port
    // is marked connectionOptional, so a host may leave it unconnected; Instance::readTransport
    // then returns early.
    juce::String s;
    s << "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << (int)kEnabledPort
      << " ;\n\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n\t\tlv2:designation lv2:enabled ;\n"
         "\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n\t\tlv2:portProperty lv2:toggled "
         ";\n\t] , [\n"
      << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << (int)kFreeWheelingPort
      << " ;\n\t\tlv2:symbol \"freeWheeling\" ;\n\t\tlv2:name \"Free-wheeling\" ;\n"
         "\t\tlv2:designation lv2:freeWheeling ;\n\t\tlv2:default 0 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum "
         "1 ;\n"
         "\t\tlv2:portProperty lv2:toggled , pprops:notOnGUI ;\n\t] , [\n"
      << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " << (int)kLatencyPort
      << " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n\t\tlv2:designation lv2:latency ;\n"
         "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 8192 ;\n\t\tunits:unit units:frame ;\n"
         "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n\t] , [\n"
      << "\t\ta lv2:InputPort , atom:AtomPort ;\n\t\tlv2:index " << (int)kTimePort
      << " ;\n\t\tlv2:symbol \"transport\" ;\n\t\tlv2:name \"Transport\" ;\n\t\tatom:bufferType "
         "atom:Sequence ;\n"
         "\t\tatom:supports time:Position ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n\t]";
    return s;
}
} // namespace

juce::String uiUri(const juce::String& pluginUri)
{
    return pluginUri + ":UI";
}
juce::String stateUri(const juce::String& pluginUri)
{
    // Instance maps this same URI to the key it saves and restores under, so a preset's state
    // reaches the plug-in exactly as a saved one does.
    return pluginUri + ":StateString";
}
juce::String presetUri(const juce::String& pluginUri, int index)
{
    // Index 0 becomes ":preset1". The URI follows the position in the list, so inserting or
    // reordering presets changes which one a stored URI refers to.
    return pluginUri + ":preset" + juce::String(index + 1);
}

TurtleFiles writeTurtle(const Bundle& b)
{
    TurtleFiles files;
    const auto plugin = iri(b.uri), ui = iri(uiUri(b.uri)), binary = iri(b.binary);

    // Hosts read the manifest of every bundle while scanning, so it holds only types, binaries and
    // labels and refers to the other two files through seeAlso.
    auto& m = files.manifest;
    m << kPrefixes;
    m << plugin << "\n\ta lv2:Plugin ;\n\tlv2:binary " << binary << " ;\n\trdfs:seeAlso <quorlen.ttl> .\n\n";
    m << ui << "\n\ta ui:X11UI ;\n\tlv2:binary " << binary << " ;\n\trdfs:seeAlso <quorlen.ttl> .\n";
    for (size_t i = 0; i < b.presets.size(); ++i)
        m << "\n"
          << iri(presetUri(b.uri, (int)i)) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << plugin
          << " ;\n\trdfs:label " << quoted(b.presets[i].label) << " ;\n\trdfs:seeAlso <presets.ttl> .\n";

    const auto input = iri(b.uri + ":input"), output = iri(b.uri + ":output");
    auto& p = files.plugin;
    p << kPrefixes;
    p << input
      << "\n\ta pg:StereoGroup , pg:InputGroup ;\n\tlv2:symbol \"input\" ;\n\trdfs:label \"Input\" .\n\n";
    p << output
      << "\n\ta pg:StereoGroup , pg:OutputGroup ;\n\tlv2:symbol \"output\" ;\n\trdfs:label \"Output\" .\n\n";
    p << iri(stateUri(b.uri)) << "\n\ta rdf:Property ;\n\trdfs:label \"state\" ;\n"
      << "\trdfs:comment \"The plug-in's whole state, the frozen recording included, as text.\" ;\n"
      << "\trdfs:range atom:String .\n\n";
    p << plugin << "\n\ta lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n"
      << "\tdoap:name \"quorlen\" ;\n"
      << "\trdfs:comment " << quoted(kDescription) << " ;\n"
      << "\tdoap:homepage <https://tessel.audio> ;\n"
      << "\tdoap:maintainer [\n\t\ta foaf:Organization ;\n\t\tfoaf:name \"tessel\" ;\n"
      << "\t\tfoaf:homepage <https://tessel.audio> ;\n\t] ;\n"
      << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << quoted(b.release) << " ;\n\t] ;\n"
      << "\tlv2:minorVersion " << b.minorVersion << " ;\n"
      << "\tlv2:microVersion " << b.microVersion << " ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
      << "\topts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\tui:ui " << ui << " ;\n"
      << "\tpg:mainInput " << input << " ;\n\tpg:mainOutput " << output << " ;\n"
      << "\tlv2:port " << audioPort(kAudioInLeft, true, 1, input) << " , "
      << audioPort(kAudioInRight, true, 2, input) << " , " << audioPort(kAudioOutLeft, false, 1, output)
      << " , " << audioPort(kAudioOutRight, false, 2, output);
    // Port i gets index kFirstParameterPort + i, and Instance::connect undoes that sum to find its
    // slot in controls. The order of b.ports therefore has to be the order of the parameters.
    for (size_t i = 0; i < b.ports.size(); ++i)
        p << " , " << controlPort(kFirstParameterPort + (uint32_t)i, b.ports[i]);
    // The full stop ends the plug-in's description, which has been a single statement since its
    // type line; the editor starts a new subject.
    p << " , " << hostPorts() << " .\n\n";
    p << ui << "\n\ta ui:X11UI ;\n\tlv2:binary " << binary << " ;\n"
      << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "\tlv2:optionalFeature ui:resize , ui:touch , opts:options ;\n"
      << "\tlv2:extensionData ui:idleInterface , ui:resize ;\n"
      << "\topts:supportedOption ui:scaleFactor .\n";

    auto& s = files.presets;
    s << kPrefixes;
    for (size_t i = 0; i < b.presets.size(); ++i)
    {
        const auto& preset = b.presets[i];
        // The URI has to equal the one in the manifest, since that is how a host finds this
        // description.
        s << iri(presetUri(b.uri, (int)i)) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << plugin
          << " ;\n\trdfs:label " << quoted(preset.label) << " ;\n";
        if (preset.comment.isNotEmpty())
            s << "\trdfs:comment " << quoted(preset.comment) << " ;\n";
        s << "\tlv2:port ";
        // Values and ports are paired by position, and the loop stops at the shorter list. The
        // predicate is already written, so at least one pair is needed for valid Turtle.
        for (size_t k = 0; k < preset.values.size() && k < b.ports.size(); ++k)
            s << (k == 0 ? "" : " , ") << "[\n\t\tlv2:symbol " << quoted(b.ports[k].symbol)
              << " ;\n\t\tpset:value " << number(preset.values[k]) << " ;\n\t]";
        s << " ;\n\tstate:state [\n\t\t" << iri(stateUri(b.uri)) << " " << quoted(preset.state)
          << " ;\n\t] .\n\n";
    }
    return files;
}
} // namespace qn::lv2
