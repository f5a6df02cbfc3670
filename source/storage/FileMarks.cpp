/*
 * Writes and checks the product's mark as an extended attribute. The descriptor forms act on an
 * open entry, and the l-prefixed path forms act on a link itself rather than what it leads to. A
 * check reads at most one byte more than the mark's text and accepts only an exact match in both
 * length and bytes.
 */
#include "storage/FileMarks.h"

#include <cerrno>
#include <vector>

#include <sys/types.h>
#include <sys/xattr.h>

namespace plinkton::storage
{
namespace
{
    // Whether `size` bytes read into `value` are the mark's text: a longer text is no mark either,
    // so one byte more than the mark is read.
    bool isTheMark (ssize_t size, const std::vector<char>& value, const FileMark& mark)
    {
        // A failed read returns -1, which never equals a length, so a missing attribute or any
        // error counts as no mark.
        return size == static_cast<ssize_t> (mark.value.size())
               && std::string_view (value.data(), mark.value.size()) == mark.value;
    }
} // namespace

bool putMark (int descriptor, const FileMark& mark)
{
    return ::fsetxattr (descriptor, mark.name, mark.value.data(), mark.value.size(), 0) == 0;
}

bool putMark (const juce::File& entry, const FileMark& mark)
{
    return ::lsetxattr (entry.getFullPathName().toRawUTF8(), mark.name, mark.value.data(), mark.value.size(), 0) == 0;
}

bool carriesMark (int descriptor, const FileMark& mark)
{
    std::vector<char> value (mark.value.size() + 1);
    return isTheMark (::fgetxattr (descriptor, mark.name, value.data(), value.size()), value, mark);
}

bool carriesMark (const juce::File& entry, const FileMark& mark)
{
    std::vector<char> value (mark.value.size() + 1);
    return isTheMark (::lgetxattr (entry.getFullPathName().toRawUTF8(), mark.name, value.data(), value.size()), value, mark);
}

bool keepsMarks (const juce::File& entry, const FileMark& mark)
{
    // Any answer but ENOTSUP, a missing attribute included, counts as keeping marks.
    return ::lgetxattr (entry.getFullPathName().toRawUTF8(), mark.name, nullptr, 0) >= 0 || errno != ENOTSUP;
}

void takeMarkOff (int descriptor, const FileMark& mark) { ::fremovexattr (descriptor, mark.name); }
} // namespace plinkton::storage
