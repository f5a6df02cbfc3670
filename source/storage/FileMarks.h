#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace plinkton::storage
{
// A mark the product writes on an entry it made where the entry's bytes must stay as they are (the
// hidden file of a write, a process folder, a history kept aside as found), so that what it later
// removes is known for its own by the mark and never by a name or a shape: an extended attribute of
// the product's name holding the product's text. A file system that refuses extended attributes
// keeps no mark, and what would carry one there is never removed by anybody but its maker.
struct FileMark
{
    const char* name;       // the attribute, "user.plinkton.…"
    std::string_view value; // the text it holds
};

// Gives the open file or folder `descriptor` the mark; answers whether it has it now.
bool putMark (int descriptor, const FileMark& mark);

// The same for the entry at `entry`, no link followed (a link keeps no such mark).
bool putMark (const juce::File& entry, const FileMark& mark);

// Whether the open file or folder `descriptor` carries exactly the mark.
bool carriesMark (int descriptor, const FileMark& mark);

// Whether the entry at `entry` carries exactly the mark, no link followed.
bool carriesMark (const juce::File& entry, const FileMark& mark);

// Whether the file system of the entry at `entry` (no link followed) keeps marks at all: false only
// where it refuses extended attributes, whether or not this entry carries the mark.
bool keepsMarks (const juce::File& entry, const FileMark& mark);

// Takes the mark off the open file `descriptor` again, where the system lets it.
void takeMarkOff (int descriptor, const FileMark& mark);
} // namespace plinkton::storage
