#pragma once

// Internal to the musical visual planner (MusicalVisualPlanner.cpp, MusicalVisualPlannerOnsets.cpp,
// MusicalVisualPlannerMajors.cpp): its constants, the onset record and the stages that plan() runs
// in turn. Nothing outside source/world/level/plan/ includes this header.

#include "world/level/plan/MusicalVisualPlanner.h"

#include <cstdint>
#include <vector>

namespace plinkton::world::planner_detail
{
using generation::Note;

// Musical time, in ticks.
inline constexpr int32_t ticksPerQuarter = 960;
inline constexpr int32_t ticksPerBar = 3840;

// The planner's constants (ticks unless said otherwise).
inline constexpr int32_t mergeWindow = 30;     // a note joins an onset within 30 ticks of its first note
inline constexpr int32_t onsetCap = 255;       // largest count and event weight
inline constexpr int32_t accentFloor = 100;    // accent threshold when the median lies below the limit
inline constexpr int32_t medianLimit = 95;
inline constexpr int32_t accentOffset = 6;     // threshold = median + 6 from the limit on
inline constexpr int32_t longNote = 960;       // a lead onset this long is an attack
inline constexpr int32_t collectLength = 480;  // a collect lasts at most this
inline constexpr int32_t leap = 5;             // a rise of 5 semitones or more rules a collect out
inline constexpr int32_t holdGap = 1920;       // gap after an onset that makes it a hold
inline constexpr int32_t restGap = 2880;       // gap that makes a rest pose
inline constexpr float restEnergy = 0.3f;      // rest poses only from this energy up (single precision)
inline constexpr int32_t majorSpacing = 480;   // least distance between two majors, or a major and a rest pose
inline constexpr int32_t attackSpan = 960;     // no other major may start within this after an attack
inline constexpr int32_t endMargin = 481;      // majors and jump promotions start at most at loop ticks - 481
inline constexpr int32_t jumpQuotaCap = 6;
inline constexpr int32_t bassDistance = 240;   // a bass onset closer than this to a lead action is no accent
inline constexpr double densityUnit = 0.5;     // density = actions / (loopQuarters x 0.5)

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

inline bool isMajorAction (VisualAction action) noexcept
{
    return action == VisualAction::jump || action == VisualAction::collect || action == VisualAction::attack;
}

// The contour class of jump promotion: 0 a peak, 1 rising but no peak, 2 otherwise.
inline int32_t contourClass (const Onset& onset) noexcept
{
    return onset.peak ? 0 : (onset.rising ? 1 : 2);
}

// ---- Onsets and lead analysis (MusicalVisualPlannerOnsets.cpp) ----

// The onsets of one lane: notes within the merge window of an onset's first note join it; the pitch
// is the highest of them, or the lowest with lowestPitch (drums).
std::vector<Onset> mergeOnsets (const std::vector<generation::Note>& notes, int32_t loopTicks, bool lowestPitch);

// Marks the lead's candidates, peaks and rising onsets, their scores and first actions.
void analyseLead (std::vector<Onset>& lead);

// Holds after long gaps and rest poses over longer ones (from the rest energy up).
void markHoldsAndRests (std::vector<Onset>& lead, int32_t loopTicks, float energy);

// The last lead onset before each bar line closes a phrase there when it ends near the line.
void markBarLineHolds (std::vector<Onset>& lead, int32_t bars, int32_t loopTicks);

// Bass onsets away from every lead major become bass accents.
void markBassAccents (std::vector<Onset>& bass, const std::vector<Onset>& lead);

// ---- Majors and the jump quota (MusicalVisualPlannerMajors.cpp) ----

// Keeps the best-ranked majors of each bar, at most majorsPerBar, spaced apart.
void selectMajors (std::vector<Onset>& lead, int32_t bars, int32_t loopTicks, int32_t majorsPerBar);

// Promotes lead onsets to jumps until the loop holds its jump quota, where it can.
void ensureJumpQuota (std::vector<Onset>& lead, int32_t bars, int32_t loopTicks, int32_t majorsPerBar);
} // namespace plinkton::world::planner_detail
