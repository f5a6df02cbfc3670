/*
 * Test support that builds one scenario row: the Scene lays out the user's files, links, folders
 * and a history, then starts product processes (optionally inside a process-id namespace so the
 * helper gets a chosen id), stops, resumes or kills them, and reads their output files for the
 * prints, loops and handed-over files they report. Every entry recorded with remember() is
 * snapshotted so it can be compared later. checkInvariants() must come last: it kills whatever
 * still runs, runs one more sweep, then checks each invariant against the recorded snapshots and
 * reports.
 */
#include "plugin/FileFaultScene.h"

#include "generation/memory/HistoryBytes.h"
#include "generation/memory/HistoryFile.h"
#include "support/ProductMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinkton::test::matrix
{
namespace
{
    // Also how start() recognises a wrapped command: inNamespace() puts this path into every
    // command it builds.
    constexpr const char* unshareProgram = "/usr/bin/unshare";
    // The limit, in milliseconds, for each wait in finish() and waitUntilStopped().
    constexpr int processTimeoutMs = 120000;

    // The flags that make a process-id namespace here, as unshare takes them (root needs no user
    // namespace; elsewhere one mapped to root may do).
    const juce::StringArray& namespaceFlags()
    {
        // Worked out once per test process. Plain unshare is tried first, then a user namespace
        // mapped to root. The probe writes 4000 to ns_last_pid and expects the next process, the
        // inner shell, to print 4001, which shows an id can be chosen there.
        static const juce::StringArray flags = []
        {
            for (const auto& extra : { juce::StringArray {}, juce::StringArray { "--user", "--map-root-user" } })
            {
                juce::StringArray command { unshareProgram };
                command.addArray (extra);
                command.addArray ({ "--pid", "--fork", "--kill-child", "--mount-proc", "/bin/sh", "-c",
                                    "echo 4000 > /proc/sys/kernel/ns_last_pid && /bin/sh -c 'echo $$'" });

                // Both the 60-second run ending and the exact output are needed; any other result
                // moves on to the next flag set.
                if (const auto run = runChild (command, 60000); run.finished && run.output.trim() == "4001")
                {
                    // Only the flags are kept; the probe's own shell command is not part of the
                    // result.
                    auto chosen = extra;
                    chosen.addArray ({ "--pid", "--fork", "--kill-child", "--mount-proc" });
                    return chosen;
                }
            }

            // Empty means neither set worked; namespacesRefused() turns this into a skip reason.
            return juce::StringArray {};
        }();

        return flags;
    }

    // Tokens are split on single spaces, and an index past the end yields an empty string.
    juce::String field (const juce::String& line, int index) { return juce::StringArray::fromTokens (line, " ", "")[index]; }

    // The target's name in the name of a write's hidden file, ".<name>.<pid>-<n>.tmp", as the test
    // reads such names itself; empty for any other name.
    juce::String hiddenTarget (const juce::String& name)
    {
        // For example ".print-history.bin.812-0.tmp" gives "print-history.bin". The id may not
        // start with 0 and the counter has no leading zeros, so "x.0-1.tmp" and "x.5-01.tmp" give
        // empty.
        static const std::regex form (R"(\.(.+)\.[1-9][0-9]*-(0|[1-9][0-9]*)\.tmp)");
        std::smatch match;
        const auto text = name.toStdString();
        return std::regex_match (text, match, form) ? juce::String (match[1].str()) : juce::String();
    }

    // A process folder's lock file, beside it ("<pid>-<k>.lock") or inside (".lock").
    bool isProcessLockName (const juce::String& name)
    {
        // "12-3.lock" matches, while "0-3.lock" and "12-0.lock" do not.
        static const std::regex form (R"([1-9][0-9]*-[1-9][0-9]*\.lock)");
        return name == ".lock" || std::regex_match (name.toStdString(), form);
    }

    // A copy of a history kept aside as found, "<name>.damaged-<stamp>", as the test reads such
    // names itself.
    bool isKeptCopyName (const juce::String& name)
    {
        // The stamp is eight digits, "T", six digits, a dot, three digits and "Z", optionally
        // followed by "-1" to "-99".
        static const std::regex form (R"(.+\.damaged-[0-9]{8}T[0-9]{6}\.[0-9]{3}Z(-[1-9][0-9]?)?)");
        return std::regex_match (name.toStdString(), form);
    }

    // The names the product writes into its data folder and into the bounce folders.
    bool isDataFileName (const juce::String& name)
    {
        // A prefix test, so any name starting with the history's name counts, not just the history
        // itself.
        return name.startsWith ("print-history.bin") || name == "PLINKTON.settings";
    }

    bool isLoopName (const juce::String& name) { return name.startsWith ("Quorvane - PLINKTON ") && name.endsWith (".wav"); }

    // Wording for failure messages about what inspect() found at the history's name.
    const char* kindName (generation::historyfile::Found::Kind kind)
    {
        using Kind = generation::historyfile::Found::Kind;

        switch (kind)
        {
            case Kind::absent: return "nothing";
            case Kind::empty: return "an empty file";
            case Kind::folder: return "a folder";
            case Kind::valid: return "a valid history";
            case Kind::recovered: return "a history with stray bytes after its last entry";
            case Kind::damaged: return "a damaged file";
            case Kind::newerVersion: return "a newer version's history";
        }

        // Reached only for a value outside the listed kinds.
        return "?";
    }

    // The state letter of /proc/<pid>/stat: 'T' for a stopped process.
    char stateOf (pid_t pid)
    {
        // The state follows the command name in parentheses; rfind finds the last ')' because the
        // name itself may hold one. An unreadable file gives empty text and so '?'.
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind (')');
        return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
    }

    // Returns 0 when the process is gone or the file has no PPid line.
    pid_t parentOf (pid_t pid)
    {
        std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind ("PPid:", 0) == 0)
                return static_cast<pid_t> (std::stol (line.substr (5)));

        return 0;
    }

    // A child of `parent`, or 0.
    pid_t childOf (pid_t parent)
    {
        // Non-numeric folder names read as 0 and are skipped. With several children, the first one
        // the iteration meets is returned.
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
            if (const auto pid = entry.getFile().getFileName().getIntValue(); pid > 0 && parentOf (pid) == parent)
                return pid;

        return 0;
    }
} // namespace

