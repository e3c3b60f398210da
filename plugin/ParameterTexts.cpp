/*
 * Turns parameter values into display text and typed text back into values, giving an empty
 * optional when the text does not parse. Numbers with units go through one reader, number, while
 * division and shape names are folded and compared whole. The functions that make text replace nan
 * or infinity with 0 first. No state is kept, so calls may come in any order.
 */
#include "plugin/ParameterTexts.h"

#include "plugin/core/LfoShapes.h"

#include <cmath>

namespace qn::texts
{

namespace
{
float finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// Lower case with every run of spaces made one: "1/4  D " and "1/4 d" name the same division.
juce::String folded(const juce::String& text)
{
    auto words = juce::StringArray::fromTokens(text.toLowerCase(), false);
    words.removeEmptyStrings();
    return words.joinIntoString(" ");
}

constexpr double minHz = 0.02, hzSpan = 10000.0; // 0.02 hz .. 200 hz over the rate's range
} // namespace

std::optional<double> number(const juce::String& text, std::initializer_list<const char*> units,
                             int* unitIndex)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    // Only a plain decimal: the framework's reader also takes "nan" and "inf".
    auto first = p;
    if (*first == '+' || *first == '-')
        ++first;
    if (!first.isDigit() && !(*first == '.' && (first + 1).isDigit()))
        return {};
    // Moves p past the number, so what is left is the unit. "0x10" stops after the 0 and is
    // refused for its rest, "x10".
    const double v = juce::CharacterFunctions::readDoubleValue(p);
    if (!std::isfinite(v))
        return {};
    const auto rest = juce::String(p).removeCharacters(" \t").toLowerCase();
    // -1 means a bare number and -2 a rest that no unit has matched yet.
    int index = rest.isEmpty() ? -1 : -2;
    int i = 0;
    for (const char* unit : units)
    {
        if (index == -2 && rest == unit)
            index = i;
        ++i;
    }
    if (index == -2)
        return {};
    if (unitIndex != nullptr)
        *unitIndex = index;
    return v;
}

std::optional<int> division(const juce::String& text)
{
    const auto t = folded(text);
    for (int i = 0; i < tessel::lfo::kDivisionCount; ++i)
        if (t == tessel::lfo::kDivisionNames[(size_t)i])
            return i;
    return {};
}

juce::String lfoShape(float position)
{
    // With 18 shapes the position is scaled by 17 and rounded: 0.5 gives 8.5 and so index 9.
    const float s = juce::jlimit(0.0f, 1.0f, finite(position)) * (float)(tessel::lfo::kShapeCount - 1);
    return tessel::lfo::frameName((int)std::floor(s + 0.5f));
}

std::optional<float> lfoShapeValue(const juce::String& text)
{
    const auto t = folded(text);
    for (int i = 0; i < tessel::lfo::kShapeCount; ++i)
        if (t == tessel::lfo::frameName(i))
            return (float)i / (float)(tessel::lfo::kShapeCount - 1);
    return {};
}

juce::String lfoRate(float rate, bool synced)
{
    rate = finite(rate);
    // A rate of exactly 1 would land one past the last division, hence the clamp.
    if (synced)
        return tessel::lfo::kDivisionNames[(size_t)juce::jlimit(
            0, tessel::lfo::kDivisionCount - 1, (int)std::floor(rate * (float)tessel::lfo::kDivisionCount))];
    // Exponential: 0 gives 0.02 hz, 0.5 gives 2 hz and 1 gives 200 hz.
    const double hz = std::pow(hzSpan, (double)rate) * minHz;
    const int decimals = hz < 10.0 ? 2 : (hz < 100.0 ? 1 : 0);
    return (decimals > 0 ? juce::String(hz, decimals) : juce::String(juce::roundToInt(hz))) + " hz";
}

std::optional<float> lfoRateValue(const juce::String& text)
{
    // The middle of the division's stretch of the range, so it reads as that division.
    if (const auto d = division(text))
        return ((float)*d + 0.5f) / (float)tessel::lfo::kDivisionCount;
    const auto hz = number(text, {"hz"});
    if (!hz)
        return {};
    // Also catches zero and negative numbers, which have no logarithm.
    if (*hz <= minHz)
        return 0.0f;
    return (float)juce::jlimit(0.0, 1.0, std::log(*hz / minHz) / std::log(hzSpan));
}

juce::String lfoDepth(float depth)
{
    return juce::String(juce::roundToInt(finite(depth) * 100.0f)) + "%";
}

std::optional<float> lfoDepthValue(const juce::String& text)
{
    const auto percent = number(text, {"%"});
    if (!percent)
        return {};
    return (float)juce::jlimit(-1.0, 1.0, *percent / 100.0);
}

} // namespace qn::texts
