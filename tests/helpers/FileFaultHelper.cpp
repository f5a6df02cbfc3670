// plinkton-file-helper: what the file-safety tests run in a process of its own.
//
//   plinkton-file-helper [--no-override] [--no-hard-links] [--no-tmpfile] [--no-proc-link] [--no-folder-locks]
//                        [--no-marks] [--fsize <bytes>] [--memory <bytes>] <operation> <arguments>...
//
// --no-override drops the process's capabilities, so that root too is held to a folder's mode bits
// (the read-only cases); --no-hard-links makes every second name the product's code asks for a
// named file fail as a hard link between two file systems does (EXDEV), so that what falls back to
// a copy there does so here (a file made without a name still gets its first one); --no-tmpfile
// makes every file made without a name (O_TMPFILE) fail as on a file system without them
// (EOPNOTSUPP), and --no-proc-link every link of an open file through /proc as where /proc is
// missing (ENOENT), so that what falls back to a file made at a name does so here;
// --no-folder-locks makes every flock on a folder fail with ENOLCK, as a network file system
// without folder locks refuses it, so that what locks a folder goes on without that lock;
// --no-marks makes every extended attribute set or read fail with ENOTSUP, as a file system that
// keeps none refuses them, so that what the product marks goes unmarked;
// --fsize sets RLIMIT_FSIZE (with SIGXFSZ ignored, so a write past it fails with EFBIG as on a full
// disk) and --memory RLIMIT_DATA at what the process already holds plus <bytes> (so that a runaway
// allocation fails there, under the sanitizers too, whose reserved shadow an address-space limit
// would leave no room beside), both for this process alone, before the operation runs. The
// operations, each answering on standard output:
//
//   prints <n> [<barrier file>]   n generations through the generation service with a fake
//                                 generator, on the history in the user's data folder ($HOME,
//                                 $XDG_DATA_HOME); waits for the barrier file to exist first.
//                                 One line "print <number> <exact hash>" per print, then
//                                 "saving <status>".
//   copy <source> <target>        storage::copyFile, replacing.
//   save-history <file> <n>       a store on the file with n more entries, saved.
//   open-history <file>           a store opened on the file.
//   render <target>               one short loop through LoopRenderer::renderTargets.
//   hold-lock <lock file> <marker> [stop]
//                                 takes the lock (storage::FileLock, one try), makes the marker
//                                 file and holds the lock until the process is killed (exit code 5
//                                 when the lock was not had); with "stop" it stops itself (SIGSTOP)
//                                 just before its first flock, once it has said "stopping before
//                                 flock".
//   stall-history <history file> <marker> <go file>
//                                 what an instance that stalls mid-save does: takes the history's
//                                 lock, reads the history, counts one print of its own (exact hash
//                                 0x57A11ED, shape 0x57A11EE), makes the marker file, waits for the
//                                 go file to exist, then renames its copy (what it read and its
//                                 print) over the history and ends, letting go of the lock.
//   copy-forever <source> <target>
//                                 storage::copyFile over and over, until killed.
//   save-forever <history file>   one more print saved in the history over and over, until killed.
//   save-stopping <history file> <k>
//                                 a store on the file saves one print of its own (exact hash
//                                 0x5709000 + k), with the journals beside it to take over, and
//                                 stops itself (SIGSTOP) just before the k-th call of that save that
//                                 changes what is on disk (linkat, write, fsync, rename, renameat2,
//                                 unlink, unlinkat), once it has said "stopping before <call>";
//                                 "finished" when the save ends first. The test kills it there.
//   save-one <history file> [<k>]
//                                 a store on the file, not opened first, saves one print of its own
//                                 (exact hash 0x5A0E0000 + its process id), with the journals beside
//                                 it to take over, saying every call of that save that life counts
//                                 ("call <n> <call> <path>") and, with <k>, stopping itself (SIGSTOP)
//                                 before the k-th once it has said "stopping before <call> <path>";
//                                 then "print <number> <exact hash>" when the save wrote it, else
//                                 "unsaved <number> <exact hash> <saving>".
//   save-again <history file> <marker> <go file>
//                                 a store on the file saves one print of its own (exact 0x5A7E001)
//                                 and says how it went (as save-history does), makes the marker,
//                                 waits for the go file to exist, lifts its file-size limit, saves
//                                 a second print (0x5A7E002) and says how that went.
//   instance-folder <exports root> <go file>
//                                 waits for the go file to exist, then makes an instance's folder
//                                 in the root as a plug-in's first instance does, stopping itself
//                                 (SIGSTOP) just before its first flock, once it has said
//                                 "stopping before flock"; then says the folder it got.
//   life [--prints <n>] [--instances <m>] [--wait <go file>] [--start-on <file>]
//        [--stop-before <k>] [--stop-after-making[-again] <name>] [--say-calls]
//                                 a process's file life as the plug-in lives it, without a host
//                                 (see life below): the start-up sweep, the history opened, n
//                                 prints saved ("print <number> <exact hash>", or "unsaved …" for
//                                 one whose save failed), m instance folders, each print's loop
//                                 exported into each of them and the last one dragged ("dragged
//                                 <copy>", or "handed <digest> <loop>" when the loop itself was
//                                 handed over), its open descriptors after the first export and at
//                                 the end ("descriptors <n>"); with --wait it says "waiting" and,
//                                 once the go file exists, does it all once more in the same
//                                 instances (each --wait one round more); with --start-on it waits
//                                 for that file first. Each export goes where the plug-in's next
//                                 export would (instanceFolderForExport: a new folder, said as
//                                 "instance <folder>", once the process's lock file has gone).
//                                 It stops itself (SIGSTOP) before its k-th file call, or just
//                                 after the call that made an entry of that name ("<pid>" in it
//                                 stands for its own id), the first time or, with -again, the
//                                 second, once it has said "stopping before|after <call> <path>"; --say-calls says every file call it counts,
//                                 "call <n> <call> <path>", and the count comes last, "calls <n>".
//   sweep                         the start-up sweep alone (removeLeftovers), then "swept".
//   exec <program> <arguments>... another program under the same limits.
//
// The exit code is 0 when the operation ran (whatever its outcome), 2 for bad arguments, 3 when the
// capabilities could not be dropped, 5 when the memory limit could not be set. --fsize sets only the
// soft limit, which the process may lift again.

