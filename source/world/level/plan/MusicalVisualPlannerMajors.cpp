// The musical visual planner's majors: the majors of each bar and the jump quota that promotes
// lead onsets to jumps.

#include "world/level/plan/MusicalVisualPlannerDetail.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace plinkton::world::planner_detail
{
namespace
{
    // Sort keys for one lead onset in selectMajors, together with its index in lead, so that
    // ranking never reorders lead itself.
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
        // upper_bound gives the first start strictly above low, and the second test keeps it only
        // when it is below high. Example: starts {100, 500}, low 100, high 600 gives 500, so true;
        // low 500 gives end(), so false.
        const auto it = starts.upper_bound (static_cast<int32_t> (low));
        return it != starts.end() && *it < high;
    }
} // namespace

// ---- selectMajors ----

void selectMajors (std::vector<Onset>& lead, int32_t bars, int32_t loopTicks, int32_t majorsPerBar)
{
    // Only candidate onsets that are not rest poses can become majors.
    std::vector<MajorRanked> ranking;

    for (size_t i = 0; i < lead.size(); ++i)
        if (lead[i].candidate && lead[i].action != VisualAction::restPose)
            ranking.push_back ({ i, lead[i].score, lead[i].start, lead[i].pitch });

    // Highest score first. Ties go to the earlier start, then the higher pitch, then the lower
    // index, so equal keys still give one fixed order.
    std::sort (ranking.begin(), ranking.end(), [] (const MajorRanked& a, const MajorRanked& b)
    {
        if (a.score != b.score) return a.score > b.score;
        if (a.start != b.start) return a.start < b.start;
        if (a.pitch != b.pitch) return a.pitch > b.pitch;
        return a.onsetIndex < b.onsetIndex;
    });

    // majorsInBar is indexed by start / ticksPerBar, so every onset that reaches the bar test must
    // map to a bar below bars.
    std::vector<bool> taken (lead.size(), false);
    std::vector<int32_t> majorsInBar (static_cast<size_t> (bars), 0);
    std::set<int32_t> guard;        // starts of the rest poses and of the chosen majors
    std::set<int32_t> chosen;       // starts of the chosen majors
    std::set<int32_t> chosenAttacks;

    // Rest poses are never chosen, but they seed guard, so no major can start within majorSpacing
    // of one.
    for (const auto& onset : lead)
        if (onset.action == VisualAction::restPose)
            guard.insert (onset.start);

    // Passes raise the per-bar cap step by step, so the strongest onsets spread over the bars
    // before any bar gets more. Example: majorsPerBar 4 gives limits 2, 3, 4; majorsPerBar 1 gives
    // one pass with limit 1; majorsPerBar 0 gives one pass with limit 0, in which every onset
    // fails the bar test.
    for (int32_t limit = std::min (majorsPerBar, 2); limit <= majorsPerBar; ++limit)
    {
        for (const auto& ranked : ranking)
        {
            const Onset& onset = lead[ranked.onsetIndex];
            const int64_t start = onset.start;
            const auto bar = static_cast<size_t> (onset.start / ticksPerBar);

            // taken skips onsets chosen in an earlier pass. Onsets later than loopTicks -
            // endMargin never become majors.
            if (taken[ranked.onsetIndex] || start > static_cast<int64_t> (loopTicks) - endMargin
                || majorsInBar[bar] >= limit)
                continue;

            // The range is open, so a neighbour exactly majorSpacing away is allowed. A neighbour
            // with the same start always blocks.
            if (anyStartBetween (guard, start - majorSpacing, start + majorSpacing))
                continue;

            // A chosen attack starting before it by more than 0 and less than 960 bars every onset.
            if (anyStartBetween (chosenAttacks, start - attackSpan, start))
                continue;

            // An attack also needs 960 ticks before the next chosen major.
            if (onset.action == VisualAction::attack && anyStartBetween (chosen, start, start + attackSpan))
                continue;

            // The choice is recorded at once, so lower-ranked onsets later in the same pass are
            // tested against it.
            taken[ranked.onsetIndex] = true;
            guard.insert (onset.start);
            // chosen is kept apart from guard because the attack lookahead must ignore rest poses.
            chosen.insert (onset.start);

            // Only attacks enter chosenAttacks. That set blocks every later onset starting within
            // attackSpan after one.
            if (onset.action == VisualAction::attack)
                chosenAttacks.insert (onset.start);

            ++majorsInBar[bar];
        }
    }

    // Onsets whose action isMajorAction accepts but that were not taken drop to none. This
    // includes those past endMargin and the non-candidates. Other actions stay as they are.
    for (size_t i = 0; i < lead.size(); ++i)
        if (! taken[i] && isMajorAction (lead[i].action))
            lead[i].action = VisualAction::none;
}

