/*
 * Classifies characters by lookup in the Unicode tables and trims white space from both ends of a
 * string.
 */
#include "world/kit/UnicodeClasses.h"
#include "world/kit/UnicodeTables.h"

#include <algorithm>
#include <iterator>

namespace plinkton::world::unicode
{
namespace
{
    using tables::Range;

    template <size_t size>
    bool inRanges (const Range (&ranges)[size], juce::juce_wchar c) noexcept
    {
        // The ranges must be sorted by first; upper_bound finds the first range starting after c,
        // so only the range before it can hold c.
        const auto after = std::upper_bound (std::begin (ranges), std::end (ranges), c,
                                             [] (juce::juce_wchar value, const Range& range) { return value < range.first; });
        return after != std::begin (ranges) && c <= std::prev (after)->last;
    }
} // namespace

bool isLetterOrDigit (juce::juce_wchar c) noexcept
{
    return inRanges (tables::lettersAndDigits, c);
}

bool isDecimalDigit (juce::juce_wchar c) noexcept
{
    return inRanges (tables::decimalDigits, c);
}

bool isWhiteSpace (juce::juce_wchar c) noexcept
{
    // ASCII takes a fast path: space, and tab through carriage return (9 to 13).
    if (c < 0x80)
        return c == ' ' || (c >= '\t' && c <= '\r');

    return std::find (std::begin (tables::whiteSpace), std::end (tables::whiteSpace), c) != std::end (tables::whiteSpace);
}

juce::String trimWhiteSpace (const juce::String& text)
{
    auto start = text.getCharPointer();

    while (! start.isEmpty() && isWhiteSpace (*start))
        ++start;

    auto end = start;

    // end stays just past the last non-white character, so empty or all-white text gives an empty
    // string.
    for (auto position = start; ! position.isEmpty();)
        if (! isWhiteSpace (position.getAndAdvance()))
            end = position;

    return juce::String (start, end);
}
} // namespace plinkton::world::unicode
