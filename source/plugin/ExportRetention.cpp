/*
 * Tracks exported files in write order and deletes the unwanted ones: recordWritten lists each
 * file once at its latest write, protect pins files, and prune keeps newest, ready, protected or
 * reachable entries and removes and forgets the rest.
 */
#include "plugin/ExportRetention.h"

#include "plugin/OwnExports.h"

#include <algorithm>

namespace plinkton
{
void ExportRetention::recordWritten (const juce::File& file, uint64_t printNumber)
{
    // Dropping the earlier entry before appending keeps one entry per file, placed at its latest
    // write.
    written.erase (std::remove_if (written.begin(), written.end(), [&file] (const Written& w) { return w.file == file; }),
                   written.end());
    written.push_back ({ file, printNumber });
}

void ExportRetention::protect (const juce::File& file)
{
    protectedFiles.addIfNotAlreadyThere (file);
}

void ExportRetention::prune (const juce::Array<juce::File>& ready, const Reachable& reachable)
{
    // With six entries and keptNewest 4, newestFrom is 2, so only entries 0 and 1 can go; with
    // four or fewer, none can.
    const size_t newestFrom = written.size() > keptNewest ? written.size() - keptNewest : 0;
    std::vector<Written> kept;

    for (size_t i = 0; i < written.size(); ++i)
    {
        const auto& w = written[i];
        const bool keep = i >= newestFrom || ready.contains (w.file) || protectedFiles.contains (w.file)
                       || (reachable && reachable (w.printNumber));

        if (keep)
            kept.push_back (w);
        else
            removeLoopFile (w.file); // one already gone, or no longer the product's, is forgotten too
    }

    written = std::move (kept);
}

juce::Array<juce::File> ExportRetention::knownFiles() const
{
    juce::Array<juce::File> files;

    for (const auto& w : written)
        files.add (w.file);

    return files;
}
} // namespace plinkton
