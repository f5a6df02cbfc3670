#include "generation/Similarity.h"
#include "generation/SimilarityContext.h"

#include <gtest/gtest.h>

#include <limits>

using namespace plinkton::generation;
using namespace plinkton::generation::similarity;

namespace
{
std::vector<Note> melody (int transpose = 0, uint8_t velocity = 100)
{
    std::vector<Note> notes;
    const int pitches[] = { 60, 64, 67, 72, 71, 67, 64, 62 };

    for (int i = 0; i < 8; ++i)
        notes.push_back ({ i * 480, 360, static_cast<uint8_t> (pitches[i] + transpose), velocity });

    return notes;
}
} // namespace

TEST (Similarity, EmptyLists)
{
    EXPECT_EQ (exactHash ({}), 0x14650FB0739D0383ull);
    EXPECT_EQ (shapeHash ({}), 0u);
    EXPECT_TRUE (ngramSet ({}).empty());
}

TEST (Similarity, ExactHashSeesSimultaneousStarts)
{
    const std::vector<Note> together = { { 0, 240, 60, 100 }, { 0, 240, 64, 100 } };
    const std::vector<Note> apart = { { 0, 240, 60, 100 }, { 1, 240, 64, 100 } };
    EXPECT_NE (exactHash (together), exactHash (apart));

    // One step per field, plus the same-start flag.
    uint64_t h = fnvBasis;
    for (int64_t v : { 0, 240, 60, 0, 0, 240, 64, 1 })
        h = fnvStep (h, v);
    EXPECT_EQ (exactHash (together), h);
}

TEST (Similarity, ShapeIgnoresKeyVelocityAndSubSixteenthShifts)
{
    EXPECT_EQ (shapeHash (melody()), shapeHash (melody (5)));
    EXPECT_NE (exactHash (melody()), exactHash (melody (5)));

    EXPECT_EQ (shapeHash (melody()), shapeHash (melody (0, 40)));
    EXPECT_EQ (exactHash (melody()), exactHash (melody (0, 40)));

    auto nudged = melody();
    nudged[3].start += 100;
    EXPECT_EQ (shapeHash (melody()), shapeHash (nudged));
    EXPECT_NE (exactHash (melody()), exactHash (nudged));

    auto moved = melody();
    moved[3].start += 240;
    EXPECT_NE (shapeHash (melody()), shapeHash (moved));
}

TEST (Similarity, NgramSetSizesAndClamps)
{
    auto notes = melody();
    EXPECT_TRUE (ngramSet ({ notes.begin(), notes.begin() + 3 }).empty());
    EXPECT_EQ (ngramSet ({ notes.begin(), notes.begin() + 4 }).size(), 1u);
    EXPECT_EQ (ngramSet (notes).size(), 5u);

    // Leaps beyond two octaves and gaps within one sixteenth give the same tokens.
    auto fourNotes = [] (int leap, int gap)
    {
        return std::vector<Note> { { 0, 240, 40, 100 }, { 480, 240, 42, 100 },
                                   { 960 + gap, 240, static_cast<uint8_t> (42 + leap), 100 },
                                   { 1440 + gap, 240, static_cast<uint8_t> (40 + leap), 100 } };
    };
    EXPECT_EQ (ngramSet (fourNotes (30, 0)), ngramSet (fourNotes (24, 0)));
    EXPECT_EQ (ngramSet (fourNotes (24, 0)), ngramSet (fourNotes (24, 239)));
    EXPECT_NE (ngramSet (fourNotes (24, 0)), ngramSet (fourNotes (23, 0)));
}

// Gaps between note starts are measured in 64 bits: a jump from near INT_MIN to near INT_MAX (as a
// damaged corpus can hold) is a gap far over 32 sixteenths, not a 32-bit wrap to a small one.
TEST (Similarity, NgramGapsNeverOverflow)
{
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t highest = std::numeric_limits<int32_t>::max();

    const std::vector<Note> extreme { { lowest, 240, 60, 100 }, { highest, 240, 62, 100 }, { lowest, 240, 64, 100 },
                                      { highest - 1, 240, 65, 100 } };
    const std::vector<Note> longGaps { { 0, 240, 60, 100 }, { 32 * 240, 240, 62, 100 }, { 32 * 240, 240, 64, 100 },
                                       { 64 * 240, 240, 65, 100 } };

    // Forward jumps count as the longest gap (32), backward ones as none, as for ordinary notes.
    EXPECT_EQ (ngramSet (extreme), ngramSet (longGaps));
}

TEST (SimilarityContext, KeepsTheNewest128)
{
    SimilarityContext context;

    for (uint64_t i = 1; i <= 129; ++i)
        context.add (i, i * 10, {});

    ASSERT_EQ (context.entries.size(), 128u);
    EXPECT_EQ (context.entries.front().exact, 2u);
    EXPECT_EQ (context.entries.back().exact, 129u);
}
