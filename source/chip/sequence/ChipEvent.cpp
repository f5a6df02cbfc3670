/*
 * Decodes the sequencers' packed event words into ChipEvents and plays one block's merged events
 * through the engine. appendChipEvents is called per sequencer to fill one shared array;
 * renderChipEvents then sorts it and interleaves engine.render with note calls at each event's
 * offset.
 */
#include "chip/sequence/ChipEvent.h"

#include "chip/ChipEngine.h"

#include <algorithm>
#include <tuple>

namespace plinkton
{
int appendChipEvents (const ChipSequencer::EventList& list, ChipEvent* events, int count, int capacity) noexcept
{
    // A count below zero or above the list's capacity is clamped, so the read never leaves the
    // array.
    const int available = std::clamp (list.count, 0, ChipSequencer::EventList::capacity);

    for (int i = 0; i < available && count < capacity; ++i)
    {
        const auto& entry = list.events[static_cast<size_t> (i)];
        auto& e = events[count++];
        e.sampleOffset = entry.sampleOffset;
        // The word packs the role in bits 0-7, a nonzero note-on flag in 8-15, the note in 16-23
        // and the velocity in 24-31.
        e.role = static_cast<Role> (entry.word & 0xffu);
        e.noteOn = ((entry.word >> 8) & 0xffu) != 0;
        e.note = static_cast<int32_t> ((entry.word >> 16) & 0xffu);
        e.velocity = static_cast<int32_t> ((entry.word >> 24) & 0xffu);
        e.order = 0;
    }

    return count;
}

void renderChipEvents (ChipEngine& engine, ChipEvent* events, int count, float* left, float* right, int numSamples) noexcept
{
    // A total order, so that equal events keep one order and the output does not depend on how
    // the host cut the blocks. std::sort does not allocate.
    for (int i = 0; i < count; ++i)
        events[i].order = i;

    std::sort (events, events + std::max (count, 0), [] (const ChipEvent& a, const ChipEvent& b)
    {
        // False sorts before true, so at one offset a note-off precedes a note-on for the same
        // note.
        return std::tuple (a.sampleOffset, a.noteOn, a.order) < std::tuple (b.sampleOffset, b.noteOn, b.order);
    });

    const int length = std::max (numSamples, 0);
    int pos = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& e = events[i];
        // An offset past the block clamps to its end, so that event applies after all of the block
        // is rendered.
        const int t = std::clamp (e.sampleOffset, 0, length);

        if (t > pos)
        {
            engine.render (left + pos, right + pos, t - pos);
            pos = t;
        }

        if (e.noteOn)
            engine.noteOn (e.role, e.note, e.velocity);
        else
            engine.noteOff (e.role, e.note);
    }

    // Renders whatever follows the last event; with no events this is the whole block.
    if (pos < length)
        engine.render (left + pos, right + pos, length - pos);
}
} // namespace plinkton
