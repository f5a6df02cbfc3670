/*
 * Records what stands at a path without following links, using POSIX lstat and readlink, so tests
 * can compare a tree before and after an action. entriesBelow walks a folder with opendir and
 * readdir, calls entryAt on every child and descends into each child that is itself a folder,
 * keying each entry by its full path.
 */
#include "support/FileEntries.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinkton::test
{
FileEntry entryAt (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat st;
    FileEntry entry;

    // A path lstat cannot see, a missing one included, yields type none with empty content.
    if (::lstat (path.c_str(), &st) != 0)
        return entry;

    if (S_ISLNK (st.st_mode))
    {
        std::vector<char> text (PATH_MAX + 1);
        // At most PATH_MAX bytes are read. On failure readlink returns -1, which the clamp below
        // turns into empty content.
        const auto n = ::readlink (path.c_str(), text.data(), text.size() - 1);
        entry.type = FileEntry::Type::link;
        entry.content.assign (text.data(), static_cast<size_t> (std::max<ssize_t> (n, 0)));
    }
    else if (S_ISREG (st.st_mode))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        entry.type = FileEntry::Type::file;
        entry.content.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    else
    {
        entry.type = S_ISDIR (st.st_mode)    ? FileEntry::Type::folder
                     : S_ISFIFO (st.st_mode) ? FileEntry::Type::fifo
                                             : FileEntry::Type::other;
    }

    return entry;
}

std::map<juce::String, FileEntry> entriesBelow (const juce::File& folder)
{
    std::map<juce::String, FileEntry> entries;

    // This is checked with lstat, so a link to a folder yields no entries rather than the folder
    // it points at.
    if (entryAt (folder).type != FileEntry::Type::folder)
        return entries;

    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return entries;

    while (const auto* child = ::readdir (dir))
    {
        const juce::String name (child->d_name);

        if (name == "." || name == "..")
            continue;

        const auto file = folder.getChildFile (name);
        const auto entry = entryAt (file);
        entries[file.getFullPathName()] = entry;

        // Keys are distinct full paths, so merging the subfolder's map adds all of its entries.
        if (entry.type == FileEntry::Type::folder)
            entries.merge (entriesBelow (file));
    }

    ::closedir (dir);
    return entries;
}

juce::String describe (const FileEntry& entry)
{
    switch (entry.type)
    {
        case FileEntry::Type::none: return "nothing";
        case FileEntry::Type::file: return "a file of " + juce::String (static_cast<int> (entry.content.size())) + " bytes";
        case FileEntry::Type::folder: return "a folder";
        case FileEntry::Type::link: return "a link to " + juce::String (entry.content);
        case FileEntry::Type::fifo: return "a FIFO";
        case FileEntry::Type::other: return "something else";
    }

    // Reached only for a value outside the enumerators.
    return "?";
}

juce::File realPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::File (juce::String (resolved)) : file;
}
} // namespace plinkton::test
