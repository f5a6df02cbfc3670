// Writers killed mid-write (SIGKILL, helper processes) leave their hidden files behind; the next
// start of the plug-in removes them on its file worker, and leaves the file of a writer that still
// runs, and every other file, alone. The history a killed save leaves is whole. Only the product's
// own names go, in its own folders (wherever the user's links say they live), and only when no
// writer holds them.

#include "plugin/BounceCopies.h"
#include "plugin/LeftoverFiles.h"
#include "plugin/ProcessorFixture.h"
#include "plugin/UserFolders.h"
#include "storage/FileWorker.h"
#include "support/ExportChecks.h"
#include "support/HelperProcess.h"
#include "support/ProductMarks.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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
// in the folder a linked history leads to those of the history's writes there (named after the
// file the link leads to), each carrying its writer's mark, and nothing else: not a user's files
// of any name (a file without the mark named as the product names its own too), not a file a live
// writer holds (one of another machine or namespace, whose process id means nothing here), and no
// hidden file of a write in the exports root. A bounce folder the user linked elsewhere is swept
// there.
TEST (LeftoverFiles, OnlyTheHiddenFilesOfTheProductsOwnWrites)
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

    // The history is a link out of the PLINKTON folder, to a file of another name; the second
    // bounce folder is a link too.
    ASSERT_TRUE (elsewhere.getChildFile ("synced history.bin")
                     .createSymbolicLink (data.getChildFile ("print-history.bin"), false));
    ASSERT_TRUE (shared.createSymbolicLink (bounceFolderPlaces()[1], false));

    const auto copyName = loopName.replace (" Min.wav", " Min (2).wav");
    const auto hidden = [&] (const juce::String& name, int n)
    { return "." + name + "." + gone + "-" + juce::String (n) + ".tmp"; };

    enum Kind
    {
        marked, // by its writer
        held,   // marked, and its writer still runs
        unmarked
    };

    struct Case
    {
        juce::File folder;
        juce::String name;
        Kind kind;
        bool removed;
    };

    const Case cases[] = {
        { data, hidden ("print-history.bin", 1), marked, true },
        { data, hidden ("PLINKTON.settings", 2), marked, true },
        { data, hidden ("print-history.bin", 3), held, false },
        { data, hidden ("print-history.bin", 8), unmarked, false },
        { data, hidden ("PLINKTON.settings", 9), unmarked, false },
        { data, hidden ("print-history.bin.pending-4000001-1", 4), marked, true },
        { data, hidden ("print-history.bin.pending-x", 5), marked, false },
        { data, hidden ("print-history.bin.damaged-20261213T221500.123Z", 6), marked, true },
        { data, hidden ("print-history.bin.damaged-my copy", 7), marked, false },
        { data, ".thesis.tex.31001-2.tmp", marked, false },
        { data, ".draft.txt.4000001-7.tmp", marked, false },
        { data, hidden ("thesis.tex", 2), marked, false },
        { data, hidden ("print-history.bin.lock", 1), marked, false },
        { data, hidden (loopName, 1), marked, false }, // no loops are written here
        { bounce, hidden (loopName, 1), marked, true },
        { bounce, hidden (copyName, 2), marked, true },
        { bounce, hidden (loopName, 3), held, false },
        { bounce, hidden (loopName, 4), unmarked, false },
        { bounce, hidden ("print-history.bin", 1), marked, false },
        { bounce, hidden ("notes.txt", 1), marked, false },
        { bounce, hidden ("Quorvane - PLINKTON mix.wav", 1), marked, false },
        { shared, hidden (loopName, 1), marked, true },
        { shared, hidden (loopName, 2), held, false },
        { shared, hidden ("notes.txt", 1), marked, false },
        { elsewhere, hidden ("synced history.bin", 1), marked, true },
        { elsewhere, hidden ("synced history.bin", 2), held, false },
        { elsewhere, hidden ("synced history.bin", 3), unmarked, false },
        { elsewhere, hidden ("print-history.bin", 1), marked, false },
        { elsewhere, hidden ("PLINKTON.settings", 1), marked, false },
        { elsewhere, hidden (loopName, 1), marked, false },
        { exports, hidden (loopName, 1), marked, false },
    };

    std::vector<std::unique_ptr<LockHeldElsewhere>> holders;

    for (const auto& c : cases)
    {
        const auto file = c.folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("somebody's") && (c.kind == unmarked || markAsHiddenWrite (file)))
            << file.getFullPathName();

        if (c.kind == held)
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

