/*
 * Measures how far apart colours look and picks an ink that stays visible over given backgrounds.
 * Both measures start from linear light; inkOver looks in a small per-thread cache first and runs
 * the full choice only on a miss.
 */
#include "ui/kit/Contrast.h"

#include <array>
#include <cmath>

namespace tessel::ui
{

namespace
{
// sRGB channel to linear light, from a table: views ask while they paint.
float linear(juce::uint8 v)
{
    // Built once, on the first call, so the costly pow runs 256 times in all.
    static const auto table = []
    {
        std::array<float, 256> t{};
        for (size_t i = 0; i < t.size(); ++i)
        {
            const float s = (float)i / 255.0f;
            t[i] = s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table[v];
}

std::array<float, 3> lab(juce::Colour c)
{
    // Dividing X and Z by the white point makes white come out as L 100 with a and b near 0, so
    // greys differ in L alone.
    const float r = linear(c.getRed()), g = linear(c.getGreen()), b = linear(c.getBlue());
    // sRGB to XYZ, relative to the D65 white.
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
    const auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
    const float fx = f(x), fy = f(y), fz = f(z);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

// Distance to the closest background, the one that decides visibility. An empty list gives 1.0e9,
// so any ink passes.
float nearest(juce::Colour ink, std::initializer_list<juce::Colour> under)
{
    float d = 1.0e9f;
    for (const auto& u : under)
        d = std::min(d, colourDistance(ink, u));
    return d;
}
} // namespace

float contrastRatio(juce::Colour a, juce::Colour b)
{
    const auto luminance = [](juce::Colour c)
    { return 0.2126f * linear(c.getRed()) + 0.7152f * linear(c.getGreen()) + 0.0722f * linear(c.getBlue()); };
    const float la = luminance(a), lb = luminance(b);
    // The larger luminance goes on top, so argument order does not matter, and 0.05 keeps the
    // divisor above zero for black.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

float colourDistance(juce::Colour a, juce::Colour b)
{
    const auto p = lab(a), q = lab(b);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

namespace
{
// Tries the preferred colour, then the fallbacks in order, and only then takes the largest
// distance. White over white with no fallbacks scores 0, black scores 100, so black is returned.
juce::Colour choose(juce::Colour preferred, std::initializer_list<juce::Colour> under,
                    std::initializer_list<juce::Colour> fallbacks)
{
    const auto alpha = preferred.getAlpha();
    if (nearest(preferred, under) >= distinctDistance)
        return preferred;
    for (const auto& c : fallbacks)
        if (nearest(c, under) >= distinctDistance)
            return c.withAlpha(alpha);
    auto best = preferred;
    float bestDistance = nearest(preferred, under);
    const auto consider = [&](juce::Colour c)
    {
        const float d = nearest(c, under);
        // Strictly greater, so on a tie the earlier candidate stays, the preferred colour first of
        // all.
        if (d > bestDistance)
        {
            best = c;
            bestDistance = d;
        }
    };
    for (const auto& c : fallbacks)
        consider(c);
    consider(juce::Colours::black);
    consider(juce::Colours::white);
    return best.withAlpha(alpha);
}
} // namespace

juce::Colour inkOver(juce::Colour preferred, std::initializer_list<juce::Colour> under,
                     std::initializer_list<juce::Colour> fallbacks)
{
    // Views ask every frame with the same few palettes: the last answers are kept.
    struct Entry
    {
        juce::uint64 key = 0;
        juce::Colour ink;
    };
    // One cache per thread needs no lock. Entries cannot go stale, as the answer depends on the
    // arguments alone.
    thread_local std::array<Entry, 32> recent{};
    thread_local size_t next = 0;
    juce::uint64 key = 0xcbf29ce484222325ull;
    const auto mix = [&key](juce::uint64 v) { key = (key ^ v) * 0x100000001b3ull; };
    mix(preferred.getARGB());
    for (const auto& c : under)
        mix(c.getARGB());
    // Marks the end of the first list, so moving a colour from under to fallbacks changes the key.
    mix(0x5eedull);
    for (const auto& c : fallbacks)
        mix(c.getARGB());
    for (const auto& e : recent)
        if (e.key == key && key != 0)
            return e.ink;
    const auto ink = choose(preferred, under, fallbacks);
    recent[next] = {key, ink};
    // Wraps round, so the 33rd new answer replaces the oldest.
    next = (next + 1) % recent.size();
    return ink;
}

} // namespace tessel::ui
