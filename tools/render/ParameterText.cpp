#include "ParameterText.h"

#include <regex>

namespace qn::render
{
bool isPlainNumber(const juce::String& text)
{
    static const std::regex number(R"(\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*)");
    return std::regex_match(text.toStdString(), number);
}

namespace
{
bool startsWithNumber(const juce::String& text)
{
    static const std::regex number(R"(\s*[+-]?(\d|\.\d).*)");
    return std::regex_match(text.toStdString(), number);
}
} // namespace

juce::String normalisedValueFor(juce::RangedAudioParameter& parameter, const juce::String& value,
                                float& normalised, juce::String& warning)
{
    const auto id = parameter.getParameterID();
    const auto text = value.trim();
    if (text.isEmpty())
        return "no value given for '" + id + "'";

    if (isPlainNumber(text))
    {
        const auto& range = parameter.getNormalisableRange();
        const double plain = text.getDoubleValue();
        if (!std::isfinite(plain))
            return "'" + text + "' is not a usable value for '" + id + "'";
        const float clamped = (float)juce::jlimit((double)range.start, (double)range.end, plain);
        if ((double)clamped != plain)
            warning = id + "=" + text + " is outside " + juce::String(range.start) + " .. "
                      + juce::String(range.end) + ", clamped to " + juce::String(clamped);
        normalised = range.convertTo0to1(range.snapToLegalValue(clamped));
        return {};
    }

    // Text in the parameter's own words: a choice's item, a switch's on/off, "minor 7", "+3 db".
    const float v = parameter.getValueForText(text);
    const bool understood = parameter.getText(v, 1024).equalsIgnoreCase(text)
                            || (dynamic_cast<juce::AudioParameterFloat*>(&parameter) != nullptr
                                && startsWithNumber(text))
                            || (dynamic_cast<juce::AudioParameterBool*>(&parameter) != nullptr
                                && juce::StringArray{"on", "off", "true", "false", "yes", "no"}.contains(
                                    text, true));
    if (!understood)
        return "'" + text + "' is not a value of '" + id + "'";
    normalised = juce::jlimit(0.0f, 1.0f, v);
    return {};
}
} // namespace qn::render
