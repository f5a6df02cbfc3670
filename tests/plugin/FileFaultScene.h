#pragma once

// The machinery of the file-fault matrix (FileFaultMatrixTest.cpp). A scene is a fresh set of user
// folders (HOME and the XDG folders) in which a row puts the product's names into their shapes,
// runs real processes of the product in them (the helper's "life", the render tool, a start-up
// sweep; child processes inherit the folders), meets them with a fault, and then checks what every
// row must keep, whatever happened:
// - nothing of the user's is created, changed, moved or removed (byte for byte, link texts too);
// - the history's name holds a complete, valid history with every print ever reported, counting
//   at least the highest number reported;
// - no number is reported twice (nor one the history had counted before the row);
// - once the processes have ended and one more start has swept, the exports hold nothing of
//   theirs, and the product's folders no hidden file of an ended write;
// - descriptors do not grow with instances and prints;
// - a file handed to a host keeps its bytes, and stays while the process that handed it over runs;
//   a live process's loops stay.
// Each failure names the row (name, shape, fault) and the invariant broken.

#include "plugin/ProcessorFixture.h"
#include "support/FileEntries.h"
#include "support/HelperProcess.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace plinkton::test::matrix
{
// A print that a process reported: its number and, from the helper, its exact fingerprint.
struct Reported
{
    uint64_t number = 0;
    std::optional<uint64_t> exact;
    juce::String by;
};

// A product process that a scene runs, and what it said.
struct Process
{
    juce::String name;
    std::unique_ptr<RunningHelper> runner;
    juce::File output, errors;
    bool inNamespace = false;
    bool done = false;
    int exitCode = -1;

    juce::StringArray lines() const; // standard output so far
    juce::String errorText() const;  // standard error so far
    bool said (const juce::String& start) const;
    int count (const juce::String& start) const;
};

// A command for the helper's runner: the helper with `args`, the render tool, a shell, or one of
// them in a process-id namespace of its own.
juce::StringArray lifeCommand (const juce::StringArray& options = {}, const juce::StringArray& limits = {});
juce::StringArray toolCommand (const juce::StringArray& args, const juce::StringArray& limits = {});

// Whether this machine makes process-id namespaces in which a process of a chosen id can be
// started (unshare, and writing ns_last_pid inside); the reason when not.
std::optional<juce::String> namespacesRefused();

// `command` (as for RunningHelper) run in a new process-id namespace as its process `pid`.
juce::StringArray inNamespace (pid_t pid, const juce::StringArray& command);

// The hidden files of writes (".<name>.<pid>-<n>.tmp", read by the test itself) in `folder`.
juce::Array<juce::File> hiddenWriteFilesIn (const juce::File& folder);

// A process id that no process of this namespace has, for names that must mean an ended process
// here while a process in another namespace runs under it.
pid_t unusedProcessId();

class Scene
{
public:
    Scene (const juce::String& name, const juce::String& shape, const juce::String& fault);
    ~Scene();

    Scene (const Scene&) = delete;
    Scene& operator= (const Scene&) = delete;

    const juce::String label;
    FreshUserFolders user;
    TempFolder scratch; // processes' output and go files, outside every user folder

    //==============================================================================================
    // The product's places, as the scene's environment names them.
    juce::File history() const { return user.historyFile(); }
    juce::File dataFolder() const { return history().getParentDirectory(); }
    juce::File cacheFolder() const; // …/cache/Quorvane/PLINKTON Lite
    juce::File exportsRoot() const { return cacheFolder().getChildFile ("exports"); }
    juce::File musicBounce() const; // <music>/Quorvane/PLINKTON/Bounces
    juce::File dataBounce() const { return dataFolder().getChildFile ("Bounces"); }
    juce::File place (const juce::String& path) const { return user.root.child (path); }

    // The file the history's bytes are in: the target of a link the user made at its name.
    juce::File historyTarget() const;

    //==============================================================================================
    // The user's entries. Each is taken as it is when it is made (or, for `keep`, now) and must
    // stay so; a user's folder is taken with everything in it, and nothing may appear in it,
    // except in a folder the user linked a product's folder or history to. `userHardLink` makes
    // `at` a second name of `existing` and takes neither: the row keeps the user's one.
    void userFile (const juce::File& file, const juce::String& text);
    void userFolder (const juce::File& folder, const juce::StringArray& files = {});
    void userLink (const juce::File& at, const juce::File& to);
    void userHardLink (const juce::File& at, const juce::File& existing);
    void userFifo (const juce::File& at);
    void keep (const juce::File& entry);

    // A link the user made at a product's folder, leading to `elsewhere` (made here, a folder the
    // product writes into through the link), or at the history's name, leading to `target`: by
    // its full path, or by `linkText` (a relative path, read from the folder the link lies in).
    void linkedPlace (const juce::File& productFolder, const juce::File& elsewhere);
    void linkedHistory (const juce::File& target, const juce::String& linkText = {});

    //==============================================================================================
    // The product's own, as earlier processes left it.

    // A history of `prints` prints (exact 1000 + i) with `strayBytes` after the last entry, at
    // historyTarget(); what it holds counts as kept from before the row.
    void writeHistory (size_t prints, size_t strayBytes = 0);

    // Any bytes at the history's name (none counted from before the row).
    void writeHistoryBytes (const juce::MemoryBlock& bytes);

    // Makes `file` with `text` (its folders too): the product's own, free to go, with the mark the
    // product gives a file of its name (a write's hidden file its writer's mark; an empty process
    // folder's lock file, "<pid>-<k>.lock" or ".lock", the lock's mark in place of no text).
    static void productFile (const juce::File& file, const juce::String& text = {});

    //==============================================================================================
    // Processes. `start` leaves one running; `finish` waits for its end and takes in what it
    // reported; `run` does both.
    Process& start (const juce::String& name, const juce::StringArray& command);
    void finish (Process& process);
    Process& run (const juce::String& name, const juce::StringArray& command);

    // The start-up sweep of one more start.
    void sweep();

    // Waits until the process has stopped itself (answers true) or ended. A stopped process is
    // then killed (SIGKILL, and awaited) or resumed.
    bool waitUntilStopped (Process& process);
    void kill (Process& process);
    void resume (Process& process);

    // Where the process stopped ("before write …"), from what it said.
    static juce::String stopPoint (const Process& process);

    // The process's own id as this namespace sees it (the namespace's process for one there).
    pid_t processId (const Process& process) const;

    //==============================================================================================
    // A row's own expectation; fails naming the row.
    void expect (bool holds, const juce::String& what, const juce::String& detail = {});

    // The loops that processes still running have reported must still be there, and the files
    // they handed over, with their bytes.
    void checkLiveLoops (const juce::String& after);

    // A file handed to a host in this process (the in-process rows), to keep its bytes and stay
    // for as long as this process runs; and every file handed over so far, with the digest of its
    // bytes then.
    void handedOver (const juce::File& file);
    const std::map<juce::String, juce::String>& handedFiles() const noexcept { return handed; }

    // Ends every process still running, sweeps once more and checks every invariant.
    void checkInvariants();

    std::vector<Reported> reports;
    std::vector<std::unique_ptr<Process>> processes;

    // The folder a row takes the right to write from (for a start without it).
    juce::File guarded;

    // Locks other processes hold for the row (a live writer, a live process of another machine).
    std::vector<std::unique_ptr<LockHeldElsewhere>> holders;

    // The row runs the plug-in in this process too: its process folder lives on.
    bool plugInRunsHere = false;

private:
    friend struct Invariants;

    std::map<juce::String, FileEntry> userEntries; // by full path
    std::set<juce::String> resolvedUserEntries;    // the same, with the links above each followed
    juce::Array<juce::File> closedFolders;         // nothing may appear in them
    juce::File linkedHistoryTarget;
    uint64_t countBefore = 0;                    // the count of the history the row started with
    std::set<uint64_t> exactsBefore;             // and its prints
    std::map<juce::String, juce::String> handed; // file → digest when handed over
    std::set<juce::String> handedHere;           // the files of `handed` that this process handed over

    bool isUsers (const juce::File& entry) const;
    void takeIn (Process& process);
    void remember (const juce::File& entry, bool closed);
};
} // namespace plinkton::test::matrix
