#pragma once

#include "plugin/FactoryPatches.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Renders patches over test sources and measures what they do, so the factory library can be
// designed and checked by numbers: level, peak, when it is first heard, spectral centroid, onset
// rate, stereo width, pitch classes, how it rings on and how much its level moves.
namespace qn::patches
{
inline constexpr double kRate = 48000.0;
// Seconds rendered per source: the sources play for about six, then the tail rings.
inline constexpr double kRenderSeconds = 8.0;
// The 50 ms level (dBFS) at which a render counts as heard.
inline constexpr double kHeardDb = -40.0;
// The output limiter's ceiling (about -1 dBFS).
inline constexpr double kCeiling = 0.891;

struct Source
{
    const char* name;
    juce::AudioBuffer<float> audio; // stereo at kRate
    double seconds;                 // how long it plays before the tail
};

// The renderer's built-in source (plucked arpeggio over a pad) and a spoken-like phrase: neither
// is one the library was tuned on.
std::vector<Source> checkSources();
// About four seconds of a synthetic voice: a glottal pulse train through moving vowel formants,
// with noise consonants, a falling intonation and pauses between words; mono in the centre.
juce::AudioBuffer<float> makePhrase();

struct Measures
{
    double peak = 0.0;               // largest |sample| of either channel
    double levelDb = -120.0;         // RMS of both channels while the source plays
    double heardAt = -1.0;           // seconds until the 50 ms level first reaches kHeardDb; -1: never
    double centroid = 0.0;           // power-weighted mean of log2(frequency / 1 Hz), in octaves
    double onsetRate = 0.0;          // onsets (rises of the spectrum) per second
    double width = 0.0;              // side energy over mid plus side: 0 mono, 0.5 unrelated channels
    double tailDb = -60.0;           // the level of the last second, relative to levelDb
    double motionDb = 0.0;           // spread (standard deviation) of the 21 ms levels while it plays
    std::array<double, 12> chroma{}; // energy by pitch class from C, 100 Hz to 4 kHz, summing to 1
};

Measures measure(const juce::AudioBuffer<float>& render, double sourceSeconds);
// measure() of every render of renderAll(), indexed the same way.
std::vector<std::vector<Measures>>
measureAll(const std::vector<std::vector<juce::AudioBuffer<float>>>& renders,
           const std::vector<Source>& sources);

// How far apart two patches sound over the same sources (one Measures per source): the root of
// the summed squares of each measure's difference in its unit (kUnits), over every source.
double distance(const std::vector<Measures>& a, const std::vector<Measures>& b);

// The unit of each measure in distance(): a difference of one unit is a clear change.
struct Units
{
    double levelDb = 4.0;
    double centroid = 1.0 / 3.0; // a third of an octave
    double onsets = 0.585;       // log2 of a 1.5 times higher onset rate
    double width = 0.1;
    double tailDb = 6.0;
    double motionDb = 2.0;
    double chroma = 0.1; // one minus the cosine of the two pitch-class profiles
};
inline constexpr Units kUnits{};

// What distance() adds up, per measure, for reports.
struct Terms
{
    double level, centroid, onsets, width, tail, motion, chroma;
};
Terms terms(const Measures& a, const Measures& b);

// A patch to render: a factory entry or any patch text ("" for init).
struct Patch
{
    juce::String name;
    juce::String xml;
};
std::vector<Patch> factoryPatches();

// Renders every patch over every source, the renders spread over threads; the result is
// indexed [patch][source]. Message thread (the patches load through the patch store).
std::vector<std::vector<juce::AudioBuffer<float>>> renderAll(const std::vector<Patch>& patches,
                                                             const std::vector<Source>& sources);
} // namespace qn::patches
