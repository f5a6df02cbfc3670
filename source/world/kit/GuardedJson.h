#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace plinkton::world::detail
{
// JUCE's JSON reader gathers the digits of a number (and of an exponent) in fixed-width integers
// without checking for overflow, so a long literal wraps round (undefined behaviour) and reads as a
// wrong value; a text that ends in a minus sign makes it read past the end of the text; and it
// descends one level of recursion per bracket. `guardJson` gives a text of the same length and
// line layout that the reader parses safely, to the same values where the original is sound JSON:
//
// - an integer literal of 19 or more significant digits becomes a 19-digit stand-in (`standInBase`
//   plus its position in `standInValues`, which keeps the literal's true value); any such integer
//   lies far outside the 32 bits an integer value may have;
// - a number with a fraction or exponent whose integer part has 19 or more significant digits, or
//   whose exponent has 10 or more, is written again in a short form of the same value;
// - a minus sign that no digit follows, and an opening bracket nested deeper than `maxDepth`,
//   become a character that the reader rejects as a syntax error at that place.
struct GuardedJson
{
    static constexpr int64_t standInBase = 9'000'000'000'000'000'000;
    static constexpr int maxDepth = 128;

    juce::String text;
    std::vector<double> standInValues;

    // The value that an integer of the parsed document stands for.
    double valueOf (int64_t parsed) const noexcept;
};

GuardedJson guardJson (const juce::String& text);
} // namespace plinkton::world::detail
