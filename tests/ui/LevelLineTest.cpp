// The level line of the game screen's top bar and the cartridge's label.

#include "ui/LevelLine.h"

#include <gtest/gtest.h>

#include <limits>

TEST (LevelLine, NamesTheWorldOrCountsLevelsFromThePrintNumber)
{
    plinkton::generation::StoredPrint print;
    print.styleName = "Castle Crawl";

    const struct
    {
        uint64_t printNumber;
        int worldId;
        const char* separator;
        const char* line;
    } cases[] {
        { 7, 7, "  ", "LEVEL 07  SKYLINE CARNIVAL" },
        { 7, 7, " ", "LEVEL 07 SKYLINE CARNIVAL" },
        { 0, 0, " ", "LEVEL 1-1 CASTLE CRAWL" },
        { 3, 0, " ", "LEVEL 1-4 CASTLE CRAWL" },
        { 4, 0, " ", "LEVEL 2-1 CASTLE CRAWL" },
        { 7, 21, "  ", "LEVEL 2-4  CASTLE CRAWL" },
        { 31, -1, " ", "LEVEL 8-4 CASTLE CRAWL" },
        { 32, 0, " ", "LEVEL 1-1 CASTLE CRAWL" },
        // Past 2^33 prints a signed 32-bit quarter would turn negative; the count is unsigned.
        { (uint64_t { 1 } << 33) + 4 * 5 + 2, 0, " ", "LEVEL 6-3 CASTLE CRAWL" },
        { std::numeric_limits<uint64_t>::max(), 0, " ", "LEVEL 8-4 CASTLE CRAWL" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (static_cast<juce::int64> (c.printNumber)) + " in world " + juce::String (c.worldId));
        print.printNumber = c.printNumber;
        EXPECT_EQ (plinkton::levelLine (print, c.worldId, c.separator), c.line);
    }
}
