/*
 * Turns normalised or plain knob values into the text shown for delay mode and host sync, and
 * typed text back into knob values. The two directions are inverses built on the same constants
 * and delay formula, so a change to one side needs the matching change on the other. Nothing here
 * keeps state: the caller passes in the mode, rate and buffer length, and an empty optional means
 * the text was not understood.
 */
#include "ui/ValueTexts.h"

#include "plugin/ParameterTexts.h"
#include "plugin/core/LfoShapes.h"

#include <algorithm>
#include <cmath>

namespace qn::ui::texts
{

namespace
{
// NaN and infinities become 0, since converting them to int, as rate() does after its floor, would
// be undefined.
float finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// The grain clock offers "1 bar" (division 3) up to "1/32" (division 14), a twelfth of the rate each.
constexpr int firstClockDivision = 3;
// Synced density left of the centre divides the clock; right of it, a probability.
constexpr int clockRatios[] = {1, 2, 3, 4, 6, 8, 12, 16};
// About 15.05 steps over the whole travel, so the left half rounds to indices 0 to 7 of
// clockRatios.
constexpr float ratioScale = 2.15f * 7.0f;
constexpr float probabilityScale = 2.15f;
const juce::String divideSign = juce::String::fromUTF8("\xc3\xb7");

// Free-running delay mode: 2^(-0.09 |density|) of the longest delay, the buffer at the rate.
double longestDelay(float rateNorm, float bufferSeconds)
{
    return (double)finite(bufferSeconds) / std::exp2(((double)finite(rateNorm) - 0.5) * 4.0);
}

// Symmetric about density 0, which gives the longest delay; past either end the exponent stays at
// -9, 1/512 of the longest.
double delaySeconds(float density, double longest)
{
    const float t = density * 0.005f + 0.5f;
    const float exponent = t < 0.0f ? -9.0f : -18.0f * std::abs(std::min(t, 1.0f) - 0.5f);
    return std::exp2((double)exponent) * longest;
}
} // namespace

juce::String size(bool delayMode, const juce::String& own)
{
    return delayMode ? juce::String("off") : own;
}

juce::String rate(bool synced, float rateNorm, const juce::String& own)
{
    if (!synced)
        return own;
    // For example 0.5 gives 6 and so division 9; exactly 1.0 gives 12, which the last branch holds
    // at 14.
    const int i = (int)std::floor(finite(rateNorm) * 12.0f);
    const int index = i < 0 ? firstClockDivision : (i < 11 ? i + firstClockDivision : 14);
    return tessel::lfo::kDivisionNames[(size_t)index];
}

std::optional<float> rateValue(const juce::String& text)
{
    const auto d = qn::texts::division(text);
    if (!d || *d < firstClockDivision)
        return {};
    return ((float)(*d - firstClockDivision) + 0.5f) / 12.0f; // the middle of its twelfth
}

juce::String density(float value, bool delayMode, bool synced, float rateNorm, float bufferSeconds,
                     const juce::String& own)
{
    value = finite(value);
    const float t = value * 0.005f + 0.5f;
    if (delayMode && !synced)
    {
        const double d = delaySeconds(value, longestDelay(rateNorm, bufferSeconds));
        if (d < 1.0)
            return juce::String(std::max(juce::roundToInt(d * 1000.0), 1)) + " ms";
        return juce::String(d, 1) + " s";
    }
    if (!synced)
        return own;
    if (value <= -4.0f)
    {
        // The divider grows towards the centre: -100 gives ÷1, -50 gives index 4 (÷6), -4 gives
        // ÷16.
        const int index = t < 0.0f ? 0 : juce::jlimit(0, 7, juce::roundToInt(std::min(t, 1.0f) * ratioScale));
        return divideSign + juce::String(clockRatios[index]);
    }
    if (value < 4.0f)
        return "off";
    // Starts from 0 at density 4 and reaches 1 near 97; squared for display, so 50 reads 24%.
    const float p = juce::jlimit(0.0f, 1.0f, (std::min(t, 1.0f) - 0.52f) * probabilityScale);
    return juce::String(juce::roundToInt(p * p * 100.0f)) + "%";
}

std::optional<float> densityValue(const juce::String& text, float current, bool delayMode, bool synced,
                                  float rateNorm, float bufferSeconds)
{
    const auto t = text.trim();
    if (synced)
    {
        if (t.startsWith(divideSign) || t.startsWithChar('/'))
        {
            const auto ratio =
                qn::texts::number(t.substring(t.startsWithChar('/') ? 1 : divideSign.length()));
            // Only listed ratios match: ÷4 is index 3 and gives about -60.1, while ÷5 gives
            // nothing.
            for (int k = 0; ratio && k < (int)std::size(clockRatios); ++k)
                if ((double)clockRatios[k] == *ratio)
                    return ((float)k / ratioScale - 0.5f) * 200.0f;
            return {};
        }
        const auto percent = t.endsWithChar('%') ? qn::texts::number(t, {"%"}) : std::nullopt;
        if (!percent)
            return {};
        // The square root undoes density()'s squaring: 36% gives 0.6, then a density of about
        // 59.8.
        const float p = std::sqrt((float)juce::jlimit(0.0, 100.0, *percent) / 100.0f);
        return (p / probabilityScale + 0.02f) * 200.0f;
    }
    if (!delayMode || !(std::isfinite(bufferSeconds) && bufferSeconds > 0.0f))
        return {};
    int unit = -1;
    const auto typed = qn::texts::number(t, {"ms", "s"}, &unit);
    if (!typed)
        return {};
    const double longest = longestDelay(rateNorm, bufferSeconds);
    if (unit < 0) // a bare number is in the unit on show
        unit = delaySeconds(finite(current), longest) < 1.0 ? 0 : 1;
    const double seconds = unit == 0 ? *typed / 1000.0 : *typed;
    // With a longest delay of 4 s, 0.5 s is three halvings, so 33.3. Zero or less takes the
    // shortest delay; times above the longest clamp to 0.
    const double away = seconds > 0.0 ? -std::log2(seconds / longest) / 0.09 : 100.0;
    const float magnitude = (float)juce::jlimit(0.0, 100.0, away);
    return finite(current) < 0.0f ? -magnitude : magnitude;
}

} // namespace qn::ui::texts
