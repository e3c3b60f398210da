#include "RenderOptions.h"

namespace qn::render
{
namespace
{
bool parseInt(const juce::String& text, int& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || !t.containsOnly("0123456789"))
        return false;
    if (t.length() > 9)
        return false;
    out = t.getIntValue();
    return true;
}

bool parseNumber(const juce::String& text, double& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || !t.containsOnly("0123456789.+-eE"))
        return false;
    out = t.getDoubleValue();
    return std::isfinite(out);
}
} // namespace

juce::String usage()
{
    return "usage: quorlen-render [INPUT] OUTPUT.wav [--set ID=VALUE]... [--block N] [--random-blocks]\n"
           "                      [--rate HZ] [--tail SECONDS] [--format f32|s24] [--patch NAME|FILE]\n"
           "                      [--state FILE] [--save-state FILE] [--bpm N] [--playing] [--freeze-at SECONDS]\n"
           "INPUT is a WAV or AIFF file; without it an embedded source of a few seconds is rendered.\n"
           "VALUE is a plain number in the parameter's units or the parameter's own text (\"chord=minor 7\").";
}

juce::String parseOptions(const juce::StringArray& args, RenderOptions& options)
{
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto needValue = [&](juce::String& value) -> bool {
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        juce::String value;
        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
            return {};
        }
        if (arg == "--set")
        {
            if (!needValue(value))
                return "--set needs ID=VALUE";
            const int eq = value.indexOfChar('=');
            if (eq <= 0)
                return "--set needs ID=VALUE, got '" + value + "'";
            options.settings.push_back({value.substring(0, eq).trim(), value.substring(eq + 1).trim()});
        }
        else if (arg == "--block")
        {
            if (!needValue(value) || !parseInt(value, options.blockSize) || options.blockSize < 1
                || options.blockSize > 65536)
                return "--block needs a whole number of samples from 1 to 65536";
        }
        else if (arg == "--random-blocks")
            options.randomBlocks = true;
        else if (arg == "--rate")
        {
            if (!needValue(value) || !parseNumber(value, options.rate) || options.rate < 8000.0
                || options.rate > 384000.0)
                return "--rate needs a sample rate from 8000 to 384000 Hz";
        }
        else if (arg == "--tail")
        {
            if (!needValue(value) || !parseNumber(value, options.tailSeconds) || options.tailSeconds < 0.0
                || options.tailSeconds > 3600.0)
                return "--tail needs a number of seconds from 0 to 3600";
        }
        else if (arg == "--format")
        {
            if (!needValue(value) || (value != "f32" && value != "s24"))
                return "--format needs f32 or s24";
            options.float32 = value == "f32";
        }
        else if (arg == "--patch")
        {
            if (!needValue(value) || value.trim().isEmpty())
                return "--patch needs a factory patch name or a .patch file";
            options.patch = value.trim();
        }
        else if (arg == "--state" || arg == "--save-state")
        {
            if (!needValue(value) || value.trim().isEmpty())
                return arg + " needs a file";
            (arg == "--state" ? options.stateIn : options.stateOut) =
                juce::File::getCurrentWorkingDirectory().getChildFile(value.trim());
        }
        else if (arg == "--bpm")
        {
            if (!needValue(value) || !parseNumber(value, options.bpm) || options.bpm < 1.0 || options.bpm > 999.0)
                return "--bpm needs a tempo from 1 to 999";
        }
        else if (arg == "--playing")
            options.playing = true;
        else if (arg == "--freeze-at")
        {
            if (!needValue(value) || !parseNumber(value, options.freezeAt) || options.freezeAt < 0.0)
                return "--freeze-at needs a time in seconds, 0 or more";
        }
        else if (arg.startsWith("-") && arg.length() > 1)
            return "unknown option '" + arg + "' (see --help)";
        else
            positional.add(arg);
    }

    if (positional.isEmpty())
        return "missing OUTPUT file (see --help)";
    if (positional.size() > 2)
        return "too many files: give [INPUT] OUTPUT";
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.output = cwd.getChildFile(positional[positional.size() - 1]);
    if (positional.size() == 2)
        options.input = cwd.getChildFile(positional[0]);
    if (!options.output.hasFileExtension("wav"))
        return "OUTPUT must be a .wav file: " + options.output.getFullPathName();
    return {};
}
} // namespace qn::render
