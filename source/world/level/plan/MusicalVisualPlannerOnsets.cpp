// The musical visual planner's onsets: the merge of each lane's notes into onsets, the lead's
// analysis, its holds and rest poses, and the bass accents.

#include "world/level/plan/MusicalVisualPlannerDetail.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plinkton::world::planner_detail
{
// ---- mergeOnsets ----

std::vector<Onset> mergeOnsets (const std::vector<Note>& notes, int32_t loopTicks, bool lowestPitch)
{
    // Invalid notes and notes starting at or after loopTicks are dropped before grouping.
    std::vector<Note> kept;
    kept.reserve (notes.size());

    for (const auto& note : notes)
        if (generation::isValidNote (note) && note.start < loopTicks)
            kept.push_back (note);

    // stable_sort keeps the input order of notes that startThenPitch ranks as equal.
    std::stable_sort (kept.begin(), kept.end(), generation::startThenPitch);

    std::vector<Onset> onsets;
    size_t i = 0;

    while (i < kept.size())
    {
        const Note& opening = kept[i];
        Onset onset;
        onset.start = opening.start;
        onset.end = 0;
        onset.pitch = opening.pitch;
        onset.velocity = 0;
        onset.count = 0;

        // A group holds the notes within mergeWindow of its opening note, measured from that note
        // and not chained. Example: starts 0, w and 2w with w equal to mergeWindow give the groups
        // {0, w} and {2w}.
        for (; i < kept.size() && kept[i].start - opening.start <= mergeWindow; ++i)
        {
            const Note& member = kept[i];
            // The end is formed in 64 bits before it is clipped: start + length may pass int32.
            const auto end = static_cast<int32_t> (std::min<int64_t> (loopTicks, generation::endOf (member)));
            // The onset's end is the latest clipped end in the group, starting from 0.
            onset.end = std::max (onset.end, end);
            onset.pitch = lowestPitch ? std::min<int32_t> (onset.pitch, member.pitch)
                                      : std::max<int32_t> (onset.pitch, member.pitch);
            onset.velocity = std::max<int32_t> (onset.velocity, member.velocity);
            // count stops at onsetCap.
            onset.count = std::min (onset.count + 1, onsetCap);
        }

        onsets.push_back (onset);
    }

    return onsets;
}

// ---- Lead analysis ----

void analyseLead (std::vector<Onset>& lead)
{
    const size_t n = lead.size();

    if (n == 0)
        return;

    std::vector<int32_t> velocities;
    velocities.reserve (n);

    for (const auto& onset : lead)
        velocities.push_back (onset.velocity);

    std::sort (velocities.begin(), velocities.end());
    // For an even n this is the upper middle value. Example: n 4 gives index 2 of the sorted
    // velocities.
    const int32_t median = velocities[n / 2];
    // When the median reaches medianLimit, accents sit accentOffset above it. Otherwise the fixed
    // accentFloor applies.
    const int32_t threshold = median >= medianLimit ? median + accentOffset : accentFloor;

    for (size_t i = 0; i < n; ++i)
    {
        Onset& onset = lead[i];
        bool isLeap = false;
        int32_t rise = 0;

        if (n >= 2)
        {
            // Neighbours wrap around the loop, so the first onset's previous is the last one. A
            // lone onset is never rising.
            const Onset& previous = lead[(i + n - 1) % n];
            const Onset& next = lead[(i + 1) % n];
            onset.rising = onset.pitch > previous.pitch;

            if (onset.rising)
            {
                rise = onset.pitch - previous.pitch;
                onset.peak = onset.pitch >= next.pitch;
                isLeap = rise >= leap;
            }
        }

        const int32_t length = onset.end - onset.start;
        const bool isLong = length >= longNote;
        const bool accented = onset.velocity >= threshold;
        onset.candidate = onset.peak || onset.rising || accented || isLong;

        // Worked score: velocity 96 and count 3 give 12 + 8 = 20. Rising by 5 adds 17, and a peak
        // adds 30.
        int32_t score = onset.velocity / 8 + std::min (4 * (onset.count - 1), 12);

        if (onset.peak)
            score += 30;

        if (onset.rising)
            score += std::min (rise, 12) + 12;

        if (isLong)
            score += std::min (length / 240, 16) + 20;

        if (accented)
            score += std::min (onset.velocity - threshold, 27) + 12;

        if (onset.start % ticksPerQuarter == 0)
            score += 8;

        if (onset.start % ticksPerBar == 0)
            score += 6;

        onset.score = score;

        // Long or accented onsets become attacks even when they are also peaks or rising.
        if (isLong || accented)
            onset.action = VisualAction::attack;
        else if (onset.peak && ! isLeap && length <= collectLength)
            onset.action = VisualAction::collect;
        else if (onset.rising)
            onset.action = VisualAction::jump;
        else
            onset.action = VisualAction::none;
    }
}

// Holds after long gaps and rest poses over longer ones (from the rest energy up).
void markHoldsAndRests (std::vector<Onset>& lead, int32_t loopTicks, float energy)
{
    const size_t n = lead.size();

    for (size_t i = 0; i < n; ++i)
    {
        Onset& onset = lead[i];
        // The last onset's gap runs to the first onset of the next loop pass. Example: loopTicks
        // 3840, first start 0 and last end 3000 give a gap of 840.
        const int64_t nextStart = i + 1 < n ? static_cast<int64_t> (lead[i + 1].start)
                                            : static_cast<int64_t> (lead[0].start) + loopTicks;
        const int64_t gap = nextStart - onset.end;

        if (gap >= holdGap)
        {
            onset.hold = true;
            onset.holdTick = onset.end;
        }

        // The last onset can get a hold from the wrapped gap, but never a rest pose.
        if (energy >= restEnergy && i + 1 < n && gap >= restGap)
            onset.action = VisualAction::restPose;
    }
}

// The last lead onset before each bar line closes a phrase there when it ends near the line.
void markBarLineHolds (std::vector<Onset>& lead, int32_t bars, int32_t loopTicks)
{
    const size_t n = lead.size();
    size_t found = 0; // onsets that start before the line; the last of them is found - 1

    for (int32_t b = 1; b <= bars; ++b)
    {
        const int32_t line = b * ticksPerBar;

        // found only moves forward, so the walk over all bars passes each onset once.
        while (found < n && lead[found].start < line)
            ++found;

        if (found == 0)
            continue;

        Onset& onset = lead[found - 1];

        // An onset that already holds keeps its holdTick. The new holdTick is clipped to loopTicks
        // when the line passes the loop end.
        if (onset.end <= line + mergeWindow && ! onset.hold)
        {
            onset.hold = true;
            onset.holdTick = std::min (line, loopTicks);
        }
    }
}

// ---- Bass accents ----

void markBassAccents (std::vector<Onset>& bass, const std::vector<Onset>& lead)
{
    std::vector<int32_t> actionTimes; // ascending: the lead onsets stand in time order

    for (const auto& onset : lead)
        if (isMajorAction (onset.action))
            actionTimes.push_back (onset.start);

    for (auto& onset : bass)
    {
        // This finds the first major at or after start - bassDistance + 1. A major starting less
        // than bassDistance from the bass onset on either side therefore silences it. Example:
        // bassDistance 120 and start 1000 cover majors from 881 to 1119.
        const auto near = std::lower_bound (actionTimes.begin(), actionTimes.end(), onset.start - (bassDistance - 1));
        const bool closeToAction = near != actionTimes.end() && *near < onset.start + bassDistance;
        // Every bass onset's action is overwritten, whatever it was before.
        onset.action = closeToAction ? VisualAction::none : VisualAction::bassAccent;
    }
}
} // namespace plinkton::world::planner_detail
