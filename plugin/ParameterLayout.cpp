// The host parameters: ids, names, ranges, defaults and their texts in both directions.
#include "plugin/LfoBank.h"
#include "plugin/ParameterIds.h"
#include "plugin/ParameterTexts.h"
#include "plugin/QuorlenProcessor.h"
#include "plugin/core/Chords.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ParamList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;
using TextFn = std::function<juce::String(float)>;
// Plain value of a text, nothing when the text is not a value.
using ParseFn = std::function<std::optional<float>(const juce::String&)>;

// Version hints given to JUCE with each parameter id. Its Audio Unit wrapper uses them when it
// orders parameters, so changing a hint can move parameters in hosts that rely on that order.
constexpr int kMainVersion = 1;
constexpr int kLfoVersion = 0;

// Halves to even, like the framework's fast integer rounding.
int roundEven(float v)
{
    // For example 2.5 gives 2 and 3.5 gives 4, unlike std::round, which takes halves away from
    // zero.
    return juce::roundToInt(v);
}

juce::String whole(float v)
{
    return juce::String(roundEven(v));
}

juce::String signedWhole(float v)
{
    const int k = roundEven(v);
    // The sign is chosen after rounding, so 0.4 reads "0" and not "+0".
    return k >= 1 ? "+" + juce::String(k) : juce::String(k);
}

juce::String pitchText(float v)
{
    // Close enough to a whole semitone to drop the decimal: 6.97 reads "+7 st", 6.9 reads "+6.9
    // st", and -0.03 reads "0 st" instead of "-0.0 st".
    if (std::fabs(v - std::round(v)) < 0.05f)
        return signedWhole(v) + " st";
    return (v > 0.0f ? "+" : "") + juce::String(v, 1) + " st";
}

// A typed number, with one of the units the parameter shows after it. A number too large for a
// float keeps its sign, for the range to clamp.
std::optional<float> typedNumber(const juce::String& text, std::initializer_list<const char*> units = {})
{
    const auto v = qn::texts::number(text, units);
    if (!v)
        return {};
    // Clamped while still a double, because converting an out-of-range double such as 1e300 to
    // float is undefined.
    return (float)juce::jlimit((double)-std::numeric_limits<float>::max(),
                               (double)std::numeric_limits<float>::max(), *v);
}

// The default parser of addFloat. The wrapper is needed because a ParseFn takes the text alone,
// while typedNumber also has a list of units.
std::optional<float> plainNumber(const juce::String& text)
{
    return typedNumber(text);
}

juce::String chordText(float v)
{
    // The clamp keeps the index inside the name table whatever value a host asks the text for.
    return qn::kChordNames[(size_t)juce::jlimit(0, 12, roundEven(v))];
}

std::optional<float> chordParse(const juce::String& text)
{
    // Only the typed text is folded to lower case, so a name in the table must be lower case to be
    // found.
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
    // Remembers where the digits begin, so that the check after the loop can tell "0" from no
    // digits.
    const int digits = pos;
    long value = 0;
    // Stops once the value reaches 1000000, so it ends at 9999999 at most and cannot overflow; the
    // parameter's range clamps it later. Text after the digits is ignored: "7 x" reads as 7.
    for (; pos < t.length() && juce::CharacterFunctions::isDigit(t[pos]) && value < 1000000; ++pos)
        value = value * 10 + (t[pos] - '0');
    // Text such as "abc" or a lone "-" is not a value, and the parameter then keeps the one it
    // has.
    if (pos == digits)
        return {};
    return (float)(sign * value);
}

juce::String densityText(float v)
{
    // The whole stretch between -4 and 4 reads "off": 3.9 does, while 4 reads "+4".
    return std::fabs(v) < 4.0f ? juce::String("off") : signedWhole(v);
}

std::optional<float> densityParse(const juce::String& text)
{
    // "off" names a stretch of values, so it reads back as the middle of it.
    if (text.trim().equalsIgnoreCase("off"))
        return 0.0f;
    return typedNumber(text);
}

