#pragma once

#include "model/Seqlock.h"

#include <bit>
#include <cstdint>

namespace plinkton
{
// Where the loop plays, at what tempo, in which mode and since when: what the audio thread publishes
// after every block for the world view.
struct TransportSnapshot
{
    // stateWord flags (its low half).
    static constexpr uint32_t previewFlag = 1u << 0;  // the preview runs over a sequence
    static constexpr uint32_t hostFlag = 1u << 1;     // the host plays a sequence, no preview
    static constexpr uint32_t playingFlag = 1u << 8;  // either of the two
    static constexpr uint32_t sequenceFlag = 1u << 16; // a sequence exists

    uint64_t serialWord = 0;       // discontinuity count << 32 | serial of the sequence slot
    uint64_t stateWord = 0;        // float bits of the tempo << 32 | flags
    double positionQuarters = 0.0; // within the loop when the loop is longer than 0
    double loopQuarters = 0.0;     // 0 without a sequence
    double sampleRate = 0.0;
    int64_t samplePosition = 0;
    uint64_t publishTime = 0;      // high-resolution clock ticks at publication
    uint64_t blockCount = 0;       // blocks processed; 1 after the first

    uint32_t discontinuities() const noexcept { return static_cast<uint32_t> (serialWord >> 32); }
    uint32_t serial() const noexcept { return static_cast<uint32_t> (serialWord); }
    uint32_t flags() const noexcept { return static_cast<uint32_t> (stateWord); }
    float tempo() const noexcept { return std::bit_cast<float> (static_cast<uint32_t> (stateWord >> 32)); }

    bool previewRuns() const noexcept { return (flags() & previewFlag) != 0; }
    bool hostPlays() const noexcept { return (flags() & hostFlag) != 0; }
    bool isPlaying() const noexcept { return (flags() & playingFlag) != 0; }
    bool hasSequence() const noexcept { return (flags() & sequenceFlag) != 0; }

    static uint64_t makeSerialWord (uint32_t discontinuities, uint32_t serial) noexcept
    {
        return (static_cast<uint64_t> (discontinuities) << 32) | serial;
    }

    static uint64_t makeStateWord (float tempo, uint32_t flags) noexcept
    {
        return (static_cast<uint64_t> (std::bit_cast<uint32_t> (tempo)) << 32) | flags;
    }

    friend bool operator== (const TransportSnapshot&, const TransportSnapshot&) = default;
};

// The world view reads what the audio thread publishes without ever holding it up.
using TransportSeqlock = Seqlock<TransportSnapshot>;
} // namespace plinkton
