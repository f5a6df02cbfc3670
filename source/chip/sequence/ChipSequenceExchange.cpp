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
    const int64_t loopTicks = static_cast<int64_t> (arrangement.bars) * midiprinter::ticksPerBar;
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
        auto& order = slot.byStart[lane];
        std::iota (order.begin(), order.begin() + static_cast<std::ptrdiff_t> (n), uint16_t { 0 });
        std::sort (order.begin(), order.begin() + static_cast<std::ptrdiff_t> (n), [&copied] (uint16_t a, uint16_t b)
                   { return copied[a].start != copied[b].start ? copied[a].start < copied[b].start : a < b; });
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
