// The musical visual planner: onsets of the four lanes, lead analysis, holds and rest poses, the
// majors of each bar, the jump quota, bass accents, and the plan in time order.

#include "world/level/MusicalVisualPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace plinkton::world
{
namespace
{
    using midiprinter::Note;

    // Musical time, in ticks.
    constexpr int32_t ticksPerQuarter = 960;
    constexpr int32_t ticksPerBar = 3840;

    // The planner's constants (ticks unless said otherwise).
    constexpr int32_t mergeWindow = 30;     // a note joins an onset within 30 ticks of its first note
    constexpr int32_t onsetCap = 255;       // largest count and event weight
    constexpr int32_t accentFloor = 100;    // accent threshold when the median lies below the limit
    constexpr int32_t medianLimit = 95;
    constexpr int32_t accentOffset = 6;     // threshold = median + 6 from the limit on
    constexpr int32_t longNote = 960;       // a lead onset this long is an attack
    constexpr int32_t collectLength = 480;  // a collect lasts at most this
    constexpr int32_t leap = 5;             // a rise of 5 semitones or more rules a collect out
    constexpr int32_t holdGap = 1920;       // gap after an onset that makes it a hold
    constexpr int32_t restGap = 2880;       // gap that makes a rest pose
    constexpr float restEnergy = 0.3f;      // rest poses only from this energy up (single precision)
    constexpr int32_t majorSpacing = 480;   // least distance between two majors, or a major and a rest pose
    constexpr int32_t attackSpan = 960;     // no other major may start within this after an attack
    constexpr int32_t endMargin = 481;      // majors and jump promotions start at most at loop ticks - 481
    constexpr int32_t jumpQuotaCap = 6;
    constexpr int32_t bassDistance = 240;   // a bass onset closer than this to a lead action is no accent
    constexpr double densityUnit = 0.5;     // density = actions / (loopQuarters x 0.5)

    // One onset of one lane.
    struct Onset
    {
        int32_t start = 0;    // tick of its first note
        int32_t end = 0;      // latest end of its notes, each clipped to the loop end
        int32_t pitch = 0;    // highest pitch of its notes (lowest for drums)
        int32_t velocity = 0; // highest velocity of its notes
        int32_t count = 0;    // merged notes, at most 255
        bool candidate = false;
        bool peak = false;
        bool rising = false;
        int32_t score = 0;
        VisualAction action = VisualAction::none;
        bool hold = false;
        int32_t holdTick = -1;
    };

    // An onset with its lane and its position in that lane's list: the form in which all onsets are
    // put into the plan's order.
    struct Pending
    {
        Onset onset;
        uint8_t lane = 0;
        uint64_t laneIndex = 0;
    };

    bool isMajorAction (VisualAction action) noexcept
    {
        return action == VisualAction::jump || action == VisualAction::collect || action == VisualAction::attack;
    }

    // The energy as the planner reads it: a NaN counts as 0, every other value clamps to 0..1.
    double clampedEnergy (float energy) noexcept
    {
        if (std::isnan (energy))
            return 0.0;

        return std::clamp (static_cast<double> (energy), 0.0, 1.0);
    }

    // ---- mergeOnsets ----

    std::vector<Onset> mergeOnsets (const std::vector<Note>& notes, int32_t loopTicks, bool lowestPitch)
    {
        std::vector<Note> kept;
        kept.reserve (notes.size());

        for (const auto& note : notes)
            if (midiprinter::isValidNote (note) && note.start < loopTicks)
                kept.push_back (note);

        std::stable_sort (kept.begin(), kept.end(), midiprinter::startThenPitch);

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

            for (; i < kept.size() && kept[i].start - opening.start <= mergeWindow; ++i)
            {
                const Note& member = kept[i];
                // The end is formed in 64 bits before it is clipped: start + length may pass int32.
                const auto end = static_cast<int32_t> (std::min<int64_t> (loopTicks, midiprinter::endOf (member)));
                onset.end = std::max (onset.end, end);
                onset.pitch = lowestPitch ? std::min<int32_t> (onset.pitch, member.pitch)
                                          : std::max<int32_t> (onset.pitch, member.pitch);
                onset.velocity = std::max<int32_t> (onset.velocity, member.velocity);
                onset.count = std::min (onset.count + 1, onsetCap);
            }

            onsets.push_back (onset);
        }

        return onsets;
    }

    // ---- Lead analysis ----

    // The contour class of jump promotion: 0 a peak, 1 rising but no peak, 2 otherwise.
    int32_t contourClass (const Onset& onset) noexcept
    {
        return onset.peak ? 0 : (onset.rising ? 1 : 2);
    }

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
        const int32_t median = velocities[n / 2];
        const int32_t threshold = median >= medianLimit ? median + accentOffset : accentFloor;

        for (size_t i = 0; i < n; ++i)
        {
            Onset& onset = lead[i];
            bool isLeap = false;
            int32_t rise = 0;

            if (n >= 2)
            {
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
            const int64_t nextStart = i + 1 < n ? static_cast<int64_t> (lead[i + 1].start)
                                                : static_cast<int64_t> (lead[0].start) + loopTicks;
            const int64_t gap = nextStart - onset.end;

            if (gap >= holdGap)
            {
                onset.hold = true;
                onset.holdTick = onset.end;
            }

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

            while (found < n && lead[found].start < line)
                ++found;

            if (found == 0)
                continue;

            Onset& onset = lead[found - 1];

            if (onset.end <= line + mergeWindow && ! onset.hold)
            {
                onset.hold = true;
                onset.holdTick = std::min (line, loopTicks);
            }
        }
    }

    // ---- selectMajors ----

    struct MajorRanked
    {
        uint64_t onsetIndex = 0;
        int32_t score = 0;
        int32_t start = 0;
        int32_t pitch = 0;
    };

    // Whether a set of starts holds one in the open range (low, high).
    bool anyStartBetween (const std::set<int32_t>& starts, int64_t low, int64_t high)
    {
        const auto it = starts.upper_bound (static_cast<int32_t> (low));
        return it != starts.end() && *it < high;
    }

    void selectMajors (std::vector<Onset>& lead, int32_t bars, int32_t loopTicks, int32_t majorsPerBar)
    {
        std::vector<MajorRanked> ranking;

        for (size_t i = 0; i < lead.size(); ++i)
            if (lead[i].candidate && lead[i].action != VisualAction::restPose)
                ranking.push_back ({ i, lead[i].score, lead[i].start, lead[i].pitch });

        std::sort (ranking.begin(), ranking.end(), [] (const MajorRanked& a, const MajorRanked& b)
        {
            if (a.score != b.score) return a.score > b.score;
            if (a.start != b.start) return a.start < b.start;
            if (a.pitch != b.pitch) return a.pitch > b.pitch;
            return a.onsetIndex < b.onsetIndex;
        });

        std::vector<bool> taken (lead.size(), false);
        std::vector<int32_t> majorsInBar (static_cast<size_t> (bars), 0);
        std::set<int32_t> guard;        // starts of the rest poses and of the chosen majors
        std::set<int32_t> chosen;       // starts of the chosen majors
        std::set<int32_t> chosenAttacks;

        for (const auto& onset : lead)
            if (onset.action == VisualAction::restPose)
                guard.insert (onset.start);

        for (int32_t limit = std::min (majorsPerBar, 2); limit <= majorsPerBar; ++limit)
        {
            for (const auto& ranked : ranking)
            {
                const Onset& onset = lead[ranked.onsetIndex];
                const int64_t start = onset.start;
                const auto bar = static_cast<size_t> (onset.start / ticksPerBar);

                if (taken[ranked.onsetIndex] || start > static_cast<int64_t> (loopTicks) - endMargin
                    || majorsInBar[bar] >= limit)
                    continue;

                if (anyStartBetween (guard, start - majorSpacing, start + majorSpacing))
                    continue;

                // A chosen attack starting before it by more than 0 and less than 960 bars every onset.
                if (anyStartBetween (chosenAttacks, start - attackSpan, start))
                    continue;

                // An attack also needs 960 ticks before the next chosen major.
                if (onset.action == VisualAction::attack && anyStartBetween (chosen, start, start + attackSpan))
                    continue;

                taken[ranked.onsetIndex] = true;
                guard.insert (onset.start);
                chosen.insert (onset.start);

                if (onset.action == VisualAction::attack)
                    chosenAttacks.insert (onset.start);

                ++majorsInBar[bar];
            }
        }

        for (size_t i = 0; i < lead.size(); ++i)
            if (! taken[i] && isMajorAction (lead[i].action))
                lead[i].action = VisualAction::none;
    }

    // ---- ensureJumpQuota ----

    struct QuotaRanked
    {
        uint64_t onsetIndex = 0;
        int32_t contourClass = 0;
        int32_t score = 0;
        int32_t start = 0;
        int32_t pitch = 0;
        int32_t velocity = 0;
    };

    class JumpQuota
    {
    public:
        JumpQuota (std::vector<Onset>& leadOnsets, int32_t barCount, int32_t loopTicksIn, int32_t majorsPerBarIn)
            : lead (leadOnsets), bars (barCount), loopTicks (loopTicksIn), majorsPerBar (majorsPerBarIn)
        {
        }

        void run()
        {
            quota = std::min (bars, jumpQuotaCap);
            jumps = 0;

            for (const auto& onset : lead)
                if (onset.action == VisualAction::jump)
                    ++jumps;

            if (jumps >= quota)
                return;

            actions.assign (static_cast<size_t> (bars), 0);
            jumpsInBar.assign (static_cast<size_t> (bars), 0);
            barBegin.assign (static_cast<size_t> (bars) + 1, lead.size());

            for (size_t i = lead.size(); i-- > 0;)
            {
                const auto bar = barOf (i);
                barBegin[bar] = i;

                if (isMajorAction (lead[i].action))
                    ++actions[bar];

                if (lead[i].action == VisualAction::jump)
                    ++jumpsInBar[bar];
            }

            // Bars without onsets begin where the next bar does.
            for (size_t bar = static_cast<size_t> (bars); bar-- > 0;)
                barBegin[bar] = std::min (barBegin[bar], barBegin[bar + 1]);

            buildLists();

            promoteJumps (true, false);

            if (jumps < quota)
                promoteJumps (false, false);

            if (jumps < quota)
                promoteJumps (true, true);

            if (jumps < quota)
            {
                for (const auto& ranked : attackList)
                {
                    if (jumps >= quota)
                        break;

                    const size_t i = ranked.onsetIndex;

                    if (lead[i].action == VisualAction::attack && jumpsInBar[barOf (i)] == 0)
                        makeJump (i);
                }
            }

            if (jumps < quota)
                promoteJumps (false, true);

            if (jumps < quota)
            {
                for (const auto& ranked : attackList)
                {
                    if (jumps >= quota)
                        break;

                    const size_t i = ranked.onsetIndex;

                    if (lead[i].action == VisualAction::attack)
                        makeJump (i);
                }
            }
        }

    private:
        std::vector<Onset>& lead;
        const int32_t bars;
        const int32_t loopTicks;
        const int32_t majorsPerBar;

        int32_t quota = 0;
        int32_t jumps = 0;
        std::vector<int32_t> actions;
        std::vector<int32_t> jumpsInBar;
        std::vector<size_t> barBegin; // first onset of each bar; bars + 1 entries
        std::vector<QuotaRanked> promotable;
        std::vector<QuotaRanked> attackList;

        size_t barOf (size_t i) const { return static_cast<size_t> (lead[i].start / ticksPerBar); }

        void makeJump (size_t i)
        {
            lead[i].action = VisualAction::jump;
            ++jumps;
            ++jumpsInBar[barOf (i)];
        }

        void buildLists()
        {
            for (size_t i = 0; i < lead.size(); ++i)
            {
                const Onset& onset = lead[i];

                if (static_cast<int64_t> (onset.start) > static_cast<int64_t> (loopTicks) - endMargin)
                    continue;

                const QuotaRanked ranked { i, contourClass (onset), onset.score, onset.start, onset.pitch, onset.velocity };

                if (onset.action == VisualAction::none || onset.action == VisualAction::collect)
                    promotable.push_back (ranked);
                else if (onset.action == VisualAction::attack)
                    attackList.push_back (ranked);
            }

            std::sort (promotable.begin(), promotable.end(), [] (const QuotaRanked& a, const QuotaRanked& b)
            {
                if (a.contourClass != b.contourClass) return a.contourClass < b.contourClass;
                if (a.score != b.score) return a.score > b.score;
                if (a.start != b.start) return a.start < b.start;
                if (a.pitch != b.pitch) return a.pitch > b.pitch;
                return a.onsetIndex < b.onsetIndex;
            });

            std::sort (attackList.begin(), attackList.end(), [] (const QuotaRanked& a, const QuotaRanked& b)
            {
                if (a.velocity != b.velocity) return a.velocity < b.velocity;
                if (a.contourClass != b.contourClass) return a.contourClass < b.contourClass;
                if (a.score != b.score) return a.score < b.score;
                if (a.start != b.start) return a.start < b.start;
                if (a.pitch != b.pitch) return a.pitch > b.pitch;
                return a.onsetIndex < b.onsetIndex;
            });
        }

        // Clear: no other lead onset (leaving out `excluded`) with a jump, collect, attack or rest
        // pose starts less than 480 ticks from the candidate, and no attack starts before it by more
        // than 0 and less than 960. The lead onsets stand in time order, so only neighbours count.
        bool isClear (size_t candidate, size_t excluded) const
        {
            const int32_t start = lead[candidate].start;

            for (size_t j = candidate; j-- > 0;)
            {
                const int32_t distance = start - lead[j].start;

                if (distance >= attackSpan)
                    break;

                if (j == excluded)
                    continue;

                const VisualAction action = lead[j].action;

                if (distance < majorSpacing && (isMajorAction (action) || action == VisualAction::restPose))
                    return false;

                if (action == VisualAction::attack && distance > 0)
                    return false;
            }

            for (size_t j = candidate + 1; j < lead.size(); ++j)
            {
                if (lead[j].start - start >= majorSpacing)
                    break;

                if (j == excluded)
                    continue;

                if (isMajorAction (lead[j].action) || lead[j].action == VisualAction::restPose)
                    return false;
            }

            return true;
        }

        void promoteJumps (bool oneJumpPerBar, bool allowDisplace)
        {
            const size_t noOnset = lead.size();

            for (const auto& ranked : promotable)
            {
                if (jumps >= quota)
                    return;

                const size_t i = ranked.onsetIndex;
                const size_t bar = barOf (i);
                Onset& onset = lead[i];

                if (onset.action == VisualAction::jump || (oneJumpPerBar && jumpsInBar[bar] > 0))
                    continue;

                if (onset.action == VisualAction::collect)
                {
                    makeJump (i);
                    continue;
                }

                if (onset.action != VisualAction::none)
                    continue;

                if (actions[bar] < majorsPerBar)
                {
                    if (isClear (i, noOnset))
                    {
                        makeJump (i);
                        ++actions[bar];
                    }

                    continue;
                }

                if (! allowDisplace)
                    continue;

                // The bar's collects and attacks, weakest and nearest first.
                std::vector<size_t> displaceable;

                for (size_t j = barBegin[bar]; j < barBegin[bar + 1]; ++j)
                    if (lead[j].action == VisualAction::collect || lead[j].action == VisualAction::attack)
                        displaceable.push_back (j);

                std::sort (displaceable.begin(), displaceable.end(), [this, &onset] (size_t a, size_t b)
                {
                    if (lead[a].score != lead[b].score) return lead[a].score < lead[b].score;
                    const int64_t da = std::abs (static_cast<int64_t> (lead[a].start) - onset.start);
                    const int64_t db = std::abs (static_cast<int64_t> (lead[b].start) - onset.start);
                    if (da != db) return da < db;
                    if (lead[a].start != lead[b].start) return lead[a].start > lead[b].start;
                    return a < b;
                });

                for (size_t j : displaceable)
                {
                    if (isClear (i, j))
                    {
                        lead[j].action = VisualAction::none;
                        makeJump (i);
                        break;
                    }
                }
            }
        }
    };

    // ---- Bass accents ----

    void markBassAccents (std::vector<Onset>& bass, const std::vector<Onset>& lead)
    {
        std::vector<int32_t> actionTimes; // ascending: the lead onsets stand in time order

        for (const auto& onset : lead)
            if (isMajorAction (onset.action))
                actionTimes.push_back (onset.start);

        for (auto& onset : bass)
        {
            const auto near = std::lower_bound (actionTimes.begin(), actionTimes.end(), onset.start - (bassDistance - 1));
            const bool closeToAction = near != actionTimes.end() && *near < onset.start + bassDistance;
            onset.action = closeToAction ? VisualAction::none : VisualAction::bassAccent;
        }
    }
} // namespace