//==================================================================================================
juce::StringArray Process::lines() const
{
    // Re-reads the whole output file on every call, so each later call sees the process's newest
    // lines.
    auto all = juce::StringArray::fromLines (output.loadFileAsString());
    all.removeEmptyStrings();
    return all;
}

juce::String Process::errorText() const { return errors.loadFileAsString(); }

bool Process::said (const juce::String& start) const { return count (start) > 0; }

// Each line's bool adds 0 or 1, so the result is the number of lines with that start.
int Process::count (const juce::String& start) const
{
    int n = 0;

    for (const auto& line : lines())
        n += line.startsWith (start);

    return n;
}

// The limits come first, so whatever they hold runs the product's "life" subcommand with the
// options after it.
juce::StringArray lifeCommand (const juce::StringArray& options, const juce::StringArray& limits)
{
    auto command = limits;
    command.add ("life");
    command.addArray (options);
    return command;
}

// Like lifeCommand, but the limits exec the render tool with its arguments.
juce::StringArray toolCommand (const juce::StringArray& args, const juce::StringArray& limits)
{
    auto command = limits;
    command.addArray ({ "exec", PLINKTON_RENDER_TOOL });
    command.addArray (args);
    return command;
}

// A skip reason for rows that need a chosen process id, or nothing when a namespace can be made.
std::optional<juce::String> namespacesRefused()
{
    if (namespaceFlags().isEmpty())
        return juce::String ("this machine makes no process-id namespace in which a process id can be chosen (unshare)");

    return std::nullopt;
}

