#include "plugin/BounceCopies.h"

#include "plugin/UserFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
int filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false).size();
}
} // namespace

// The first drag copies the loop under its own name and a second one reuses that copy; a different
// loop under the same name gets " (2)", the next " (3)"; a name held by a folder is skipped and the
// folder left alone; a loop identical to an earlier copy finds that copy again.
TEST (BounceCopies, CopiesNumberedByContent)
{
    TempFolder folder;
    const auto bounce = folder.child ("bounces");
    const auto loop = folder.child ("exports/Quorvane - PLINKTON Overworld 000042 - 120 BPM A Min.wav");
    const auto copy = [&] (const char* content)
    {
        EXPECT_TRUE (loop.replaceWithText (content));
        const auto result = persistFilesForDrag ({ loop }, bounce);
        EXPECT_EQ (result.size(), 1);
        EXPECT_EQ (result[0].loadFileAsString(), juce::String (content));
        return result[0].getFileName();
    };

    ASSERT_TRUE (loop.getParentDirectory().createDirectory().wasOk());
    const juce::String base = "Quorvane - PLINKTON Overworld 000042 - 120 BPM A Min";

    EXPECT_EQ (copy ("first render"), base + ".wav");
    EXPECT_EQ (copy ("first render"), base + ".wav");
    EXPECT_EQ (filesIn (bounce), 1);

    EXPECT_EQ (copy ("second render"), base + " (2).wav");
    EXPECT_EQ (copy ("third render"), base + " (3).wav");

    ASSERT_TRUE (bounce.getChildFile (base + " (4).wav").getChildFile ("inside").create().wasOk());
    EXPECT_EQ (copy ("fourth render"), base + " (5).wav");
    EXPECT_TRUE (bounce.getChildFile (base + " (4).wav").getChildFile ("inside").existsAsFile());

    EXPECT_EQ (copy ("second render"), base + " (2).wav");
    EXPECT_EQ (filesIn (bounce), 4);
    EXPECT_EQ (bounce.findChildFiles (juce::File::findFiles, false, ".*").size(), 0); // no temporary copy left
}

// With " (2)" to " (999)" all taken by other files the exported file itself is handed over.
TEST (BounceCopies, EveryNameTakenHandsOverTheExport)
{
    TempFolder folder;
    const auto bounce = folder.child ("bounces");
    ASSERT_TRUE (bounce.createDirectory().wasOk());
    ASSERT_TRUE (bounce.getChildFile ("loop.wav").replaceWithText ("other"));

    for (int k = 2; k <= 999; ++k)
        ASSERT_TRUE (bounce.getChildFile ("loop (" + juce::String (k) + ").wav").replaceWithText ("other " + juce::String (k)));

    const auto loop = folder.child ("loop.wav");
    ASSERT_TRUE (loop.replaceWithText ("mine"));
    EXPECT_EQ (persistFilesForDrag ({ loop }, bounce), juce::Array<juce::File> { loop });
    EXPECT_FALSE (bounce.getChildFile ("loop (1000).wav").exists());
}

// Only existing WAV files are copied (whatever the case of the extension); everything else passes
// through in its place in the list.
TEST (BounceCopies, OtherFilesPassThrough)
{
    TempFolder folder;
    const auto bounce = folder.child ("bounces");
    const auto text = folder.child ("notes.txt");
    const auto loud = folder.child ("LOUD.WAV");
    const auto missing = folder.child ("missing.wav");
    const auto folderNamedWav = folder.child ("folder.wav");
    ASSERT_TRUE (text.replaceWithText ("text"));
    ASSERT_TRUE (loud.replaceWithText ("loud"));
    ASSERT_TRUE (folderNamedWav.createDirectory().wasOk());

    const auto result = persistFilesForDrag ({ text, loud, missing, folderNamedWav }, bounce);
    EXPECT_EQ (result, (juce::Array<juce::File> { text, bounce.getChildFile ("LOUD.WAV"), missing, folderNamedWav }));
    EXPECT_TRUE (result[1].existsAsFile());
}

// The bounce folder is made in the music folder; when the music folder cannot hold it, the
// application-data folder's "Bounces" is answered without being made; when no bounce folder can be
// made at all, the exported files themselves are handed over.
TEST (BounceCopies, BounceFolderAndItsFallback)
{
    const auto home = isolatedHome();
    const auto music = home.getChildFile ("Music");
    music.deleteRecursively();

    const auto inMusic = bounceFolder();
    EXPECT_EQ (inMusic, music.getChildFile ("Quorvane/PLINKTON/Bounces"));
    EXPECT_TRUE (inMusic.isDirectory());

    ASSERT_TRUE (music.deleteRecursively());
    ASSERT_TRUE (music.replaceWithText ("a file where the music folder should be"));
    const auto fallback = bounceFolder();
    EXPECT_EQ (fallback, applicationDataFolder().getChildFile ("Bounces"));

    TempFolder folder;
    const auto loop = folder.child ("loop.wav");
    ASSERT_TRUE (loop.replaceWithText ("loop"));
    EXPECT_EQ (persistFilesForDrag ({ loop }, music.getChildFile ("Bounces")), juce::Array<juce::File> { loop });

    ASSERT_TRUE (music.deleteFile());
}

// Replacing a file goes through a hidden copy beside it, which does not stay behind; a copy that
// cannot be made leaves the old file as it was.
TEST (BounceCopies, CopyReplacingKeepsTheOldFileOnFailure)
{
    TempFolder folder;
    const auto source = folder.child ("source.wav");
    const auto destination = folder.child ("saved/Loop.wav");
    ASSERT_TRUE (source.replaceWithText ("new"));
    ASSERT_TRUE (destination.create().wasOk());
    ASSERT_TRUE (destination.replaceWithText ("old"));

    EXPECT_TRUE (copyFileReplacing (source, destination));
    EXPECT_EQ (destination.loadFileAsString(), "new");
    EXPECT_EQ (destination.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);

    ASSERT_TRUE (destination.replaceWithText ("old"));
    EXPECT_FALSE (copyFileReplacing (folder.child ("gone.wav"), destination));
    EXPECT_EQ (destination.loadFileAsString(), "old");

    // A folder in the destination's place is left alone; a missing folder gets no copy.
    const auto inTheWay = folder.child ("saved/Folder.wav");
    ASSERT_TRUE (inTheWay.getChildFile ("x").create().wasOk());
    EXPECT_FALSE (copyFileReplacing (source, inTheWay));
    EXPECT_TRUE (inTheWay.getChildFile ("x").existsAsFile());
    EXPECT_FALSE (copyFileReplacing (source, folder.child ("missing/Loop.wav")));
    EXPECT_EQ (destination.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2);
}
