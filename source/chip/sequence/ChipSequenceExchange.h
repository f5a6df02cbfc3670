#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "generation/Note.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace plinkton
{
// One published sequence as the playing side reads it: fixed size, no pointers.
struct ChipSlot
{
    static constexpr int maxNotesPerLane = 1024;

    uint32_t serial = 0;                       // publication number; 0 = never written, no sequence
    int32_t loopTicks = 8 * generation::ticksPerBar;
    std::array<int32_t, ChipArrangement::numLanes> counts {}; // valid notes per lane, 0..1024
    std::array<std::array<generation::Note, maxNotesPerLane>, ChipArrangement::numLanes> lanes {};

    // Each lane's note numbers ordered by start and by end (start + length), ties in note order,
    // so that a block finds the notes starting and ending in it without looking at every note.
    // Valid while `orderSerial` equals `serial`; a slot filled by other means leaves it 0, and its
    // lanes are read note by note.
    uint32_t orderSerial = 0;
    std::array<std::array<uint16_t, maxNotesPerLane>, ChipArrangement::numLanes> byStart {};
    std::array<std::array<uint16_t, maxNotesPerLane>, ChipArrangement::numLanes> byEnd {};
};

// Hands arrangements from one writing thread to one playing thread without locks or waiting: a
// triple buffer of slots. The writer fills its back slot and swaps it into the middle; the reader
// swaps the middle into its front slot when it is newer. Each side only ever touches the slot it
// holds, so the reader always sees one whole arrangement, the newest published.
class ChipSequenceExchange
{
public:
    ChipSequenceExchange();

    ChipSequenceExchange (const ChipSequenceExchange&) = delete;
    ChipSequenceExchange& operator= (const ChipSequenceExchange&) = delete;

    // Writer side. Copies at most 1024 notes of each lane and makes the copy the newest.
    void publish (const ChipArrangement& arrangement) noexcept;

    // Reader side, once per block: the newest published slot, or null before the first
    // publication. The slot stays valid and unchanged until the next call.
    const ChipSlot* acquire() noexcept;

    // The slot each position holds, for checks. While both sides run, only the writer may ask for
    // its own and only the reader for its own.
    int writerSlot() const noexcept { return writeIndex; }
    int middleSlot() const noexcept { return middle.load() & indexMask; }
    int readerSlot() const noexcept { return readIndex; }

private:
    static constexpr int32_t indexMask = 3;
    static constexpr int32_t newData = 4;

    std::unique_ptr<ChipSlot[]> slots;
    std::atomic<int32_t> middle { 2 }; // slot index in bits 0-1, newData when the writer put it there
    int32_t writeIndex = 0;            // writer only
    int32_t readIndex = 1;             // reader only
    uint32_t serialCounter = 0;        // writer only
};
} // namespace plinkton