// Builds: exec unshare <flags> /bin/sh -c <script> sh <pid> <helper> <command…>. In the script $1
// is the pid; shift leaves the helper and its command in "$@". A failed write to ns_last_pid exits
// with 97.
juce::StringArray inNamespace (pid_t pid, const juce::StringArray& command)
{
    juce::StringArray wrapped { "exec", unshareProgram };
    wrapped.addArray (namespaceFlags());
    // The process after ns_last_pid gets `pid`; the shell waits for it (it is not exec'd: the
    // namespace's first process ignores the signals a process stops itself with).
    wrapped.addArray ({ "/bin/sh", "-c",
                        "echo $(($1 - 1)) > /proc/sys/kernel/ns_last_pid || exit 97; shift; \"$@\"; s=$?; exit $s", "sh",
                        juce::String (static_cast<int> (pid)), PLINKTON_FILE_HELPER });
    // The row's command goes after the helper, as the helper's arguments.
    wrapped.addArray (command);
    return wrapped;
}

// entriesBelow also yields deeper entries; the parent test keeps only the folder's direct
// children.
juce::Array<juce::File> hiddenWriteFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> files;

    for (const auto& [path, entry] : entriesBelow (folder))
        if (const juce::File file (path); file.getParentDirectory() == folder && hiddenTarget (file.getFileName()).isNotEmpty())
            files.add (file);

    return files;
}

pid_t unusedProcessId()
{
    // Steps down by 7 from 30001 while above 20000. ESRCH means no process has that id; EPERM
    // would mean one exists. Returns 0 if every candidate is taken.
    for (pid_t pid = 30001; pid > 20000; pid -= 7)
        if (::kill (pid, 0) != 0 && errno == ESRCH)
            return pid;

    return 0;
}

//==================================================================================================
Scene::Scene (const juce::String& name, const juce::String& shape, const juce::String& fault)
    : label ("[" + name + " | " + shape + " | " + fault + "]")
{
}

// Only processes not yet finished are killed; finished ones have already been waited for.
Scene::~Scene()
{
    // Killed before the folders go: a process left running writes into nothing.
    for (auto& process : processes)
        if (! process->done)
            process->runner->kill();
}

juce::File Scene::cacheFolder() const { return user.root.child ("cache/Quorvane/PLINKTON Lite"); }

juce::File Scene::musicBounce() const
{
    // Not under the scene's root: this is the real user's music folder.
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Quorvane/PLINKTON/Bounces");
}

// When linkedHistory() was called, checks and writes follow the link to its target instead of the
// name.
juce::File Scene::historyTarget() const { return linkedHistoryTarget != juce::File() ? linkedHistoryTarget : history(); }

//==================================================================================================
bool Scene::isUsers (const juce::File& entry) const
{
    // Matches either the path as recorded or the same name under its parent's real path, so an
    // entry reached through a linked folder still counts as the user's.
    return userEntries.count (entry.getFullPathName()) > 0
           || resolvedUserEntries
                      .count (realPath (entry.getParentDirectory()).getChildFile (entry.getFileName()).getFullPathName())
                  > 0;
}

// Snapshots the entry for userEntriesStay. With closed set on a folder, everything below it is
// snapshotted too and the folder is listed, so any new entry in it is reported as created.
void Scene::remember (const juce::File& entry, bool closed)
{
    const auto found = entryAt (entry);
    userEntries[entry.getFullPathName()] = found;
    resolvedUserEntries.insert (realPath (entry.getParentDirectory()).getChildFile (entry.getFileName()).getFullPathName());

    if (closed && found.type == FileEntry::Type::folder)
    {
        for (const auto& [path, below] : entriesBelow (entry))
        {
            userEntries[path] = below;
            resolvedUserEntries.insert (realPath (juce::File (path).getParentDirectory())
                                            .getChildFile (juce::File (path).getFileName())
                                            .getFullPathName());
        }

        closedFolders.addIfNotAlreadyThere (entry);
    }
}

