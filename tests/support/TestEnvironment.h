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
//
// Standard error is the whole process's: any thread may write there meanwhile, not only the code
// under test. JUCE does when a thread pool being destroyed gives up waiting for one of its threads,
// which a loaded machine brings about, and kills it ("!! killing thread by force !!"); the C
// library and the sanitizers do when they report a fault. Every line this product writes starts
// with "PLINKTON" and is written whole, at once; theirs never start so. Of the product's own
// threads only the process's file worker outlives the instance that handed it work: the capture
// lets that work finish before it starts.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();

    StderrCapture (const StderrCapture&) = delete;
    StderrCapture& operator= (const StderrCapture&) = delete;

    // The lines written so far that this product wrote, each with its newline, in order: what a
    // test that checks the product's diagnostics compares.
    std::string productLines() const;

private:
    // What was written so far, by anyone.
    std::string text() const;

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
