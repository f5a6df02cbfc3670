#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>

namespace plinkton::test
{
// Points HOME and the XDG folders at a fresh temporary folder for this process, so that nothing a
// test or benchmark does can reach the user's own files. Call it first thing in main, before JUCE
// or anything else reads the environment. The folder is removed when the process exits normally.
void isolateUserFolders();

// The temporary home folder that isolateUserFolders made.
juce::File isolatedHome();

// A fresh, empty folder inside the isolated home, removed again when the object goes.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const juce::File& path() const noexcept { return folder; }
    juce::File child (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// Sets or clears an environment variable for the life of the object and puts the old value back.
class ScopedVariable
{
public:
    ScopedVariable (const char* variableName, std::optional<std::string> value);
    ~ScopedVariable();

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

// Sends everything written to standard error into a file for the life of the object.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();

    StderrCapture (const StderrCapture&) = delete;
    StderrCapture& operator= (const StderrCapture&) = delete;

    // What was written so far.
    std::string text() const;

private:
    TempFolder folder;
    juce::File file;
    int savedDescriptor = -1;
};

// Runs the JUCE message loop on the calling (message) thread until `done` answers true or the
// time-out passes; answers whether `done` became true. The time-out only ends a test that would
// otherwise wait for ever: it is far beyond what anything awaited takes on a loaded machine.
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 60000);

// Runs the message loop for a fixed time.
void pumpMessagesFor (int milliseconds);
} // namespace plinkton::test
