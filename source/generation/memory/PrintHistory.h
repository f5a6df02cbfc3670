#pragma once

#include "generation/memory/StoredPrint.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace plinkton::generation
{
// The prints made since the plug-in was loaded, oldest first, with one of them marked as current:
// the one that is arranged, played, exported and saved. Lives in memory only, on the message thread.
//
// The processor may move `current` itself; every operation checks it against the prints held, so
// the invariant is: `current` is -1 exactly when `prints` is empty, else 0 <= current < size.
struct PrintHistory
{
    std::deque<StoredPrint> prints;
    size_t capacity = 32;
    int32_t current = -1;

    // Appends the print and makes it current, dropping the oldest prints beyond `capacity`.
    // Prints after an older current one are kept: the new print goes to the end.
    void add (StoredPrint print);

    // The current print, or nullptr when there is none.
    StoredPrint* getCurrentPrint() noexcept;
    const StoredPrint* getCurrentPrint() const noexcept;

    bool canGoPrevious() const noexcept;
    bool canGoNext() const noexcept;

    // Each answers whether the current print changed.
    bool selectPreviousPrint() noexcept;
    bool selectNextPrint() noexcept;

    // Moves every note of the current print by one octave (step +1 or -1), clamped to 0..127, and
    // records the move in its octaveShift, which must stay within -1..+1. The clamp makes a shift
    // and its reverse lossy for notes that reach either end of the range.
    bool shiftOctave (int step) noexcept;

    // The current print's octave shift; 0 when there is no current print.
    int32_t getOctaveShift() const noexcept;
};
} // namespace plinkton::generation
