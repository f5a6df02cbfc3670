// The two embedded resource sets: identifiers derived from file names, the set's order, and the
// lookup by identifier hash, checked on whatever the sets hold now.

#include <PlinktonAssets.h>
#include <PlinktonWorldAssets.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// One embedded resource set seen through its generated tables and lookup functions, paired with
// the file names the test expects it to hold, in the order it should hold them.
struct ResourceSet
{
    const char* name;
    const char* const* identifiers;
    const char* const* fileNames;
    int count;
    const char* (*getNamedResource) (const char*, int&);
    const char* (*getOriginalFilename) (const char*);
    std::vector<std::string> expectedOrder;
};

// Letters and digits stay, everything else becomes '_', and a leading digit gets a '_' in front.
std::string identifierOf (const std::string& fileName)
{
    std::string id;

    // Each byte is passed to isalnum as unsigned char, so bytes above 127 are tested without a
    // negative argument; "cart_01.png" becomes "cart_01_png".
    for (char c : fileName)
        id += std::isalnum (static_cast<unsigned char> (c)) ? c : '_';

    // "07.json" first becomes "07_json", then "_07_json", since its first character is a digit.
    if (! id.empty() && std::isdigit (static_cast<unsigned char> (id.front())))
        id.insert (id.begin(), '_');

    return id;
}

// Names come back in the order they are listed, not in directory order, so this list order is the
// order the set is checked against; with none present, the single placeholder name stands for the
// set.
std::vector<std::string> existingOf (const std::vector<std::string>& names, const std::string& placeholder)
{
    const auto folder = juce::File (PLINKTON_SOURCE_DIR).getChildFile ("resources");
    std::vector<std::string> present;

    for (const auto& name : names)
        if (folder.getChildFile (name).existsAsFile())
            present.push_back (name);

    if (present.empty())
        present.push_back (placeholder);

    return present;
}

std::string twoDigits (int n)
{
    // 7 gives "07" and 12 gives "12".
    return (n < 10 ? "0" : "") + std::to_string (n);
}

std::vector<ResourceSet> resourceSets()
{
    std::vector<std::string> worldNames;

    // The twenty cartridge labels come first, then each world's json before its png: "cart_01.png"
    // … "cart_20.png", "01.json", "01.png", "02.json", and so on.
    for (int world = 1; world <= 20; ++world)
        worldNames.push_back ("cart_" + twoDigits (world) + ".png");

    for (int world = 1; world <= 20; ++world)
    {
        worldNames.push_back (twoDigits (world) + ".json");
        worldNames.push_back (twoDigits (world) + ".png");
    }

    return {
        { "PlinktonAssets", PlinktonAssets::namedResourceList, PlinktonAssets::originalFilenames,
          PlinktonAssets::namedResourceListSize, PlinktonAssets::getNamedResource,
          PlinktonAssets::getNamedResourceOriginalFilename,
          existingOf ({ "PlinktonCorpus.xkzm", "PlinktonShell.png" }, "PlinktonAssets_placeholder.txt") },
        { "PlinktonWorldAssets", PlinktonWorldAssets::namedResourceList, PlinktonWorldAssets::originalFilenames,
          PlinktonWorldAssets::namedResourceListSize, PlinktonWorldAssets::getNamedResource,
          PlinktonWorldAssets::getNamedResourceOriginalFilename,
          existingOf (worldNames, "PlinktonWorldAssets_placeholder.txt") },
    };
}

juce::File sourceFileOf (const std::string& fileName)
{
    const auto folder = juce::File (PLINKTON_SOURCE_DIR).getChildFile ("resources");
    const auto direct = folder.getChildFile (fileName);
    // A name that is not directly under resources, such as a placeholder name, is read from
    // resources/placeholder instead.
    return direct.existsAsFile() ? direct : folder.getChildFile ("placeholder").getChildFile (fileName);
}
} // namespace

