// The host parameters: ids, names, ranges, defaults and their texts in both directions.
#include "plugin/LfoBank.h"
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "plugin/core/Chords.h"

#include <cmath>
#include <limits>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ParamList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;
using TextFn = std::function<juce::String(float)>;
using ParseFn = std::function<float(const juce::String&)>;

constexpr int kMainVersion = 1;
constexpr int kLfoVersion = 0;

// Halves to even, like the framework's fast integer rounding.
int roundEven(float v)
{
    return juce::roundToInt(v);
}

juce::String whole(float v)
{
    return juce::String(roundEven(v));
}

juce::String signedWhole(float v)
{
    const int k = roundEven(v);
    return k >= 1 ? "+" + juce::String(k) : juce::String(k);
}

juce::String pitchText(float v)
{
    if (std::fabs(v - std::round(v)) < 0.05f)
        return signedWhole(v) + " st";
    return (v > 0.0f ? "+" : "") + juce::String(v, 1) + " st";
}

// The number a typed text starts with, read as the framework reads plain numbers, except that a
// text reading as no finite number ("nan", "inf") counts as one that does not parse, which reads
// as 0: a non-finite value would pass the range's clamp and reach the engine and saved states. A
// number too large for a float keeps its sign, for the range to clamp.
float typedNumber(const juce::String& text)
{
    const double v = text.getDoubleValue();
    if (!std::isfinite(v))
        return 0.0f;
    return (float)juce::jlimit((double)-std::numeric_limits<float>::max(),
                               (double)std::numeric_limits<float>::max(), v);
}

juce::String chordText(float v)
{
    return qn::kChordNames[(size_t)juce::jlimit(0, 12, roundEven(v))];
}

float chordParse(const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    for (int i = 0; i < qn::kChordCount; ++i)
        if (t == qn::kChordNames[(size_t)i])
            return (float)i;
    // Leading digits after an optional sign; 0 when there are none.
    int pos = 0, sign = 1;
    if (t.startsWithChar('-') || t.startsWithChar('+'))
    {
        sign = t[0] == '-' ? -1 : 1;
        pos = 1;
    }
    long value = 0;
    for (; pos < t.length() && juce::CharacterFunctions::isDigit(t[pos]) && value < 1000000; ++pos)
        value = value * 10 + (t[pos] - '0');
    return (float)(sign * value);
}

juce::String densityText(float v)
{
    return std::fabs(v) < 4.0f ? juce::String("off") : signedWhole(v);
}

float densityParse(const juce::String& text)
{
    const auto t = text.trim();
    return t.equalsIgnoreCase("off") ? 0.0f : typedNumber(t);
}

juce::String rateText(float v)
{
    return juce::String(std::pow(2.0f, (v - 0.5f) * 4.0f), 2) + "x";
}

float rateParse(const juce::String& text)
{
    const float x = juce::jlimit(0.25f, 4.0f, typedNumber(text.trim()));
    return std::log2(x) * 0.25f + 0.5f;
}

juce::String gainText(float v)
{
    const float shown = std::fabs(v) < 0.05f ? 0.0f : v;
    return (v > 0.04f ? "+" : "") + juce::String(shown, 1) + " db";
}

float gainParse(const juce::String& text)
{
    return juce::jlimit(-24.0f, 12.0f, typedNumber(text.trim()));
}

juce::String volumeText(float v)
{
    if (v > 0.05f)
        return "+" + juce::String(v, 1) + " drive";
    if (std::fabs(v) < 0.05f)
        return "0 db";
    return juce::String(v, 1) + " db";
}

juce::NormalisableRange<float> range(float start, float end, float interval = 0.0f, float skew = 1.0f)
{
    return {start, end, interval, skew};
}

void addFloat(ParamList& list, const juce::String& id, const juce::String& name,
              juce::NormalisableRange<float> r, float defaultValue, TextFn text, ParseFn parse = {})
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction([text](float v, int) { return text(v); })
                          .withValueFromStringFunction(parse ? parse : ParseFn(typedNumber));
    list.push_back(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, kMainVersion}, name, r,
                                                               defaultValue, attributes));
}

