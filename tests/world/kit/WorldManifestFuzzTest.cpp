// Random damage to a valid manifest. The reader must never crash or read out of bounds (the
// sanitizer builds run this too), and every outcome is either a kit that keeps every promise of a
// finished kit, or one message with the destination kit untouched.

#include "ManifestEdit.h"
#include "support/KitChecks.h"

#include "world/kit/WorldManifest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
// A rejection counts as expected when its text starts with one of the reader's prefixes. Whole
// texts can't be listed because they carry indices and values: for example "frames[3]: missing
// 'px'" matches "frames".
bool isOneOfTheReadersMessages (const juce::String& message)
{
    for (const char* start : { "malformed JSON: ", "manifest", "unsupported manifest schema ", "worldId ", "atlas", "frames",
                               "animations[", "terrain[", "props[", "ambient[", "layers", "weapon", "palette[", "sky", "chip" })
        if (message.startsWith (start))
            return true;

    return false;
}

// One random change to the text's bytes, of the kinds that trouble a JSON reader most.
void damage (std::string& text, std::mt19937& random)
{
    // Literals beyond the integer and float ranges, JSON tokens, lone punctuation and raw bytes
    // above 0x7f, spliced in by the insert and replace branches.
    static const char* const pieces[] = {
        "-", "- ", "0", "1", "-1", ".5", "e", "1e99999999999", "1e-400", "123456789012345678901234567890",
        "18446744073709551617", "99999999999999999999.5", "null", "true", "[]", "{}", "[[[[", "}}", "\"\"", "\"", "\\",
        ",", ":", "'", "#", "\xc3\xbc", "\xe3\x80\x80", "\xf0\x9f\x8e\xae", "\xff", "\xc3",
    };

    // Gives a uniform index in 0..n-1. For n of 0 it returns 0, because n - 1 would otherwise wrap
    // to the largest size_t.
    const auto below = [&random] (size_t n) { return n == 0 ? size_t (0) : std::uniform_int_distribution<size_t> (0, n - 1) (random); };
    // at may equal the size, so truncation can keep everything and an insertion can append at the
    // end.
    const size_t at = below (text.size() + 1);

    switch (below (6))
    {
        case 0:
            text.resize (at);
            break;

        case 1:
            // Skipped when at is the end of the text; the new byte is never zero.
            if (at < text.size())
                text[at] = static_cast<char> (std::uniform_int_distribution<int> (1, 255) (random));
            break;

        case 2:
            text.insert (at, pieces[below (std::size (pieces))]);
            break;

        case 3:
            // erase clamps the count to the bytes that are left, so a removal near or at the end
            // stays in bounds.
            text.erase (at, below (40));
            break;

        case 4:
        {
            const size_t from = below (text.size());
            // Duplicates up to 200 bytes of the text at another place. substr copies before the
            // insert, and on an empty text from is 0 and the copy is empty.
            text.insert (at, text.substr (from, below (200)));
            break;
        }

        default:
        {
            // Swap a number for another literal.
            const auto digit = text.find_first_of ("0123456789", at);

            // The first digit at or after at starts the number that gets replaced.
            if (digit != std::string::npos)
            {
                const auto end = text.find_first_not_of ("0123456789.eE+-", digit);
                // When the number runs to the end, end is npos and replace clamps the count to the
                // rest of the text.
                text.replace (digit, end - digit, pieces[below (std::size (pieces))]);
            }

            break;
        }
    }
}
} // namespace

TEST (WorldManifestFuzz, ValidFixtureKeepsEveryPromise)
{
    // An empty string means the undamaged fixture keeps every invariant, so any break in the loop
    // below comes from the damage.
    const auto result = test::readManifest (test::manifestText (test::makeManifest()));
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (test::brokenKitInvariant (result.kit, result.atlas), "");
}

TEST (WorldManifestFuzz, DamagedManifestsGiveAKitOrOneMessage)
{
    const auto original = test::manifestText (test::makeManifest (11));
    const std::string bytes (original.toRawUTF8(), original.getNumBytesAsUTF8());
    const auto previous = test::describeKit (test::previousKit());

    // A fixed seed makes the 3000 rounds the same on each run, so a failure reproduces.
    std::mt19937 random (20240613);
    int accepted = 0, rejected = 0;

    for (int round = 0; round < 3000; ++round)
    {
        // Each round starts from the intact bytes and stacks one to four damages.
        auto text = bytes;
        const int changes = std::uniform_int_distribution<int> (1, 4) (random);

        for (int i = 0; i < changes; ++i)
            damage (text, random);

        // The explicit byte count passes every damaged byte, broken UTF-8 included, on to the
        // reader.
        const auto result = test::readManifest (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

        if (result.ok)
        {
            ++accepted;
            EXPECT_TRUE (result.error.isEmpty());
            EXPECT_EQ (test::brokenKitInvariant (result.kit, result.atlas), "") << text;
        }
        else
        {
            ++rejected;
            EXPECT_TRUE (isOneOfTheReadersMessages (result.error)) << result.error;
            // A rejected read leaves the kit as previousKit produced it and the atlas still naming
            // previous.png.
            EXPECT_EQ (test::describeKit (result.kit), previous) << result.error;
            EXPECT_EQ (result.atlas.file, "previous.png");
        }

        // The loop stops after the first failing round, so one bad input is not followed by
        // thousands of reports.
        if (HasFailure())
            break;
    }

    // Both outcomes were explored.
    EXPECT_GT (accepted, 30);
    EXPECT_GT (rejected, 1000);
}