TEST (ResourceSet, HoldsItsFilesInOrderUnderTheirIdentifiers)
{
    for (const auto& set : resourceSets())
    {
        SCOPED_TRACE (set.name);
        // A count that differs from the expected list fails here, before any index past either end
        // is used.
        ASSERT_EQ (set.count, static_cast<int> (set.expectedOrder.size()));

        for (int i = 0; i < set.count; ++i)
        {
            const std::string fileName = set.expectedOrder[static_cast<size_t> (i)];
            SCOPED_TRACE (fileName);
            EXPECT_EQ (std::string (set.fileNames[i]), fileName);
            EXPECT_EQ (std::string (set.identifiers[i]), identifierOf (fileName));

            // With -1, a lookup that left the size untouched would not match any file on disk.
            int size = -1;
            const char* data = set.getNamedResource (set.identifiers[i], size);
            ASSERT_NE (data, nullptr);

            juce::MemoryBlock onDisk;
            ASSERT_TRUE (sourceFileOf (fileName).loadFileAsData (onDisk));
            ASSERT_EQ (static_cast<size_t> (size), onDisk.getSize());
            EXPECT_EQ (std::memcmp (data, onDisk.getData(), onDisk.getSize()), 0);
        }
    }
}

TEST (ResourceSet, UnknownNullAndEmptyNamesFindNothing)
{
    for (const auto& set : resourceSets())
    {
        SCOPED_TRACE (set.name);

        // File names such as "07.json" are not identifiers in either set, so a lookup by file name
        // must fail like the unknown, null and empty names.
        for (const char* name : { static_cast<const char*> (nullptr), "", "nothing_here", "07.json",
                                  "PlinktonCorpus.xkzm", "cart_01.png" })
        {
            // A starting value of 123 shows that a failed lookup writes 0 back rather than leaving
            // the size alone.
            int size = 123;
            EXPECT_EQ (set.getNamedResource (name, size), nullptr) << (name != nullptr ? name : "(null)");
            EXPECT_EQ (size, 0);
        }

        // A file name is not an identifier, unless the two are equal.
        for (int i = 0; i < set.count; ++i)
        {
            EXPECT_STREQ (set.getOriginalFilename (set.identifiers[i]), set.fileNames[i]);

            // Where a file name is already a valid identifier, looking it up by file name finds
            // the resource, so only names that differ are expected to fail.
            if (std::strcmp (set.identifiers[i], set.fileNames[i]) != 0)
            {
                EXPECT_EQ (set.getOriginalFilename (set.fileNames[i]), nullptr);
            }
        }

        EXPECT_EQ (set.getOriginalFilename ("nothing_here"), nullptr);
    }
}

TEST (ResourceSet, LookupComparesOnlyTheHash)
{
    // "Aa" and "BB" have the same 31-based hash, so a name that differs from an identifier in such
    // a pair finds that identifier's resource.
    for (const auto& set : resourceSets())
    {
        SCOPED_TRACE (set.name);

        for (int i = 0; i < set.count; ++i)
        {
            std::string twin = set.identifiers[i];
            size_t position = 0;

            // The scan stops before a character of at least 'A', so subtracting 31 from it still
            // leaves a printable character.
            while (position + 1 < twin.size() && twin[position + 1] < 'A')
                ++position;

            // An identifier with no character of at least 'A' after its first has no such pair,
            // and the test stops there.
            ASSERT_LT (position + 1, twin.size());
            // For "_07_json" the pair is '7', '_' at position 2; it becomes '8', '@', and 55*31+95
            // = 56*31+64 = 1800, so the hash is unchanged.
            twin[position] = static_cast<char> (twin[position] + 1);
            twin[position + 1] = static_cast<char> (twin[position + 1] - 31);

            int expectedSize = 0, twinSize = 0;
            const char* expected = set.getNamedResource (set.identifiers[i], expectedSize);
            EXPECT_EQ (set.getNamedResource (twin.c_str(), twinSize), expected) << twin;
            EXPECT_EQ (twinSize, expectedSize);
        }
    }
}
