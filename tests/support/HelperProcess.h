#pragma once

// Runs the file-safety helper (tests/helpers/FileFaultHelper.cpp) or another program as a child
// process with a time limit, so that a case that would hang or exhaust memory fails its test
// instead of taking the whole run down. The limit only ends what would never finish: it is far
// beyond what any child takes on a loaded machine.

#include <juce_core/juce_core.h>

#include <functional>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plinkton::test
{
inline constexpr int defaultChildTimeoutMs = 120000;

struct ChildRun
{
    bool finished = false;      // false: killed at the time limit
    int exitCode = -1;
    juce::String output;        // standard output, with standard error when asked for
};

// Starts `command` (the program first); its output goes to a pipe that is read once it ends.
class Child
{
public:
    explicit Child (const juce::StringArray& command, bool withErrors = false)
    {
        started = process.start (command, withErrors ? juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr
                                                     : juce::ChildProcess::wantStdOut);
    }

    // A child left running (a failed assertion returns before `finish`) is ended, so that it cannot
    // go on writing into the next test's folders.
    ~Child()
    {
        if (started && process.isRunning())
            process.kill();
    }

    Child (const Child&) = delete;
    Child& operator= (const Child&) = delete;

    ChildRun finish (int timeoutMs = defaultChildTimeoutMs)
    {
        ChildRun run;

        if (! started)
            return run;

        // The children here say little, far less than a pipe holds, so nothing is read until the
        // end (JUCE's read blocks until its buffer is full).
        if (! process.waitForProcessToFinish (timeoutMs))
        {
            process.kill();
            return run;
        }

        run.output += process.readAllProcessOutput();
        run.finished = true;
        run.exitCode = static_cast<int> (process.getExitCode());
        return run;
    }

private:
    juce::ChildProcess process;
    bool started = false;
};

inline ChildRun runChild (const juce::StringArray& command, int timeoutMs = defaultChildTimeoutMs, bool withErrors = false)
{
    Child child (command, withErrors);
    return child.finish (timeoutMs);
}

// The helper with its arguments.
inline juce::StringArray helperCommand (const juce::StringArray& args)
{
    juce::StringArray command { PLINKTON_FILE_HELPER };
    command.addArray (args);
    return command;
}

inline ChildRun runHelper (const juce::StringArray& args, int timeoutMs = defaultChildTimeoutMs, bool withErrors = false)
{
    return runChild (helperCommand (args), timeoutMs, withErrors);
}

// Waits until `done` answers true, checking every millisecond, for at most `timeoutMs`; answers
// whether it did. For conditions another process brings about.
inline bool waitUntil (const std::function<bool()>& done, int timeoutMs = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

// A program left running, with its process id, for tests that stop or kill it midway or watch
// what it says while it runs (its output goes where the test's goes, or with its errors into
// `output`, or its errors apart into `errors`). Killed and reaped when the object goes.
class RunningProcess
{
public:
    explicit RunningProcess (const juce::StringArray& command, const juce::File& output = {}, const juce::File& errors = {})
    {
        std::vector<std::string> words;

        for (const auto& word : command)
            words.push_back (word.toStdString());

        std::vector<char*> argv;

        for (auto& word : words)
            argv.push_back (word.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        const auto outputPath = output.getFullPathName().toStdString();
        const auto errorsPath = errors.getFullPathName().toStdString();

        if (output != juce::File())
            ::posix_spawn_file_actions_addopen (&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        if (errors != juce::File())
            ::posix_spawn_file_actions_addopen (&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else if (output != juce::File())
            ::posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;

        ::posix_spawn_file_actions_destroy (&actions);
    }

    ~RunningProcess() { kill(); }

    RunningProcess (const RunningProcess&) = delete;
    RunningProcess& operator= (const RunningProcess&) = delete;

    bool started() const noexcept { return pid > 0; }
    pid_t id() const noexcept { return pid; }

    // Still there (a stopped process is): it has not ended on its own. One that has is reaped.
    bool isRunning()
    {
        if (pid > 0 && ::waitpid (pid, &status, WNOHANG) != 0)
            pid = -1;

        return pid > 0;
    }

    // The exit code of a process that has ended on its own (-1 before, or when a signal ended it).
    int exitCode() const noexcept { return pid <= 0 && WIFEXITED (status) ? WEXITSTATUS (status) : -1; }

    // How an ended process ended as a shell tells it: its exit code, or 128 + the signal that ended
    // it (which juce::ChildProcess reads as exit code 0); -1 before.
    int shellStatus() const noexcept
    {
        if (pid > 0)
            return -1;

        return WIFSIGNALED (status) ? 128 + WTERMSIG (status) : WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // Waits until the process has stopped itself (answers true: it stays stopped, alive, holding
    // what it holds) or has ended (false; it is reaped), for at most `timeoutMs`.
    bool waitUntilItStops (int timeoutMs = 60000)
    {
        bool stopped = false;

        const auto stoppedOrEnded = [&]
        {
            if (pid <= 0)
                return true;

            if (::waitpid (pid, &status, WNOHANG | WUNTRACED) == 0)
                return false;

            stopped = WIFSTOPPED (status);

            if (! stopped)
                pid = -1;

            return true;
        };

        waitUntil (stoppedOrEnded, timeoutMs);
        return stopped;
    }

    // Stops the process and waits until it has stopped; it stays alive, holding what it holds.
    void stop()
    {
        if (pid > 0 && ::kill (pid, SIGSTOP) == 0)
            ::waitpid (pid, &status, WUNTRACED);
    }

    void resume()
    {
        if (pid > 0)
            ::kill (pid, SIGCONT);
    }

    // SIGKILL, then waits for the process to be gone.
    void kill()
    {
        if (pid <= 0)
            return;

        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    int status = 0;
};

// The helper left running (see RunningProcess).
class RunningHelper : public RunningProcess
{
public:
    explicit RunningHelper (const juce::StringArray& args, const juce::File& output = {}, const juce::File& errors = {})
        : RunningProcess (helperCommand (args), output, errors)
    {
    }
};

// The names of the hidden files that writes of process `pid` have in `folder` right now (as
// storage::writeFile and copyFile name them: ".<name>.<pid>-<n>.tmp").
inline juce::StringArray hiddenFilesOf (const juce::File& folder, pid_t pid)
{
    juce::StringArray names;
    const auto mark = "." + juce::String (static_cast<int> (pid)) + "-";

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*.tmp"))
        if (file.getFileName().contains (mark))
            names.add (file.getFileName());

    return names;
}

// Whether process `pid` holds a flock on `file`, as /proc/locks lists the locks: a look that takes
// no lock itself.
inline bool holdsFlock (pid_t pid, const juce::File& file)
{
    struct stat st;

    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return false;

    std::ifstream locks ("/proc/locks");
    std::string line;

    // "<n>: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"; a waiter's line has "->".
    while (std::getline (locks, line))
    {
        std::istringstream words (line);
        std::string number, kind, mode, access, owner, device;
        words >> number >> kind >> mode >> access >> owner >> device;

        if (kind == "FLOCK" && owner == std::to_string (pid)
            && device.substr (device.rfind (':') + 1) == std::to_string (st.st_ino))
            return true;
    }

    return false;
}

// Another process (the helper) holding an exclusive lock on `file` (made when missing) until the
// object goes: a live writer, or a live instance, as one of another machine or process-id namespace
// is, whatever process id the names carry. `marker` is made once the lock is held.
struct LockHeldElsewhere
{
    LockHeldElsewhere (const juce::File& file, const juce::File& marker)
        : holder ({ "hold-lock", file.getFullPathName(), marker.getFullPathName() }),
          holding (waitUntil ([&] { return marker.exists() || ! holder.isRunning(); }) && marker.exists())
    {
    }

    RunningHelper holder;
    bool holding;
};

// Makes `file` a loop-sized file (8 MB) for a copier to copy over and over: most of its time is then
// spent mid-copy.
inline juce::File copySource (const juce::File& file)
{
    juce::MemoryBlock bytes (8 << 20);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = static_cast<char> ((i * 131) >> 3);

    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// Runs the helper with `args` (a writer that writes into `folder` over and over) and kills it with
// SIGKILL while it has a hidden file there; answers the hidden files it left. A kill may land
// between two writes, so such a run is tried again, a few times at most.
inline juce::Array<juce::File> killMidWrite (const juce::StringArray& args, const juce::File& folder)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        RunningHelper writer (args);
        const auto pid = writer.id();

        if (! waitUntil ([&] { return ! hiddenFilesOf (folder, pid).isEmpty(); }))
            return {};

        writer.kill();
        juce::Array<juce::File> left;

        for (const auto& name : hiddenFilesOf (folder, pid))
            left.add (folder.getChildFile (name));

        if (! left.isEmpty())
            return left;
    }

    return {};
}

// Starts the helper with `args` (a writer into `folder`) and stops it while it has a hidden file
// there under its lock, so that the file stays put with its writer alive; answers those files.
// A writer that moved on between the look and the stop is let go on until it holds a file again.
inline juce::Array<juce::File> stopMidWrite (RunningHelper& writer, const juce::File& folder)
{
    const auto held = [&]
    {
        juce::Array<juce::File> files;

        for (const auto& name : hiddenFilesOf (folder, writer.id()))
            if (holdsFlock (writer.id(), folder.getChildFile (name)))
                files.add (folder.getChildFile (name));

        return files;
    };

    for (int attempt = 0; attempt < 20; ++attempt)
    {
        // Waiting for the lock, not only for the file, lets a resumed writer run on: stopped at
        // once, one caught between making its file and locking it would never get further.
        if (! waitUntil ([&] { return ! held().isEmpty(); }))
            return {};

        writer.stop();

        if (const auto files = held(); ! files.isEmpty())
            return files;

        writer.resume();
    }

    return {};
}
} // namespace plinkton::test
