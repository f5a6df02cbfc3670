/*
 * Keeps the session's prints in a bounded deque with a current index, for adding, stepping back
 * and forth, and shifting the current print by an octave. Every access checks the index against
 * the deque, so an index set from outside gives nullptr or false, never an out-of-range read.
 */
#include "generation/memory/PrintHistory.h"

#include <utility>

namespace plinkton::generation
{
void PrintHistory::add (StoredPrint print)
{
    prints.push_back (std::move (print));

    // With capacity 32, a 33rd print drops the oldest, so the new one lands at index 31 and
    // becomes current; capacity 0 leaves none and current -1.
    while (prints.size() > capacity)
        prints.pop_front();

    current = static_cast<int32_t> (prints.size()) - 1;
}

const StoredPrint* PrintHistory::getCurrentPrint() const noexcept
{
    if (current < 0 || static_cast<size_t> (current) >= prints.size())
        return nullptr;

    return &prints[static_cast<size_t> (current)];
}

StoredPrint* PrintHistory::getCurrentPrint() noexcept
{
    // The non-const overload reuses the const bounds check; casting const away is sound because
    // this object is not const here.
    return const_cast<StoredPrint*> (std::as_const (*this).getCurrentPrint());
}

bool PrintHistory::canGoPrevious() const noexcept
{
    return current > 0;
}

bool PrintHistory::canGoNext() const noexcept
{
    return current >= 0 && static_cast<size_t> (current) + 1 < prints.size();
}

bool PrintHistory::selectPreviousPrint() noexcept
{
    if (! canGoPrevious())
        return false;

    --current;
    return true;
}

bool PrintHistory::selectNextPrint() noexcept
{
    if (! canGoNext())
        return false;

    ++current;
    return true;
}

bool PrintHistory::shiftOctave (int step) noexcept
{
    auto* print = getCurrentPrint();

    if (print == nullptr || (step != 1 && step != -1))
        return false;

    // The range is checked before any note moves, so a refused shift leaves the pitches alone:
    // octaveShift 1 with step +1 gives 2 and returns false.
    const int32_t shifted = print->octaveShift + step;

    if (shifted < -1 || shifted > 1)
        return false;

    for (auto& note : print->notes)
        note.pitch = clampedPitch (note.pitch + 12 * step);

    print->octaveShift = shifted;
    return true;
}

int32_t PrintHistory::getOctaveShift() const noexcept
{
    const auto* print = getCurrentPrint();
    return print != nullptr ? print->octaveShift : 0;
}
} // namespace plinkton::generation