juce::String rateText(float v)
{
    // Two octaves either way around 0.5: 0 reads "0.25x", 0.5 "1.00x", 0.75 "2.00x" and 1 "4.00x".
    return juce::String(std::pow(2.0f, (v - 0.5f) * 4.0f), 2) + "x";
}

std::optional<float> rateParse(const juce::String& text)
{
    const auto x = typedNumber(text, {"x"});
    if (!x)
        return {};
    // The inverse of rateText: "2x" gives log2(2) * 0.25 + 0.5 = 0.75. Clamping comes first, so
    // the logarithm is not taken of zero or a negative number.
    return std::log2(juce::jlimit(0.25f, 4.0f, *x)) * 0.25f + 0.5f;
}

juce::String gainText(float v)
{
    // Values nearer to zero than 0.05 are shown as zero, so -0.03 does not read "-0.0 db".
    const float shown = std::fabs(v) < 0.05f ? 0.0f : v;
    return (v > 0.04f ? "+" : "") + juce::String(shown, 1) + " db";
}

std::optional<float> gainParse(const juce::String& text)
{
    const auto v = typedNumber(text, {"db"});
    if (!v)
        return {};
    // The same limits as the gain range in createLayout; change both together.
    return juce::jlimit(-24.0f, 12.0f, *v);
}

juce::String volumeText(float v)
{
    if (v > 0.05f)
        return "+" + juce::String(v, 1) + " drive";
    if (std::fabs(v) < 0.05f)
        return "0 db";
    return juce::String(v, 1) + " db";
}

std::optional<float> pitchParse(const juce::String& text)
{
    return typedNumber(text, {"st"});
}

std::optional<float> volumeParse(const juce::String& text)
{
    // Both units are accepted but neither changes the number: "3 drive" and "3 db" both give 3,
    // and only volumeText picks the word by sign.
    return typedNumber(text, {"db", "drive"});
}

// A float parameter whose typed text may not be a value: then it reads as the value it holds, so
// a typo in a host's field or the editor's leaves the parameter where it was.
class TypedParameter final : public juce::AudioParameterFloat
{
public:
    // JUCE also passes a maximum length to the text function, which is dropped here. Only value to
    // text goes through the attributes; the other direction is the override below, since it needs
    // the current value when parsing fails.
    TypedParameter(const juce::ParameterID& id, const juce::String& name, juce::NormalisableRange<float> r,
                   float defaultValue, const TextFn& text, ParseFn parse)
        : AudioParameterFloat(id, name, r, defaultValue,
                              juce::AudioParameterFloatAttributes().withStringFromValueFunction(
                                  [text](float v, int) { return text(v); })),
          parse(std::move(parse))
    {
    }

private:
    float getValueForText(const juce::String& text) const override
    {
        const auto v = parse(text);
        // Both cases are plain values, and the conversion clamps and snaps them to the range: on
        // pitch, "50" becomes 24 and so 1.0, while a typo at pitch 0 returns 0.5.
        return convertTo0to1(v ? *v : get());
    }

    const ParseFn parse;
};

juce::NormalisableRange<float> range(float start, float end, float interval = 0.0f, float skew = 1.0f)
{
    return {start, end, interval, skew};
}

void addFloat(ParamList& list, const juce::String& id, const juce::String& name,
              juce::NormalisableRange<float> r, float defaultValue, const TextFn& text,
              ParseFn parse = plainNumber, int version = kMainVersion)
{
    list.push_back(std::make_unique<TypedParameter>(juce::ParameterID{id, version}, name, r, defaultValue,
                                                    text, std::move(parse)));
}