// A link the user made at one of the product's folders, or at a folder above one that the product
// made (from the maker's folder down), says where that folder lives: the sweep goes behind it by
// the same rules as in place. What ended processes left there, marked, goes (a process's folder
// beside its free lock file, one whose lock has only its name inside left, a lock file alone,
// hidden files of cut-off writes), and a user's things stay byte for byte, whatever their names and
// shapes are like: dated folders of loops, folders beside empty lock files named as the product
// names its processes' (of an ended process's id, a running one's, this process's own), a
// lockless folder of loops, hidden files of the product's names without the mark.
TEST (LeftoverFiles, BehindTheUsersLinksOnlyTheProductsOwnLeftoversGo)
{
    const auto gone = juce::String (static_cast<int> (endedProcessId()));
    const auto hidden = [&] (const juce::String& name) { return "." + name + "." + gone + "-1.tmp"; };

    enum class Place
    {
        exports,
        data,
        bounce
    };

    // A user's things, with names and shapes like the product's.
    const auto own = juce::String (static_cast<int> (::getpid()));
    const std::map<juce::String, juce::String> users { { "2024-05/take 1.wav", "take" },
                                                       { "2023-10/mix.wav", "mix" },
                                                       { "1997-12.lock", "a diary" },
                                                       { "1997-12/" + loopName, "a loop of the user's" },
                                                       { "1990-10/" + loopName, "a kept loop" },
                                                       { "2023-11/2/" + loopName, "a kept loop" },
                                                       { gone + "-7/1/" + loopName, "a loop beside the user's take" },
                                                       { gone + "-7/1/take 1.wav", "take" },
                                                       { gone + "-2/" + loopName, "a loop, no lock" },
                                                       { gone + "-10/5/deep/take.wav", "take" },
                                                       { gone + "-10.lock", "" },
                                                       { own + "-1/1/my song.flac", "song" },
                                                       { own + "-1.lock", "" },
                                                       { "1-11/1/photo.jpg", "photo" },
                                                       { "1-12.lock", "" },
                                                       { hidden ("thesis.tex"), "a draft" },
                                                       { hidden (loopName).replace ("-1.tmp", "-9.tmp"), "unmarked" },
                                                       { hidden ("print-history.bin").replace ("-1.tmp", "-9.tmp"),
                                                         "unmarked" } };

    // What ended processes leave in each place, marked ("lock": a process folder's lock file).
    const std::map<Place, std::map<juce::String, juce::String>> leftovers {
        { Place::exports,
          { { gone + "-1/1/" + loopName, "loop" },
            { gone + "-1.lock", "lock" },
            { gone + "-3.lock", "lock" },
            { gone + "-4/.lock", "lock" },
            { gone + "-4/1/" + loopName, "loop" },
            { gone + "-4/2/.job-1-0.partial.wav", "cut off" },
            { "." + gone + "-5.lock." + gone + "-1.tmp", "lock" } } },
        { Place::data, { { hidden ("print-history.bin"), "cut off" }, { hidden ("PLINKTON.settings"), "cut off" } } },
        { Place::bounce, { { hidden (loopName), "cut off" } } },
    };

    const std::map<Place, std::function<juce::File()>> places {
        { Place::exports, exportsFolder },
        { Place::data, applicationDataFolder },
        { Place::bounce, [] { return bounceFolderPlaces()[0]; } },
    };

    struct Case
    {
        const char* what;
        Place place;
        std::function<juce::File()> link; // the folder that is a link to the user's folder; none: no link
    };

    const Case cases[] = {
        { "the exports root is a link", Place::exports, exportsFolder },
        { "the product's cache folder is a link", Place::exports, [] { return exportsFolder().getParentDirectory(); } },
        { "the maker's cache folder is a link", Place::exports, makerCacheFolder },
        { "the history's folder is a link", Place::data, applicationDataFolder },
        { "the maker's data folder is a link", Place::data, makerDataFolder },
        { "the bounce folder is a link", Place::bounce, [] { return bounceFolderPlaces()[0]; } },
        { "the maker's music folder is a link", Place::bounce, makerMusicFolder },
        { "the exports root, no link", Place::exports, {} },
        { "the history's folder, no link", Place::data, {} },
        { "the bounce folder, no link", Place::bounce, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FreshUserFolders folders;
        const auto place = places.at (c.place)();
        auto top = place;
        auto there = place;

        // The user's folder holds what the place would, at the place's path below the link.
        if (c.link)
        {
            const auto link = c.link();
            top = folders.root.child ("user");
            there = top.getChildFile (place.getRelativePathFrom (link));
            ASSERT_TRUE (there.createDirectory().wasOk());
            ASSERT_TRUE (link.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (top.createSymbolicLink (link, false));
        }

        write (there, users);
        const auto before = contentsOf (top);
        write (there, leftovers.at (c.place));

        for (const auto& [path, text] : leftovers.at (c.place))
        {
            const auto file = there.getChildFile (path);
            ASSERT_TRUE (text == "lock" ? writeProcessLock (file) : ! path.endsWith (".tmp") || markAsHiddenWrite (file)) << path;
        }

        removeLeftovers (leftoverPlaces());
        EXPECT_EQ (contentsOf (top), before);

        if (c.link)
        {
            EXPECT_TRUE (c.link().isSymbolicLink());
        }
    }
}
