// plinkton-render run as a user runs it, in user folders of the test's own.

#include "generation/memory/HistoryBytes.h"
#include "plugin/ProcessorFixture.h"
#include "support/ExportChecks.h"
#include "support/HelperProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace plinkton::test;

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

// Runs the tool with `args`, collecting standard output or standard error.
ToolRun runTool (const juce::StringArray& args, bool wantErrors = false)
{
    juce::StringArray command { PLINKTON_RENDER_TOOL };
    command.addArray (args);

    juce::ChildProcess process;
    ToolRun run;

    if (! process.start (command, wantErrors ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

// The files the tool reports, each with the line that follows it.
std::vector<std::pair<juce::File, juce::String>> reported (const juce::String& output)
{
    std::vector<std::pair<juce::File, juce::String>> files;
    const auto lines = juce::StringArray::fromLines (output.trimEnd());

    for (int i = 0; i + 1 < lines.size(); i += 2)
        files.emplace_back (juce::File (lines[i]), lines[i + 1].trim());

    return files;
}

// Runs `command` (the program first) with its standard output and standard error into the files
// given, and answers how it ended as a shell tells it (RunningProcess::shellStatus); -1 when it
// could not be started or was still running at the time limit, where it is killed.
int runReportingSignals (const juce::StringArray& command, const juce::File& output, const juce::File& errors)
{
    RunningProcess process (command, output, errors);

    if (! process.started() || ! waitUntil ([&] { return ! process.isRunning(); }, defaultChildTimeoutMs))
        return -1;

    return process.shellStatus();
}

// Every file below `folder` but the lock files, by path relative to it, with its bytes.
std::map<juce::String, juce::MemoryBlock> contentsOf (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> contents;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (! entry.getFile().getFileName().endsWith (".lock"))
            entry.getFile().loadFileAsData (contents[entry.getFile().getRelativePathFrom (folder)]);

    return contents;
}

// Whether `path`, below the user's folders, is a hidden file that a write left: a process folder's
// lock has its second name, ".lock", inside the folder, and that is none.
bool isHiddenFileOfAWrite (const juce::String& path)
{
    return (path.contains ("/.") || path.startsWithChar ('.')) && ! path.endsWith ("/.lock");
}
} // namespace

// Three loops in a row: three distinct files in the folder asked for, each a seamless stereo
// 24-bit loop with sound in it, reported with its print number, style, key, mode, tempo and half
// time. The 120 BPM host makes the automatic speed mode play them at half time, twice as long.
TEST (RenderTool, ThreeLoopsInARow)
{
    FreshUserFolders user;
    const auto out = user.root.child ("loops");
    const auto run = runTool ({ "--count", "3", "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto files = reported (run.output);
    ASSERT_EQ (files.size(), 3u) << run.output;
    std::vector<juce::AudioBuffer<float>> loops;

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto& [file, details] = files[i];
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_EQ (file.getParentDirectory(), out);
        EXPECT_TRUE (file.getFileName().startsWith ("Quorvane - PLINKTON "));
        EXPECT_TRUE (file.getFileName().endsWith (" - 120 BPM A Min.wav"));
        EXPECT_TRUE (file.getFileName().contains (juce::String (i + 1).paddedLeft ('0', 6)));
        EXPECT_TRUE (details.startsWith ("print " + juce::String (i + 1) + ", style ")) << details;
        EXPECT_TRUE (details.endsWith ("key A, mode minor, tempo 120 BPM, half time: yes (plays at 60 BPM)")) << details;

        const auto wav = readWav (file);
        ASSERT_TRUE (wav.opened);
        EXPECT_EQ (wav.channels, 2);
        EXPECT_EQ (wav.bits, 24);
        EXPECT_EQ (wav.sampleRate, 44100.0);
        EXPECT_EQ (wav.audio.getNumSamples(), 2 * 705600);
        EXPECT_GT (wav.audio.getRMSLevel (0, 0, wav.audio.getNumSamples()), 0.01f);
        EXPECT_TRUE (joinsWithoutAStep (wav.audio));
        loops.push_back (wav.audio);
    }

    for (size_t a = 0; a < loops.size(); ++a)
        for (size_t b = a + 1; b < loops.size(); ++b)
            EXPECT_NE (std::memcmp (loops[a].getReadPointer (0), loops[b].getReadPointer (0),
                                    sizeof (float) * static_cast<size_t> (loops[a].getNumSamples())),
                       0);

    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
    EXPECT_TRUE (user.historyFile().existsAsFile()); // the plug-in's own print history
}

// The options reach the processor: console, key, mode and a host tempo below the half-time
// threshold with the normal speed asked for; the print numbers go on from the earlier run.
TEST (RenderTool, OptionsReachTheProcessor)
{
    FreshUserFolders user;
    const auto out = user.root.child ("loops");
    ASSERT_EQ (runTool ({ "--out", out.getFullPathName() }).exitCode, 0);

    const auto run = runTool ({ "--out", out.getFullPathName(), "--console", "0", "--key", "Eb", "--mode", "major",
                                "--complexity", "0.8", "--energy", "0.3", "--tempo", "100", "--speed", "1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto files = reported (run.output);
    ASSERT_EQ (files.size(), 1u) << run.output;

    EXPECT_TRUE (files[0].first.getFileName().endsWith (" 000002 - 100 BPM D# Maj.wav")) << files[0].first.getFileName();
    EXPECT_TRUE (files[0].second.endsWith ("key D#, mode major, tempo 100 BPM, half time: no")) << files[0].second;
    EXPECT_EQ (readWav (files[0].first).audio.getNumSamples(), 846720); // eight bars at 100 BPM
}

// A run killed while it copied its loop into the folder left its hidden file there; the next run
// removes it, beside its own work. The folder is the user's: every other file stays, hidden files
// of any other name and those of copies another process still writes (one of another machine or
// namespace, whose process id means nothing here) included. The same where the folder named is a
// link the user made to a folder elsewhere, which the runs write through: what they leave there is
// cleared behind the link by the same rule, and the link stays.
TEST (RenderTool, RemovesOnlyWhatKilledCopiesLeftInItsFolder)
{
    struct Case
    {
        const char* name;
        const char* linkedTo; // where the folder named lives, when it is a link
    };

    const Case cases[] = { { "a folder", nullptr }, { "a link the user made to a folder on another disk", "disk/loops" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshUserFolders user;
        const auto out = user.root.child ("loops");

        if (c.linkedTo != nullptr)
        {
            ASSERT_TRUE (user.root.child (c.linkedTo).createDirectory().wasOk());
            ASSERT_TRUE (user.root.child (c.linkedTo).createSymbolicLink (out, false));
        }
        else
        {
            ASSERT_TRUE (out.createDirectory().wasOk());
        }

        const auto source = copySource (user.root.child ("source.wav"));
        const juce::String loop = "Quorvane - PLINKTON Flight 000042 - 120 BPM A Min.wav";
        const auto left = killMidWrite ({ "copy-forever", source.getFullPathName(), out.getChildFile (loop).getFullPathName() },
                                        out);
        ASSERT_FALSE (left.isEmpty());

        const auto gone = juce::String (static_cast<int> (endedProcessId()));
        const juce::String users[] = {
            ".thesis.tex.31001-2.tmp",      ".draft.txt.4000001-7.tmp", ".thesis.tex." + gone + "-1.tmp",
            ".loop.wav." + gone + "-1.tmp", "." + loop + ".tmp",        "thesis.tex"
        };

        for (const auto& name : users)
            ASSERT_TRUE (out.getChildFile (name).replaceWithText ("the user's")) << name;

        const auto writing = out.getChildFile ("." + loop.replace (" Min.wav", " Min (2).wav") + "." + gone + "-9.tmp");
        ASSERT_TRUE (writing.replaceWithText ("half a copy"));
        const LockHeldElsewhere writer (writing, user.root.child ("held"));
        ASSERT_TRUE (writer.holding);

        const auto run = runTool ({ "--out", out.getFullPathName(), "--count", "1" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (reported (run.output).size(), 1u) << run.output;

        for (const auto& file : left)
            EXPECT_FALSE (file.exists()) << file.getFullPathName();

        for (const auto& name : users)
            EXPECT_EQ (out.getChildFile (name).loadFileAsString(), "the user's") << name;

        EXPECT_EQ (writing.loadFileAsString(), "half a copy");
        EXPECT_EQ (out.isSymbolicLink(), c.linkedTo != nullptr);
    }
}

// A user's folder with the very name the tool's process would give its exports' folder
// ("<pid>-1", the pid its own), beside a lock file of that name that holds data, is not the
// product's: the tool's process takes another name, and both stay as they were.
TEST (RenderTool, LeavesAUsersFolderOfItsExportsName)
{
    FreshUserFolders user;
    const auto out = user.root.child ("loops");
    const auto exports = user.root.child ("cache/Quorvane/PLINKTON Lite/exports");
    const juce::String script =
        "mkdir -p \"$1/$$-1/session\" && echo take > \"$1/$$-1/session/take.wav\" && echo x > \"$1/$$-1.lock\" "
        "&& exec \"$2\" --out \"$3\" --count 1";
    const auto run = runChild ({ "/bin/bash", "-c", script, "bash", exports.getFullPathName(), PLINKTON_RENDER_TOOL,
                                 out.getFullPathName() });
    ASSERT_TRUE (run.finished);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (reported (run.output).size(), 1u) << run.output;

    const auto takes = exports.findChildFiles (juce::File::findFiles, true, "take.wav");
    ASSERT_EQ (takes.size(), 1);
    const auto users = takes[0].getParentDirectory().getParentDirectory();
    EXPECT_EQ (takes[0].loadFileAsString(), "take\n");
    EXPECT_EQ (users.getSiblingFile (users.getFileName() + ".lock").loadFileAsString(), "x\n");
    EXPECT_EQ (users.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (exports.findChildFiles (juce::File::findFiles, true, "*.wav").size(), 2); // the take and the tool's loop
}

// Options that make no sense are refused with the usage, and nothing is made.
TEST (RenderTool, RefusesBadOptions)
{
    FreshUserFolders user;
    const auto out = user.root.child ("loops");

    for (const auto& args :
         { juce::StringArray { "--speed", "3" }, juce::StringArray { "--count", "0" }, juce::StringArray { "--key", "H" },
           juce::StringArray { "--energy", "1.5" }, juce::StringArray { "--tempo" }, juce::StringArray { "--volume", "11" } })
    {
        auto withOut = args;
        withOut.addArray ({ "--out", out.getFullPathName() });
        const auto run = runTool (withOut, true);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains ("usage: plinkton-render")) << run.output;
    }

    EXPECT_FALSE (out.exists());
}

// A file of other content already in the folder under the new loop's name is never replaced: the
// loop gets " (2)", as bounce copies do. (Print 1 of a fresh history may be of any style, so the
// name is taken for all six.)
TEST (RenderTool, NeverReplacesAnotherFile)
{
    FreshUserFolders user;
    const auto out = user.root.child ("loops");
    ASSERT_TRUE (out.createDirectory().wasOk());
    const char* styles[] = { "Overworld", "Dungeon", "Boss", "Title", "Village", "Flight" };

    for (const auto* style : styles)
        ASSERT_TRUE (out.getChildFile ("Quorvane - PLINKTON " + juce::String (style) + " 000001 - 200 BPM A Min.wav")
                         .replaceWithText ("somebody else's loop"));

    const auto run = runTool ({ "--out", out.getFullPathName(), "--tempo", "200", "--speed", "1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto files = reported (run.output);
    ASSERT_EQ (files.size(), 1u) << run.output;
    EXPECT_TRUE (files[0].first.getFileName().endsWith (" 000001 - 200 BPM A Min (2).wav")) << files[0].first.getFileName();
    EXPECT_TRUE (readWav (files[0].first).opened);

    for (const auto* style : styles)
        EXPECT_EQ (out.getChildFile ("Quorvane - PLINKTON " + juce::String (style) + " 000001 - 200 BPM A Min.wav")
                       .loadFileAsString(),
                   "somebody else's loop");

    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 7);
}

// A full disk (a file-size limit, in the helper, under which the tool runs): no loop is reported,
// the exit code is 1, and no cut-off or hidden file is left in the folder.
TEST (RenderTool, AFullDiskFailsTheRun)
{
    FreshUserFolders user;
    const auto out = user.root.child ("loops");
    const auto run = runChild (helperCommand ({ "--fsize", "1000000", "exec", PLINKTON_RENDER_TOOL, "--out",
                                                out.getFullPathName(), "--tempo", "200", "--speed", "1", "--count", "2" }),
                               120000, true);
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("plinkton-render: the loop could not be written to " + out.getFullPathName()))
        << run.output;
    EXPECT_FALSE (run.output.contains ("print 1,")) << run.output;
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// A loop (8,467,304 bytes at the default 120 BPM) counts as written only when every byte is on its
// file: a file-size limit (in the helper, under which the tool runs) a byte short of it, as short
// as a full disk that took only part of the last write (872 bytes), and 4 KB and 8 KB short, fails
// the run of two loops at its first as a full disk does. It ends with exit code 1 and its line on
// standard error; no loop is reported, and no loop or hidden file is left, in the folder asked for
// or in the exports.
TEST (RenderTool, ALoopCutOffByTheDiskIsNeverReported)
{
    constexpr juce::int64 loopBytes = 8467304;

    for (const juce::int64 shortBy : { 1, 872, 4096, 8192 })
    {
        SCOPED_TRACE ("a file-size limit " + juce::String (shortBy) + " bytes short of the loop");
        FreshUserFolders user;
        const auto out = user.root.child ("loops");
        const TempFolder logs;
        const auto output = logs.child ("output.txt"), errors = logs.child ("errors.txt");
        RunningHelper tool ({ "--fsize", juce::String (loopBytes - shortBy), "exec", PLINKTON_RENDER_TOOL, "--count", "2",
                              "--out", out.getFullPathName() },
                            output, errors);
        ASSERT_TRUE (waitUntil ([&] { return ! tool.isRunning(); }, 120000));

        EXPECT_EQ (tool.exitCode(), 1) << errors.loadFileAsString();
        EXPECT_EQ (output.loadFileAsString(), "");
        EXPECT_TRUE (errors.loadFileAsString().contains ("\nplinkton-render: the loop could not be written to "
                                                         + out.getFullPathName() + "\n"))
            << errors.loadFileAsString();
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        for (const auto& path : user.files())
        {
            EXPECT_FALSE (isHiddenFileOfAWrite (path)) << path;
            EXPECT_FALSE (path.endsWithIgnoreCase (".wav")) << path;
        }
    }
}

// The report is what the user gets of a run: a run whose report cannot be written (its standard
// output a full disk) ends with exit code 1 and says so on standard error, as any other failed
// write of the run does.
TEST (RenderTool, AReportThatCannotBeWrittenFailsTheRun)
{
    const juce::File full ("/dev/full");

    if (! full.exists())
        GTEST_SKIP() << "no /dev/full here";

    FreshUserFolders user;
    const TempFolder logs;
    const auto errors = logs.child ("errors.txt");
    const auto exitCode = runReportingSignals ({ PLINKTON_RENDER_TOOL, "--out", user.root.child ("loops").getFullPathName(),
                                                 "--tempo", "200", "--speed", "1" },
                                               full, errors);
    EXPECT_EQ (exitCode, 1) << errors.loadFileAsString();
    EXPECT_TRUE (errors.loadFileAsString().contains ("\nplinkton-render: ")) << errors.loadFileAsString();
}

// A print whose history cannot be saved gets no loop, for every cause that can be made here: a
// full disk (a file-size limit in the helper under which the tool runs, above the history's size
// and what the tool says, below the history's size with one more print), a folder in the history's
// place, a newer version's history, a file in the place of the history's folder (its lock file
// cannot be opened), a history at the highest count a history holds. The run ends with exit code
// 1, reports no number, writes no file (no journal of its print either), says why on standard error
// and leaves the history as it was. Once the cause is gone (a newer version's history replaced by
// one of this version, the full history by one with room for one print more), the next run's
// print has a number that no loop had before, the one after the history's last, and the history
// counts it.
TEST (RenderTool, APrintThatCannotBeSavedGetsNoLoop)
{
    using plinkton::test::history::Bytes;
    using plinkton::test::history::historyFile;
    const auto saved = historyFile (0x5151, 200, 200); // 3,240 bytes
    constexpr auto highest = plinkton::generation::historyfile::largestCount;

    const auto write = [] (const juce::File& file, const Bytes& bytes)
    { return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (bytes.data(), bytes.size()); };

    const struct
    {
        const char* name;
        juce::StringArray limits;                          // the helper's, for the tool
        std::function<bool (const juce::File&)> makeCause; // given the history file
        std::function<bool (const juce::File&)> removeCause;
        juce::String why;
        uint64_t next; // the number of the next run's print
    } causes[] = {
        { "a full disk",
          { "--fsize", "3250" },
          [&] (const juce::File& h) { return write (h, saved); },
          [] (const juce::File&) { return true; },
          "the print history could not be saved (File too large)",
          201 },
        { "a folder in the history's place",
          {},
          [] (const juce::File& h) { return h.getChildFile ("in the way").create().wasOk(); },
          [] (const juce::File& h) { return h.deleteRecursively(); },
          "the print history could not be saved (a folder is in the way)",
          1 },
        { "a history of a newer version",
          {},
          [&] (const juce::File& h) { return write (h, historyFile (0x5151, 200, 200, 0, 2)); },
          [&] (const juce::File& h) { return write (h, saved); },
          "the print history belongs to a newer version of PLINKTON and is left untouched",
          201 },
        { "a file in the place of the history's folder",
          {},
          [] (const juce::File& h)
          {
              return h.getParentDirectory().getParentDirectory().createDirectory().wasOk()
                     && h.getParentDirectory().replaceWithText ("a file");
          },
          [] (const juce::File& h) { return h.getParentDirectory().deleteFile(); },
          "the print history could not be saved (its lock file cannot be opened)",
          1 },
        { "a history at the highest count",
          {},
          [&] (const juce::File& h) { return write (h, historyFile (0x5151, highest, 200)); },
          [&] (const juce::File& h) { return write (h, historyFile (0x5151, highest - 1, 200)); },
          "the print history could not be saved (its print count cannot grow)",
          highest },
    };

    for (const auto& cause : causes)
    {
        SCOPED_TRACE (cause.name);
        FreshUserFolders user;
        const auto out = user.root.child ("loops");
        const auto history = user.historyFile();
        ASSERT_TRUE (cause.makeCause (history));
        const auto before = contentsOf (user.root.child ("data"));

        const auto output = user.root.child ("output.txt"), errors = user.root.child ("errors.txt");
        auto command = cause.limits;
        command.addArray ({ "exec", PLINKTON_RENDER_TOOL, "--out", out.getFullPathName(), "--tempo", "200", "--speed", "1" });
        RunningHelper tool (command, output, errors);
        ASSERT_TRUE (waitUntil ([&] { return ! tool.isRunning(); }, 120000));

        EXPECT_EQ (tool.exitCode(), 1) << errors.loadFileAsString();
        EXPECT_EQ (output.loadFileAsString(), "");
        EXPECT_TRUE (errors.loadFileAsString().contains ("\nplinkton-render: " + cause.why + ", so the loop is not written\n"))
            << errors.loadFileAsString();
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (contentsOf (user.root.child ("data")), before);

        ASSERT_TRUE (cause.removeCause (history));
        const auto run = runTool ({ "--out", out.getFullPathName(), "--tempo", "200", "--speed", "1" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto files = reported (run.output);
        ASSERT_EQ (files.size(), 1u) << run.output;
        EXPECT_TRUE (files[0].second.startsWith ("print " + juce::String (cause.next) + ", style ")) << files[0].second;
        EXPECT_TRUE (files[0].first.getFileName().contains (" " + juce::String (cause.next).paddedLeft ('0', 6) + " - "));
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (plinkton::generation::FingerprintStore (history).lifetimeCount, cause.next);
    }
}

// A history of 200 prints, print 201 made, then one stray byte after it: a run under a file-size
// limit too small for the mended history says that the stray bytes were cut off and its 201 prints
// kept, where the history as found is kept, and that the print could not be saved; it ends with
// exit code 1 and no loop, and the history's name still holds the file as found. The next run with
// room recovers the same 201 prints from it (keeping no second copy of it) and reports print 202,
// not 1.
TEST (RenderTool, AHistoryWhoseMendingCannotBeSavedStaysUnderItsName)
{
    FreshUserFolders user;
    const auto out = user.root.child ("loops");
    const auto history = user.historyFile();
    const auto saved = plinkton::test::history::historyFile (0x5151, 200, 200);
    ASSERT_TRUE (history.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (history.replaceWithData (saved.data(), saved.size()));

    const juce::StringArray args { "--out", out.getFullPathName(), "--tempo", "200", "--speed", "1" };
    const auto keptFiles = [&]
    { return history.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged-*"); };

    auto run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_EQ (reported (run.output).size(), 1u) << run.output;
    EXPECT_TRUE (reported (run.output)[0].second.startsWith ("print 201, ")) << run.output;
    ASSERT_TRUE (history.appendData ("Z", 1));
    juce::MemoryBlock found;
    ASSERT_TRUE (history.loadFileAsData (found));

    const auto output = user.root.child ("output.txt"), errors = user.root.child ("errors.txt");
    juce::StringArray command { "--fsize", "3072", "exec", PLINKTON_RENDER_TOOL };
    command.addArray (args);
    RunningHelper tool (command, output, errors);
    ASSERT_TRUE (waitUntil ([&] { return ! tool.isRunning(); }, 120000));

    EXPECT_EQ (tool.exitCode(), 1) << errors.loadFileAsString();
    EXPECT_EQ (output.loadFileAsString(), "");
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    const auto kept = keptFiles();
    ASSERT_EQ (kept.size(), 1);
    EXPECT_TRUE (errors.loadFileAsString().contains (
        "\nPLINKTON: print history had stray bytes after its last entry; they were cut off and its 201 prints kept\n"
        "PLINKTON: the print history as found is kept as "
        + kept[0].getFullPathName() + "\nPLINKTON: print history could not be saved to " + history.getFullPathName()
        + " (File too large); print numbers may repeat\n"
          "plinkton-render: the print history could not be saved (File too large), so the loop is not written\n"))
        << errors.loadFileAsString();

    juce::MemoryBlock under, aside;
    ASSERT_TRUE (history.loadFileAsData (under) && kept[0].loadFileAsData (aside));
    EXPECT_TRUE (under == found);
    EXPECT_TRUE (aside == found);

    run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_EQ (reported (run.output).size(), 1u) << run.output;
    EXPECT_TRUE (reported (run.output)[0].second.startsWith ("print 202, ")) << run.output;
    EXPECT_EQ (plinkton::generation::FingerprintStore (history).lifetimeCount, 202u);
    EXPECT_EQ (keptFiles().size(), 1);
}

// Another process holds the print history's lock (a helper, until the test kills it): the tool
// makes its loop, then waits until the print is saved and numbered, saying so once on standard
// error, and writes nothing meanwhile (never a file without its number); once the lock is free, it
// writes and reports print 1. Its output goes into a file that the test reads while it runs.
TEST (RenderTool, WaitsForTheHistoryThatAnotherProcessHolds)
{
    FreshUserFolders user;
    const auto out = user.root.child ("loops");
    const auto history = user.historyFile();
    ASSERT_TRUE (history.getParentDirectory().createDirectory().wasOk());
    const auto marker = user.root.child ("held");
    RunningHelper holder ({ "hold-lock", history.getFullPathName() + ".lock", marker.getFullPathName() });
    ASSERT_TRUE (waitUntil ([&] { return marker.exists(); }));

    const auto log = user.root.child ("tool.log");
    const auto waiting = "plinkton-render: waiting for another process to let go of the print history ("
                         + history.getFullPathName() + ")\n";
    RunningHelper tool ({ "exec", PLINKTON_RENDER_TOOL, "--out", out.getFullPathName(), "--tempo", "200", "--speed", "1" }, log);
    ASSERT_TRUE (waitUntil ([&] { return log.loadFileAsString().contains (waiting); }, 120000)) << log.loadFileAsString();
    EXPECT_TRUE (tool.isRunning());
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    holder.kill();
    ASSERT_TRUE (waitUntil ([&] { return ! tool.isRunning(); }, 120000));
    const auto output = log.loadFileAsString();
    EXPECT_EQ (tool.exitCode(), 0) << output;
    EXPECT_EQ (output.indexOf (waiting), output.lastIndexOf (waiting)) << output;
    EXPECT_FALSE (output.contains ("------")) << output;
    const auto files = out.findChildFiles (juce::File::findFilesAndDirectories, false);
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].getFileName().contains (" 000001 - 200 BPM ")) << files[0].getFileName();
    EXPECT_TRUE (output.contains (files[0].getFullPathName() + "\n    print 1, style ")) << output;
    EXPECT_EQ (plinkton::generation::FingerprintStore (history).lifetimeCount, 1u);
}

// A file-size limit set by the shell that starts the tool, with SIGXFSZ as every program finds it
// (a write past the limit would end the process at once, without a word): a write past the limit
// fails as on a full disk, whatever it writes. A history of 50,000 prints (800 KB) cannot be saved,
// and a loop (8 MB) cannot be rendered under the limit (dash counts `ulimit -f` in blocks of 512
// bytes, bash in blocks of 1,024: either way far below both). The run ends with exit code 1, its
// line on standard error and no number; no loop and no hidden file is left anywhere, and a history
// that could not be saved stays as it was.
TEST (RenderTool, AFileSizeLimitFailsTheRunLikeAFullDisk)
{
    using plinkton::test::history::historyFile;

    struct sigaction inherited = {};
    ASSERT_EQ (::sigaction (SIGXFSZ, nullptr, &inherited), 0);
    ASSERT_EQ (inherited.sa_handler, SIG_DFL) << "the tool must meet the limit with SIGXFSZ as a shell leaves it";

    const struct
    {
        const char* name;
        size_t printsInHistory;                              // 0: no history yet
        std::function<juce::String (const juce::File&)> why; // given the folder asked for
    } cases[] = {
        { "a history too large to save", 50000,
          [] (const juce::File&)
          { return "the print history could not be saved (File too large), so the loop is not written"; } },
        { "a loop too large to write", 0,
          [] (const juce::File& out) { return "the loop could not be written to " + out.getFullPathName(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshUserFolders user;
        const auto out = user.root.child ("loops");
        const auto history = user.historyFile();

        if (c.printsInHistory > 0)
        {
            const auto bytes = historyFile (0x5151, c.printsInHistory, c.printsInHistory);
            ASSERT_TRUE (history.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (history.replaceWithData (bytes.data(), bytes.size()));
        }

        juce::MemoryBlock before;
        history.loadFileAsData (before);

        const TempFolder logs;
        const auto output = logs.child ("output.txt"), errors = logs.child ("errors.txt");
        const auto exitCode = runReportingSignals ({ "/bin/sh", "-c", "ulimit -f 400; exec \"$0\" \"$@\"", PLINKTON_RENDER_TOOL,
                                                     "--out", out.getFullPathName(), "--tempo", "200", "--speed", "1" },
                                                   output, errors);
        EXPECT_EQ (exitCode, 1) << errors.loadFileAsString();
        EXPECT_EQ (output.loadFileAsString(), "");
        EXPECT_TRUE (errors.loadFileAsString().contains ("\nplinkton-render: " + c.why (out) + "\n"))
            << errors.loadFileAsString();
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        if (c.printsInHistory > 0)
        {
            juce::MemoryBlock after;
            EXPECT_TRUE (history.loadFileAsData (after));
            EXPECT_TRUE (after == before);
        }

        for (const auto& path : user.files())
        {
            EXPECT_FALSE (isHiddenFileOfAWrite (path)) << path;
            EXPECT_FALSE (path.endsWithIgnoreCase (".wav")) << path;
        }
    }
}