void addChoice(ParamList& list, const juce::String& id, const juce::StringArray& items, int defaultIndex)
{
    list.push_back(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, kMainVersion}, id,
                                                                items, defaultIndex));
}

void addBool(ParamList& list, const juce::String& id, const juce::String& name, bool defaultValue,
             int version = kMainVersion)
{
    list.push_back(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, version}, name, defaultValue));
}

using tessel::lfo::Bank;

void addLfoFloat(ParamList& list, int n, qn::ids::LfoPart part, const char* label, float start, float end,
                 float defaultValue)
{
    list.push_back(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{qn::ids::lfo(n, part), kLfoVersion}, "LFO " + Bank::pageName(n) + " " + label,
        range(start, end), defaultValue,
        juce::AudioParameterFloatAttributes().withValueFromStringFunction(typedNumber)));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout QuorlenProcessor::createLayout()
{
    namespace ids = qn::ids;
    ParamList list;
    addFloat(list, ids::time, "time", range(0, 100), 10, whole);
    addFloat(list, ids::size, "size", range(-100, 100), 30, signedWhole);
    addFloat(list, ids::shape, "shape", range(0, 100), 50, whole);
    addFloat(list, ids::pitch, "pitch", range(-24, 24), 0, pitchText);
    addFloat(list, ids::timeRnd, "time random", range(-100, 100), 0, signedWhole);
    addFloat(list, ids::sizeRnd, "size random", range(-100, 100), 0, signedWhole);
    addFloat(list, ids::shapeRnd, "shape random", range(-100, 100), 0, signedWhole);
    addFloat(list, ids::pitchRnd, "pitch random", range(-100, 100), 0, signedWhole);
    addFloat(list, ids::chord, "chord", range(0, 12, 1), 2, chordText, chordParse);
    addChoice(list, ids::mode, {"grains", "delay"}, 0);
    addFloat(list, ids::density, "density", range(-100, 100), 40, densityText, densityParse);
    addFloat(list, ids::rate, "rate", range(0, 1), 0.5f, rateText, rateParse);
    addBool(list, ids::sync, "sync", false);
    addBool(list, ids::seed, "seed", false);
    addChoice(list, ids::quality, {"dirty tape", "clean tape", "vintage digital", "digital"}, 3);
    addChoice(list, ids::source, {"stereo", "mono"}, 0);
    addFloat(list, ids::gain, "input gain", range(-24, 12, 0.1f), 0, gainText, gainParse);
    addBool(list, ids::freeze, "freeze", false);
    addFloat(list, ids::feedback, "feedback", range(0, 100), 0, whole);
    addFloat(list, ids::dryWet, "dry/wet", range(0, 100), 50, whole);
    addFloat(list, ids::reverb, "reverb", range(0, 100), 20, whole);
    addFloat(list, ids::volume, "volume", range(-36, 6, 0, 1.6f), 0, volumeText);
    addBool(list, ids::limit, "limit", true);

    for (int n = 1; n <= 4; ++n)
    {
        addLfoFloat(list, n, ids::LfoPart::shape, "Shape", 0, 1, 0);
        addLfoFloat(list, n, ids::LfoPart::rate, "Rate", 0, 1, n == 1 ? 0.34f : 0.45f);
        addBool(list, ids::lfo(n, ids::LfoPart::sync), "LFO " + Bank::pageName(n) + " Sync", false,
                kLfoVersion);
        addLfoFloat(list, n, ids::LfoPart::depth, "Depth", -1, 1, 0.5f);
    }
    for (int n = 1; n <= 4; ++n)
        addBool(list, ids::lfo(n, ids::LfoPart::uni), "LFO " + Bank::pageName(n) + " Unipolar", false,
                kLfoVersion);

    return {std::make_move_iterator(list.begin()), std::make_move_iterator(list.end())};
}
