/*
 * Synthesises a short speech-like phrase sample by sample from a fixed table of syllables. At each
 * sample the table gives the vowel's envelope and formant targets or the consonant's noise burst;
 * a pulse train and a noise source then excite resonators whose memory carries on between
 * syllables. The sum goes equally to both channels and is scaled to a fixed peak at the end.
 */
#include "PatchCheck.h"

#include <cmath>

namespace qn::patches
{
namespace
{
struct Formants
{
    double f[3], bandwidth[3];
};

// Vowel resonances of an adult voice (Hz).
constexpr Formants kA{{730, 1090, 2440}, {90, 110, 160}};
constexpr Formants kE{{530, 1840, 2480}, {70, 100, 150}};
constexpr Formants kI{{270, 2290, 3010}, {60, 100, 150}};
constexpr Formants kO{{570, 840, 2410}, {80, 100, 150}};
constexpr Formants kU{{300, 870, 2240}, {60, 90, 140}};

enum class Consonant
{
    none,
    s,  // hiss
    sh, // lower hiss
    t,  // short bright burst
    k   // short mid burst
};

// The start is that of the vowel, and the consonant is placed ahead of it: an s before a vowel at
// 0.25 s sounds from 0.13 s. makePhrase() assigns rather than adds, so entries must not overlap; a
// later one would win.
struct Syllable
{
    Consonant consonant;
    const Formants* vowel;
    double start, length; // seconds, the vowel after the consonant
    double accent;        // semitones of pitch rise on the syllable
};

// Two-pole resonator.
struct Resonator
{
    // The last two outputs. They must persist between samples, as they are what keeps the
    // resonator ringing.
    double y1 = 0.0, y2 = 0.0;
    double process(double x, double hz, double bandwidth, double rate)
    {
        // The pole radius: the wider the band, the smaller r and the faster the decay. A bandwidth
        // of 90 Hz at 48 kHz gives about 0.994. It stays below 1, and so stable, for bandwidths
        // above 0.
        const double r = std::exp(-juce::MathConstants<double>::pi * bandwidth / rate);
        const double a1 = 2.0 * r * std::cos(2.0 * juce::MathConstants<double>::pi * hz / rate);
        const double y = a1 * y1 - r * r * y2 + (1.0 - r) * x;
        y2 = y1;
        y1 = y;
        return y;
    }
};
} // namespace

juce::AudioBuffer<float> makePhrase()
{
    const double rate = kRate;
    // Longer than the words, which end at 4.27 s; the rest is left to the fading resonators.
    const int total = (int)(6.0 * rate);
    juce::AudioBuffer<float> out(2, total);
    out.clear();

    // Four short words and a longer last one, with pauses between.
    const Syllable words[] = {
        {Consonant::s, &kI, 0.25, 0.20, 2.0},     {Consonant::none, &kO, 0.47, 0.28, 0.0},
        {Consonant::t, &kA, 1.00, 0.24, 3.0},     {Consonant::k, &kU, 1.28, 0.20, 0.0},
        {Consonant::sh, &kE, 1.72, 0.26, 1.0},    {Consonant::none, &kI, 2.00, 0.14, 0.0},
        {Consonant::none, &kA, 2.14, 0.30, -1.0}, {Consonant::s, &kO, 2.90, 0.34, 2.0},
        {Consonant::t, &kI, 3.32, 0.16, 0.0},     {Consonant::k, &kA, 3.52, 0.28, 1.0},
        {Consonant::none, &kU, 3.82, 0.45, -2.0}};

    // The fixed seed makes the phrase the same on every run, so measures can be compared. Pitch
    // jitter and hiss draw from it in turn, so an added draw changes both.
    juce::Random noise(0x70ce);
    Resonator voice[3], hiss;
    double phase = 0.0, glottal = 0.0;
    Formants current = kA;
    float* left = out.getWritePointer(0);
    float* right = out.getWritePointer(1);
    for (int k = 0; k < total; ++k)
    {
        const double t = k / rate;
        // Which syllable sounds: its vowel envelope, its consonant before it.
        double vowelLevel = 0.0, hissLevel = 0.0, hissHz = 0.0, hissWidth = 0.0, accent = 0.0;
        const Formants* target = nullptr;
        for (const auto& s : words)
        {
            const double into = t - s.start;
            if (into >= 0.0 && into < s.length)
            {
                // Rises over 30 ms and falls over 60 ms to avoid clicks; 15 ms into a syllable the
                // attack is 0.5.
                const double attack = std::min(1.0, into / 0.03);
                const double release = std::min(1.0, (s.length - into) / 0.06);
                vowelLevel = attack * release;
                target = s.vowel;
                // Half a sine, zero at both ends, so the pitch does not jump at syllable borders.
                // An accent of 2 raises it by a factor of 1.12 in the middle.
                accent = s.accent * std::sin(juce::MathConstants<double>::pi * into / s.length);
            }
            const double lead = s.start - t; // the consonant runs just before its vowel
            const double consonantLength =
                s.consonant == Consonant::s || s.consonant == Consonant::sh ? 0.12 : 0.03;
            if (s.consonant != Consonant::none && lead > 0.0 && lead < consonantLength)
            {
                // Runs from 0 at the consonant's beginning to 1 at the vowel.
                const double x = 1.0 - lead / consonantLength;
                switch (s.consonant)
                {
                case Consonant::s:
                    hissLevel = 0.5 * std::sin(juce::MathConstants<double>::pi * x), hissHz = 6500,
                    hissWidth = 3000;
                    break;
                case Consonant::sh:
                    hissLevel = 0.6 * std::sin(juce::MathConstants<double>::pi * x), hissHz = 2800,
                    hissWidth = 1500;
                    break;
                case Consonant::t:
                    // Silent until the last 30 percent of 30 ms, so the burst is a 9 ms click
                    // right before the vowel.
                    hissLevel = x > 0.7 ? 1.2 : 0.0, hissHz = 4000, hissWidth = 4000;
                    break;
                case Consonant::k:
                    hissLevel = x > 0.6 ? 1.0 : 0.0, hissHz = 1800, hissWidth = 1200;
                    break;
                case Consonant::none:
                    break;
                }
            }
        }
        // Between syllables there is no target and the formants stay where they are.
        if (target != nullptr)
            for (int f = 0; f < 3; ++f) // the mouth moves to the vowel in about 40 ms
            {
                current.f[f] += (target->f[f] - current.f[f]) * 0.0005;
                current.bandwidth[f] += (target->bandwidth[f] - current.bandwidth[f]) * 0.0005;
            }

        // A falling phrase from 150 to 105 Hz with the syllables' accents and a little jitter.
        const double f0 =
            (150.0 - 11.0 * t) * std::pow(2.0, accent / 12.0) * (1.0 + 0.004 * noise.nextDouble());
        phase += f0 / rate;
        // A step is far below one cycle, so one subtraction is enough.
        if (phase >= 1.0)
            phase -= 1.0;
        // A glottal pulse: slow opening, fast closing, then a soft low-pass.
        const double pulse = phase < 0.6 ? phase / 0.6 : 1.0 - (phase - 0.6) / 0.4 * 2.0;
        glottal += 0.2 * (pulse - glottal);
        // 0.3 is the pulse's mean: 0.5 over the 60 percent of opening and 0 over the closing.
        // Without removing it, the envelope would push a slow offset into the resonators.
        const double excitation = (glottal - 0.3) * vowelLevel;

        double y = 0.0;
        const double gains[3] = {1.0, 0.6, 0.3};
        for (int f = 0; f < 3; ++f)
            y += gains[f] * voice[f].process(excitation, current.f[f], current.bandwidth[f], rate);
        // Runs without a consonant too, so the hiss can ring out. The fallback width matters: at 0
        // the pole radius would be 1 and the ring would never decay.
        y += hiss.process((noise.nextDouble() * 2.0 - 1.0) * hissLevel, hissHz > 0.0 ? hissHz : 3000.0,
                          hissWidth > 0.0 ? hissWidth : 2000.0, rate);
        const float s = (float)(0.9 * y);
        left[k] = s;
        right[k] = s;
    }
    // Peaks at about -6 dBFS.
    const float peak = out.getMagnitude(0, 0, total);
    // Both channels are equal, so the left one's peak serves for the two; a silent buffer is not
    // divided by zero.
    if (peak > 0.0f)
        out.applyGain(0.5f / peak);
    return out;
}
} // namespace qn::patches
