/*
 * Turns a candidate's raw note list into a playable loop through five passes run in a fixed order
 * by runNotePasses. Only the velocity pass draws from the Rng, once per note in list order. The
 * bass and downbeat passes append notes built by bassNoteFor from what soundingIn finds in a bar.
 * repair runs last and re-sorts, de-duplicates and trims everything the earlier passes left or
 * added.
 */
#include "generation/NotePasses.h"

#include "generation/CandidateGates.h"
#include "generation/Scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace plinkton::generation
{
namespace
{
    constexpr int sectionTicks = 2 * ticksPerBar;
    // Ends a sixteenth before the next bar line, so a bass note added at one bar never sounds in
    // the next.
    constexpr int bassLength = ticksPerBar - ticksPerSixteenth;
    constexpr int quietLoudness = 84; // what a bar counts as when nothing sounds in it
    // foldIntoRange keeps pitches in 36..84; bassNoteFor also builds its octave on the lowest
    // pitch.
    constexpr int lowestPitch = 36;
    constexpr int highestPitch = 84;
    constexpr size_t maxNotesPerOnset = 6;

    // Half-open overlap test. endOf works in 64 bits, so a huge start plus length cannot overflow.
    bool soundsIn (const Note& note, int64_t from, int64_t to) noexcept
    {
        return note.start < to && endOf (note) > from;
    }

    bool soundsAt (const Note& note, int64_t tick) noexcept
    {
        return note.start <= tick && tick < endOf (note);
    }

    // Rounds half away from zero into lo..hi. Clamping first gives the same integer for every finite
    // value and keeps lroundf away from values it cannot represent.
    int roundedInto (float value, int lo, int hi) noexcept
    {
        // The negated comparison also sends NaN to lo, since every comparison with NaN is false.
        if (! (value >= static_cast<float> (lo)))
            return lo;

        return static_cast<int> (std::lroundf (std::min (value, static_cast<float> (hi))));
    }

    // The lowest pitch and the highest velocity among the notes sounding in [from, to).
    struct Sounding
    {
        bool any = false;
        int lowest = 0;
        int loudest = 0;
    };

    Sounding soundingIn (const std::vector<Note>& notes, int64_t from, int64_t to) noexcept
    {
        Sounding result;

        for (const auto& note : notes)
        {
            if (! soundsIn (note, from, to))
                continue;

            // The first sounding note seeds both values; later notes only lower the pitch or raise
            // the velocity.
            result.lowest = result.any ? std::min (result.lowest, static_cast<int> (note.pitch)) : note.pitch;
            result.loudest = result.any ? std::max (result.loudest, static_cast<int> (note.velocity)) : note.velocity;
            result.any = true;
        }

        return result;
    }

    void snapIntoScale (Note& note, const GenerationRequest& request) noexcept
    {
        // Lowers by one semitone at most. Pitch 0 is skipped because it cannot go lower.
        if (note.pitch > 0 && ! scale::inScale (note.pitch, request.key, request.minor))
            --note.pitch;
    }

    void foldIntoRange (Note& note) noexcept
    {
        int pitch = note.pitch;

        // Octave steps keep the pitch class. For example, 30 becomes 42, and 100 becomes 88 and
        // then 76.
        while (pitch < lowestPitch)
            pitch += 12;

        while (pitch > highestPitch)
            pitch -= 12;

        note.pitch = static_cast<uint8_t> (pitch);
    }

    // Of each run of notes with equal start and pitch, keeps the first.
    void removeDuplicates (std::vector<Note>& notes)
    {
        // std::unique only merges neighbours, so this relies on repair's sort by start and pitch.
        const auto last = std::unique (notes.begin(), notes.end(), [] (const Note& a, const Note& b)
                                        { return a.start == b.start && a.pitch == b.pitch; });
        notes.erase (last, notes.end());
    }

    // A note that still sounds when the next note of its pitch starts ends there.
    void cutSamePitchOverlaps (std::vector<Note>& notes) noexcept
    {
        // The pointers stay valid because nothing is added or erased during this loop. The start
        // order makes each stored pointer the earlier note of its pitch.
        std::array<Note*, 128> previous {};

        for (auto& note : notes)
        {
            if (auto* before = previous[note.pitch]; before != nullptr && endOf (*before) > note.start)
                before->length = note.start - before->start;

            previous[note.pitch] = &note;
        }
    }

    // In each onset of more than six notes, the quietest go first (the earliest of equals).
    void limitPolyphony (std::vector<Note>& notes)
    {
        // Runs of equal starts are contiguous only because the list is sorted by start.
        for (size_t first = 0; first < notes.size();)
        {
            size_t end = first;

            while (end < notes.size() && notes[end].start == notes[first].start)
                ++end;

            while (end - first > maxNotesPerOnset)
            {
                // min_element returns the first of equal minima, so among equally quiet notes the
                // earliest in the list is removed.
                const auto quietest = std::min_element (notes.begin() + static_cast<std::ptrdiff_t> (first),
                                                        notes.begin() + static_cast<std::ptrdiff_t> (end),
                                                        [] (const Note& a, const Note& b) { return a.velocity < b.velocity; });
                notes.erase (quietest);
                // The erase shifts the remaining notes left, so the run's end moves back by one.
                --end;
            }

            first = end;
        }
    }
} // namespace

int upperMedian (std::vector<int> values, int whenEmpty)
{
    if (values.empty())
        return whenEmpty;

    // Example: {60, 64, 67, 72} has size 4, so index 2 is selected and the result is 67.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

int upperMedian (const std::vector<Note>& notes, uint8_t Note::*field, int whenEmpty)
{
    std::vector<int> values;
    values.reserve (notes.size());

    for (const auto& note : notes)
        values.push_back (note.*field);

    return upperMedian (std::move (values), whenEmpty);
}

Note bassNoteFor (int pitch, int loudness, int start) noexcept
{
    // Example: pitch 64 with loudness 50 gives pitch 36 + 4 = 40 and velocity min(max(84, 50),
    // 122) - 4 = 80.
    return { start, bassLength, static_cast<uint8_t> (lowestPitch + pitch % 12),
             static_cast<uint8_t> (std::min (std::max (quietLoudness, loudness), 122) - 4) };
}

void velocityPass (std::vector<Note>& notes, Rng& rng, float jitter)
{
    if (notes.empty())
        return;

    const int median = upperMedian (notes, &Note::velocity);

    for (auto& note : notes)
    {
        // Half the distance from the median, clamped to ±14. For example, velocity 120 with a
        // median of 90 gives an offset of 15, which becomes 14, so the velocity is 114.
        const auto offset = std::lroundf (static_cast<float> (note.velocity - median) * 0.5f);
        note.velocity = static_cast<uint8_t> (100 + std::clamp (offset, -14L, 14L));
    }

    for (auto& note : notes)
    {
        // A draw is taken even when jitter is 0, so the number of draws depends only on the note
        // count.
        const float u = rng.nextFloat();
        const float humanised = static_cast<float> (note.velocity) + (2.0f * u - 1.0f) * jitter * 8.0f;
        note.velocity = static_cast<uint8_t> (roundedInto (humanised, 1, 127));
    }
}

int registerTarget (const StyleModel& model) noexcept
{
    constexpr int bins = 11;
    // Starting at bin 5 and replacing only on a strictly larger value lets bin 5 win every tie it
    // is in; other ties go to the lower bin.
    int best = 5;

    for (int b = 0; b < bins; ++b)
        if (model[static_cast<size_t> (StyleModel::registers + b)] > model[static_cast<size_t> (StyleModel::registers + best)])
            best = b;

    // Bin b covers pitches 12b..12b+11, and its middle is 12b + 6; bin 5 gives 66.
    return 12 * best + 6;
}

void registerPass (std::vector<Note>& notes, const StyleModel* model)
{
    if (notes.empty() || model == nullptr)
        return;

    const int median = upperMedian (notes, &Note::pitch);
    // Example: a target of 66 and a median of 40 give 26 / 12 ≈ 2.17, which rounds to 2 octaves,
    // so every note moves up 24.
    const auto octaves = std::lround (static_cast<double> (registerTarget (*model) - median) / 12.0);

    if (octaves == 0)
        return;

    for (auto& note : notes)
        note.pitch = clampedPitch (note.pitch + 12 * static_cast<int> (octaves));
}

void guaranteeBassline (std::vector<Note>& notes, int bars)
{
    // With an odd bar count, the last section's second bar lies at the loop end; any note added
    // there is removed later by repair.
    for (int64_t section = 0; section < bars; section += 2)
    {
        const int64_t lo = section * ticksPerBar;
        const int64_t hi = lo + sectionTicks;

        if (! sectionLacksBass (notes, lo))
            continue;

        const auto firstBar = soundingIn (notes, lo, lo + ticksPerBar);

        // The bass takes the pitch class of the bar's lowest sounding note and a velocity derived
        // from its loudest note.
        if (firstBar.any)
            notes.push_back (bassNoteFor (firstBar.lowest, firstBar.loudest, static_cast<int> (lo)));

        // The first bar's bass note ends before the second bar, so this scan sees only what was
        // there; with nothing sounding the second bar repeats the first bar's bass pitch.
        const auto secondBar = soundingIn (notes, lo + ticksPerBar, hi);

        if (secondBar.any)
            notes.push_back (bassNoteFor (secondBar.lowest, secondBar.loudest, static_cast<int> (lo + ticksPerBar)));
        else if (firstBar.any)
            notes.push_back (bassNoteFor (notes.back().pitch, 0, static_cast<int> (lo + ticksPerBar)));
    }

    // Restores canonical order after the appends. downbeatPass scans the whole list, so it does
    // not depend on this order.
    std::stable_sort (notes.begin(), notes.end(), startThenPitch);
}

void downbeatPass (std::vector<Note>& notes, int bars)
{
    int last = -1; // lowest pitch of the most recent bar in which something sounded

    for (int64_t bar = 0; bar < bars; ++bar)
    {
        const int64_t barStart = bar * ticksPerBar;
        const int64_t barEnd = barStart + ticksPerBar;

        // This also counts a note held over from the previous bar across the bar line.
        const bool covered = std::any_of (notes.begin(), notes.end(), [&] (const Note& n) { return soundsAt (n, barStart); });
        const auto sounding = soundingIn (notes, barStart, barEnd);

        // last is updated before the covered check, so covered bars also feed later silent bars.
        if (sounding.any)
            last = sounding.lowest;

        bool startsInBar = false;
        int64_t first = barEnd;

        for (const auto& note : notes)
        {
            if (note.start >= barStart && note.start < barEnd)
            {
                startsInBar = true;
                first = std::min<int64_t> (first, note.start);
            }
        }

        if (covered)
            continue;

        // If nothing is covering the bar line and nothing starts in the bar, then nothing sounds
        // in the bar at all.
        if (startsInBar)
        {
            // The bar's first onset moves to the bar line and still ends where it ended.
            for (auto& note : notes)
            {
                // Every note sharing the first onset moves, so a chord stays together. For
                // example, an onset at 480 in bar 0 moves to 0 and gains 480 ticks of length.
                if (note.start == first)
                {
                    note.length += static_cast<int32_t> (first - barStart);
                    note.start = static_cast<int32_t> (barStart);
                }
            }
        }
        else if (last > 0)
        {
            notes.push_back (bassNoteFor (last, quietLoudness, static_cast<int> (barStart)));
        }
    }
}

void repair (std::vector<Note>& notes, int bars, const GenerationRequest& request)
{
    for (auto& note : notes)
    {
        // Snapping comes before folding; folding by octaves keeps the pitch class, so a note
        // already in the scale stays in it.
        snapIntoScale (note, request);
        foldIntoRange (note);
    }

    // Longest first among equal starts and pitches, so that removing duplicates keeps the longest.
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b)
                      {
                          if (a.start != b.start)
                              return a.start < b.start;

                          if (a.pitch != b.pitch)
                              return a.pitch < b.pitch;

                          return a.length > b.length;
                      });

    // Needs the sort above, which places duplicates next to each other with the longest first.
    removeDuplicates (notes);
    cutSamePitchOverlaps (notes);

    const int64_t loopEnd = static_cast<int64_t> (bars) * ticksPerBar;

    for (auto& note : notes)
        if (endOf (note) > loopEnd)
            note.length = static_cast<int32_t> (loopEnd - note.start);

    // This drops zero-length notes left by overlap cuts, as well as any note starting outside the
    // loop, such as a bass note added at the loop end.
    std::erase_if (notes, [loopEnd] (const Note& n) { return n.start < 0 || n.start >= loopEnd || n.length <= 0; });
    // Works on the list that is still sorted after the erase, which limitPolyphony's run detection
    // requires.
    limitPolyphony (notes);
}

void runNotePasses (std::vector<Note>& notes, Rng& rng, const GenerationRequest& request, const StyleModel* model)
{
    // The register pass runs before the bass pass, so added bass notes are not shifted by octaves.
    // repair runs last because the passes before it append notes and move pitches.
    velocityPass (notes, rng, request.jitter);
    registerPass (notes, model);
    guaranteeBassline (notes, request.bars);
    downbeatPass (notes, request.bars);
    repair (notes, request.bars, request);
}
} // namespace plinkton::generation
