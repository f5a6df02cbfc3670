/*
 * Measures a composed source and checks it against what the generator relies on. problemsOfSource
 * merges the voices into one note list and hands it, with the source, to checkNotes, checkVoices
 * and checkBarsAndWindows. Each check appends plain-text messages to one shared list rather than
 * stopping, so a source can report many problems and the same kind repeatedly. windowsOf,
 * complexityLevelOf and energyLevelOf compute the figures compared with the header's limits, and
 * sharedNgrams compares two sources' n-gram sets.
 */
#include "SourceChecks.h"

#include "Diatonic.h"

#include "generation/NotePasses.h"
#include "generation/StyleModel.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

namespace plinkton::corpus
{
using generation::Note;

namespace
{
    constexpr int barTicks = generation::ticksPerBar;
    constexpr int lowLine = 50; // the generator's bass register: pitch 50 and below

    // Half-open: a note at 0 of length 4 sounds at ticks 0 to 3, not at 4.
    bool sounds (const Note& note, int tick) noexcept { return note.start <= tick && tick < note.start + note.length; }

    bool overlaps (const Note& a, const Note& b) noexcept
    {
        // Also half-open, so a note ending exactly where the other starts does not overlap it.
        return a.start < b.start + b.length && b.start < a.start + a.length;
    }

    void checkMonophonic (const std::vector<Note>& voice, const char* name, juce::StringArray& problems)
    {
        // Only neighbours are compared, so the voice is taken in start order; a note may end
        // exactly on the next onset.
        for (size_t i = 0; i + 1 < voice.size(); ++i)
            if (voice[i].start + voice[i].length > voice[i + 1].start)
                problems.add (juce::String (name) + " overlaps itself at " + juce::String (voice[i + 1].start));
    }

    // Ranges, scale, simultaneous seconds and crowding of the whole note list.
    void checkNotes (const ComposedSource& source, const std::vector<Note>& notes, juce::StringArray& problems)
    {
        const Diatonic scale { source.key, source.minor };
        std::map<int, std::vector<int>> onsets;

        for (const auto& n : notes)
        {
            // A note must lie wholly within 0..sourceTicks and last at least one tick.
            if (n.start < 0 || n.length < 1 || n.start + n.length > sourceTicks)
                problems.add ("note outside the loop at " + juce::String (n.start));

            if (n.pitch < lowestPitch || n.pitch > highestPitch)
                problems.add ("pitch " + juce::String (n.pitch) + " out of range");

            if (n.velocity < velocityLowest || n.velocity > velocityHighest)
                problems.add ("velocity " + juce::String (n.velocity) + " out of range");

            if (! scale.contains (n.pitch))
                problems.add ("pitch " + juce::String (n.pitch) + " outside the key");

            // Onsets are grouped by exact start tick across all voices together.
            onsets[n.start].push_back (n.pitch);
        }

        for (const auto& [start, pitches] : onsets)
        {
            if (static_cast<int> (pitches.size()) > maxNotesPerOnset)
                problems.add ("more than " + juce::String (maxNotesPerOnset) + " notes at " + juce::String (start));

            // Every pair within two semitones adds its own message, unisons included.
            for (size_t i = 0; i < pitches.size(); ++i)
                for (size_t j = i + 1; j < pitches.size(); ++j)
                    if (std::abs (pitches[i] - pitches[j]) <= 2)
                        problems.add ("a second or unison struck together at " + juce::String (start));
        }
    }

    // The voices' registers and their order: bass below the line, lead above the harmony.
    void checkVoices (const ComposedSource& source, juce::StringArray& problems)
    {
        for (const auto& n : source.bass)
            if (n.pitch > bassHighest)
                problems.add ("bass pitch " + juce::String (n.pitch) + " too high");

        for (const auto* voice : { &source.lead, &source.harmony })
            for (const auto& n : *voice)
                if (n.pitch < upperLowest)
                    problems.add ("upper pitch " + juce::String (n.pitch) + " too low");

        checkMonophonic (source.bass, "bass", problems);
        checkMonophonic (source.lead, "lead", problems);

        // A bass onset passes only when a lead or harmony note starts on the same tick.
        std::set<int> upperOnsets;

        for (const auto* voice : { &source.lead, &source.harmony })
            for (const auto& n : *voice)
                upperOnsets.insert (n.start);

        for (const auto& n : source.bass)
            if (upperOnsets.count (n.start) == 0)
                problems.add ("bass onset alone at " + juce::String (n.start));

        // Equal pitch counts as above, and the test applies only while the two notes sound
        // together.
        for (const auto& h : source.harmony)
            for (const auto& l : source.lead)
                if (overlaps (h, l) && h.pitch >= l.pitch)
                    problems.add ("harmony above the lead at " + juce::String (h.start));
    }

