#pragma once

#include <array>
#include <cstdint>

namespace qn
{
// Chords of the pitch quantiser. Bit k of a mask allows the pitch class k semitones above the root.
inline constexpr int kChordCount = 13;

inline constexpr std::array<const char*, kChordCount> kChordNames = {
    "off",     "octaves", "fifths", "sus2",    "sus4",    "major", "minor",
    "major 7", "minor 7", "dom 7",  "major 9", "minor 9", "6/9"};

inline constexpr std::array<std::uint16_t, kChordCount> kChordMasks = {
    0x000, // off
    0x001, // 0
    0x081, // 0 7
    0x085, // 0 2 7
    0x0A1, // 0 5 7
    0x091, // 0 4 7
    0x089, // 0 3 7
    0x891, // 0 4 7 11
    0x489, // 0 3 7 10
    0x491, // 0 4 7 10
    0x895, // 0 2 4 7 11
    0x48D, // 0 2 3 7 10
    0x295, // 0 2 4 7 9
};
} // namespace qn
