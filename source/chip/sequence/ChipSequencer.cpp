#include "chip/sequence/ChipSequencer.h"

#include "chip/AudioFormat.h"

#include <algorithm>
#include <cmath>

namespace plinkton
{
namespace
{
constexpr double defaultBpm = 120.0;
constexpr double jumpToleranceTicks = 30.0;

// A block whose position is this close (in samples) to where the previous block ended carries on
// from it exactly; further off, the host's position counts.
constexpr double continuityToleranceSamples = 0.01;

// Positions within this fraction of a sample below a sample boundary count as on it. Computed in
// doubles from the host's position, a note that falls exactly on a sample (as at 120 BPM and
// 48 kHz every sixteenth does) would otherwise land a sample early or late depending on where the
// block borders fall.
constexpr double snapSamples = 1.0e-6;
constexpr double maxSnapTicks = 1.0e-3; // for absurd tempos, where a sample spans whole loops

// A block longer than the loop plays it several times over; past this many passes the tempo is
// absurd, and the block stops there rather than spinning.
constexpr int maxWrapsPerBlock = 64;

void append (ChipSequencer::EventList& out, int sampleOffset, uint32_t word) noexcept
{
    if (out.count >= 0 && out.count < ChipSequencer::EventList::capacity)
        out.events[static_cast<size_t> (out.count++)] = { sampleOffset, word };
}

int laneCount (const ChipSlot& slot, size_t lane) noexcept
{
    return std::clamp (slot.counts[lane], 0, ChipSlot::maxNotesPerLane);
}

bool hasNotes (const ChipSlot& slot) noexcept
{
    for (size_t lane = 0; lane < slot.counts.size(); ++lane)
        if (laneCount (slot, lane) > 0)
            return true;

    return false;
}

double endTick (const generation::Note& n) noexcept { return static_cast<double> (n.start) + static_cast<double> (n.length); }
} // namespace

void ChipSequencer::prepare (double newSampleRate) noexcept
{
    sampleRate = AudioFormat::validRate (newSampleRate);

    for (auto& lane : sounding)
        lane.fill (0);

    soundingOnLane.fill (0);
    soundingCount = 0;
    lastEndTick = -1.0;
    lastLoopEnd = -1.0;
}

void ChipSequencer::startNote (int lane, int pitch) noexcept
{
    sounding[static_cast<size_t> (lane)][static_cast<size_t> (pitch)] = 1;
    ++soundingOnLane[static_cast<size_t> (lane)];
    ++soundingCount;
}

void ChipSequencer::endNote (int lane, int pitch) noexcept
{
    sounding[static_cast<size_t> (lane)][static_cast<size_t> (pitch)] = 0;
    --soundingOnLane[static_cast<size_t> (lane)];
    --soundingCount;
}

void ChipSequencer::renderBlock (const ChipSlot* slot, const Transport& transport, int numSamples, EventList& out) noexcept
{
    if (slot != nullptr && slot->serial != lastSerial)
    {
        flushActiveNotes (out);
        lastSerial = slot->serial;
        lastEndTick = -1.0;
        lastLoopEnd = -1.0;
    }

    if (slot == nullptr || ! hasNotes (*slot) || slot->loopTicks <= 0 || numSamples <= 0)
    {
        flushActiveNotes (out);
        return;
    }

    const double position = generation::ticksPerQuarter * transport.ppq;

    if (! transport.playing || ! std::isfinite (position))
    {
        flushActiveNotes (out);
        lastEndTick = -1.0;
        lastLoopEnd = -1.0;
        return;
    }

    const double bpm = std::isfinite (transport.bpm) && transport.bpm > 1.0 ? transport.bpm : defaultBpm;
    const double ticksPerSample = bpm / 60.0 * generation::ticksPerQuarter / sampleRate;
    const double blockTicks = numSamples * ticksPerSample;

    if (lastEndTick >= 0.0 && std::abs (position - lastEndTick) > jumpToleranceTicks)
        flushActiveNotes (out);

    if (blockTicks > 0.0)
    {
        const double loop = slot->loopTicks;

        // Carrying on from the previous block, start exactly where it ended: the host's position
        // for this block and the end worked out for the last one differ by rounding, and a note on
        // the border between them would fall into the gap (and never play) or the overlap (and
        // play twice).
        const bool continues = lastEndTick >= 0.0 && lastLoopEnd >= 0.0
                            && std::abs (position - lastEndTick) <= continuityToleranceSamples * ticksPerSample;
        double start = continues ? lastLoopEnd : std::fmod (position, loop);

        if (start < 0.0)
            start += loop;

        if (start >= loop)
            start -= loop;

        // A block that reaches the loop end plays exactly up to it, so that notes ending there end
        // before the next pass starts, whatever the rounding of start + (loop - start).
        const bool reachesLoopEnd = loop - start <= blockTicks;
        const double first = reachesLoopEnd ? loop - start : blockTicks;
        emitRange (*slot, start, reachesLoopEnd ? loop : start + first, ticksPerSample, start, 0, numSamples, out);

        double end = reachesLoopEnd ? loop : start + first;
        double rest = blockTicks - first;
        auto sampleBase = static_cast<int> (std::lround (first / ticksPerSample));

        for (int wraps = 0; rest > 0.0 && wraps < maxWrapsPerBlock; ++wraps)
        {
            const double segment = std::min (loop, rest);
            emitRange (*slot, 0.0, segment, ticksPerSample, 0.0, sampleBase, numSamples, out);
            end = segment;
            rest -= segment;
            sampleBase += static_cast<int> (std::lround (segment / ticksPerSample));
        }

        lastLoopEnd = end;
    }

    lastEndTick = position + blockTicks;
}

void ChipSequencer::emitRange (const ChipSlot& slot, double fromTick, double toTick, double ticksPerSample,
                               double baseTick, int sampleBase, int numSamples, EventList& out) noexcept
{
    const double lastSample = numSamples - 1;

    // Everything is judged on the sample grid: a note belongs to the range when its sample does,
    // and a tick a rounding error short of a sample boundary counts as on it.
    const double snapTicks = std::min (snapSamples * ticksPerSample, maxSnapTicks);
    const double from = fromTick - snapTicks, to = toTick - snapTicks;

    // Notes ending on the loop end end in the range that reaches it, before the next pass starts.
    const double offsTo = toTick >= slot.loopTicks ? toTick : to;

    auto sampleAt = [&] (double tick) noexcept
    {
        const double s = sampleBase + std::floor ((tick - baseTick) / ticksPerSample + snapSamples);

        if (! (s > 0.0)) // NaN included
            return 0;

        return static_cast<int> (std::min (s, lastSample));
    };

    // The slot's start and end orders, where it has them, find the notes of a range without
    // looking at every note; the notes found are taken in note order all the same.
    const bool ordered = slot.serial != 0 && slot.orderSerial == slot.serial;
    std::array<uint16_t, ChipSlot::maxNotesPerLane> picked;

    // Note-offs first, so that a pitch ending here can start again in the same range. A lane with
    // nothing started has nothing to end.
    for (size_t lane = 0; lane < slot.lanes.size(); ++lane)
    {
        if (soundingOnLane[lane] <= 0)
            continue;

        const int count = laneCount (slot, lane);
        const auto& notes = slot.lanes[lane];
        int numPicked = 0;

        if (ordered)
        {
            // Those ending in (from, offsTo], and perhaps more, which the test below leaves out.
            const auto first = slot.byEnd[lane].begin();
            const auto last = first + count;
            auto it = std::partition_point (first, last, [&] (uint16_t i) { return endTick (notes[i]) <= from; });

            for (; it != last && endTick (notes[*it]) <= offsTo; ++it)
                picked[static_cast<size_t> (numPicked++)] = *it;

            std::sort (picked.begin(), picked.begin() + numPicked);
        }
        else
        {
            for (int i = 0; i < count; ++i)
                picked[static_cast<size_t> (numPicked++)] = static_cast<uint16_t> (i);
        }

        for (int k = 0; k < numPicked && soundingOnLane[lane] > 0; ++k)
        {
            const auto& note = notes[picked[static_cast<size_t> (k)]];
            const double end = endTick (note);

            if (note.pitch < 128 && sounding[lane][note.pitch] != 0 && from < end && end <= offsTo)
            {
                append (out, sampleAt (end), packEvent (static_cast<int> (lane), false, note.pitch, 0));
                endNote (static_cast<int> (lane), note.pitch);
            }
        }
    }

    // Then note-ons. A note that starts and also ends in this range is ended here as well, before
    // any later note of its pitch is looked at: left for a later range, it would hang until the
    // pitch's next note and keep that note from starting. Each lane leaves none of its offs
    // pending.
    int pendingCount = 0;

    for (size_t lane = 0; lane < slot.lanes.size(); ++lane)
    {
        const int count = laneCount (slot, lane);
        const auto laneIndex = static_cast<int> (lane);
        const auto& notes = slot.lanes[lane];
        int numStarting = 0;

        if (ordered)
        {
            const auto first = slot.byStart[lane].begin();
            const auto last = first + count;
            auto it = std::partition_point (first, last, [&] (uint16_t i) { return static_cast<double> (notes[i].start) < from; });

            for (; it != last && static_cast<double> (notes[*it].start) < to; ++it)
                picked[static_cast<size_t> (numStarting++)] = *it;

            std::sort (picked.begin(), picked.begin() + numStarting);
        }
        else
        {
            for (int i = 0; i < count; ++i)
                if (const double start = notes[static_cast<size_t> (i)].start; from <= start && start < to)
                    picked[static_cast<size_t> (numStarting++)] = static_cast<uint16_t> (i);
        }

        for (int k = 0; k < numStarting; ++k)
        {
            const auto& note = notes[picked[static_cast<size_t> (k)]];
            const double start = note.start;

            if (note.pitch >= 128)
                continue;

            const int onSample = sampleAt (start);
            auto& off = pendingOffs[note.pitch];

            if (off.pending && start >= off.endTick)
            {
                // This note starts now that the earlier one has ended: the off must not follow it.
                append (out, std::min (off.sample, onSample), packEvent (laneIndex, false, note.pitch, 0));
                endNote (laneIndex, note.pitch);
                off.pending = false;
                --pendingCount;
            }

            if (sounding[lane][note.pitch] != 0)
                continue;

            append (out, onSample, packEvent (laneIndex, true, note.pitch, note.velocity));
            startNote (laneIndex, note.pitch);

            if (const double end = endTick (note); end <= offsTo)
            {
                // At least one sample after the note-on, so the note is heard; this may be the
                // sample just past the block, which the renderer applies after the block.
                off = { end, std::max (sampleAt (end), onSample + 1), true };
                ++pendingCount;
            }
        }

        for (int pitch = 0; pitch < 128 && pendingCount > 0; ++pitch)
        {
            if (auto& off = pendingOffs[static_cast<size_t> (pitch)]; off.pending)
            {
                append (out, off.sample, packEvent (laneIndex, false, pitch, 0));
                endNote (laneIndex, pitch);
                off.pending = false;
                --pendingCount;
            }
        }
    }
}

void ChipSequencer::flushActiveNotes (EventList& out) noexcept
{
    if (soundingCount == 0)
        return;

    for (size_t lane = 0; lane < sounding.size(); ++lane)
    {
        for (size_t pitch = 0; pitch < sounding[lane].size(); ++pitch)
        {
            if (sounding[lane][pitch] != 0)
            {
                append (out, 0, packEvent (static_cast<int> (lane), false, static_cast<int> (pitch), 0));
                sounding[lane][pitch] = 0;
            }
        }
    }

    soundingOnLane.fill (0);
    soundingCount = 0;
}
} // namespace plinkton
