/*
 * Builds the names the product gives its own files and reads them back. readProcessAndCount,
 * targetOfHiddenWrite and isHiddenRenderName all rest on plainNumber, which accepts only the
 * digits std::to_string writes for a number from 1 up, so a name is read as the product's only
 * when it is spelled exactly as the makers here spell it.
 */
#include "storage/OwnNames.h"

#include <limits>

namespace plinkton::storage
{
namespace
{
    constexpr std::string_view hiddenSuffix = ".tmp";
    constexpr std::string_view renderSuffix = ".partial.wav";
    constexpr uint64_t maxCount = std::numeric_limits<uint64_t>::max();
    constexpr uint64_t maxProcess = static_cast<uint64_t> (std::numeric_limits<pid_t>::max());

    bool isWord (std::string_view text)
    {
        return ! text.empty() && text.find_first_not_of ("abcdefghijklmnopqrstuvwxyz") == std::string_view::npos;
    }

    // Splits `text` at its first dash: what comes before it, and `text` keeps what follows.
    std::string_view upToDash (std::string_view& text)
    {
        const auto dash = text.find ('-');
        const auto before = text.substr (0, dash);
        text = dash == std::string_view::npos ? std::string_view() : text.substr (dash + 1);
        // With no dash, both parts come back empty, so a name short of its dashes fails isWord or
        // plainNumber.
        return dash == std::string_view::npos ? std::string_view() : before;
    }
} // namespace

std::optional<uint64_t> plainNumber (std::string_view text)
{
    // At most 20 digits, the most a uint64_t needs; a leading '0' rules out "0" and "007" alike.
    if (text.empty() || text.size() > std::numeric_limits<uint64_t>::digits10 + 1 || text[0] == '0')
        return std::nullopt;

    uint64_t value = 0;

    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;

        const auto digit = static_cast<uint64_t> (c - '0');

        // Checks that value * 10 + digit stays within 64 bits before computing it: with value
        // 1844674407370955161, digit 5 passes and digit 6 is refused.
        if (value > (maxCount - digit) / 10)
            return std::nullopt;

        value = value * 10 + digit;
    }

    return value;
}

std::string processAndCountName (pid_t process, uint64_t count)
{
    return std::to_string (process) + "-" + std::to_string (count);
}

std::optional<ProcessAndCount> readProcessAndCount (std::string_view name)
{
    const auto dash = name.find ('-');

    if (dash == std::string_view::npos)
        return std::nullopt;

    const auto process = plainNumber (name.substr (0, dash));
    const auto count = plainNumber (name.substr (dash + 1));

    // The range check comes before the cast, so a larger process number is refused rather than cut
    // down.
    if (! process || ! count || *process > maxProcess)
        return std::nullopt;

    return ProcessAndCount { static_cast<pid_t> (*process), *count };
}

std::string hiddenWriteName (std::string_view targetName, pid_t process, uint64_t count)
{
    return "." + std::string (targetName) + "." + processAndCountName (process, count) + std::string (hiddenSuffix);
}

std::string targetOfHiddenWrite (std::string_view name)
{
    if (name.size() <= hiddenSuffix.size() || name[0] != '.' || name.substr (name.size() - hiddenSuffix.size()) != hiddenSuffix)
        return {};

    const auto body = name.substr (0, name.size() - hiddenSuffix.size()); // ".<name>.<pid>-<n>"
    // The last dot is taken because the target may hold dots: ".a.b.12-3" gives dot 4 and the
    // target "a.b"; dot 1 would leave it empty.
    const auto dot = body.rfind ('.');

    // The target's name is never empty.
    if (dot == std::string_view::npos || dot < 2 || ! readProcessAndCount (body.substr (dot + 1)))
        return {};

    return std::string (body.substr (1, dot - 1));
}

std::string hiddenRenderName (const RenderTag& tag, uint64_t index)
{
    return "." + tag.word + "-" + std::to_string (tag.count) + "-" + std::to_string (index) + std::string (renderSuffix);
}

bool isHiddenRenderName (std::string_view name)
{
    if (name.size() <= renderSuffix.size() || name[0] != '.' || name.substr (name.size() - renderSuffix.size()) != renderSuffix)
        return false;

    auto rest = name.substr (1, name.size() - renderSuffix.size() - 1); // "<word>-<count>-<index>"
    const auto word = upToDash (rest);
    const auto count = upToDash (rest);
    // The index alone may be "0", which plainNumber refuses.
    return isWord (word) && plainNumber (count) && (rest == "0" || plainNumber (rest));
}
} // namespace plinkton::storage