void Scene::userFile (const juce::File& file, const juce::String& text)
{
    // A failed ASSERT returns from this function, so nothing is remembered for a file that was not
    // made.
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text)) << file.getFullPathName();
    remember (file, true);
}

void Scene::userFolder (const juce::File& folder, const juce::StringArray& files)
{
    ASSERT_TRUE (folder.createDirectory().wasOk()) << folder.getFullPathName();

    for (const auto& path : files)
    {
        const auto entry = folder.getChildFile (path);
        // A path ending in '/' becomes a folder; any other becomes a file whose text is "the
        // user's " plus its path.
        ASSERT_TRUE (path.endsWithChar ('/')
                         ? entry.createDirectory().wasOk()
                         : entry.getParentDirectory().createDirectory().wasOk() && entry.replaceWithText ("the user's " + path))
            << entry.getFullPathName();
    }

    remember (folder, true);
}

void Scene::userLink (const juce::File& at, const juce::File& to)
{
    ASSERT_TRUE (at.getParentDirectory().createDirectory().wasOk());
    // The link holds the target's full path. It is remembered unclosed, so only the link itself is
    // snapshotted, not what it leads to.
    ASSERT_EQ (::symlink (to.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
    remember (at, false);
}

void Scene::userHardLink (const juce::File& at, const juce::File& existing)
{
    ASSERT_TRUE (at.getParentDirectory().createDirectory().wasOk());
    // Fails if the new name already exists.
    ASSERT_EQ (::link (existing.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}

void Scene::userFifo (const juce::File& at)
{
    ASSERT_TRUE (at.getParentDirectory().createDirectory().wasOk());
    // Remembered unclosed: only the fifo entry itself is tracked.
    ASSERT_EQ (::mkfifo (at.getFullPathName().toRawUTF8(), 0600), 0) << at.getFullPathName();
    remember (at, false);
}

// Claims an existing entry, with a folder's whole contents, as the user's.
void Scene::keep (const juce::File& entry) { remember (entry, true); }

void Scene::linkedPlace (const juce::File& productFolder, const juce::File& elsewhere)
{
    // The outside folder alone is remembered, unclosed, so the product may write inside it through
    // the link.
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    remember (elsewhere, false);
    userLink (productFolder, elsewhere);
}

void Scene::linkedHistory (const juce::File& target, const juce::String& linkText)
{
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    // Only the target's folder entry is remembered, unclosed, so the product may write the target
    // inside it.
    remember (target.getParentDirectory(), false);
    linkedHistoryTarget = target;

    // With no link text the link holds the target's full path; otherwise the given text is stored
    // as-is, while checks still read the target.
    if (linkText.isEmpty())
        return userLink (history(), target);

    ASSERT_TRUE (history().getParentDirectory().createDirectory().wasOk());
    ASSERT_EQ (::symlink (linkText.toRawUTF8(), history().getFullPathName().toRawUTF8()), 0) << history().getFullPathName();
    remember (history(), false);
}

void Scene::writeHistory (size_t prints, size_t strayBytes)
{
    auto bytes = history::historyFile (0x5151, prints, prints);
    // strayBytes copies of 0x5A go after the last entry, which inspect() can report as recovered
    // rather than valid.
    bytes.insert (bytes.end(), strayBytes, 0x5A);
    const auto file = historyTarget();
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    // The prints held before the row get exacts 1000 upward: three prints give 1000, 1001 and 1002
    // and a count of 3. Repeated calls add to exactsBefore rather than replacing it.
    countBefore = prints;

    for (size_t i = 0; i < prints; ++i)
        exactsBefore.insert (1000 + i);
}

// Leaves countBefore and exactsBefore as they are, so the checks expect no earlier prints from
// these bytes.
void Scene::writeHistoryBytes (const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (historyTarget().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (historyTarget().replaceWithData (bytes.getData(), bytes.getSize()));
}

void Scene::productFile (const juce::File& file, const juce::String& text)
{
    // A lock name with empty text gets a real process lock. Any other file is created empty or
    // with the text, then marked as a hidden write or a kept copy when its name has that form.
    const bool lock = isProcessLockName (file.getFileName()) && text.isEmpty();
    ASSERT_TRUE (lock ? writeProcessLock (file)
                      : file.getParentDirectory().createDirectory().wasOk()
                            && (text.isEmpty() ? file.create().wasOk() : file.replaceWithText (text))
                            && (hiddenTarget (file.getFileName()).isEmpty() || markAsHiddenWrite (file))
                            && (! isKeptCopyName (file.getFileName()) || markAsKeptCopy (file)))
        << file.getFullPathName();
}

//==================================================================================================
Process& Scene::start (const juce::String& name, const juce::StringArray& command)
{
    auto process = std::make_unique<Process>();
    process->name = name;
    // Only lowercase letters and digits survive, and the index keeps names unique: a third process
    // named "Life A" writes "2-ife.out".
    const auto stem = juce::String (static_cast<int> (processes.size())) + "-"
                      + name.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
    process->output = scratch.child (stem + ".out");
    process->errors = scratch.child (stem + ".err");
    // True only for commands built by inNamespace().
    process->inNamespace = command.contains (unshareProgram);
    process->runner = std::make_unique<RunningHelper> (command, process->output, process->errors);
    processes.push_back (std::move (process));
    // Each Process lives behind its own unique_ptr, so the returned reference stays valid as the
    // vector grows.
    return *processes.back();
}

// Safe to call twice: takeIn sets done.
void Scene::finish (Process& process)
{
    if (process.done)
        return;

    // On timeout a failure is recorded with the output so far before the process is killed.
    if (! waitUntil ([&] { return ! process.runner->isRunning(); }, processTimeoutMs))
    {
        expect (false, "the process " + process.name + " ends", "it hung: " + process.lines().joinIntoString (" / "));
        process.runner->kill();
    }

    // Read after a kill too, so a hung process still gets an exit code.
    process.exitCode = process.runner->exitCode();
    takeIn (process);
}

Process& Scene::run (const juce::String& name, const juce::StringArray& command)
{
    auto& process = start (name, command);
    finish (process);
    return process;
}

// The bare subcommand, with no limits in front.
void Scene::sweep() { run ("sweep", { "sweep" }); }

void Scene::takeIn (Process& process)
{
    process.done = true;

    for (const auto& line : process.lines())
    {
        const auto trimmed = line.trim();

        // The helper: "print <number> <exact>"; the tool: "print <number>, style …".
        if (line.startsWith ("print "))
            reports.push_back ({ static_cast<uint64_t> (field (line, 1).getLargeIntValue()),
                                 static_cast<uint64_t> (field (line, 2).getHexValue64()), process.name });
        else if (trimmed.startsWith ("print ") && trimmed.containsChar (','))
            reports.push_back ({ static_cast<uint64_t> (trimmed.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue()),
                                 std::nullopt, process.name });
        else if (line.startsWith ("handed "))
            handed.emplace (line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false),
                            field (line, 1));
    }
}

pid_t Scene::processId (const Process& process) const
{
    // Outside a namespace the runner is the process itself.
    if (! process.inNamespace)
        return process.runner->id();

    // unshare, the namespace's shell, the helper.
    const auto shell = childOf (process.runner->id());
    // Returns 0 while either child has not appeared yet. The id is the one /proc here shows, not
    // the one chosen inside the namespace.
    return shell > 0 ? childOf (shell) : 0;
}

bool Scene::waitUntilStopped (Process& process)
{
    // The wait also ends when the process exits, so "stopping " is checked again to tell the two
    // apart.
    const bool saidSo = waitUntil ([&] { return process.said ("stopping ") || ! process.runner->isRunning(); }, processTimeoutMs)
                        && process.said ("stopping ");

    if (! saidSo)
    {
        // A process that ended without saying so is taken in, and the caller gets false.
        finish (process);
        return false;
    }

    // It says so just before it stops.
    return waitUntil (
        [&]
        {
            // The helper's id may not be known at once, so it is looked up on each poll.
            const auto pid = processId (process);
            return pid > 0 && stateOf (pid) == 'T';
        },
        processTimeoutMs);
}

void Scene::kill (Process& process)
{
    if (process.inNamespace)
    {
        // The signal goes to the helper itself; finish() then waits for the shell and unshare to
        // end. If no helper is found nothing is sent.
        if (const auto pid = processId (process); pid > 0)
            ::kill (pid, SIGKILL);
    }
    else
    {
        process.runner->kill();
    }

    finish (process);
}

void Scene::resume (Process& process)
{
    // Does nothing when the id cannot be found.
    if (const auto pid = processId (process); pid > 0)
        ::kill (pid, SIGCONT);
}

juce::String Scene::stopPoint (const Process& process)
{
    // Only the first "stopping " line counts.
    for (const auto& line : process.lines())
        if (line.startsWith ("stopping "))
            return line.fromFirstOccurrenceOf ("stopping ", false, false);

    return "(did not stop)";
}

//==================================================================================================
void Scene::expect (bool holds, const juce::String& what, const juce::String& detail)
{
    // Every failure carries the row's label, with the detail only when one is given.
    if (! holds)
        ADD_FAILURE() << label << " expected " << what << (detail.isEmpty() ? juce::String() : ": " + detail);
}

void Scene::handedOver (const juce::File& file)
{
    // handedHere marks the files this test process handed over, which must still exist at the end.
    // A path already in handed keeps its earlier digest.
    handed.emplace (file.getFullPathName(), digestOf (file));
    handedHere.insert (file.getFullPathName());
}

// The invariants, each failing with the row's label and its own name.
struct Invariants
{
    static void broken (const Scene& scene, const char* invariant, const juce::String& detail)
    {
        ADD_FAILURE() << scene.label << " invariant broken: " << invariant << ": " << detail;
    }

    static void userEntriesStay (const Scene& scene)
    {
        // Each recorded entry must match its snapshot. The message says "changed" when the type
        // stayed and names the new kind otherwise.
        for (const auto& [path, before] : scene.userEntries)
            if (const auto after = entryAt (juce::File (path)); after != before)
                broken (scene, "nothing of the user's is created, changed, moved or removed",
                        path + " was " + describe (before)
                            + (after.type == before.type ? ", changed" : ", is " + describe (after)));

        // Inside closed folders, any path with no snapshot was created by someone else.
        for (const auto& folder : scene.closedFolders)
            for (const auto& [path, entry] : entriesBelow (folder))
                if (scene.userEntries.count (path) == 0)
                    broken (scene, "nothing of the user's is created, changed, moved or removed",
                            describe (entry) + " appeared in the user's folder: " + path);
    }

    static void historyHoldsEveryPrint (const Scene& scene)
    {
        // A row with no prints and no earlier history makes no claim about the history.
        if (scene.reports.empty() && scene.countBefore == 0)
            return;

        namespace historyfile = generation::historyfile;
        historyfile::Found found;
        std::vector<uint8_t> bytes;
        const auto file = scene.historyTarget();
        historyfile::inspect (file, historyfile::maxEntries, found, bytes);
        const char* invariant = "the history's name holds a complete, valid history with every print reported";

        // Anything but valid fails, including a history with stray bytes.
        if (found.kind != historyfile::Found::Kind::valid)
            return broken (scene, invariant,
                           file.getFullPathName() + " holds no valid history but " + kindName (found.kind)
                               + (found.why.isEmpty() ? juce::String() : " (" + found.why + ")"));

        std::set<uint64_t> held;

        for (const auto& entry : found.entries)
            held.insert (entry.exact);

        // The count must reach both the earlier count and every reported number: countBefore 5
        // with reports 6 and 7 gives 7, so a lifetime count of 6 fails.
        uint64_t highest = scene.countBefore;

        for (const auto& print : scene.reports)
        {
            highest = std::max (highest, print.number);

            // Tool reports carry no exact, so only the count check covers them.
            if (print.exact && held.count (*print.exact) == 0)
                broken (scene, invariant, "print " + juce::String (print.number) + " of " + print.by + " is not in it");
        }

        // Every exact written by writeHistory must still be present.
        const auto lost = std::count_if (scene.exactsBefore.begin(), scene.exactsBefore.end(),
                                         [&held] (uint64_t exact) { return held.count (exact) == 0; });

        if (lost > 0)
            broken (scene, invariant,
                    juce::String (static_cast<int> (lost)) + " of the "
                        + juce::String (static_cast<int> (scene.exactsBefore.size()))
                        + " prints it held before the row are gone");

        if (found.lifetimeCount < highest)
            broken (scene, invariant,
                    "it counts " + juce::String (found.lifetimeCount) + " prints, fewer than the highest number given, "
                        + juce::String (highest));
    }

    static void noNumberTwice (const Scene& scene)
    {
        std::map<uint64_t, juce::String> given;

        for (const auto& print : scene.reports)
        {
            // A number of 0 is not checked.
            if (print.number == 0)
                continue;

            // Numbers up to the earlier count were already used before the row.
            if (print.number <= scene.countBefore)
                broken (scene, "no number is reported twice",
                        "print " + juce::String (print.number) + " of " + print.by + ": the history had counted "
                            + juce::String (scene.countBefore) + " before the row");

            // The first reporter of a number stays in the map and is named in the message.
            if (const auto [at, added] = given.emplace (print.number, print.by); ! added)
                broken (scene, "no number is reported twice",
                        "print " + juce::String (print.number) + " reported by " + at->second + " and by " + print.by);
        }
    }

    // After the processes ended and one more start swept: nothing of theirs in the exports.
    static void exportsHoldOnlyLiveFolders (const Scene& scene, bool thisProcessLives)
    {
        // No exports folder means nothing was left.
        const auto root = realPath (scene.exportsRoot());

        if (entryAt (root).type != FileEntry::Type::folder)
            return;

        // Folders starting with this test process's "<id>-" are allowed only while
        // thisProcessLives.
        const auto ours = juce::String (static_cast<int> (::getpid())) + "-";

        // Where the user linked the root to a folder that holds another of the product's places
        // (the music folder, the home folder), that place's folders are not the exports'.
        const auto holdsAnotherPlace = [&scene] (const juce::File& child)
        {
            // A child whose real path is the bounce folder, or a folder holding it, is not
            // counted.
            const auto real = realPath (child), bounce = realPath (scene.musicBounce());
            return bounce == real || bounce.isAChildOf (real);
        };

        for (const auto& child : root.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (! scene.isUsers (child) && ! (thisProcessLives && child.getFileName().startsWith (ours))
                && ! holdsAnotherPlace (child))
                broken (scene, "the exports hold no more than the live processes' folders",
                        describe (entryAt (child)) + " is left: " + child.getFullPathName());
    }

    // In the product's folders, and in the folder a link the user made at the history's name
    // leads to, for the names the product writes there.
    static void noHiddenFilesOfEndedWrites (const Scene& scene)
    {
        struct Place
        {
            juce::File folder;
            // Applied to the target name taken from a hidden file's name, which is empty for any
            // other name.
            std::function<bool (const juce::String&)> writtenThere;
        };

        std::vector<Place> places { { scene.dataFolder(), isDataFileName },
                                    { scene.musicBounce(), isLoopName },
                                    { scene.dataBounce(), isLoopName } };

        // The linked history's folder is checked only for hidden writes of the target's own name.
        if (const auto target = scene.linkedHistoryTarget; target != juce::File())
            places.push_back ({ target.getParentDirectory(),
                                [name = target.getFileName()] (const juce::String& n) { return n == name; } });

        for (const auto& place : places)
            for (const auto& [path, entry] : entriesBelow (realPath (place.folder)))
            {
                const juce::File file (path);

                // Only files directly in the real folder count, and the user's own entries are
                // skipped.
                if (entry.type == FileEntry::Type::file && file.getParentDirectory() == realPath (place.folder)
                    && place.writtenThere (hiddenTarget (file.getFileName())) && ! scene.isUsers (file))
                    broken (scene, "no hidden file of an ended write is left after the next start", path);
            }
    }

    static void descriptorsStayBounded (const Scene& scene)
    {
        for (const auto& process : scene.processes)
        {
            juce::Array<int> counts;

            // Each "descriptors <n>" line gives one count; the first and last must be at least two
            // lines apart to be compared.
            for (const auto& line : process->lines())
                if (line.startsWith ("descriptors "))
                    counts.add (field (line, 1).getIntValue());

            if (counts.size() >= 2 && counts.getLast() > counts.getFirst())
                broken (scene, "descriptors stay bounded",
                        process->name + " held " + juce::String (counts.getFirst()) + " after its first instance, "
                            + juce::String (counts.getLast()) + " at the end");
        }
    }

    // Shared with checkLiveLoops, so both checks report under the same name.
    static constexpr const char* handOver =
        "a file handed to a host keeps its bytes, and stays while the process that handed it over runs";

    // Of a process that has ended, a file handed over may have gone since (with its folder).
    static void handedFilesKeepTheirBytes (const Scene& scene)
    {
        for (const auto& [path, digest] : scene.handed)
        {
            const juce::File file (path);

            if (entryAt (file).type == FileEntry::Type::none)
            {
                // A missing file fails only if this test process handed it over.
                if (scene.handedHere.count (path) > 0)
                    broken (scene, handOver, path + " is gone while this process runs");
            }
            else if (digestOf (file) != digest)
            {
                broken (scene, handOver, path + " changed");
            }
        }
    }
};

// Checks only processes still running; `after` names the step just taken, for the message.
void Scene::checkLiveLoops (const juce::String& after)
{
    for (const auto& process : processes)
    {
        if (process->done)
            continue;

        for (const auto& line : process->lines())
        {
            const auto path = line.fromFirstOccurrenceOf (" ", false, false);

            // "loop <path>": the path after the first space must still be a file.
            if (line.startsWith ("loop ") && ! juce::File (path).existsAsFile())
                Invariants::broken (*this, "a live process's loops stay",
                                    "after " + after + ", " + path + " of " + process->name + " is gone");

            // "handed <digest> <path>"
            if (const juce::File file (path.fromFirstOccurrenceOf (" ", false, false));
                line.startsWith ("handed ") && (! file.existsAsFile() || digestOf (file) != field (line, 1)))
                Invariants::broken (*this, Invariants::handOver,
                                    "after " + after + ", " + file.getFullPathName() + " that " + process->name
                                        + " handed over is gone or changed");
        }
    }
}

void Scene::checkInvariants()
{
    // Killing the live processes first takes in their output, so every report is counted.
    for (auto& process : processes)
        if (! process->done)
            kill (*process);

    // The extra start the exports and hidden-file checks rely on; its own reports join the rest.
    sweep();

    // Each check reports on its own, so one row can show several broken invariants.
    Invariants::userEntriesStay (*this);
    Invariants::historyHoldsEveryPrint (*this);
    Invariants::noNumberTwice (*this);
    Invariants::exportsHoldOnlyLiveFolders (*this, plugInRunsHere);
    Invariants::noHiddenFilesOfEndedWrites (*this);
    Invariants::descriptorsStayBounded (*this);
    Invariants::handedFilesKeepTheirBytes (*this);
}
} // namespace plinkton::test::matrix
