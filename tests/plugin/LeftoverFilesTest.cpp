// Writers killed mid-write (SIGKILL, helper processes) leave their hidden files behind; the next
// start of the plug-in removes them on its file worker, and leaves the file of a writer that still
// runs, and every other file, alone. The history a killed save leaves is whole. Only the product's
// own names go, in its own folders, and only when no writer holds them.

#include "plugin/BounceCopies.h"
#include "plugin/LeftoverFiles.h"
#include "plugin/ProcessorFixture.h"
#include "plugin/UserFolders.h"
#include "storage/FileWorker.h"
#include "support/ExportChecks.h"
#include "support/HelperProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include <sys/stat.h>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
const juce::String loopName = "Quorvane - PLINKTON Flight 000042 - 120 BPM A Min.wav";

// Everything below `folder`, no link followed: each path with its file's text ("/" for a folder).
std::map<juce::String, juce::String> contentsOf (const juce::File& folder)
{
    std::map<juce::String, juce::String> contents;

    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        contents[file.getRelativePathFrom (folder)] = entry.isDirectory() ? "/" : file.loadFileAsString();
    }

    return contents;
}

void write (const juce::File& folder, const std::map<juce::String, juce::String>& contents)
{
    for (const auto& [path, text] : contents)
    {
        const auto file = folder.getChildFile (path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text))
            << file.getFullPathName();
    }
}
} // namespace

TEST (LeftoverFiles, TheNextStartRemovesWhatKilledWritersLeft)
{
    FreshUserFolders folders;
    const auto history = folders.historyFile();
    const auto data = history.getParentDirectory();
    const auto bounce = bounceFolderPlaces()[0];
    ASSERT_TRUE (data.createDirectory().wasOk());
    ASSERT_TRUE (bounce.createDirectory().wasOk());
    const auto source = copySource (folders.root.child ("source.wav"));
    ASSERT_EQ (runHelper ({ "save-history", history.getFullPathName(), "1" }).exitCode, 0); // a history to save over

    struct Writer
    {
        const char* what;
        juce::StringArray args;
        juce::File folder;
    };

    const Writer writers[] = {
        { "a copy into the bounce folder",
          { "copy-forever", source.getFullPathName(), bounce.getChildFile (loopName).getFullPathName() },
          bounce },
        { "a save of the print history", { "save-forever", history.getFullPathName() }, data },
    };

    juce::Array<juce::File> left;

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.what);
        const auto files = killMidWrite (writer.args, writer.folder);
        ASSERT_FALSE (files.isEmpty());
        left.addArray (files);
    }

    // The history as the killed save left it: whole, as its last finished save wrote it.
    {
        const generation::FingerprintStore store (history);
        EXPECT_EQ (store.getStatus().opening, generation::HistoryStatus::Opening::loaded);
        EXPECT_GE (store.lifetimeCount, 1u);
        EXPECT_EQ (store.entries.size(), store.lifetimeCount);
    }

    // A copier that still runs (stopped, so that its hidden file stays where it is).
    RunningHelper running ({ "copy-forever", source.getFullPathName(),
                             bounce.getChildFile ("Quorvane - PLINKTON Boss 000043 - 99.5 BPM C# Maj.wav").getFullPathName() });
    const auto runningFiles = stopMidWrite (running, bounce);
    ASSERT_FALSE (runningFiles.isEmpty());

    // Every other file in those folders, as it is now.
    std::map<juce::String, juce::int64> others;

    for (const auto* folder : { &bounce, &data })
        for (const auto& file : folder->findChildFiles (juce::File::findFilesAndDirectories, false))
            if (! left.contains (file) && ! runningFiles.contains (file))
                others[file.getFullPathName()] = file.getSize();

    ASSERT_FALSE (others.empty());

    // The next start.
    {
        PlinktonAudioProcessor processor;
        storage::FileWorker::shared().waitUntilIdle();
    }

    for (const auto& file : left)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();

    for (const auto& file : runningFiles)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    for (const auto& [path, size] : others)
        EXPECT_EQ (juce::File (path).getSize(), size) << path;

    running.kill();
}

