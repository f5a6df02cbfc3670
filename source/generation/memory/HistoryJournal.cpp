/*
 * Sets aside prints that could not reach the history as journals beside it, and finds them again.
 * write encodes the prints once in the history's format, then tries names built from the process
 * id and a counter until one is free. isJournalName checks a name's form, and find lists the
 * entries whose names pass it, sorted.
 */
#include "generation/memory/HistoryJournal.h"

#include "storage/OwnNames.h"
#include "storage/SafeFile.h"

#include <atomic>
#include <deque>

#include <unistd.h>

namespace plinkton::generation::historyjournal
{
namespace
{
    const juce::String marker (".pending-");
} // namespace

juce::File write (const juce::File& history, const std::vector<historyfile::Entry>& prints, juce::String& problem)
{
    // Shared by every call in the process, so no two writes of this process try the same name.
    static std::atomic<uint64_t> written { 0 };

    std::vector<uint8_t> bytes;
    // Salt 0, and the number of prints as the lifetime count.
    historyfile::encode (0, prints.size(), std::deque<historyfile::Entry> (prints.begin(), prints.end()), bytes);
    const auto stem = history.getFileName() + marker;

    // A name that is taken (a journal of an earlier process of this id) moves on to the next.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto journal = history.getSiblingFile (stem + plinkton::storage::processAndCountName (::getpid(), ++written));
        const auto outcome = plinkton::storage::writeFile (journal, bytes.data(), bytes.size(),
                                                           plinkton::storage::Existing::keep);

        if (outcome.ok())
            return journal;

        // Only a taken name leads to another try; any other failure ends the write.
        if (outcome.status != plinkton::storage::Outcome::Status::exists)
        {
            problem = outcome.problem;
            return {};
        }
    }

    problem = "no free name for it";
    return {};
}

bool isJournalName (const juce::String& name, const juce::String& historyName)
{
    const auto stem = historyName + marker;
    // What follows the stem must read as a process id and count; anything else is no journal.
    return name.startsWith (stem) && plinkton::storage::readProcessAndCount (name.substring (stem.length()).toStdString());
}

juce::Array<juce::File> find (const juce::File& history)
{
    juce::Array<juce::File> journals;
    const auto historyName = history.getFileName();

    // The wildcard only narrows the listing; isJournalName decides.
    for (const auto& entry : juce::RangedDirectoryIterator (history.getParentDirectory(), false, historyName + marker + "*",
                                                            juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        if (isJournalName (entry.getFile().getFileName(), historyName))
            journals.add (entry.getFile());

    journals.sort();
    return journals;
}
} // namespace plinkton::generation::historyjournal
