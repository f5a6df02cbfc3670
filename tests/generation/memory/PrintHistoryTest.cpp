#include "../GeneratorTestHelpers.h"

#include "generation/memory/PrintHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plinkton::generation;

namespace
{
// A print told apart by its seed, with notes across the whole pitch range.
StoredPrint numberedPrint (uint64_t seed)
{
    StoredPrint print;
    print.seed = seed;
    print.notes = { { 0, 240, 0, 100 }, { 0, 240, 5, 100 }, { 240, 240, 60, 100 },
                    { 480, 240, 120, 100 }, { 720, 240, 127, 100 } };
    return print;
}

std::vector<int> pitchesOf (const StoredPrint& print)
{
    return plinkton::test::fieldOf (print.notes, &Note::pitch);
}
} // namespace

TEST (PrintHistory, StartsWithoutACurrentPrint)
{
    PrintHistory history;
    EXPECT_EQ (history.getCurrentPrint(), nullptr);
    EXPECT_EQ (history.current, -1);
    EXPECT_FALSE (history.canGoPrevious());
    EXPECT_FALSE (history.canGoNext());
    EXPECT_FALSE (history.selectPreviousPrint());
    EXPECT_FALSE (history.selectNextPrint());
    EXPECT_FALSE (history.shiftOctave (1));
    EXPECT_EQ (history.getOctaveShift(), 0);
    EXPECT_EQ (history.current, -1);
}

TEST (PrintHistory, AddsAndNavigates)
{
    // Operations: 'a' adds the next numbered print (1, 2, ...), '<' previous, '>' next.
    struct Case
    {
        std::string operations;
        size_t size;
        int32_t current;
        uint64_t currentSeed;
        uint64_t oldestSeed;
        bool lastMoved; // what the last '<' or '>' answered
        bool canGoPrevious;
        bool canGoNext;
    };

    const std::string thirtyThreeAdds (33, 'a');

    const Case cases[] = {
        { "a", 1, 0, 1, 1, false, false, false },
        { "a<", 1, 0, 1, 1, false, false, false },
        { "a>", 1, 0, 1, 1, false, false, false },
        { "aaaaa", 5, 4, 5, 1, false, true, false },
        { "aaaaa<<", 5, 2, 3, 1, true, true, true },
        { "aaaaa<<<<", 5, 0, 1, 1, true, false, true },
        { "aaaaa<<<<<", 5, 0, 1, 1, false, false, true },
        { "aaaaa<<<<>", 5, 1, 2, 1, true, true, true },
        { "aaaaa>", 5, 4, 5, 1, false, true, false },
        // A print added while an older one is current goes to the end; nothing after is dropped.
        { "aaaaa<<<<a", 6, 5, 6, 1, true, true, false },
        { "aaaaa<<<<a<", 6, 4, 5, 1, true, true, true },
        // At capacity the oldest print goes, even when it was the current one.
        { thirtyThreeAdds, 32, 31, 33, 2, false, true, false },
        { std::string (32, 'a') + std::string (31, '<') + "a", 32, 31, 33, 2, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.operations);
        PrintHistory history;
        uint64_t nextSeed = 1;
        bool moved = false;

        for (const char operation : c.operations)
        {
            if (operation == 'a')
                history.add (numberedPrint (nextSeed++));
            else if (operation == '<')
                moved = history.selectPreviousPrint();
            else
                moved = history.selectNextPrint();
        }

        ASSERT_NE (history.getCurrentPrint(), nullptr);
        EXPECT_EQ (history.prints.size(), c.size);
        EXPECT_EQ (history.current, c.current);
        EXPECT_EQ (history.getCurrentPrint()->seed, c.currentSeed);
        EXPECT_EQ (history.prints.front().seed, c.oldestSeed);
        EXPECT_EQ (moved, c.lastMoved);
        EXPECT_EQ (history.canGoPrevious(), c.canGoPrevious);
        EXPECT_EQ (history.canGoNext(), c.canGoNext);
    }
}

TEST (PrintHistory, CurrentIndexOutOfRangeGivesNoPrint)
{
    // The processor moves the index itself; a stray value must never reach a print.
    PrintHistory history;
    history.add (numberedPrint (1));
    history.add (numberedPrint (2));

    for (const int32_t index : { -1, 2, 100 })
    {
        history.current = index;
        EXPECT_EQ (history.getCurrentPrint(), nullptr) << index;
        EXPECT_FALSE (history.canGoNext()) << index;
        EXPECT_FALSE (history.shiftOctave (1)) << index;
        EXPECT_EQ (history.getOctaveShift(), 0) << index;
    }
}

TEST (PrintHistory, ShiftOctaveStaysWithinOneOctaveAndClamps)
{
    PrintHistory history;
    history.add (numberedPrint (1));
    history.add (numberedPrint (2));

    // Steps other than one octave are refused and change nothing.
    for (const int step : { 0, 2, -2, 12 })
        EXPECT_FALSE (history.shiftOctave (step)) << step;

    EXPECT_EQ (pitchesOf (*history.getCurrentPrint()), (std::vector<int> { 0, 5, 60, 120, 127 }));

    EXPECT_TRUE (history.shiftOctave (1));
    EXPECT_EQ (history.getOctaveShift(), 1);
    EXPECT_EQ (pitchesOf (*history.getCurrentPrint()), (std::vector<int> { 12, 17, 72, 127, 127 }));

    // A second step up would leave one octave: refused, notes untouched.
    EXPECT_FALSE (history.shiftOctave (1));
    EXPECT_EQ (history.getOctaveShift(), 1);
    EXPECT_EQ (pitchesOf (*history.getCurrentPrint()), (std::vector<int> { 12, 17, 72, 127, 127 }));

    // Back down: the notes clamped at the top do not come back.
    EXPECT_TRUE (history.shiftOctave (-1));
    EXPECT_EQ (pitchesOf (*history.getCurrentPrint()), (std::vector<int> { 0, 5, 60, 115, 115 }));

    EXPECT_TRUE (history.shiftOctave (-1));
    EXPECT_EQ (history.getOctaveShift(), -1);
    EXPECT_EQ (pitchesOf (*history.getCurrentPrint()), (std::vector<int> { 0, 0, 48, 103, 103 }));
    EXPECT_FALSE (history.shiftOctave (-1));
    EXPECT_EQ (history.getOctaveShift(), -1);

    // The shift belongs to that print: the other one is untouched, and it stays while navigating.
    ASSERT_TRUE (history.selectPreviousPrint());
    EXPECT_EQ (history.getOctaveShift(), 0);
    EXPECT_EQ (pitchesOf (*history.getCurrentPrint()), (std::vector<int> { 0, 5, 60, 120, 127 }));

    ASSERT_TRUE (history.selectNextPrint());
    EXPECT_EQ (history.getOctaveShift(), -1);
    EXPECT_EQ (pitchesOf (*history.getCurrentPrint()), (std::vector<int> { 0, 0, 48, 103, 103 }));
}
