// The guard that keeps JUCE's JSON reader from overflowing, reading past the text or recursing
// without bound: what it writes in place of each kind of trouble, always keeping the length and
// line layout so that the reader's error positions still point into the original text.

#include "world/kit/GuardedJson.h"

#include <gtest/gtest.h>

using plinkton::world::detail::GuardedJson;
using plinkton::world::detail::guardJson;

TEST (GuardedJson, RewritesOnlyWhatTheReaderCannotTake)
{
    const std::pair<const char*, const char*> cases[] = {
        // Sound numbers and strings stay as they are.
        { "[1, -2, 0.5e-3, 123456789012345678, 000000000000000000000042, \"12345678901234567890\"]",
          "[1, -2, 0.5e-3, 123456789012345678, 000000000000000000000042, \"12345678901234567890\"]" },
        // Long integers become stand-ins, counted from the base.
        { "[12345678901234567890,\n -1234567890123456789]", "[09000000000000000000,\n -9000000000000000001]" },
        // Long integer parts and exponents become short forms of the same value.
        { "[123456789012345678901.5, 1e1234567890, 2E-01234567890, 5e000000000001]",
          "[001.2345678901234568e20, 00000001e999, 000000000000e0, 5e000000000001]" },
        // A minus sign without digits is refused in place; white space before the digits is fine.
        { "[-, - 7, -x, 'a-b', \"\\\"-\", -", "[?, - 7, ?x, 'a-b', \"\\\"-\", ?" },
    };

    for (const auto& [input, expected] : cases)
    {
        const auto guarded = guardJson (input);
        EXPECT_EQ (guarded.text, juce::String (expected)) << input;
        EXPECT_EQ (guarded.text.length(), juce::String (input).length());
    }

    const auto guarded = guardJson ("[12345678901234567890, -99999999999999999999999]");
    ASSERT_EQ (guarded.standInValues.size(), 2u);
    EXPECT_EQ (guarded.valueOf (GuardedJson::standInBase), 12345678901234567890.0);
    EXPECT_EQ (guarded.valueOf (-GuardedJson::standInBase - 1), -99999999999999999999999.0);
    EXPECT_EQ (guarded.valueOf (42), 42.0);
    EXPECT_EQ (guarded.valueOf (GuardedJson::standInBase + 2), static_cast<double> (GuardedJson::standInBase + 2));
}

TEST (GuardedJson, BoundsTheNesting)
{
    const auto deep = juce::String::repeatedString ("[", GuardedJson::maxDepth) + "[[" + "]]";
    const auto guarded = guardJson (deep);
    EXPECT_EQ (guarded.text, juce::String::repeatedString ("[", GuardedJson::maxDepth) + "?[]]");

    // Brackets inside strings and closed levels do not count.
    const auto shallow = juce::String::repeatedString ("[]", 1000) + "[\"" + juce::String::repeatedString ("[", 500) + "\"]";
    EXPECT_EQ (guardJson (shallow).text, shallow);
}
