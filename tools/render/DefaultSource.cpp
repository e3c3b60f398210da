/*
 * Builds a stereo buffer by adding layers to cleared samples: a pluck and a tick on each eighth
 * note, then a pad over the whole length. A single Noise generator with a fixed seed feeds plucks
 * and ticks in turn, so each call gives the same audio. Changing how many values one note draws
 * therefore alters the noise of the notes after it.
 */
#include "DefaultSource.h"

#include <cmath>

namespace qn::render
{
namespace
{
struct Noise
{
    std::uint32_t state = 12345u;
    float next()
    {
        // Unsigned overflow wraps modulo 2^32, and the generator relies on that.
        state = state * 1664525u + 1013904223u;
        return (float)((double)state / 4294967296.0) * 2.0f - 1.0f;
    }
};

double midiToHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A plucked string: a noise burst circulating in a damped delay loop.
void addPluck(juce::AudioBuffer<float>& out, int start, int note, float gain, float pan, Noise& noise)
{
    const double rate = kDefaultSourceRate;
    // The loop length sets the pitch in whole samples: note 69 at 48000 Hz gives 109.09, rounded
    // to 109.
    const int period = std::max(2, (int)std::lround(rate / midiToHz(note)));
    std::vector<float> loop((size_t)period);
    for (auto& s : loop)
        s = noise.next();
    const int length = std::min(out.getNumSamples() - start, (int)(rate * 2.5));
    float* l = out.getWritePointer(0);
    float* r = out.getWritePointer(1);
    float previous = 0.0f;
    for (int k = 0; k < length; ++k)
    {
        auto& s = loop[(size_t)(k % period)];
        const float y = s;
        // Averaging with the sample read just before damps high harmonics faster than low ones,
        // and 0.996 makes the whole loop decay.
        s = 0.996f * 0.5f * (s + previous);
        previous = y;
        const float env = k < 48 ? k / 48.0f : 1.0f; // no click at the attack
        l[start + k] += gain * env * y * (1.0f - pan);
        r[start + k] += gain * env * y * pan;
    }
}
} // namespace

juce::AudioBuffer<float> makeDefaultSource()
{
    const double rate = kDefaultSourceRate;
    const int total = (int)(rate * 6.0);
    juce::AudioBuffer<float> out(2, total);
    out.clear();
    Noise noise;

    const double eighth = 60.0 / 100.0 / 2.0; // seconds
    const int arpeggio[] = {57, 60, 64, 69, 72, 69, 64, 60, 55, 59, 62, 67, 71, 67, 62, 59};
    // Steps of 0.3 s below 5 s give 17 notes, so the last one wraps round to the first pitch.
    for (int i = 0; i * eighth < 5.0; ++i)
    {
        const int start = (int)(i * eighth * rate);
        addPluck(out, start, arpeggio[i % 16], 0.35f, 0.3f + 0.4f * (float)((i * 5) % 7) / 6.0f, noise);
        // A short tick of filtered noise.
        float lp = 0.0f;
        for (int k = 0; k < 600 && start + k < total; ++k)
        {
            // lp follows the noise slowly; subtracting it from a fresh value leaves mostly the
            // high part.
            lp += 0.3f * (noise.next() - lp);
            const float tick = 0.05f * (noise.next() - lp) * std::exp(-k / 90.0f);
            out.addSample(0, start + k, tick);
            out.addSample(1, start + k, tick);
        }
    }

    // Pad: A minor then G major, detuned sines with slow swells.
    const int pad[2][3] = {{45, 52, 60}, {43, 50, 59}};
    for (int k = 0; k < total; ++k)
    {
        const double t = k / rate;
        const int chord = t < 3.0 ? 0 : 1;
        // The swell is zero at 0, 3 and 6 s, so the chord changes while the pad is silent.
        const float swell =
            (float)(0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * std::fmod(t, 3.0) / 3.0));
        float l = 0.0f, r = 0.0f;
        for (int v = 0; v < 3; ++v)
        {
            const double f = midiToHz(pad[chord][v]);
            l += (float)std::sin(2.0 * juce::MathConstants<double>::pi * f * 1.002 * t);
            r += (float)std::sin(2.0 * juce::MathConstants<double>::pi * f * 0.998 * t);
        }
        const float fadeOut = t > 5.5 ? (float)((6.0 - t) / 0.5) : 1.0f;
        out.addSample(0, k, 0.05f * swell * l * fadeOut);
        out.addSample(1, k, 0.05f * swell * r * fadeOut);
    }
    return out;
}
} // namespace qn::render