// The sweep over its places: in the user's PLINKTON folder the hidden files of the history's and the
// settings' writes, in the bounce folders those of loop files (copies under a free name included),
// and nothing else: not a user's files of any name, not a file a live writer holds (one of another
// machine or namespace, whose process id means nothing here), not the folder a linked history or a
// linked bounce folder leads to, and no hidden file in the exports root.
TEST (LeftoverFiles, OnlyTheProductsOwnNamesInItsOwnFolders)
{
    FreshUserFolders folders;
    const auto gone = juce::String (static_cast<int> (endedProcessId()));
    const auto data = applicationDataFolder();
    const auto bounce = bounceFolderPlaces()[0];
    const auto shared = folders.root.child ("shared");
    const auto elsewhere = folders.root.child ("elsewhere");
    const auto exports = exportsFolder();

    for (const auto& folder : { data, bounce, shared, elsewhere, exports, folders.root.child ("markers") })
        ASSERT_TRUE (folder.createDirectory().wasOk());

    // The history is a link out of the PLINKTON folder; so is the second bounce folder.
    ASSERT_TRUE (elsewhere.getChildFile ("print-history.bin")
                     .createSymbolicLink (data.getChildFile ("print-history.bin"), false));
    ASSERT_TRUE (shared.createSymbolicLink (bounceFolderPlaces()[1], false));

    const auto copyName = loopName.replace (" Min.wav", " Min (2).wav");
    const auto hidden = [&] (const juce::String& name, int n)
    { return "." + name + "." + gone + "-" + juce::String (n) + ".tmp"; };

    struct Case
    {
        juce::File folder;
        juce::String name;
        bool held;
        bool removed;
    };

    const Case cases[] = {
        { data, hidden ("print-history.bin", 1), false, true },
        { data, hidden ("PLINKTON.settings", 2), false, true },
        { data, hidden ("print-history.bin", 3), true, false },
        { data, hidden ("print-history.bin.pending-4000001-1", 4), false, true },
        { data, hidden ("print-history.bin.pending-x", 5), false, false },
        { data, ".thesis.tex.31001-2.tmp", false, false },
        { data, ".draft.txt.4000001-7.tmp", false, false },
        { data, hidden ("thesis.tex", 2), false, false },
        { data, hidden ("print-history.bin.lock", 1), false, false },
        { data, hidden (loopName, 1), false, false }, // no loops are written here
        { bounce, hidden (loopName, 1), false, true },
        { bounce, hidden (copyName, 2), false, true },
        { bounce, hidden (loopName, 3), true, false },
        { bounce, hidden ("print-history.bin", 1), false, false },
        { bounce, hidden ("notes.txt", 1), false, false },
        { bounce, hidden ("Quorvane - PLINKTON mix.wav", 1), false, false },
        { shared, hidden (loopName, 1), false, false },
        { elsewhere, hidden ("print-history.bin", 1), false, false },
        { exports, hidden (loopName, 1), false, false },
    };

    std::vector<std::unique_ptr<LockHeldElsewhere>> holders;

    for (const auto& c : cases)
    {
        const auto file = c.folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("somebody's")) << file.getFullPathName();

        if (c.held)
        {
            holders.push_back (std::make_unique<LockHeldElsewhere> (file, folders.root.child ("markers/"
                                                                                              + juce::String (holders.size()))));
            ASSERT_TRUE (holders.back()->holding) << file.getFullPathName();
        }
    }

    removeLeftovers (leftoverPlaces());

    for (const auto& c : cases)
    {
        const auto file = c.folder.getChildFile (c.name);
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_EQ (! file.existsAsFile(), c.removed);
    }

    EXPECT_TRUE (data.getChildFile ("print-history.bin").isSymbolicLink());
    EXPECT_TRUE (bounceFolderPlaces()[1].isSymbolicLink());
}

