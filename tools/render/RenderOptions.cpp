/*
 * Turns the command line into a RenderOptions, driven by one table of options. parseOptions()
 * looks up each argument in the table, finds its value and hands it to the entry's apply function,
 * which checks it and stores it. usage() prints the same table, so a new entry reaches both the
 * parser and the help text. Values are stored as they are read, so after an error the options may
 * be partly filled. Nothing here opens a file or knows the plug-in's parameters; paths are only
 * made absolute, and patch names and settings stay text.
 */
#include "RenderOptions.h"

#include "ParameterText.h"

#include <functional>

namespace qn::render
{
namespace
{
// getChildFile() returns an absolute path unchanged, so both relative and absolute arguments work.
juce::File fromWorkingDirectory(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// A number in [low, high], written in full: "3", "2.5", "1e3"; trailing text is refused.
bool readNumberIn(const juce::String& text, double low, double high, double& out)
{
    // Parsed into a local first, so a refused text leaves out, often a field of the options, at
    // its earlier value.
    double v = 0.0;
    if (!readNumber(text, v) || v < low || v > high)
        return false;
    out = v;
    return true;
}

// The range is checked first, then the fraction: for --rate, "48000" and "48e3" pass, while
// "48000.5" is refused.
bool readWholeIn(const juce::String& text, double low, double high, double& out)
{
    double v = 0.0;
    if (!readNumberIn(text, low, high, v) || v != std::floor(v))
        return false;
    out = v;
    return true;
}

// One option: its name, the value it takes (empty for a switch), its help text and what it does
// with the value. apply returns the reason a value is refused, or an empty string.
struct Option
{
    const char* name;
    const char* value;
    const char* help;
    std::function<juce::String(const juce::String& value, RenderOptions& options)> apply;
};

using Apply = decltype(Option::apply);

// Builds the refusal text, such as "--bpm needs a tempo from 1 to 999, got '0'".
juce::String needs(const char* what, const juce::String& got)
{
    return juce::String(what) + ", got '" + shortened(got) + "'";
}

// Makes the apply function for an option that stores a path. The member pointer says which field
// to fill, so --state, --load and --save-state share this code. name is kept as a pointer and must
// live as long as the table, which a string literal does.
Apply fileInto(juce::File RenderOptions::*member, const char* name)
{
    return [member, name](const juce::String& v, RenderOptions& o) -> juce::String
    {
        if (v.trim().isEmpty())
            return juce::String(name) + " needs a file";
        o.*member = fromWorkingDirectory(v.trim());
        return {};
    };
}

// The value is ignored, since parseOptions() passes an empty one for a switch. A switch can only
// turn its field on.
Apply setFlag(bool RenderOptions::*member)
{
    return [member](const juce::String&, RenderOptions& o) -> juce::String
    {
        o.*member = true;
        return {};
    };
}

// Built on the first call and kept for the whole run. The order of the entries is the order of the
// help text.
const std::vector<Option>& optionTable()
{
    static const std::vector<Option> table{
        {"--set", "ID=VALUE", "set a parameter (repeatable), in the order given",
         [](const juce::String& v, RenderOptions& o) -> juce::String
         {
             // Splits at the first '=', so "chord=minor 7" gives "chord" and "minor 7", and any
             // later '=' stays in the value. The test below refuses both a missing '=' (-1) and an
             // empty id (0).
             const int eq = v.indexOfChar('=');
             if (eq <= 0)
                 return needs("--set needs ID=VALUE", v);
             // Repeats are appended, not merged, so settings are later applied in the order given.
             o.settings.push_back({v.substring(0, eq).trim(), v.substring(eq + 1).trim()});
             return {};
         }},
        {"--patch", "NAME|FILE", "start from a factory patch or a .patch file, set at once",
         [](const juce::String& v, RenderOptions& o) -> juce::String
         {
             if (v.trim().isEmpty())
                 return "--patch needs a factory patch name or a .patch file";
             // Kept as text because whether it names a factory patch or a file is decided once the
             // plug-in's patch names are at hand.
             o.patch = v.trim();
             return {};
         }},
        {"--state", "FILE", "start from a saved host state (frozen recording included)",
         fileInto(&RenderOptions::stateIn, "--state")},
        {"--load", "FILE", "load a sound (WAV, AIFF, FLAC) into the recording first and freeze it",
         fileInto(&RenderOptions::load, "--load")},
        {"--save-state", "FILE", "write the plug-in's host state at the end",
         fileInto(&RenderOptions::stateOut, "--save-state")},
        {"--tail", "SECONDS", "render this long after the input ends (default: the plug-in's 10 s tail)",
         [](const juce::String& v, RenderOptions& o) -> juce::String
         {
             // 0 is accepted and means no tail. The default of -1 lies outside the range, so "not
             // given" cannot be typed by accident.
             return readNumberIn(v, 0.0, 3600.0, o.tailSeconds)
                        ? juce::String()
                        : needs("--tail needs seconds from 0 to 3600", v);
         }},
        {"--freeze-at", "SECONDS", "switch \"freeze\" on at that moment of the input",
         [](const juce::String& v, RenderOptions& o) -> juce::String
         {
             return readNumberIn(v, 0.0, 1.0e6, o.freezeAt)
                        ? juce::String()
                        : needs("--freeze-at needs a time in seconds, 0 or more", v);
         }},
        {"--rate", "HZ", "resample the input to HZ first (default: the file's own rate)",
         [](const juce::String& v, RenderOptions& o) -> juce::String
         {
             // The default 0, meaning the input's own rate, is below the range and so stays
             // distinct from a typed value.
             return readWholeIn(v, 8000.0, 384000.0, o.rate)
                        ? juce::String()
                        : needs("--rate needs a whole number of Hz from 8000 to 384000", v);
         }},
        {"--format", "f32|s24", "32-bit float or 24-bit integer WAV (default s24)",
         [](const juce::String& v, RenderOptions& o) -> juce::String
         {
             // With other texts refused here, the line below can treat everything but f32 as s24.
             // A later --format replaces an earlier one.
             if (!v.equalsIgnoreCase("f32") && !v.equalsIgnoreCase("s24"))
                 return needs("--format needs f32 or s24", v);
             o.float32 = v.equalsIgnoreCase("f32");
             return {};
         }},
        {"--block", "N", "host block size, 1 to 65536 (default 512)",
         [](const juce::String& v, RenderOptions& o) -> juce::String
         {
             // The field is an int, so the number is read into a local double. The range check
             // makes the conversion below exact.
             double n = 0.0;
             if (!readWholeIn(v, 1.0, 65536.0, n))
                 return needs("--block needs a whole number of samples from 1 to 65536", v);
             o.blockSize = (int)n;
             return {};
         }},
        {"--random-blocks", "", "host-like varying block sizes from 1 to N, seeded",
         setFlag(&RenderOptions::randomBlocks)},
        {"--bpm", "N", "host tempo, 1 to 999 (default 120)",
         [](const juce::String& v, RenderOptions& o) -> juce::String
         {
             return readNumberIn(v, 1.0, 999.0, o.bpm) ? juce::String()
                                                       : needs("--bpm needs a tempo from 1 to 999", v);
         }},
        {"--playing", "", "the host transport runs, so synced clocks follow the song position",
         setFlag(&RenderOptions::playing)},
        {"--host-timing", "", "keep the start-up silence and the latency, as a host would record it",
         setFlag(&RenderOptions::hostTiming)},
    };
    return table;
}
} // namespace

juce::String usage()
{
    juce::String text =
        "usage: quorlen-render [INPUT] OUTPUT.wav [options]\n"
        "Runs the plug-in over INPUT (a mono or stereo WAV, AIFF or FLAC file at 8 to 768 kHz;\n"
        "without it, a six-second source made in code, or with --load silence as long as the loaded\n"
        "sound). Output sample n belongs to input sample n unless --host-timing.\n"
        "VALUE is a plain number in the parameter's units (time=40, gain=-6, quality=1) or the\n"
        "text the parameter shows, case ignored (\"chord=minor 7\", \"quality=clean tape\", rate=2x).\n"
        "options:\n";
    for (const auto& option : optionTable())
    {
        // Pads name and value to 26 columns so the help texts line up: "  --tail SECONDS" has 16
        // characters and gets 10 spaces. A switch gets no space after its name.
        const auto left = juce::String("  ") + option.name +
                          (juce::String(option.value).isEmpty() ? "" : " ") + option.value;
        text << left.paddedRight(' ', 26) << option.help << "\n";
    }
    // --help is handled in parseOptions() and has no table entry, so its line is added by hand; 8
    // characters and 18 spaces reach the same column 26.
    text << "  --help" << juce::String().paddedRight(' ', 18) << "show this text";
    return text;
}

juce::String parseOptions(const juce::StringArray& args, RenderOptions& options)
{
    juce::StringArray positional;
    bool onlyFiles = false; // after "--" every argument is a file
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // A lone "-" counts as a file name, not as an option.
        if (onlyFiles || !arg.startsWith("-") || arg == "-")
        {
            positional.add(arg);
            continue;
        }
        if (arg == "--")
        {
            onlyFiles = true;
            continue;
        }
        // Returns before the files are counted, so --help works without an OUTPUT. An error in an
        // earlier argument is still reported first.
        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
            return {};
        }
        // For "--tail=3" the name is "--tail". For "--set=time=40" only the first '=' is cut,
        // which leaves "time=40" for the entry to split again.
        const int eq = arg.indexOfChar('=');
        const auto name = eq > 0 ? arg.substring(0, eq) : arg;
        const auto& table = optionTable();
        // The name must match exactly, case included; abbreviations are unknown options.
        const auto option =
            std::find_if(table.begin(), table.end(), [&](const Option& o) { return name == o.name; });
        if (option == table.end())
            return "unknown option '" + shortened(name) + "' (see --help)";

        // An option with a value takes the text after '=', or else the whole next argument even if
        // it starts with '-'. "--bpm -5" therefore reaches the range check and is refused there.
        // Stepping i past that argument keeps it from being read as a file.
        juce::String value;
        if (juce::String(option->value).isEmpty())
        {
            // Even "--playing=" with nothing after the '=' is refused.
            if (eq > 0)
                return name + " takes no value";
        }
        else if (eq > 0)
            value = arg.substring(eq + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            return name + " needs " + option->value;
        if (auto error = option->apply(value, options); error.isNotEmpty())
            return error;
    }

    if (positional.isEmpty())
        return "missing OUTPUT file (see --help)";
    if (positional.size() > 2)
        return "too many files: give [INPUT] OUTPUT";
    // The last file is always the output, so a single file is OUTPUT and input stays empty, which
    // selects a source without a file.
    options.output = fromWorkingDirectory(positional[positional.size() - 1]);
    if (positional.size() == 2)
        options.input = fromWorkingDirectory(positional[0]);
    // hasFileExtension() ignores case, so "take.WAV" passes too.
    if (!options.output.hasFileExtension("wav"))
        return "OUTPUT must be a .wav file: " + options.output.getFullPathName();
    return {};
}
} // namespace qn::render