MusicalVisualPlan MusicalVisualPlanner::plan (const ChipArrangement& arrangement, const PlannerOptions& options)
{
    MusicalVisualPlan result;
    const double energy = clampedEnergy (options.energy);
    const int32_t bars = arrangement.bars;

    result.loopQuarters = 0.0;
    result.tempo = 120.0;
    result.bars = bars;
    result.density = 0.0f;
    result.energy = static_cast<float> (energy);

    // No bars, or more than the driver builds (whose loop ticks would overflow int32 well before
    // the planner stopped filling beats): the empty plan.
    if (bars <= 0 || bars > maxBars)
        return result;

    const int32_t loopTicks = bars * ticksPerBar;
    result.loopQuarters = loopTicks / static_cast<double> (ticksPerQuarter);

    const int32_t beatCount = std::max (1, loopTicks / ticksPerQuarter);
    result.beats.reserve (static_cast<size_t> (beatCount));

    for (int32_t beat = 0; beat < beatCount; ++beat)
        result.beats.push_back (static_cast<double> (beat));

    // majorsPerBar in double precision from the clamped energy: 2, 3 or 4.
    const auto majorsPerBar = static_cast<int32_t> (std::floor ((energy * 0.5 + 0.5) * 4.0 + 0.000001));

    std::vector<Onset> lead = mergeOnsets (arrangement.lanes[0], loopTicks, false);
    analyseLead (lead);
    markHoldsAndRests (lead, loopTicks, result.energy);
    markBarLineHolds (lead, bars, loopTicks);
    selectMajors (lead, bars, loopTicks, majorsPerBar);
    JumpQuota (lead, bars, loopTicks, majorsPerBar).run();

    std::vector<Onset> bass = mergeOnsets (arrangement.lanes[2], loopTicks, false);
    markBassAccents (bass, lead);

    const std::vector<Onset> harmony = mergeOnsets (arrangement.lanes[1], loopTicks, false);
    const std::vector<Onset> drums = mergeOnsets (arrangement.lanes[3], loopTicks, true);

    std::vector<Pending> pending;
    pending.reserve (lead.size() + harmony.size() + bass.size() + drums.size());

    const std::vector<Onset>* lanes[] = { &lead, &harmony, &bass, &drums };

    for (uint8_t lane = 0; lane < 4; ++lane)
        for (size_t i = 0; i < lanes[lane]->size(); ++i)
            pending.push_back ({ (*lanes[lane])[i], lane, i });

    std::sort (pending.begin(), pending.end(), [] (const Pending& a, const Pending& b)
    {
        if (a.onset.start != b.onset.start) return a.onset.start < b.onset.start;
        if (a.lane != b.lane) return a.lane < b.lane;
        if (a.onset.pitch != b.onset.pitch) return a.onset.pitch > b.onset.pitch;
        return a.laneIndex < b.laneIndex;
    });

    result.events.reserve (pending.size());
    std::vector<int32_t> holdTicks;
    int64_t majors = 0;

    for (const auto& entry : pending)
    {
        const Onset& onset = entry.onset;
        MusicalEvent event;
        event.index = static_cast<int32_t> (result.events.size());
        event.start = onset.start / static_cast<double> (ticksPerQuarter);
        event.length = (onset.end - onset.start) / static_cast<double> (ticksPerQuarter);
        event.lane = entry.lane;
        event.pitch = static_cast<uint8_t> (std::clamp (onset.pitch, 0, 127));
        event.velocity = static_cast<uint8_t> (std::clamp (onset.velocity, 1, 127));
        event.weight = static_cast<uint8_t> (std::clamp (onset.count, 1, onsetCap));
        event.action = onset.action;
        event.hold = onset.hold;
        result.events.push_back (event);

        if (onset.hold && onset.holdTick >= 0)
            holdTicks.push_back (onset.holdTick);

        if (isMajorAction (onset.action))
            ++majors;
    }

    std::sort (holdTicks.begin(), holdTicks.end());
    holdTicks.erase (std::unique (holdTicks.begin(), holdTicks.end()), holdTicks.end());
    result.holdPoints.reserve (holdTicks.size());

    for (const int32_t tick : holdTicks)
        result.holdPoints.push_back (tick / static_cast<double> (ticksPerQuarter));

    const auto density = static_cast<float> (static_cast<double> (majors) / (result.loopQuarters * densityUnit));
    result.density = std::clamp (density, 0.0f, 1.0f);
    return result;
}
} // namespace plinkton::world