#include "generation/memory/FingerprintStore.h"
#include "generation/Rng.h"
#include "plugin/BounceCopies.h"
#include "plugin/GenerationService.h"
#include "plugin/InstanceFolders.h"
#include "plugin/LeftoverFiles.h"
#include "plugin/LoopRenderer.h"
#include "plugin/UserFolders.h"
#include "storage/FileLock.h"
#include "storage/FileWorker.h"
#include "storage/SafeFile.h"
#include "support/FileEntries.h"
#include "support/TestPrints.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
void out (const juce::String& line)
{
    std::fputs ((line + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}

// --no-hard-links, --no-tmpfile, --no-proc-link, --no-folder-locks, --no-marks.
bool hardLinksFail = false;
bool unnamedFilesFail = false;
bool procLinksFail = false;
bool folderLocksFail = false;
bool marksFail = false;

bool isUnnamedFile (int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

bool isProcLink (const char* from) { return std::string_view (from).rfind ("/proc/self/fd/", 0) == 0; }

// instance-folder: whether the process stops before its next flock, the call by which a lock is
// taken, apart from the counts above.
std::atomic<bool> stopBeforeFlock { false };

// The file calls an operation may stop at, so that a test can kill it there. save-stopping counts
// the calls of a save that change what is on disk; life counts every call that makes, writes,
// syncs, renames, removes or locks a file or folder. The calls of every thread count (life's steps
// wait for one another, so their order is the same from run to run). The C library's own output
// (stdout above) does not pass through these names.
enum CallSet : unsigned
{
    saveCall = 1,
    lifeCall = 2
};

std::atomic<unsigned> countedCalls { 0 }; // the set counted now
std::atomic<int> stopBeforeCall { 0 };    // the number of the call to stop before (0: none)
std::atomic<int> callsSeen { 0 };
std::atomic<bool> sayWhere { false }; // whether "stopping before" names the call's path
std::atomic<bool> sayCalls { false }; // life: every counted call said, "call <n> <call> <path>"

// life: the name of the entry after whose making the process stops (empty: none), once.
std::string stopAfterMaking;
std::atomic<int> makingsBeforeStop { 1 }; // the stop comes at the making that counts this down to 0

// The path an open descriptor names now.
std::string pathOf (int fd)
{
    char path[4096];
    const auto link = "/proc/self/fd/" + std::to_string (fd);
    const auto n = ::readlink (link.c_str(), path, sizeof (path) - 1);
    return n > 0 ? std::string (path, static_cast<size_t> (n)) : "<descriptor " + std::to_string (fd) + ">";
}

std::string pathAt (int folder, const char* path)
{
    if (path == nullptr)
        return {};

    return path[0] == '/' || folder == AT_FDCWD ? std::string (path) : pathOf (folder) + "/" + path;
}

template <typename Where>
void stopPoint (const char* call, unsigned set, const Where& where)
{
    if ((countedCalls.load() & set) == 0)
        return;

    const int seen = ++callsSeen;
    int stopAt = seen;

    if (sayCalls)
        out ("call " + juce::String (seen) + " " + call + " " + juce::String (where()));

    if (! stopBeforeCall.compare_exchange_strong (stopAt, 0))
        return;

    out (juce::String ("stopping before ") + call + (sayWhere ? " " + juce::String (where()) : juce::String()));
    ::raise (SIGSTOP);
}

// After a call that made the entry `path` (a file, a folder or a name): life may stop there.
void madeEntry (const char* call, const std::string& path)
{
    if (stopAfterMaking.empty() || (countedCalls.load() & lifeCall) == 0 || path.substr (path.rfind ('/') + 1) != stopAfterMaking
        || --makingsBeforeStop != 0)
        return;

    out ("stopping after " + juce::String (call) + " " + juce::String (path));
    ::raise (SIGSTOP);
}

// Whether a descriptor is a regular file's: writes to pipes and the like are no file calls.
bool isFile (int fd)
{
    struct stat st;
    return ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode);
}

bool makesFile (int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// The C library's function of that name, which the ones below stand in front of.
template <typename Function>
Function* real (const char* name)
{
    return reinterpret_cast<Function*> (::dlsym (RTLD_NEXT, name));
}

// The private writable memory the process holds now (VmData), in bytes; -1 when it cannot be read.
int64_t dataHeld()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmData:", 0) == 0)
            return std::stoll (line.substr (7)) * 1024;

    return -1;
}

const char* savingName (plinkton::generation::HistoryStatus::Saving saving)
{
    switch (saving)
    {
        case plinkton::generation::HistoryStatus::Saving::saved: return "saved";
        case plinkton::generation::HistoryStatus::Saving::notSavedYet: return "not-saved-yet";
        case plinkton::generation::HistoryStatus::Saving::notSaved: return "not-saved";
        case plinkton::generation::HistoryStatus::Saving::refused: return "refused";
    }

    return "?";
}

const char* openingName (plinkton::generation::HistoryStatus::Opening opening)
{
    switch (opening)
    {
        case plinkton::generation::HistoryStatus::Opening::fresh: return "fresh";
        case plinkton::generation::HistoryStatus::Opening::loaded: return "loaded";
        case plinkton::generation::HistoryStatus::Opening::recovered: return "recovered";
        case plinkton::generation::HistoryStatus::Opening::reset: return "reset";
        case plinkton::generation::HistoryStatus::Opening::newerVersion: return "newer-version";
    }

    return "?";
}

// The message thread of a host, as a queue this process drains itself.
struct PostQueue
{
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> functions;

    void post (std::function<void()> function)
    {
        {
            const std::lock_guard lock (mutex);
            functions.push_back (std::move (function));
        }

        posted.notify_all();
    }

    bool runNext()
    {
        std::function<void()> function;

        {
            std::unique_lock lock (mutex);

            if (! posted.wait_for (lock, std::chrono::seconds (120), [this] { return ! functions.empty(); }))
                return false;

            function = std::move (functions.front());
            functions.pop_front();
        }

        function();
        return true;
    }
};

// A plug-in's generation without a host: the generation service on the history in the user's data
// folder, with a fake generator (a loop of sixteen notes that follows the seed, with the engine's
// fingerprints), whose completions this process's own queue runs.
struct HostlessGeneration
{
    explicit HostlessGeneration (uint64_t seed)
    {
        plinkton::GenerationService::Environment environment;
        environment.clockTicks = [] { return static_cast<uint64_t> (juce::Time::getHighResolutionTicks()); };
        environment.random32 = [state = plinkton::generation::Rng (seed)]() mutable
        { return static_cast<uint32_t> (state.next()); };
        environment.postToMessageThread = [q = queue] (std::function<void()> function) { q->post (std::move (function)); };
        environment.diagnostic = [] (const juce::String& line) { std::fprintf (stderr, "%s\n", line.toRawUTF8()); };

        corpus.styles = { { "test", "Test" } };
        service =
            std::make_unique<plinkton::GenerationService> (plinkton::applicationDataFolder()
                                                               .getChildFile (plinkton::generation::FingerprintStore::fileName),
                                                           nullptr, environment);
        service->attachGenerator (corpus, plinkton::test::instantLoop);
    }

    // One print made and its completion run; false when it failed or nothing came.
    bool generate()
    {
        bool done = false, ok = false;
        service->generateAsync ({},
                                [&] (bool outcome)
                                {
                                    done = true;
                                    ok = outcome;
                                });

        while (! done)
            if (! queue->runNext())
                return false;

        return ok;
    }

    std::shared_ptr<PostQueue> queue = std::make_shared<PostQueue>();
    plinkton::generation::MidiCorpus corpus;
    std::unique_ptr<plinkton::GenerationService> service;
};

int prints (int count, const juce::String& barrier)
{
    if (barrier.isNotEmpty())
        while (! juce::File (barrier).exists())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

    HostlessGeneration generation (static_cast<uint64_t> (::getpid()) * 0x9E3779B97F4A7C15ull ^ 0xF11E);

    for (int i = 0; i < count; ++i)
    {
        if (! generation.generate())
            return 1;

        const auto* print = generation.service->getCurrentPrint();
        out ("print " + juce::String (print->printNumber) + " "
             + juce::String::toHexString (static_cast<juce::int64> (print->exactHash)));
    }

    out (juce::String ("saving ") + savingName (generation.service->getHistoryStatus().saving));
    return 0;
}

void describeStore (const plinkton::generation::FingerprintStore& store)
{
    const auto& status = store.getStatus();
    out (juce::String ("opening ") + openingName (status.opening) + " entries " + juce::String (static_cast<int> (store.entries.size()))
         + " lifetime " + juce::String (store.lifetimeCount) + " unreadable " + juce::String (store.unreadable ? 1 : 0));
    out (juce::String ("saving ") + savingName (status.saving) + " " + status.problem);
}

// life: what one process of the plug-in does with files, from its start to its end, with the
// steps in the plug-in's order and each step awaited before the next, so that the file calls come
// in the same order in every run.
struct LifeOptions
{
    int prints = 1;
    int instances = 1;
    juce::Array<juce::File> waits; // for each: "waiting", then one round more once it exists
    juce::File startOn; // with it: nothing happens until it exists
};

void waitForFile (const juce::File& file)
{
    while (! file.exists())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// The process's open descriptors.
int descriptorsOpen()
{
    int count = 0;

    if (DIR* dir = ::opendir ("/proc/self/fd"))
    {
        while (const auto* entry = ::readdir (dir))
            count += entry->d_name[0] != '.';

        ::closedir (dir);
        --count; // the listing's own
    }

    return count;
}

// A short export of the print into `folder`, under the name the plug-in gives it.
juce::File exportInto (const juce::File& folder, const plinkton::generation::StoredPrint& print)
{
    static uint64_t jobs = 0;

    // No instance folder could be had: the plug-in exports nothing then (and never next to "/").
    if (folder == juce::File())
    {
        out ("no loop (no instance folder)");
        return {};
    }

    plinkton::LoopRenderer::Request request;
    request.bars = 1;
    request.controls.console = 0;
    request.tempo = 960.0; // a quarter of a second a bar: the render costs little
    request.lanes[0] = { { 0, 960, 72, 100 }, { 1920, 960, static_cast<uint8_t> (60 + print.exactHash % 24), 100 } };
    const auto target = folder.getChildFile (plinkton::LoopRenderer::loopFileName (print.styleName, print.printNumber,
                                                                                   request.tempo, print.key, print.minor));
    const auto written = plinkton::LoopRenderer::renderTargets (request, { target }, { "job", ++jobs });
    out ((written.isEmpty() ? "no loop " : "loop ") + target.getFullPathName());
    return written.isEmpty() ? juce::File() : target;
}

// A drag of the loop: its copy in the bounce folder, or the loop itself when there is none; the
// file handed over is said with a digest of its bytes as they are now.
void dragOut (const juce::File& loop)
{
    const auto handed = plinkton::persistFilesForDrag ({ loop }, plinkton::bounceFolder(), plinkton::storage::Sync::later);

    if (handed.getFirst() != loop)
    {
        plinkton::storage::syncFile (plinkton::storage::resolvedTarget (handed.getFirst()));
        out ("dragged " + handed.getFirst().getFullPathName());
        return;
    }

    out ("handed " + plinkton::test::digestOf (loop) + " " + loop.getFullPathName());
}

int life (const LifeOptions& options)
{
    if (options.startOn != juce::File())
        waitForFile (options.startOn);

    plinkton::removeLeftovers (plinkton::leftoverPlaces());
    out ("swept");

    HostlessGeneration generation (static_cast<uint64_t> (::getpid()) * 0x9E3779B97F4A7C15ull
                                   ^ static_cast<uint64_t> (juce::Time::getHighResolutionTicks()));
    auto& service = *generation.service;

    bool ready = false;
    service.whenHistoryReady ([&ready] { ready = true; });

    while (! ready)
        if (! generation.queue->runNext())
            return 1;

    out (juce::String ("history ") + openingName (service.getHistoryStatus().opening));

    juce::Array<juce::File> folders;

    const auto round = [&]() -> bool
    {
        juce::File last;

        for (int i = 0; i < options.prints; ++i)
        {
            if (! generation.generate())
                return false;

            // Only a saved print has a number that no other print gets.
            const auto& print = *service.getCurrentPrint();
            const auto saving = service.getHistoryStatus().saving;
            const auto hash = juce::String::toHexString (static_cast<juce::int64> (print.exactHash));
            out (saving == plinkton::generation::HistoryStatus::Saving::saved && print.printNumber != 0
                     ? "print " + juce::String (print.printNumber) + " " + hash
                     : "unsaved " + juce::String (print.printNumber) + " " + hash + " " + savingName (saving));
            plinkton::storage::FileWorker::shared().waitUntilIdle();

            for (int f = 0; f < options.instances; ++f)
            {
                if (folders.size() <= f)
                {
                    folders.add (plinkton::createInstanceFolder (plinkton::exportsFolder()));
                    out ("instance " + folders.getLast().getFullPathName());
                }
                else if (const auto next = plinkton::instanceFolderForExport (plinkton::exportsFolder(), folders[f]);
                         next != folders[f])
                {
                    folders.set (f, next);
                    out ("instance " + next.getFullPathName());
                }

                if (const auto loop = exportInto (folders[f], print); f == 0 && loop != juce::File())
                    last = loop;

                if (i == 0 && f == 0)
                    out ("descriptors " + juce::String (descriptorsOpen()));
            }
        }

        if (last != juce::File())
            dragOut (last);

        out ("descriptors " + juce::String (descriptorsOpen()));
        return true;
    };

    if (! round())
        return 1;

    for (const auto& go : options.waits)
    {
        out ("waiting");
        waitForFile (go);

        if (! round())
            return 1;
    }

    out ("calls " + juce::String (callsSeen.load()));
    return 0;
}

std::optional<LifeOptions> lifeOptions (const juce::StringArray& args)
{
    LifeOptions options;

    for (int i = 1; i < args.size(); i += 2)
    {
        const auto& name = args[i];
        const auto& value = args[i + 1];

        if (name == "--say-calls")
        {
            sayCalls = true;
            --i;
        }
        else if (i + 1 >= args.size())
            return std::nullopt;
        else if (name == "--prints")
            options.prints = value.getIntValue();
        else if (name == "--instances")
            options.instances = value.getIntValue();
        else if (name == "--wait")
            options.waits.add (juce::File (value));
        else if (name == "--start-on")
            options.startOn = juce::File (value);
        else if (name == "--stop-before")
            stopBeforeCall = value.getIntValue();
        else if (name == "--stop-after-making" || name == "--stop-after-making-again")
        {
            stopAfterMaking = value.replace ("<pid>", juce::String (static_cast<int> (::getpid()))).toStdString();
            makingsBeforeStop = name == "--stop-after-making" ? 1 : 2;
        }
        else
            return std::nullopt;
    }

    if (options.prints < 1 || options.instances < 1)
        return std::nullopt;

    return options;
}
} // namespace

// The calls that change what is on disk, each a point where save-stopping or life may stop; the
// product's code in this program calls these, which then call the C library's own.
extern "C"
{
    ssize_t write (int fd, const void* data, size_t size)
    {
        stopPoint ("write", saveCall, [fd] { return pathOf (fd); });

        if (isFile (fd))
            stopPoint ("write", lifeCall, [fd] { return pathOf (fd); });

        return real<ssize_t (int, const void*, size_t)> ("write") (fd, data, size);
    }

    int fsync (int fd)
    {
        stopPoint ("fsync", saveCall | lifeCall, [fd] { return pathOf (fd); });
        return real<int (int)> ("fsync") (fd);
    }

    int fdatasync (int fd)
    {
        stopPoint ("fdatasync", lifeCall, [fd] { return pathOf (fd); });
        return real<int (int)> ("fdatasync") (fd);
    }

    int ftruncate (int fd, off_t size) noexcept
    {
        stopPoint ("ftruncate", lifeCall, [fd] { return pathOf (fd); });
        return real<int (int, off_t)> ("ftruncate") (fd, size);
    }

    int flock (int fd, int operation) noexcept
    {
        stopPoint ("flock", lifeCall, [fd] { return pathOf (fd); });

        if (stopBeforeFlock.exchange (false))
        {
            out ("stopping before flock");
            ::raise (SIGSTOP);
        }

        if (struct stat st; folderLocksFail && ::fstat (fd, &st) == 0 && S_ISDIR (st.st_mode))
        {
            errno = ENOLCK;
            return -1;
        }

        return real<int (int, int)> ("flock") (fd, operation);
    }

    int open (const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const auto mode = makesFile (flags) ? va_arg (args, mode_t) : mode_t (0);
        va_end (args);

        if (makesFile (flags))
            stopPoint ("open", lifeCall, [path] { return std::string (path); });

        if (unnamedFilesFail && isUnnamedFile (flags))
        {
            errno = EOPNOTSUPP;
            return -1;
        }

        const int fd = real<int (const char*, int, ...)> ("open") (path, flags, mode);

        if (fd >= 0 && (flags & O_CREAT) != 0)
            madeEntry ("open", path);

        return fd;
    }

    int openat (int folder, const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const auto mode = makesFile (flags) ? va_arg (args, mode_t) : mode_t (0);
        va_end (args);

        if (makesFile (flags))
            stopPoint ("openat", lifeCall, [=] { return pathAt (folder, path); });

        if (unnamedFilesFail && isUnnamedFile (flags))
        {
            errno = EOPNOTSUPP;
            return -1;
        }

        const int fd = real<int (int, const char*, int, ...)> ("openat") (folder, path, flags, mode);

        if (fd >= 0 && (flags & O_CREAT) != 0)
            madeEntry ("openat", pathAt (folder, path));

        return fd;
    }

    int mkdir (const char* path, mode_t mode) noexcept
    {
        stopPoint ("mkdir", lifeCall, [path] { return std::string (path); });
        const int result = real<int (const char*, mode_t)> ("mkdir") (path, mode);

        if (result == 0)
            madeEntry ("mkdir", path);

        return result;
    }

    int rename (const char* from, const char* to) noexcept
    {
        stopPoint ("rename", saveCall | lifeCall, [to] { return std::string (to); });
        const int result = real<int (const char*, const char*)> ("rename") (from, to);

        if (result == 0)
            madeEntry ("rename", to);

        return result;
    }

    int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
    {
        stopPoint ("renameat2", saveCall | lifeCall, [=] { return pathAt (toFolder, to); });
        const int result = real<int (int, const char*, int, const char*, unsigned int)> ("renameat2") (fromFolder, from, toFolder,
                                                                                                       to, flags);

        if (result == 0)
            madeEntry ("renameat2", pathAt (toFolder, to));

        return result;
    }

    int link (const char* from, const char* to) noexcept
    {
        stopPoint ("link", lifeCall, [to] { return std::string (to); });
        const int result = real<int (const char*, const char*)> ("link") (from, to);

        if (result == 0)
            madeEntry ("link", to);

        return result;
    }

    int linkat (int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
    {
        stopPoint ("linkat", saveCall | lifeCall, [=] { return pathAt (toFolder, to); });

        // As between two disks: only the linking of an unnamed file to its name still works.
        if (hardLinksFail && ! isProcLink (from))
        {
            errno = EXDEV;
            return -1;
        }

        if (procLinksFail && isProcLink (from))
        {
            errno = ENOENT;
            return -1;
        }

        const int result = real<int (int, const char*, int, const char*, int)> ("linkat") (fromFolder, from, toFolder, to, flags);

        if (result == 0)
            madeEntry ("linkat", pathAt (toFolder, to));

        return result;
    }

    // --no-marks: extended attributes refused, as a file system that keeps none refuses them.
    int fsetxattr (int fd, const char* name, const void* value, size_t size, int flags) noexcept
    {
        if (marksFail)
            return errno = ENOTSUP, -1;

        return real<int (int, const char*, const void*, size_t, int)> ("fsetxattr") (fd, name, value, size, flags);
    }

    int lsetxattr (const char* path, const char* name, const void* value, size_t size, int flags) noexcept
    {
        if (marksFail)
            return errno = ENOTSUP, -1;

        return real<int (const char*, const char*, const void*, size_t, int)> ("lsetxattr") (path, name, value, size, flags);
    }

    ssize_t fgetxattr (int fd, const char* name, void* value, size_t size) noexcept
    {
        if (marksFail)
            return errno = ENOTSUP, -1;

        return real<ssize_t (int, const char*, void*, size_t)> ("fgetxattr") (fd, name, value, size);
    }

    ssize_t lgetxattr (const char* path, const char* name, void* value, size_t size) noexcept
    {
        if (marksFail)
            return errno = ENOTSUP, -1;

        return real<ssize_t (const char*, const char*, void*, size_t)> ("lgetxattr") (path, name, value, size);
    }

    int unlink (const char* path) noexcept
    {
        stopPoint ("unlink", saveCall | lifeCall, [path] { return std::string (path); });
        return real<int (const char*)> ("unlink") (path);
    }

    int unlinkat (int folder, const char* path, int flags) noexcept
    {
        stopPoint ("unlinkat", saveCall | lifeCall, [=] { return pathAt (folder, path); });
        return real<int (int, const char*, int)> ("unlinkat") (folder, path, flags);
    }

    int rmdir (const char* path) noexcept
    {
        stopPoint ("rmdir", lifeCall, [path] { return std::string (path); });
        return real<int (const char*)> ("rmdir") (path);
    }

    int remove (const char* path) noexcept
    {
        stopPoint ("remove", lifeCall, [path] { return std::string (path); });
        return real<int (const char*)> ("remove") (path);
    }
}

namespace
{
int saveOne (const juce::File& history, int stopBefore)
{
    // Not opened first: the save reads the file itself, and every call it waits in is said.
    plinkton::generation::FingerprintStore store { history, plinkton::generation::FingerprintStore::defaultLockTimeoutMs,
                                                   plinkton::generation::FingerprintStore::NotOpened {} };
    const auto exact = 0x5A0E0000 + static_cast<uint64_t> (::getpid());
    sayWhere = true;
    sayCalls = true;
    stopBeforeCall = stopBefore;
    countedCalls = lifeCall;
    const auto outcome = store.save ({ { exact, exact + 0x800 } }, plinkton::storage::Deadline::in (store.getLockTimeoutMs()));
    countedCalls = 0;
    const auto hash = juce::String::toHexString (static_cast<juce::int64> (exact));
    out (outcome.written
             ? "print " + juce::String (store.lifetimeCount) + " " + hash
             : "unsaved " + juce::String (store.lifetimeCount) + " " + hash + " " + savingName (store.getStatus().saving));
    return 0;
}

int instanceFolder (const juce::File& exportsRoot, const juce::File& go)
{
    while (! go.exists())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    stopBeforeFlock = true;
    out (plinkton::createInstanceFolder (exportsRoot).getFullPathName());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    while (args.size() >= 1 && args[0] == "--no-override")
    {
        // Root writes into read-only folders; without its capabilities it is held to the mode bits
        // like any user, so that the read-only cases mean the same under root.
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};

        if (::syscall (SYS_capset, &header, data) != 0)
            return 3;

        args.remove (0);
    }

    const std::pair<const char*, bool*> shims[] = { { "--no-hard-links", &hardLinksFail },
                                                    { "--no-tmpfile", &unnamedFilesFail },
                                                    { "--no-proc-link", &procLinksFail },
                                                    { "--no-folder-locks", &folderLocksFail },
                                                    { "--no-marks", &marksFail } };

    for (const auto& [name, flag] : shims)
    {
        if (args.size() >= 1 && args[0] == name)
        {
            *flag = true;
            args.remove (0);
        }
    }

    while (args.size() >= 2 && args[0].startsWith ("--"))
    {
        const auto bytes = static_cast<rlim_t> (args[1].getLargeIntValue());

        if (args[0] == "--fsize")
        {
            rlimit limit {};
            ::getrlimit (RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            ::signal (SIGXFSZ, SIG_IGN);
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }
        else if (args[0] == "--memory")
        {
            // Private writable memory from here on: what is mapped already (a sanitizer's shadow
            // of many terabytes included) stays outside the budget.
            const auto held = dataHeld();
            const auto allowed = static_cast<rlim_t> (held) + bytes;
            const rlimit data { allowed, allowed };

            if (held < 0 || ::setrlimit (RLIMIT_DATA, &data) != 0)
                return 5;
        }
        else
        {
            return 2;
        }

        args.removeRange (0, 2);
    }

    if (args.isEmpty())
        return 2;

    const auto operation = args[0];

    // Another program under the same limits.
    if (operation == "exec" && args.size() >= 2)
    {
        std::vector<std::string> words;

        for (int i = 1; i < args.size(); ++i)
            words.push_back (args[i].toStdString());

        std::vector<char*> argv2;

        for (auto& word : words)
            argv2.push_back (word.data());

        argv2.push_back (nullptr);
        ::execv (argv2[0], argv2.data());
        return 4;
    }

    if (operation == "instance-folder" && args.size() == 3)
        return instanceFolder (juce::File (args[1]), juce::File (args[2]));

    if (operation == "prints" && args.size() >= 2)
        return prints (args[1].getIntValue(), args[2]);

    if (operation == "copy" && args.size() == 3)
    {
        const auto outcome = plinkton::storage::copyFile (juce::File (args[1]), juce::File (args[2]));
        out (outcome.ok() ? juce::String ("written") : "failed: " + outcome.problem);
        return 0;
    }

    if (operation == "save-history" && args.size() == 3)
    {
        plinkton::generation::FingerprintStore store { juce::File (args[1]) };

        for (int i = 0; i < args[2].getIntValue(); ++i)
            store.add (0x1000000 + static_cast<uint64_t> (i), 0x2000000 + static_cast<uint64_t> (i));

        ++store.lifetimeCount;
        out (store.save() ? "saved" : "not saved");
        describeStore (store);
        return 0;
    }

    if (operation == "open-history" && args.size() == 2)
    {
        const plinkton::generation::FingerprintStore store { juce::File (args[1]) };
        describeStore (store);
        return 0;
    }

    if (operation == "hold-lock" && (args.size() == 3 || (args.size() == 4 && args[3] == "stop")))
    {
        stopBeforeFlock = args.size() == 4;
        const plinkton::storage::FileLock lock (juce::File (args[1]), 0);

        if (! lock.isLocked() || juce::File (args[2]).create().failed())
            return 5;

        for (;;)
            ::pause();
    }

    if (operation == "stall-history" && args.size() == 4)
    {
        namespace historyfile = plinkton::generation::historyfile;
        const juce::File history (args[1]);
        const plinkton::storage::FileLock lock (history.getSiblingFile (history.getFileName() + ".lock"), 60000);
        historyfile::Found found;
        std::vector<uint8_t> bytes;
        historyfile::inspect (history, historyfile::maxEntries, found, bytes);

        if (! lock.isLocked()
            || (found.kind != historyfile::Found::Kind::valid && found.kind != historyfile::Found::Kind::absent))
            return 5;

        std::deque<historyfile::Entry> entries (found.entries.begin(), found.entries.end());
        entries.push_back ({ 0x57A11ED, 0x57A11EE });

        if (juce::File (args[2]).create().failed())
            return 5;

        while (! juce::File (args[3]).exists())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        historyfile::encode (found.salt != 0 ? found.salt : 1, found.lifetimeCount + 1, entries, bytes);
        out (plinkton::storage::writeFile (history, bytes.data(), bytes.size()).ok() ? "written" : "failed");
        return 0;
    }

    if (operation == "copy-forever" && args.size() == 3)
        for (;;)
            plinkton::storage::copyFile (juce::File (args[1]), juce::File (args[2]));

    if (operation == "save-forever" && args.size() == 2)
    {
        plinkton::generation::FingerprintStore store { juce::File (args[1]) };

        for (uint64_t i = 1;; ++i)
        {
            store.add (0x3000000 + i, 0x4000000 + i);
            ++store.lifetimeCount;
            store.save();
        }
    }

    if (operation == "save-stopping" && args.size() == 3)
    {
        plinkton::generation::FingerprintStore store { juce::File (args[1]) };
        const auto k = args[2].getIntValue();
        stopBeforeCall = k;
        countedCalls = saveCall;
        store.save ({ { 0x5709000 + static_cast<uint64_t> (k), 0x5709800 + static_cast<uint64_t> (k) } },
                    plinkton::storage::Deadline::in (store.getLockTimeoutMs()));
        countedCalls = 0;
        stopBeforeCall = 0;
        out ("finished");
        return 0;
    }

    if (operation == "save-one" && (args.size() == 2 || args.size() == 3))
        return saveOne (juce::File (args[1]), args[2].getIntValue());

    if (operation == "save-again" && args.size() == 4)
    {
        plinkton::generation::FingerprintStore store { juce::File (args[1]) };

        auto saveOne = [&store] (uint64_t exact)
        {
            const auto outcome = store.save ({ { exact, exact + 0x800 } },
                                             plinkton::storage::Deadline::in (store.getLockTimeoutMs()));
            out (outcome.written ? "saved" : "not saved");
            describeStore (store);
        };

        saveOne (0x5A7E001);

        if (juce::File (args[2]).create().failed())
            return 5;

        while (! juce::File (args[3]).exists())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        rlimit limit {};
        ::getrlimit (RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit (RLIMIT_FSIZE, &limit);
        saveOne (0x5A7E002);
        return 0;
    }

    if (operation == "life")
    {
        const auto options = lifeOptions (args);

        if (! options)
            return 2;

        sayWhere = true;
        countedCalls = lifeCall;
        return life (*options);
    }

    if (operation == "sweep" && args.size() == 1)
    {
        plinkton::removeLeftovers (plinkton::leftoverPlaces());
        out ("swept");
        return 0;
    }

    if (operation == "render" && args.size() == 2)
    {
        plinkton::LoopRenderer::Request request;
        request.bars = 1;
        request.controls.console = 0;
        request.tempo = 240.0;
        request.lanes[0] = { { 0, 960, 72, 100 }, { 1920, 960, 76, 100 } };
        const auto written = plinkton::LoopRenderer::renderTargets (request, { juce::File (args[1]) }, { "helper", 1 });
        out (written.isEmpty() ? "failed" : "written");
        return 0;
    }

    return 2;
}
