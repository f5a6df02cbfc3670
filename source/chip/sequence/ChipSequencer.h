#pragma once

#include "chip/sequence/ChipSequenceExchange.h"

#include <array>
#include <cstdint>

namespace plinkton
{
// Turns the current slot into the note events of one audio block, sample-accurately, looping the
// slot at its length against a transport that the caller supplies per block. It remembers which
// pitches it has started on each lane and ends them on time, on a jump, a stop or a new slot.
// Nothing here allocates or blocks; events go into the caller's fixed list.
class ChipSequencer
{
public:
    static constexpr int numLanes = ChipArrangement::numLanes;

    // One block's transport. A non-finite position counts as not playing; a tempo of 1 BPM or
    // less, or a non-finite one, plays at 120 BPM.
    struct Transport
    {
        bool playing = false;
        double ppq = 0.0;   // position at the block start in quarter notes, not wrapped to the loop
        double bpm = 120.0;
    };

    // The events of one block, in the order they were made. The caller empties it before each
    // block; once it is full, further events are dropped.
    struct EventList
    {
        static constexpr int capacity = 2048;

        struct Entry
        {
            int32_t sampleOffset = 0; // 0..block length - 1; a note-off may fall just past the block
            uint32_t word = 0; // bits 0-7 lane, 8-15 note-on flag, 16-23 pitch, 24-31 velocity
        };

        std::array<Entry, capacity> events {};
        int32_t count = 0;
    };

    static constexpr uint32_t packEvent (int lane, bool noteOn, int pitch, int velocity) noexcept
    {
        return static_cast<uint32_t> (lane & 0xff) | (noteOn ? 1u << 8 : 0u)
             | (static_cast<uint32_t> (pitch & 0xff) << 16) | (static_cast<uint32_t> (velocity & 0xff) << 24);
    }

    // Message thread, no block running. The rate passes through AudioFormat::validRate. Forgets every
    // started note without ending it (the engines are reset alongside).
    void prepare (double newSampleRate) noexcept;

    // Appends the events of the next `numSamples` samples. `slot` is the exchange's current slot
    // or null.
    void renderBlock (const ChipSlot* slot, const Transport& transport, int numSamples, EventList& out) noexcept;

    // Appends the events of the loop-relative ticks [fromTick, toTick): note-offs of started
    // pitches ending in (fromTick, toTick], then note-ons. Tick t goes to sample
    // sampleBase + floor ((t - baseTick) / ticksPerSample), kept within the block; both the ranges
    // and the samples are judged on the sample grid, a tick a millionth of a sample short of a
    // boundary counting as on it, so that rounding never moves a note by a sample.
    void emitRange (const ChipSlot& slot, double fromTick, double toTick, double ticksPerSample,
                    double baseTick, int sampleBase, int numSamples, EventList& out) noexcept;

    // A note-off at sample 0 for every started pitch.
    void flushActiveNotes (EventList& out) noexcept;

private:
    double sampleRate = 44100.0;
    std::array<std::array<uint8_t, 128>, numLanes> sounding {};
    std::array<int32_t, numLanes> soundingOnLane {}; // started pitches per lane
    int32_t soundingCount = 0;
    uint32_t lastSerial = 0;
    double lastEndTick = -1.0; // absolute tick at which the previous block ended; -1 when unknown
    double lastLoopEnd = -1.0; // the same place within the loop, as the previous block reached it

    // The note-offs a range holds back until its lane's note-ons are through, by pitch; none is
    // pending between ranges. A member, so that a range does not clear it anew.
    struct PendingOff
    {
        double endTick = 0.0;
        int sample = 0;
        bool pending = false;
    };

    std::array<PendingOff, 128> pendingOffs {};

    void startNote (int lane, int pitch) noexcept;
    void endNote (int lane, int pitch) noexcept;
};
} // namespace plinkton
