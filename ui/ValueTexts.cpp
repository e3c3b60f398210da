#include "ui/ValueTexts.h"

#include "plugin/core/LfoShapes.h"

#include <algorithm>
#include <cmath>

namespace qn::ui::texts
{

namespace
{
float finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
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
    // The grain clock offers "1 bar" (index 3) up to "1/32" (index 14).
    const int i = (int)std::floor(finite(rateNorm) * 12.0f);
    const int index = i < 0 ? 3 : (i < 11 ? i + 3 : 14);
    return tessel::lfo::kDivisionNames[(size_t)index];
}

juce::String density(float value, bool delayMode, bool synced, float rateNorm, float bufferSeconds,
                     const juce::String& own)
{
    value = finite(value);
    const float t = value * 0.005f + 0.5f;
    if (delayMode && !synced)
    {
        const float exponent = t < 0.0f ? -9.0f : -18.0f * std::abs(std::min(t, 1.0f) - 0.5f);
        const double d = std::exp2((double)exponent) * (double)finite(bufferSeconds) /
                         std::exp2(((double)finite(rateNorm) - 0.5) * 4.0);
        if (d < 1.0)
            return juce::String(std::max(juce::roundToInt(d * 1000.0), 1)) + " ms";
        return juce::String(d, 1) + " s";
    }
    if (!synced)
        return own;
    if (value <= -4.0f)
    {
        static constexpr int ratios[] = {1, 2, 3, 4, 6, 8, 12, 16};
        const int index =
            t < 0.0f ? 0 : juce::jlimit(0, 7, juce::roundToInt(std::min(t, 1.0f) * 2.15f * 7.0f));
        return juce::String::fromUTF8("\xc3\xb7") + juce::String(ratios[index]);
    }
    if (value < 4.0f)
        return "off";
    const float p = juce::jlimit(0.0f, 1.0f, (std::min(t, 1.0f) - 0.52f) * 2.15f);
    return juce::String(juce::roundToInt(p * p * 100.0f)) + "%";
}

juce::String lfoShape(float norm)
{
    const float s = juce::jlimit(0.0f, 1.0f, finite(norm)) * 17.0f;
    return tessel::lfo::frameName((int)std::floor(s + 0.5f));
}

juce::String lfoRate(float norm, bool synced)
{
    norm = finite(norm);
    if (synced)
        return tessel::lfo::kDivisionNames[(size_t)juce::jlimit(0, 14, (int)std::floor(norm * 15.0f))];
    const double hz = std::pow(10000.0, (double)norm) * 0.02;
    const int decimals = hz < 10.0 ? 2 : (hz < 100.0 ? 1 : 0);
    return (decimals > 0 ? juce::String(hz, decimals) : juce::String(juce::roundToInt(hz))) + " hz";
}

juce::String lfoDepth(float value)
{
    return juce::String(juce::roundToInt(finite(value) * 100.0f));
}

} // namespace qn::ui::texts