// No link leads the sweep out of the product's folders. When the exports root, the history's
// folder or a bounce folder, or a folder above one that the product made, is a link into a user's
// folder, nothing there changes, whatever its names are like: folders and lock files named as the
// product names its processes' and instances' (their locks free, their process ids ended), hidden
// files of the names the product writes. In the product's own folders the same leftovers go, and a
// user's things of such names stay.
TEST (LeftoverFiles, NoLinkLeadsTheSweepOutOfTheProductsFolders)
{
    const auto gone = juce::String (static_cast<int> (endedProcessId()));
    const auto hidden = [&] (const juce::String& name) { return "." + name + "." + gone + "-1.tmp"; };

    enum class Place
    {
        exports,
        data,
        bounce
    };

    // A user's things, with names like the product's.
    const std::map<juce::String, juce::String> users { { "2024-05/take 1.wav", "take" },
                                                       { "2023-10/mix.wav", "mix" },
                                                       { "1997-12.lock", "a diary" },
                                                       { "1997-12/" + loopName, "a loop of the user's" },
                                                       { hidden ("thesis.tex"), "a draft" } };

    // What ended processes leave in each place (an ended process's folder beside its free lock, an
    // older version's instance folder, a lock file alone, hidden files of cut-off writes).
    const std::map<Place, std::map<juce::String, juce::String>> leftovers {
        { Place::exports,
          { { gone + "-1/1/" + loopName, "loop" },
            { gone + "-1.lock", "" },
            { gone + "-2/" + loopName, "loop" },
            { gone + "-3.lock", "" } } },
        { Place::data, { { hidden ("print-history.bin"), "cut off" }, { hidden ("PLINKTON.settings"), "cut off" } } },
        { Place::bounce, { { hidden (loopName), "cut off" } } },
    };

    const auto folderOf = [] (Place place)
    {
        if (place == Place::exports)
            return exportsFolder();

        return place == Place::data ? applicationDataFolder() : bounceFolderPlaces()[0];
    };

    struct Case
    {
        const char* what;
        Place place;
        int linkAbove; // the folder this many levels above the place is a link; -1: none is
    };

    const Case cases[] = {
        { "the exports root is a link", Place::exports, 0 },
        { "the product's cache folder is a link", Place::exports, 1 },
        { "the maker's cache folder is a link", Place::exports, 2 },
        { "the history's folder is a link", Place::data, 0 },
        { "the maker's data folder is a link", Place::data, 1 },
        { "the bounce folder is a link", Place::bounce, 0 },
        { "the maker's music folder is a link", Place::bounce, 2 },
        { "the exports root, no link", Place::exports, -1 },
        { "the history's folder, no link", Place::data, -1 },
        { "the bounce folder, no link", Place::bounce, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FreshUserFolders folders;
        const auto place = folderOf (c.place);
        const auto& left = leftovers.at (c.place);

        if (c.linkAbove < 0)
        {
            write (place, users);
            write (place, left);
            removeLeftovers (leftoverPlaces());

            for (const auto& [path, text] : users)
                EXPECT_EQ (place.getChildFile (path).loadFileAsString(), text) << path;

            for (const auto& [path, text] : left)
                EXPECT_FALSE (place.getChildFile (path).exists()) << path;

            continue;
        }

        // The user's folder holds what the place would, at the place's path below the link.
        auto link = place;

        for (int level = 0; level < c.linkAbove; ++level)
            link = link.getParentDirectory();

        const auto user = folders.root.child ("user");
        const auto there = user.getChildFile (place.getRelativePathFrom (link));
        write (there, users);
        write (there, left);
        ASSERT_TRUE (link.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (user.createSymbolicLink (link, false));

        const auto before = contentsOf (user);
        removeLeftovers (leftoverPlaces());
        EXPECT_EQ (contentsOf (user), before);
        EXPECT_TRUE (link.isSymbolicLink());
    }
}
