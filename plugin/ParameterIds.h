#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The parameter ids: the vocabulary of the processor, the saved state, patch files, link texts,
// the editor and the tools. Code names a parameter only through these; a misspelt name is then a
// compile error instead of a missing parameter at run time. (Files and fixtures that stand for
// saved data, and the test that pins the published ids, spell them out.)
namespace qn::ids
{
inline constexpr const char* time = "time";
inline constexpr const char* size = "size";
inline constexpr const char* shape = "shape";
inline constexpr const char* pitch = "pitch";
inline constexpr const char* timeRnd = "timeRnd";
inline constexpr const char* sizeRnd = "sizeRnd";
inline constexpr const char* shapeRnd = "shapeRnd";
inline constexpr const char* pitchRnd = "pitchRnd";
inline constexpr const char* chord = "chord";
inline constexpr const char* mode = "mode";
inline constexpr const char* density = "density";
inline constexpr const char* rate = "rate";
inline constexpr const char* sync = "sync";
inline constexpr const char* seed = "seed";
inline constexpr const char* quality = "quality";
inline constexpr const char* source = "source";
inline constexpr const char* gain = "gain";
inline constexpr const char* freeze = "freeze";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* dryWet = "dryWet";
inline constexpr const char* reverb = "reverb";
inline constexpr const char* volume = "volume";
inline constexpr const char* limit = "limit";

// The 23 main parameters in the order the host sees them (the LFO parameters follow).
inline constexpr std::array<const char*, 23> mainList{
    time, size, shape,   pitch,  timeRnd, sizeRnd, shapeRnd, pitchRnd, chord,  mode,   density, rate,
    sync, seed, quality, source, gain,    freeze,  feedback, dryWet,   reverb, volume, limit};

// The parameters of each LFO (the bank has four).
enum class LfoPart
{
    shape,
    rate,
    sync,
    depth,
    uni
};

// LFO n's (1 … 4) parameter: "lfo" + n + the part's name, e.g. lfo(3, LfoPart::depth) is "lfo3Depth".
inline juce::String lfo(int n, LfoPart part)
{
    static constexpr std::array<const char*, 5> names{"Shape", "Rate", "Sync", "Depth", "Uni"};
    return "lfo" + juce::String(n) + names[(size_t)part];
}
} // namespace qn::ids
