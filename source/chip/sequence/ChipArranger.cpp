#include "chip/sequence/ChipArranger.h"

#include "generation/Rng.h"

#include <algorithm>
#include <cstdint>

namespace plinkton
{
namespace
{
using generation::Note;
using generation::clampedPitch;
using generation::endOf;
using NoteList = std::vector<Note>;

constexpr int lowestMelodyPitch = 51; // anything lower goes to the bass
constexpr int maxHarmonyPerOnset = 4;
constexpr int drumLength = 180;

enum DrumPitch : uint8_t
{
    kick = 36,
    snare = 38,
    closedHat = 42,
    openHat = 46
};

// Start, then pitch; notes equal in both keep their order.
void sortNotes (NoteList& notes)
{
    std::stable_sort (notes.begin(), notes.end(), generation::startThenPitch);
}

void removeNonPositiveLengths (NoteList& notes)
{
    std::erase_if (notes, [] (const Note& n) { return n.length <= 0; });
}

// Cuts every note that still sounds when the next one starts; a monophonic line never overlaps
// itself.
void cutAtNextStart (NoteList& notes)
{
    for (size_t i = 0; i + 1 < notes.size(); ++i)
        if (endOf (notes[i]) > notes[i + 1].start)
            notes[i].length = notes[i + 1].start - notes[i].start;

    removeNonPositiveLengths (notes);
}

// Index just past the run of notes that start where notes[from] starts.
size_t onsetEnd (const NoteList& notes, size_t from) noexcept
{
    size_t end = from + 1;

    while (end < notes.size() && notes[end].start == notes[from].start)
        ++end;

    return end;
}

// The lowest note of each onset; the other low notes of that onset are dropped.
NoteList arrangeBass (NoteList low)
{
    sortNotes (low);
    NoteList bass;

    for (size_t i = 0; i < low.size(); i = onsetEnd (low, i))
        bass.push_back (low[i]);

    cutAtNextStart (bass);
    return bass;
}

// The highest note of an onset leads unless an earlier note still sounding there is higher.
void splitLeadAndHarmony (NoteList melody, NoteList& lead, NoteList& harmony)
{
    sortNotes (melody);

    // Earlier notes that may still sound; starts only grow, so a note that has ended before one
    // onset has ended for every later one.
    std::vector<size_t> sounding;

    for (size_t begin = 0; begin < melody.size();)
    {
        const size_t end = onsetEnd (melody, begin);
        const int32_t onset = melody[begin].start;

        std::erase_if (sounding, [&] (size_t i) { return endOf (melody[i]) <= onset; });

        for (size_t i = begin; i < end; ++i)
            sounding.push_back (i);

        int highest = 0;

        for (size_t i : sounding)
            highest = std::max (highest, static_cast<int> (melody[i].pitch));

        const bool topLeads = melody[end - 1].pitch >= highest;

        for (size_t i = begin; i < end; ++i)
            (topLeads && i == end - 1 ? lead : harmony).push_back (melody[i]);

        begin = end;
    }
}

// Low lead lines move up an octave so that they sit above the harmony.
void liftLowLead (NoteList& lead)
{
    if (lead.empty())
        return;

    std::vector<int> pitches;

    for (const auto& n : lead)
        pitches.push_back (n.pitch);

    std::sort (pitches.begin(), pitches.end());
    const int median = pitches[pitches.size() / 2];

    if (median <= 63 && pitches.back() <= 96)
        for (auto& n : lead)
            n.pitch = clampedPitch (n.pitch + 12);
}

// Onsets of more than four harmony notes keep their four highest.
void thinHarmony (NoteList& harmony)
{
    NoteList kept;

    for (size_t begin = 0; begin < harmony.size();)
    {
        const size_t end = onsetEnd (harmony, begin);
        const size_t from = end - begin > maxHarmonyPerOnset ? end - maxHarmonyPerOnset : begin;
        kept.insert (kept.end(), harmony.begin() + static_cast<std::ptrdiff_t> (from),
                     harmony.begin() + static_cast<std::ptrdiff_t> (end));
        begin = end;
    }

    harmony = std::move (kept);
}

NoteList drumPattern (const generation::StoredPrint& print, int bars, int styleIndex)
{
    generation::Rng rng (print.seed ^ 0xD8D8D8D8ull);

    const float energy = print.energy;
    const bool sparse = styleIndex == 1 || styleIndex == 3;
    const int firstFillStep = sparse ? 14 : 12;
    const int hatStep = energy >= 0.45f && ! sparse ? 1 : 2;
    constexpr int ghostSteps[4] = { 6, 10, 14, 3 };

    NoteList drums;

    for (int bar = 0; bar < bars; ++bar)
    {
        const int32_t barStart = generation::ticksPerBar * bar;

        auto add = [&] (int32_t offset, DrumPitch pitch, int velocity)
        {
            drums.push_back ({ barStart + offset, drumLength, pitch, static_cast<uint8_t> (velocity) });
        };

        auto addOnStep = [&] (int step, DrumPitch pitch, int velocity)
        {
            add (generation::ticksPerSixteenth * step, pitch, velocity);
        };

        bool fill = bar % 8 == 7;

        if (bar % 8 == 3)
            fill = rng.nextFloat() < 0.6f;

        add (0, kick, 112);

        if (! sparse)
            add (1920, kick, 108);

        if (styleIndex == 2)
        {
            add (480, kick, 96);
            add (2400, kick, 96);
        }

        if (rng.nextFloat() < 0.3f * energy + 0.35f)
            addOnStep (ghostSteps[rng.below (4)], kick, 100);

        if (sparse)
        {
            add (1920, snare, 110);
        }
        else
        {
            add (960, snare, 110);
            add (2880, snare, 106);
        }

        if (fill)
            for (int step = firstFillStep; step < 16; ++step)
                addOnStep (step, snare, step % 2 == 1 ? 96 : 84);

        if (energy > 0.15f)
        {
            for (int step = 0; step < 16; step += hatStep)
            {
                if (fill && step >= 12)
                    continue;

                if (step == 14)
                {
                    if (rng.nextFloat() < 0.3f)
                        addOnStep (step, openHat, 84);
                    else
                        addOnStep (step, closedHat, 56);
                }
                else
                {
                    addOnStep (step, closedHat, step % 4 == 0 ? 74 : 56);
                }
            }
        }
    }

    sortNotes (drums);
    return drums;
}

void cutToLoop (NoteList& notes, int64_t loopEnd)
{
    for (auto& n : notes)
        if (endOf (n) > loopEnd)
            n.length = static_cast<int32_t> (std::max<int64_t> (loopEnd - n.start, 1));

    std::erase_if (notes, [&] (const Note& n) { return n.start >= loopEnd || n.length <= 0; });
    sortNotes (notes);
}
} // namespace

ChipArrangement ChipArranger::arrange (const generation::StoredPrint& print, bool drums, int styleIndex)
{
    // The stored notes carry the print's octave shift; arrange them at their generated octave so
    // that the lane split and the lead's octave do not depend on the shift, and put it back last.
    const int shift = print.octaveShift > 0 ? 12 : (print.octaveShift < 0 ? -12 : 0);

    NoteList notes = print.notes;

    if (shift != 0)
        for (auto& n : notes)
            n.pitch = clampedPitch (n.pitch - shift);

    ChipArrangement result;
    result.bars = print.bars > 0 ? print.bars : 8;
    const int64_t loopEnd = static_cast<int64_t> (result.bars) * generation::ticksPerBar;

    NoteList low, melody;

    for (const auto& n : notes)
        if (generation::isValidNote (n))
            (n.pitch < lowestMelodyPitch ? low : melody).push_back (n);

    auto& [lead, harmony, bass, drumLane] = result.lanes;

    bass = arrangeBass (std::move (low));
    splitLeadAndHarmony (std::move (melody), lead, harmony);
    cutAtNextStart (lead);
    liftLowLead (lead);
    thinHarmony (harmony);

    if (drums)
        drumLane = drumPattern (print, result.bars, styleIndex);

    for (auto& lane : result.lanes)
        cutToLoop (lane, loopEnd);

    if (shift != 0)
        for (auto* lane : { &lead, &harmony, &bass })
            for (auto& n : *lane)
                n.pitch = clampedPitch (n.pitch + shift);

    return result;
}
} // namespace plinkton