void addChoice(ParamList& list, const juce::String& id, const juce::StringArray& items, int defaultIndex)
{
    // The id serves as the display name too, so the two cannot differ for a choice.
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

juce::String lfoName(int n, const char* label)
{
    return "LFO " + Bank::pageName(n) + " " + label;
}

// One LFO's shape, rate, sync and depth, in that order; the rate reads as a note division while
// its sync is on.
void addLfo(ParamList& list, int n)
{
    namespace ids = qn::ids;
    using ids::LfoPart;
    // Made before the rate, whose text function needs the pointer, but added after it to keep the
    // order of the list.
    auto sync = std::make_unique<juce::AudioParameterBool>(
        juce::ParameterID{ids::lfo(n, LfoPart::sync), kLfoVersion}, lfoName(n, "Sync"), false);
    const auto* synced = sync.get(); // owned by the processor with the rate, for its whole life
    addFloat(list, ids::lfo(n, LfoPart::shape), lfoName(n, "Shape"), range(0, 1), 0, qn::texts::lfoShape,
             qn::texts::lfoShapeValue, kLfoVersion);
    // The switch is read each time the text is made, so the same rate changes between hz and a
    // division as sync changes. Unsynced, the defaults read "0.46 hz" for the first LFO and "1.26
    // hz" for the others.
    addFloat(
        list, ids::lfo(n, LfoPart::rate), lfoName(n, "Rate"), range(0, 1), n == 1 ? 0.34f : 0.45f,
        [synced](float v) { return qn::texts::lfoRate(v, synced->get()); }, qn::texts::lfoRateValue,
        kLfoVersion);
    // Moving the unique_ptr leaves the object where it is, so synced stays valid.
    list.push_back(std::move(sync));
    addFloat(list, ids::lfo(n, LfoPart::depth), lfoName(n, "Depth"), range(-1, 1), 0.5f, qn::texts::lfoDepth,
             qn::texts::lfoDepthValue, kLfoVersion);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout QuorlenProcessor::createLayout()
{
    namespace ids = qn::ids;
    // The order of the calls below is the order the host gets, and the main part must stay the
    // same as ids::mainList.
    ParamList list;
    addFloat(list, ids::time, "time", range(0, 100), 10, whole);
    addFloat(list, ids::size, "size", range(-100, 100), 30, signedWhole);
    addFloat(list, ids::shape, "shape", range(0, 100), 50, whole);
    addFloat(list, ids::pitch, "pitch", range(-24, 24), 0, pitchText, pitchParse);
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
    // The default is an index into this list: 3 is "digital".
    addChoice(list, ids::quality, {"dirty tape", "clean tape", "vintage digital", "digital"}, 3);
    addChoice(list, ids::source, {"stereo", "mono"}, 0);
    addFloat(list, ids::gain, "input gain", range(-24, 12, 0.1f), 0, gainText, gainParse);
    addBool(list, ids::freeze, "freeze", false);
    addFloat(list, ids::feedback, "feedback", range(0, 100), 0, whole);
    addFloat(list, ids::dryWet, "dry/wet", range(0, 100), 50, whole);
    addFloat(list, ids::reverb, "reverb", range(0, 100), 20, whole);
    // A skew of 1.6 gives the upper end more of the travel: the middle of the control is about
    // -8.8 db instead of -15, and 0 db sits at about 0.78.
    addFloat(list, ids::volume, "volume", range(-36, 6, 0, 1.6f), 0, volumeText, volumeParse);
    addBool(list, ids::limit, "limit", true);

    for (int n = 1; n <= 4; ++n)
        addLfo(list, n);
    // Added after the four LFO blocks, at indexes 39 to 42. Inside addLfo they would shift the
    // index of each later LFO's parameters.
    for (int n = 1; n <= 4; ++n)
        addBool(list, ids::lfo(n, ids::LfoPart::uni), lfoName(n, "Unipolar"), false, kLfoVersion);

    // The list holds unique_ptrs, which can only be moved; the layout owns the parameters from
    // here on.
    return {std::make_move_iterator(list.begin()), std::make_move_iterator(list.end())};
}
