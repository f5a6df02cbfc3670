#pragma once

// Runs the file-safety helper (tests/helpers/FileFaultHelper.cpp) or another program as a child
// process with a time limit, so that a case that would hang or exhaust memory fails its test
// instead of taking the whole run down.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace plinkton::test
{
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

    ChildRun finish (int timeoutMs = 20000)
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

inline ChildRun runChild (const juce::StringArray& command, int timeoutMs = 20000, bool withErrors = false)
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

inline ChildRun runHelper (const juce::StringArray& args, int timeoutMs = 20000, bool withErrors = false)
{
    return runChild (helperCommand (args), timeoutMs, withErrors);
}
} // namespace plinkton::test