namespace
{
    // ---- ensureJumpQuota ----

    struct QuotaRanked
    {
        // Sort keys for buildLists. contourClass is taken from contourClass (onset), and a lower
        // class sorts first in both lists.
        uint64_t onsetIndex = 0;
        int32_t contourClass = 0;
        int32_t score = 0;
        int32_t start = 0;
        int32_t pitch = 0;
        int32_t velocity = 0;
    };

    // run is meant to be called once per object, because buildLists appends to promotable and
    // attackList without clearing them.
    class JumpQuota
    {
    public:
        // Only a reference to lead is held, so lead must outlive the object.
        JumpQuota (std::vector<Onset>& leadOnsets, int32_t barCount, int32_t loopTicksIn, int32_t majorsPerBarIn)
            : lead (leadOnsets), bars (barCount), loopTicks (loopTicksIn), majorsPerBar (majorsPerBarIn)
        {
        }

        void run()
        {
            // The target is one jump per bar, capped at jumpQuotaCap. Example: 6 bars and a cap
            // above 6 give a quota of 6.
            quota = std::min (bars, jumpQuotaCap);
            jumps = 0;

            for (const auto& onset : lead)
                if (onset.action == VisualAction::jump)
                    ++jumps;

            // When there are already enough jumps, nothing changes and no lists are built.
            if (jumps >= quota)
                return;

            // barBegin starts every entry at lead.size(), the value that stands for a bar with no
            // onset.
            actions.assign (static_cast<size_t> (bars), 0);
            jumpsInBar.assign (static_cast<size_t> (bars), 0);
            barBegin.assign (static_cast<size_t> (bars) + 1, lead.size());

            // Walking backwards leaves each bar's lowest index in barBegin, since lead is in time
            // order. Example: 3 bars with onsets 0 and 1 in bar 0 and onset 2 in bar 2 give [0, 3,
            // 2, 3]. The fix-up below then gives [0, 2, 2, 3], which makes bar 1's range [2, 2)
            // empty.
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

            // The steps go from gentlest to most intrusive, and each stops once the quota is met.
            // They are: one jump per bar without displacing; any number per bar; one per bar with
            // displacing; attacks in jumpless bars; any bar with displacing; then any attack left.
            promoteJumps (true, false);

            if (jumps < quota)
                promoteJumps (false, false);

            if (jumps < quota)
                promoteJumps (true, true);

            if (jumps < quota)
            {
                // attackList has the softest attacks first. makeJump raises jumpsInBar, so this
                // loop converts at most one attack per bar.
                for (const auto& ranked : attackList)
                {
                    if (jumps >= quota)
                        break;

                    const size_t i = ranked.onsetIndex;

                    // The action test also skips attacks that displacement has already turned to
                    // none.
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

                    // Last resort: any remaining attack becomes a jump, with no check on the bar
                    // or on spacing.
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
        // Major actions per bar. promoteJumps raises it when a none becomes a jump.
        std::vector<int32_t> actions;
        std::vector<int32_t> jumpsInBar;
        std::vector<size_t> barBegin; // first onset of each bar; bars + 1 entries
        // Onsets with none or collect in promotion order, and attacks in conversion order. Both
        // lists leave out onsets past loopTicks - endMargin.
        std::vector<QuotaRanked> promotable;
        std::vector<QuotaRanked> attackList;

        // Uses the same start / ticksPerBar mapping as selectMajors, so the result must be below
        // bars.
        size_t barOf (size_t i) const { return static_cast<size_t> (lead[i].start / ticksPerBar); }

        // makeJump keeps jumps and jumpsInBar in step but leaves actions alone. Callers that add a
        // major raise actions themselves.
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

                // The test uses 64 bits so that loopTicks - endMargin cannot overflow.
                if (static_cast<int64_t> (onset.start) > static_cast<int64_t> (loopTicks) - endMargin)
                    continue;

                const QuotaRanked ranked { i, contourClass (onset), onset.score, onset.start, onset.pitch, onset.velocity };

                if (onset.action == VisualAction::none || onset.action == VisualAction::collect)
                    promotable.push_back (ranked);
                else if (onset.action == VisualAction::attack)
                    attackList.push_back (ranked);
            }

            // Lowest contour class first, then highest score, earlier start, higher pitch and
            // lower index.
            std::sort (promotable.begin(), promotable.end(), [] (const QuotaRanked& a, const QuotaRanked& b)
            {
                if (a.contourClass != b.contourClass) return a.contourClass < b.contourClass;
                if (a.score != b.score) return a.score > b.score;
                if (a.start != b.start) return a.start < b.start;
                if (a.pitch != b.pitch) return a.pitch > b.pitch;
                return a.onsetIndex < b.onsetIndex;
            });

            // Softest velocity first, then lowest contour class and, unlike promotable, lowest
            // score. Ties then go to the earlier start, higher pitch and lower index.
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

            // The backward scan covers distances below attackSpan. It stops at the first onset
            // that far back, since starts only grow with the index.
            for (size_t j = candidate; j-- > 0;)
            {
                const int32_t distance = start - lead[j].start;

                if (distance >= attackSpan)
                    break;

                // excluded is the onset about to be displaced, so it does not block its
                // replacement. noOnset never matches any index.
                if (j == excluded)
                    continue;

                const VisualAction action = lead[j].action;

                if (distance < majorSpacing && (isMajorAction (action) || action == VisualAction::restPose))
                    return false;

                if (action == VisualAction::attack && distance > 0)
                    return false;
            }

            // The forward scan checks spacing only, so an attack starting after the candidate does
            // not block it.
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
            // lead.size() is an index no onset has, so passing it to isClear excludes nothing.
            const size_t noOnset = lead.size();

            for (const auto& ranked : promotable)
            {
                if (jumps >= quota)
                    return;

                const size_t i = ranked.onsetIndex;
                const size_t bar = barOf (i);
                Onset& onset = lead[i];

                // With oneJumpPerBar set, bars that already hold a jump are skipped.
                if (onset.action == VisualAction::jump || (oneJumpPerBar && jumpsInBar[bar] > 0))
                    continue;

                // A collect is converted in place, with no isClear test and no change to actions.
                if (onset.action == VisualAction::collect)
                {
                    makeJump (i);
                    continue;
                }

                if (onset.action != VisualAction::none)
                    continue;

                // When the bar has room, a none that is not clear is skipped, even when
                // allowDisplace is set.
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

                // The barBegin range holds this bar's onsets, which relies on lead being in time
                // order.
                for (size_t j = barBegin[bar]; j < barBegin[bar + 1]; ++j)
                    if (lead[j].action == VisualAction::collect || lead[j].action == VisualAction::attack)
                        displaceable.push_back (j);

                // Lowest score first, then nearest to the candidate, then later start, then lower
                // index.
                std::sort (displaceable.begin(), displaceable.end(), [this, &onset] (size_t a, size_t b)
                {
                    if (lead[a].score != lead[b].score) return lead[a].score < lead[b].score;
                    const int64_t da = std::abs (static_cast<int64_t> (lead[a].start) - onset.start);
                    const int64_t db = std::abs (static_cast<int64_t> (lead[b].start) - onset.start);
                    if (da != db) return da < db;
                    if (lead[a].start != lead[b].start) return lead[a].start > lead[b].start;
                    return a < b;
                });

                // The first displaceable onset whose removal clears the candidate drops to none,
                // and the candidate takes its slot, so actions[bar] is left unchanged. If no
                // removal clears it, nothing changes.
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
} // namespace

void ensureJumpQuota (std::vector<Onset>& lead, int32_t bars, int32_t loopTicks, int32_t majorsPerBar)
{
    // A temporary object that changes the caller's lead through its reference.
    JumpQuota (lead, bars, loopTicks, majorsPerBar).run();
}
} // namespace plinkton::world::planner_detail
