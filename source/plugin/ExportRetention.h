#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace plinkton
{
// Keeps an instance's export folder from growing without bound. It learns every loop file the
// export writes, with the print it belongs to, and after each write deletes the files nobody can
// want any more. A file stays while any of these holds:
// - it is part of the ready export (the caller passes those in);
// - it was handed to a host as it is (a drag whose bounce copy failed), since the host may read it
//   at any time;
// - its print can still be reached in the print history (previous and next);
// - it is among the `keptNewest` files written last.
// Only files it was told about are ever deleted, and of those only what the exports root's rule
// lets go (OwnExports.h: a loop file, a regular file, never a link or a folder, in an instance
// folder of this process's own process folder). Message thread only.
class ExportRetention
{
public:
    static constexpr size_t keptNewest = 4;

    using Reachable = std::function<bool (uint64_t printNumber)>;

    // A file just written (again) for the print.
    void recordWritten (const juce::File& file, uint64_t printNumber);

    // A file handed to a host: never deleted from now on.
    void protect (const juce::File& file);

    // Whether the file was handed to a host.
    bool isProtected (const juce::File& file) const { return protectedFiles.contains (file); }

    // Deletes what no rule above keeps. `reachable` may be empty (no print is reachable).
    void prune (const juce::Array<juce::File>& ready, const Reachable& reachable);

    // The files it still knows of, oldest first.
    juce::Array<juce::File> knownFiles() const;

private:
    struct Written
    {
        juce::File file;
        uint64_t printNumber = 0;
    };

    std::vector<Written> written;       // oldest first; a file is listed once, at its last write
    juce::Array<juce::File> protectedFiles;
};
} // namespace plinkton