    // Every bar starts sounding; every two-bar window is full, has its bass and sits near the
    // register centre.
    void checkBarsAndWindows (const std::vector<Note>& notes, juce::StringArray& problems)
    {
        for (int bar = 0; bar < sourceBars; ++bar)
        {
            const int downbeat = bar * barTicks;
            // The onset may fall anywhere in the bar, but something, possibly a note held over
            // from the bar before, must sound on the downbeat tick itself.
            const bool onset = std::any_of (notes.begin(), notes.end(), [&] (const Note& n)
                                            { return n.start >= downbeat && n.start < downbeat + barTicks; });
            const bool sounding = std::any_of (notes.begin(), notes.end(), [&] (const Note& n) { return sounds (n, downbeat); });

            if (! onset || ! sounding)
                problems.add ("bar " + juce::String (bar) + " is silent on its downbeat");
        }

        for (const auto& window : windowsOf (notes))
        {
            const juce::String where = "window at bar " + juce::String (window.firstBar);

            if (window.noteCount < minWindowNotes)
                problems.add (where + " has too few notes");

            if (window.bassCoverage < minBassCoverage)
                problems.add (where + " has too little bass");

            if (window.upperMedian < windowMedianLowest || window.upperMedian > windowMedianHighest)
                problems.add (where + " centres on " + juce::String (window.upperMedian));
        }
    }
} // namespace

std::vector<WindowFigures> windowsOf (const std::vector<Note>& notes)
{
    std::vector<WindowFigures> windows;

    // Windows start at every bar that leaves two full bars, so there are sourceBars - 1 of them.
    for (int first = 0; first + 2 <= sourceBars; ++first)
    {
        const int lo = first * barTicks, hi = lo + 2 * barTicks;
        std::vector<int> pitches;
        int64_t low = 0;

        for (const auto& n : notes)
        {
            // A note counts toward the window's pitches only by its start, but bass time counts by
            // overlap.
            if (n.start >= lo && n.start < hi)
                pitches.push_back (n.pitch);

            if (n.pitch <= lowLine)
                low += std::max (0, std::min (hi, n.start + n.length) - std::max (lo, n.start));
        }

        const auto count = static_cast<int> (pitches.size());
        windows.push_back ({ first, count, static_cast<float> (low) / static_cast<float> (hi - lo),
                             generation::upperMedian (std::move (pitches)) });
    }

    return windows;
}

float complexityLevelOf (const std::vector<Note>& notes)
{
    std::set<int> slots;

    for (const auto& n : notes)
        slots.insert (generation::onsetSlot (n.start));

    // Onsets only on the four beats of every bar fill 4 slots, giving 0.25.
    return static_cast<float> (slots.size()) / 16.0f;
}

float energyLevelOf (const std::vector<Note>& notes, int bars)
{
    // Notes per beat over 3, capped at 1: 48 notes over 8 bars give 48 / 32 / 3 = 0.5.
    return std::min (1.0f, static_cast<float> (notes.size()) / static_cast<float> (bars * 4) / 3.0f);
}

juce::StringArray problemsOfSource (const ComposedSource& source)
{
    juce::StringArray problems;
    const auto notes = source.notes();

    // Only adjacent notes of the merged list are compared for repeats.
    for (size_t i = 0; i + 1 < notes.size(); ++i)
        if (notes[i].start == notes[i + 1].start && notes[i].pitch == notes[i + 1].pitch)
            problems.add ("the same pitch twice at " + juce::String (notes[i].start));

    checkNotes (source, notes, problems);
    checkVoices (source, problems);
    checkBarsAndWindows (notes, problems);

    // A level of 1 cannot be told apart from anything denser.
    if (complexityLevelOf (notes) >= 1.0f)
        problems.add ("onsets on every sixteenth");

    // The energy level reaching 1, tested in integers: sourceBars * 4 beats times 3 notes.
    if (static_cast<int> (notes.size()) >= sourceBars * 4 * 3)
        problems.add ("energy level reaches 1");

    return problems;
}

float sharedNgrams (const generation::NgramSet& a, const generation::NgramSet& b)
{
    // Returning early avoids dividing by zero.
    if (a.empty())
        return 0.0f;

    size_t shared = 0;

    // Each hash of a adds b's count of it.
    for (const auto hash : a)
        shared += b.count (hash);

    return static_cast<float> (shared) / static_cast<float> (a.size());
}
} // namespace plinkton::corpus
