#include "chip/sequence/ChipSequenceExchange.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace plinkton
{
ChipSequenceExchange::ChipSequenceExchange() : slots (std::make_unique<ChipSlot[]> (3))
{
}

void ChipSequenceExchange::publish (const ChipArrangement& arrangement) noexcept
{
    auto& slot = slots[static_cast<size_t> (writeIndex)];

    // Saturated: a bar count no print carries must not wrap into a plausible length.
    const int64_t loopTicks = static_cast<int64_t> (arrangement.bars) * generation::ticksPerBar;
    slot.loopTicks = static_cast<int32_t> (std::clamp<int64_t> (loopTicks,
                                                                std::numeric_limits<int32_t>::min(),
                                                                std::numeric_limits<int32_t>::max()));

    for (size_t lane = 0; lane < slot.lanes.size(); ++lane)
    {
        const auto& notes = arrangement.lanes[lane];
        const auto n = std::min (notes.size(), static_cast<size_t> (ChipSlot::maxNotesPerLane));
        slot.counts[lane] = static_cast<int32_t> (n);
        std::copy_n (notes.begin(), n, slot.lanes[lane].begin());

        const auto& copied = slot.lanes[lane];
        const auto count = static_cast<std::ptrdiff_t> (n);
        auto& starts = slot.byStart[lane];
        std::iota (starts.begin(), starts.begin() + count, uint16_t { 0 });
        std::sort (starts.begin(), starts.begin() + count, [&copied] (uint16_t a, uint16_t b)
                   { return copied[a].start != copied[b].start ? copied[a].start < copied[b].start : a < b; });

        // Ends in the sequencer's own terms: the sum in double, which no pair of ticks overflows.
        auto endOf = [&copied] (uint16_t i) { return static_cast<double> (copied[i].start) + static_cast<double> (copied[i].length); };
        auto& ends = slot.byEnd[lane];
        std::iota (ends.begin(), ends.begin() + count, uint16_t { 0 });
        std::sort (ends.begin(), ends.begin() + count, [&endOf] (uint16_t a, uint16_t b)
                   { return endOf (a) != endOf (b) ? endOf (a) < endOf (b) : a < b; });
    }

    slot.serial = ++serialCounter;
    slot.orderSerial = slot.serial;

    // Sequentially consistent, so the slot's contents are visible before the reader can take it.
    writeIndex = middle.exchange (writeIndex | newData) & indexMask;
}

const ChipSlot* ChipSequenceExchange::acquire() noexcept
{
    // The flag test alone needs no ordering: the exchange that takes the slot provides it.
    if ((middle.load (std::memory_order_relaxed) & newData) != 0)
        readIndex = middle.exchange (readIndex) & indexMask;

    const auto& slot = slots[static_cast<size_t> (readIndex)];
    return slot.serial != 0 ? &slot : nullptr;
}
} // namespace plinkton
