/*
 * Holds the seven motif mutation operators and the dispatcher that runs one of them. Each operator
 * edits the motif in place and draws from the shared Rng a fixed number of times, so the whole
 * draw sequence depends only on the seed and the motif's size. Pitch moves go through scale steps
 * or whole octaves and are clamped to 0..127. Time moves keep every start within the two-bar
 * window.
 */
#include "generation/MutationOps.h"

#include "generation/Scale.h"

#include <algorithm>

namespace plinkton::generation
{
namespace
{
    // The latest start that still leaves a sixteenth before the motif's end.
    constexpr int lastSixteenth = motifTicks - ticksPerSixteenth;

    // scale::step counts scale degrees in the request's key and mode; the result is then clamped
    // to the MIDI range.
    void stepNote (Note& note, int steps, const GenerationRequest& request) noexcept
    {
        note.pitch = clampedPitch (scale::step (note.pitch, steps, request.key, request.minor));
    }

    // Callers rule out an empty motif first, so the drawn index is always a valid element.
    size_t drawIndex (Rng& rng, const Motif& motif) noexcept
    {
        return static_cast<size_t> (rng.below (motif.size()));
    }
} // namespace

void opFinalNoteShift (Motif& motif, Rng& rng, const GenerationRequest& request)
{
    const int last = finalNoteIndex (motif);

    if (last < 0)
        return;

    stepNote (motif[static_cast<size_t> (last)], rng.coin() ? -1 : 1, request);
}

void opDropOnset (Motif& motif, Rng& rng, const GenerationRequest&)
{
    // A drop never leaves fewer than four notes.
    if (motif.size() < 5)
        return;

    motif.erase (motif.begin() + static_cast<std::ptrdiff_t> (drawIndex (rng, motif)));
}

void opExtendFinal (Motif& motif, Rng&, const GenerationRequest&)
{
    const int last = finalNoteIndex (motif);

    if (last < 0)
        return;

    auto& note = motif[static_cast<size_t> (last)];
    // max keeps a note that already reaches further. For example, start 7200 and length 100
    // becomes length 240, ending at 7440.
    note.length = std::max (note.length, lastSixteenth - note.start);
}

void opRotateRhythm (Motif& motif, Rng& rng, const GenerationRequest&)
{
    const int shift = rng.coin() ? 2 * ticksPerQuarter : ticksPerQuarter;

    for (auto& note : motif)
    {
        const int bar = note.start / ticksPerBar;
        // Example: start 3000 in bar 0 with a shift of 1920 gives (3000 + 1920) % 3840 = 1080, so
        // the note wraps to the bar's start.
        const int position = (note.start - ticksPerBar * bar + shift) % ticksPerBar;
        note.start = ticksPerBar * bar + position;
        // With the position at 1080, the length is cut to at most 2760, so the note ends at the
        // bar line and never crosses into the next bar.
        note.length = std::min (note.length, ticksPerBar - position);
    }

    // Stable, so that notes with equal starts keep their order whatever the standard library.
    std::stable_sort (motif.begin(), motif.end(),
                      [] (const Note& a, const Note& b) { return a.start < b.start; });
}

void opDiatonicTranspose (Motif& motif, Rng& rng, const GenerationRequest& request)
{
    const int steps = rng.coin() ? -1 : 1;

    for (auto& note : motif)
        stepNote (note, steps, request);
}

void opOctaveShiftOneNote (Motif& motif, Rng& rng, const GenerationRequest&)
{
    if (motif.empty())
        return;

    auto& note = motif[drawIndex (rng, motif)];
    note.pitch = clampedPitch (note.pitch + (rng.coin() ? -12 : 12));
}

void opAddOnset (Motif& motif, Rng& rng, const GenerationRequest&)
{
    if (motif.empty())
        return;

    const Note source = motif[drawIndex (rng, motif)];
    // One to three sixteenths, which is 240, 480 or 720 ticks.
    const int sixteenths = static_cast<int> (rng.below (3)) + 1;

    Note repeat = source;
    // Example: a source at 7400 plus 720 gives 8120, clamped to 7440; the next line then caps the
    // length at 7680 - 7440 = 240.
    repeat.start = std::min (source.start + ticksPerSixteenth * sixteenths, lastSixteenth);
    repeat.length = std::min (source.length, motifTicks - repeat.start);
    motif.push_back (repeat);
}

void mutateMotif (Motif& motif, Rng& rng, const GenerationRequest& request)
{
    // The operator index is drawn before the operator's own draws, from the same stream.
    const auto index = static_cast<size_t> (rng.below (mutationOps.size()));
    mutationOps[index] (motif, rng, request);
}
} // namespace plinkton::generation
