#include "world/kit/GuardedJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include <locale.h>

namespace plinkton::world::detail
{
namespace
{
    // The most significant digits whose value always fits the reader's accumulators: 64 bits for
    // the digits of a number, 32 bits for those of an exponent.
    constexpr size_t safeIntegerDigits = 18;
    constexpr size_t safeExponentDigits = 9;

    // A character that no JSON value, key or separator starts with.
    constexpr char rejected = '?';

    bool isDigit (char c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    // The characters that the reader skips as white space in every locale.
    bool isAsciiSpace (char c) noexcept
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    size_t endOfDigits (const std::string& s, size_t i) noexcept
    {
        while (i < s.size() && isDigit (s[i]))
            ++i;

        return i;
    }

    size_t significantDigits (const std::string& s, size_t begin, size_t end) noexcept
    {
        while (begin < end && s[begin] == '0')
            ++begin;

        return end - begin;
    }

    // The index just past the string literal that starts with the quote at `i` (or the end).
    size_t endOfString (const std::string& s, size_t i) noexcept
    {
        const char quote = s[i++];

        while (i < s.size())
        {
            const char c = s[i++];

            if (c == '\\')
                ++i;
            else if (c == quote)
                break;
        }

        return std::min (i, s.size());
    }

    // The value of an unsigned decimal number as the C library reads it in the "C" locale:
    // infinite when too large, 0 when too small.
    double decimalValue (const std::string& s, size_t begin, size_t end)
    {
        static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
        const std::string token (s, begin, end - begin);
        return strtod_l (token.c_str(), nullptr, cLocale);
    }

    // Overwrites s[begin, end) with `replacement`, right-aligned behind leading zeros, which the
    // reader skips. The replacement is never longer than the span.
    void writeRightAligned (std::string& s, size_t begin, size_t end, std::string_view replacement)
    {
        jassert (replacement.size() <= end - begin);
        const size_t zeros = end - begin - replacement.size();
        s.replace (begin, end - begin, std::string (zeros, '0') + std::string (replacement));
    }

    // `value` (finite, above 0) in scientific notation with a short exponent ("1.25e18", "3e-7"),
    // with the shortest mantissa that reads back exactly when `precision` is negative.
    std::string scientificForm (double value, int precision)
    {
        char buffer[64];
        const auto result = precision < 0
                                ? std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::scientific)
                                : std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::scientific, precision);
        const std::string form (buffer, result.ptr);
        const auto e = form.find ('e');
        const bool negative = form[e + 1] == '-';
        const auto digits = form.find_first_not_of ("+-0", e + 1);
        return form.substr (0, e + 1) + (negative ? "-" : "") + (digits == std::string::npos ? "0" : form.substr (digits));
    }

    // A form of a non-negative value, at most `room` characters long, that the reader takes as a
    // number with a fraction or exponent; "1e999" stands for infinity.
    std::string shortDoubleForm (double value, size_t room)
    {
        if (std::isinf (value))
            return "1e999";

        if (value == 0.0)
            return "0e0";

        auto form = scientificForm (value, -1);

        for (int precision = 16; form.size() > room && precision >= 0; --precision)
            form = scientificForm (value, precision);

        return form;
    }

    struct Guard
    {
        std::string s;
        std::vector<double>& standIns;
        bool changed = false;

        // Guards the number whose first digit is at `begin`, read the way the JSON reader reads it:
        // an integer when no '.', 'e' or 'E' follows the digits, else a number with a fraction and
        // an exponent. Answers the index just past it.
        size_t guardNumber (size_t begin)
        {
            const size_t integerEnd = endOfDigits (s, begin);
            const size_t integerDigits = significantDigits (s, begin, integerEnd);
            const bool fractional = integerEnd < s.size() && (s[integerEnd] == '.' || s[integerEnd] == 'e' || s[integerEnd] == 'E');

            if (! fractional)
            {
                if (integerDigits > safeIntegerDigits)
                {
                    const auto standIn = GuardedJson::standInBase + static_cast<int64_t> (standIns.size());
                    standIns.push_back (decimalValue (s, begin, integerEnd));
                    writeRightAligned (s, begin, integerEnd, std::to_string (standIn));
                    changed = true;
                }

                return integerEnd;
            }

            size_t end = integerEnd;

            if (s[end] == '.')
                end = endOfDigits (s, end + 1);

            size_t exponentDigits = 0;

            if (end < s.size() && (s[end] == 'e' || s[end] == 'E'))
            {
                size_t digitsBegin = end + 1;

                if (digitsBegin < s.size() && (s[digitsBegin] == '+' || s[digitsBegin] == '-'))
                    ++digitsBegin;

                const size_t digitsEnd = endOfDigits (s, digitsBegin);

                // An exponent without digits is not part of the number.
                if (digitsEnd > digitsBegin)
                {
                    exponentDigits = significantDigits (s, digitsBegin, digitsEnd);
                    end = digitsEnd;
                }
            }

            if (integerDigits > safeIntegerDigits || exponentDigits > safeExponentDigits)
            {
                writeRightAligned (s, begin, end, shortDoubleForm (decimalValue (s, begin, end), end - begin));
                changed = true;
            }

            return end;
        }

        void reject (size_t i)
        {
            s[i] = rejected;
            changed = true;
        }

        void run()
        {
            int depth = 0;

            for (size_t i = 0; i < s.size();)
            {
                const char c = s[i];

                if (c == '"' || c == '\'')
                {
                    i = endOfString (s, i);
                }
                else if (c == '{' || c == '[')
                {
                    if (++depth > GuardedJson::maxDepth)
                    {
                        // The reader cannot get past this point, so nothing after it matters.
                        reject (i);
                        return;
                    }

                    ++i;
                }
                else if (c == '}' || c == ']')
                {
                    depth = std::max (0, depth - 1);
                    ++i;
                }
                else if (c == '-')
                {
                    // The reader allows white space between the sign and the digits.
                    size_t next = i + 1;

                    while (next < s.size() && isAsciiSpace (s[next]))
                        ++next;

                    if (next == s.size() || ! isDigit (s[next]))
                        reject (i);

                    i = next;
                }
                else if (isDigit (c))
                {
                    i = guardNumber (i);
                }
                else
                {
                    ++i;
                }
            }
        }
    };
} // namespace

double GuardedJson::valueOf (int64_t parsed) const noexcept
{
    const uint64_t magnitude = parsed < 0 ? 0 - static_cast<uint64_t> (parsed) : static_cast<uint64_t> (parsed);

    if (magnitude >= static_cast<uint64_t> (standInBase))
    {
        const uint64_t index = magnitude - static_cast<uint64_t> (standInBase);

        if (index < standInValues.size())
            return parsed < 0 ? -standInValues[index] : standInValues[index];
    }

    return static_cast<double> (parsed);
}

GuardedJson guardJson (const juce::String& text)
{
    GuardedJson result;
    Guard guard { std::string (text.toRawUTF8(), text.getNumBytesAsUTF8()), result.standInValues };
    guard.run();
    result.text = guard.changed ? juce::String::fromUTF8 (guard.s.data(), static_cast<int> (guard.s.size())) : text;
    return result;
}
} // namespace plinkton::world::detail
