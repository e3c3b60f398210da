/*
 * Checks the chord table's 13 names and bit masks, where bit n marks the note n semitones above
 * the root and entry 0 is empty, without a root.
 */
#include "plugin/core/Chords.h"

#include <gtest/gtest.h>

TEST(ChordTable, MasksHoldTheirPitchClasses)
{
    ASSERT_EQ(qn::kChordNames.size(), 13u);
    EXPECT_STREQ(qn::kChordNames[8], "minor 7");
    EXPECT_EQ(qn::kChordMasks[0], 0);
    // minor 7 = 0 3 7 10, 6/9 = 0 2 4 7 9
    EXPECT_EQ(qn::kChordMasks[8], (1 << 0) | (1 << 3) | (1 << 7) | (1 << 10));
    EXPECT_EQ(qn::kChordMasks[12], (1 << 0) | (1 << 2) | (1 << 4) | (1 << 7) | (1 << 9));
    for (int i = 1; i < 13; ++i)
        EXPECT_TRUE(qn::kChordMasks[(size_t)i] & 1) << "every chord holds its root";
}
