/*
 * Keeps a test process away from the user's real folders, and redirects standard error and pumps
 * JUCE messages for tests. isolateUserFolders makes one temporary home per process and stores it
 * in a function-local string. isolatedHome, and through it every TempFolder and StderrCapture,
 * builds on that string, so the isolation must run first. ScopedVariable and StderrCapture each
 * undo in their destructor what their constructor changed.
 */
#include "support/TestEnvironment.h"

#include "storage/FileWorker.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace plinkton::test
{
namespace
{
    std::string& homePath()
    {
        // Function-local static, so it exists whenever first used, even from the exit handler; it
        // stays empty until isolateUserFolders succeeds.
        static std::string path;
        return path;
    }

    void removeHome()
    {
        if (! homePath().empty())
        {
            std::error_code ignored;
            // The error_code overload swallows removal failures at exit instead of throwing.
            std::filesystem::remove_all (homePath(), ignored);
        }
    }
} // namespace

void isolateUserFolders()
{
    // A second call keeps the first home and registers no second exit handler.
    if (! homePath().empty())
        return;

    const char* base = std::getenv ("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/plinkton-home-XXXXXX";

    // mkdtemp creates the folder and replaces the X's in place, so pattern then holds the real
    // path.
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();

    homePath() = pattern;

    auto setFolder = [] (const char* variable, const std::string& path)
    {
        std::filesystem::create_directories (path);
        ::setenv (variable, path.c_str(), 1);
    };

    setFolder ("HOME", pattern);
    setFolder ("XDG_CONFIG_HOME", pattern + "/.config");
    setFolder ("XDG_DATA_HOME", pattern + "/.local/share");
    setFolder ("XDG_CACHE_HOME", pattern + "/.cache");
    setFolder ("XDG_STATE_HOME", pattern + "/.local/state");
    setFolder ("XDG_MUSIC_DIR", pattern + "/Music");
    setFolder ("XDG_DESKTOP_DIR", pattern + "/Desktop");
    setFolder ("XDG_DOCUMENTS_DIR", pattern + "/Documents");

    std::atexit (removeHome);
}

juce::File isolatedHome()
{
    return juce::File (juce::String (homePath()));
}

// Without bracketed numbers, a second live TempFolder still gets a name of its own that does not
// exist yet.
TempFolder::TempFolder()
    : folder (isolatedHome().getChildFile ("tmp").getNonexistentChildFile ("test", {}, false))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

ScopedVariable::ScopedVariable (const char* variableName, std::optional<std::string> value)
    : name (variableName)
{
    // The old value is copied now because getenv's pointer may not survive setenv or unsetenv;
    // name keeps the caller's pointer, so that string must outlive the object.
    if (const char* old = std::getenv (name))
        previous = old;

    if (value)
        ::setenv (name, value->c_str(), 1);
    else
        ::unsetenv (name);
}

ScopedVariable::~ScopedVariable()
{
    if (previous)
        ::setenv (name, previous->c_str(), 1);
    else
        ::unsetenv (name);
}

// folder is declared before file, so it is constructed first.
StderrCapture::StderrCapture()
    : file (folder.child ("stderr.txt"))
{
    // File work that an earlier test of this process left on the shared worker ends first: a line
    // it writes is the product's too, but not the code's under test.
    storage::FileWorker::shared().waitUntilIdle();
    // Text buffered for the old target lands there, not in the file.
    std::fflush (stderr);
    savedDescriptor = ::dup (STDERR_FILENO);
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    if (descriptor >= 0)
    {
        ::dup2 (descriptor, STDERR_FILENO);
        ::close (descriptor);
    }
}

StderrCapture::~StderrCapture()
{
    std::fflush (stderr);

    if (savedDescriptor >= 0)
    {
        ::dup2 (savedDescriptor, STDERR_FILENO);
        ::close (savedDescriptor);
    }
}

std::string StderrCapture::text() const
{
    // Without the flush, text still in the stdio buffer would be missed.
    std::fflush (stderr);
    return file.loadFileAsString().toStdString();
}

std::string StderrCapture::productLines() const
{
    const auto all = text();
    std::string lines;

    for (size_t start = 0; start < all.size();)
    {
        // With no newline left, find gives npos and min clamps to the last character, so a final
        // unterminated line is kept whole: in "PLINKTON: a\nxx" the lines end at 12 and 14.
        const auto end = std::min (all.find ('\n', start), all.size() - 1) + 1;

        if (all.compare (start, 8, "PLINKTON") == 0)
            lines.append (all, start, end - start);

        start = end;
    }

    return lines;
}

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        // Two-millisecond slices poll done often and overrun the deadline by little.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

void pumpMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace plinkton::test
