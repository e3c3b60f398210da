/*
 * Converts typed text to a normalised parameter value, returning an error text or filling in a
 * warning where needed. normalisedValueFor tries three readings in order: a bare number, a word
 * the parameter shows, then a number with one of its units. splitNumber does the scanning for both
 * number forms, while the parameter's own text functions supply the words, the units and the
 * values quoted in messages. Clamping and rounding succeed with a warning; text that fits no
 * reading is an error.
 */
#include "ParameterText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qn::render
{
namespace
{
bool isSpace(char c)
{
    // The range from '\t' to '\r' takes in tab, newline, vertical tab, form feed and carriage
    // return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A leading decimal number, then whatever follows it (trimmed): "-2.5e3 db". One pass over the
// characters, so any length reads in bounded stack. An exponent belongs to the number only when
// digits follow it ("1e" is 1 followed by "e").
bool splitNumber(const juce::String& text, double& number, juce::String& rest, int& decimals)
{
    const char* p = text.toRawUTF8();
    while (isSpace(*p))
        ++p;
    const char* const start = p;
    if (*p == '+' || *p == '-')
        ++p;
    const char* const whole = p;
    while (isDigit(*p))
        ++p;
    const bool wholeDigits = p != whole;
    size_t fraction = 0;
    if (*p == '.')
    {
        const char* const first = ++p;
        while (isDigit(*p))
            ++p;
        fraction = (size_t)(p - first);
    }
    // Digits on one side of the point are enough, so "5." and ".5" pass, while "-" and "." are
    // refused.
    if (!wholeDigits && fraction == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        // A separate pointer looks ahead, and p moves only once a digit is found. "2e+x" therefore
        // reads as 2 with "e+x" left over.
        const char* e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (isDigit(*e))
        {
            while (isDigit(*e))
                ++e;
            p = e;
        }
    }
    // strtod sees only the characters accepted above, so it cannot apply its wider syntax: "0x10"
    // reads as 0 followed by "x10".
    number = std::strtod(std::string(start, p).c_str(), nullptr);
    // Counts the digits after the point and ignores any exponent: "1.25e3" gives 2.
    decimals = (int)fraction;
    rest = juce::String::fromUTF8(p).trim();
    // Catches overflow such as "1e999". The output arguments have been written by then, so callers
    // must go by the result.
    return std::isfinite(number);
}

juce::String numberText(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// The number of values of a stepped parameter with few of them (a choice, a switch, "chord"), else 0.
int discreteSteps(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // An interval of zero marks a continuous range, and returning here also avoids dividing by it.
    if (range.interval <= 0.0f)
        return 0;
    // The extra one counts both ends: 0 to 3 in steps of 1 has 4 values.
    const int steps = (int)std::lround((range.end - range.start) / range.interval) + 1;
    return steps >= 2 && steps <= 64 ? steps : 0;
}

juce::String shown(const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.getText(normalised, 1024).trim();
}

// The units the parameter shows after its numbers ("db", "drive", "x", "st"), sampled over its range.
juce::StringArray unitsOf(const juce::RangedAudioParameter& parameter)
{
    juce::StringArray units;
    if (discreteSteps(parameter) > 0)
        return units; // its texts are names ("6/9"), not numbers with a unit
    // These are samples, so a unit shown only between these points is not found. The default value
    // is tried as well.
    for (float v : {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f, parameter.getDefaultValue()})
    {
        double number = 0.0;
        juce::String rest;
        int decimals = 0;
        // Units are stored in lower case without spaces; normalisedValueFor must reduce the typed
        // unit the same way for the two to match.
        if (splitNumber(shown(parameter, v), number, rest, decimals) && rest.isNotEmpty())
            units.addIfNotAlreadyThere(rest.toLowerCase().removeCharacters(" "));
    }
    return units;
}

// The parameter's own reading of a text, clamped; false when it is not a finite value (a text
// function may read "nan" as a number, and its text as "nan" again).
bool valueForText(const juce::RangedAudioParameter& parameter, const juce::String& text, float& normalised)
{
    const float v = parameter.getValueForText(text);
    if (!std::isfinite(v))
        return false;
    normalised = juce::jlimit(0.0f, 1.0f, v);
    return true;
}

// The value whose shown text is the given word: a choice's item, a switch's state, a chord name.
bool findWord(const juce::RangedAudioParameter& parameter, const juce::String& text, float& normalised)
{
    // A switch is settled entirely by these fixed words; its own display text is not consulted.
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
    {
        for (const char* on : {"on", "true", "yes"})
            if (text.equalsIgnoreCase(on))
                return (normalised = 1.0f), true;
        for (const char* off : {"off", "false", "no"})
            if (text.equalsIgnoreCase(off))
                return (normalised = 0.0f), true;
        return false;
    }
    if (const int steps = discreteSteps(parameter); steps > 0)
        for (int i = 0; i < steps; ++i)
        {
            // discreteSteps returns at least 2 when it is not 0, so the divisor cannot be zero.
            // Five steps give 0, 0.25, 0.5, 0.75 and 1.
            const float v = (float)i / (float)(steps - 1);
            if (shown(parameter, v).equalsIgnoreCase(text))
                return (normalised = v), true;
        }
    // A word a continuous parameter shows for part of its range, such as density's "off".
    float v = 0.0f;
    // Parsing alone proves little, since a text function may turn an unknown word into some
    // number. The word counts only if the parsed value is shown as that same word.
    if (valueForText(parameter, text, v) && shown(parameter, v).equalsIgnoreCase(text))
        return (normalised = v), true;
    return false;
}

juce::String valuesHint(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto numbers = "a number from " + numberText(range.start) + " to " + numberText(range.end);
    // Stepped parameters list each item by its shown text; the others name the units found by
    // sampling.
    if (const int steps = discreteSteps(parameter); steps > 0)
    {
        juce::StringArray items;
        for (int i = 0; i < steps; ++i)
            items.add(shown(parameter, (float)i / (float)(steps - 1)));
        return items.joinIntoString(", ") + ", or " + numbers;
    }
    auto hint = numbers;
    if (const auto units = unitsOf(parameter); !units.isEmpty())
        hint << ", or a number with its unit (" << units.joinIntoString(", ") << ")";
    return hint;
}

juce::String notAValue(const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    return "'" + shortened(text) + "' is not a value of '" + parameter.getParameterID() + "': give " +
           valuesHint(parameter);
}

juce::String fromPlainNumber(juce::RangedAudioParameter& parameter, const juce::String& text, double plain,
                             float& normalised, juce::String& warning)
{
    const auto id = parameter.getParameterID();
    const auto& range = parameter.getNormalisableRange();
    // Clamping comes first and its result is kept, so that the warning below can tell a value out
    // of range from one that falls between steps.
    const double clamped = juce::jlimit((double)range.start, (double)range.end, plain);
    normalised = parameter.convertTo0to1((float)clamped);
    const double used = parameter.convertFrom0to1(normalised); // what the parameter will hold
    // Converting there and back in float leaves small errors, which must not raise a warning. The
    // tolerance is 0.00001 for values up to 1 and grows in proportion above that, so 1000 allows
    // 0.01.
    if (std::abs(used - plain) > 1.0e-5 * std::max(1.0, std::abs(plain)))
    {
        const auto display = shown(parameter, normalised);
        // The parameter's own text is added only when it says more than the number, as with a
        // choice's item name.
        const auto asShown = display == numberText(used) ? juce::String() : " (" + display + ")";
        // On a range of 0 to 10 in whole steps, 12 is reported as clamped to 10, while 2.4 is
        // reported as rounded to 2.
        if (clamped != plain)
            warning = id + "=" + shortened(text) + " is outside " + numberText(range.start) + " .. " +
                      numberText(range.end) + ", clamped to " + numberText(used) + asShown;
        else
            warning = id + "=" + shortened(text) + " is between the steps of '" + id + "', rounded to " +
                      numberText(used) + asShown;
    }
    return {};
}

// "+3 db", "2x", "-7 st": parsed by the parameter's own text function, which clamps.
juce::String fromNumberWithUnit(juce::RangedAudioParameter& parameter, const juce::String& text, double asked,
                                float& normalised, juce::String& warning)
{
    const auto id = parameter.getParameterID();
    if (!valueForText(parameter, text, normalised))
        return notAValue(parameter, text);
    const auto display = shown(parameter, normalised);
    double number = 0.0;
    juce::String rest;
    int decimals = 0;
    // The value may be shown as a word rather than a number; then there is nothing to compare, and
    // it is accepted without a warning.
    if (!splitNumber(display, number, rest, decimals))
        return {};
    // Allows half a unit in the last decimal shown. If the display reads "3.0", asking for 3.04
    // passes quietly and 3.1 warns; the tiny factor absorbs rounding error right at the limit.
    if (std::abs(number - asked) <= 0.5 * std::pow(10.0, -decimals) * (1.0 + 1.0e-9))
        return {};
    const auto low = shown(parameter, 0.0f), high = shown(parameter, 1.0f);
    double lowNumber = 0.0, highNumber = 0.0;
    // The limits are compared as displayed, since asked is in display units, which may differ from
    // the range's. min and max allow for a display that falls as the value rises. If either end
    // shows no number, the message says rounded.
    if (splitNumber(low, lowNumber, rest, decimals) && splitNumber(high, highNumber, rest, decimals) &&
        (asked < std::min(lowNumber, highNumber) || asked > std::max(lowNumber, highNumber)))
        warning =
            id + "=" + shortened(text) + " is outside " + low + " .. " + high + ", clamped to " + display;
    else
        warning = id + "=" + shortened(text) + " is not a value '" + id + "' can take, rounded to " + display;
    return {};
}
} // namespace

juce::String shortened(const juce::String& value)
{
    constexpr int kLongest = 40;
    // A value of 41 characters keeps its first 40 and gains the dots; one of exactly 40 is left
    // whole.
    return value.length() <= kLongest ? value : value.substring(0, kLongest) + "...";
}

juce::String printable(const juce::String& message)
{
    juce::String out;
    // Each replaced character takes one byte in UTF-8, as '?' does, so the result needs the same
    // space as the message.
    out.preallocateBytes(message.getNumBytesAsUTF8());
    for (auto p = message.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        out += c < 0x20 || c == 0x7f ? (juce::juce_wchar)'?' : c;
    }
    return out;
}

bool readNumber(const juce::String& text, double& out)
{
    double number = 0.0;
    juce::String rest;
    int decimals = 0;
    // Leftover text is refused here, and out is written only on success, so a caller's earlier
    // value survives a failure.
    if (!splitNumber(text, number, rest, decimals) || rest.isNotEmpty())
        return false;
    out = number;
    return true;
}

juce::String normalisedValueFor(juce::RangedAudioParameter& parameter, const juce::String& value,
                                float& normalised, juce::String& warning)
{
    const auto id = parameter.getParameterID();
    const auto text = value.trim();
    if (text.isEmpty())
        return "no value given for '" + id + "'";

    double number = 0.0;
    // Numbers come before words, so "2" given to a choice means the plain value 2, even if some
    // item is shown as "2".
    if (readNumber(text, number))
        return fromPlainNumber(parameter, text, number, normalised, warning);
    if (findWord(parameter, text, normalised))
        return {};
    juce::String unit;
    int decimals = 0;
    // Only float parameters take a unit, and it must be one that the parameter shows. This keeps
    // stray characters after a number from being ignored by the parameter's own text function.
    if (dynamic_cast<juce::AudioParameterFloat*>(&parameter) != nullptr &&
        splitNumber(text, number, unit, decimals) &&
        unitsOf(parameter).contains(unit.toLowerCase().removeCharacters(" ")))
        return fromNumberWithUnit(parameter, text, number, normalised, warning);
    return notAValue(parameter, text);
}
} // namespace qn::render
