#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace plinkton::corpus
{
// The musical rules of one style: everything that makes its sources sound like that style. The
// composer is the same for every style; to change how a style sounds, change its rules.
//
// Harmonic plans give one chord per half bar as scale degrees '1'..'7' (the triad on that degree of
// the source's key and mode). A source's eight bars are A (bars 0-1), A' (2-3), B (4-5) and A''
// (6-7): A is an opening, A' repeats the opening's first bar and ends on a half cadence, B is a
// contrast and A'' repeats the opening's first bar again and closes with a final cadence.
//
// Every source is composed for one place on the two level axes the generator steers by
// (complexity = distinct sixteenth positions of the bar used by any onset / 16, energy = notes per
// beat / 3). Complexity chooses how many onset positions the source may use: the first
// `positions[tier]` entries of the style's `slotRank`, so a plain source keeps to the style's main
// beats and a complex one adds its syncopations. Energy chooses the texture (bass and harmony
// patterns and voices) and how many lead notes fill the bars, up to the source's note target.
//
// Rhythm patterns are one bar of sixteenths, 16 characters: an onset symbol starts a note, '-'
// holds the note before it one more sixteenth and '.' is a silent sixteenth. Onsets on positions
// outside the source's allowed positions are left out (a bass note before them holds on).
//   bass onsets:  'R' chord root, 'F' fifth, 'T' third, 'P' the key's tonic (pedal), 'A' a scale
//                 step leading into the next chord's root
//   harmony:      'x' a chord of the texture's voice count
// Lead onsets are drawn from the allowed positions; their figures:
//   'x' a free melodic note (a chord tone on the beat), 'r' the next step of a scale run, 'p' the
//   previous pitch again, 'c' the next chord tone in the line's direction (arpeggio)
struct StyleRules
{
    const char* id = "";
    const char* name = "";
    int minorPerKey = 0;    // of the four sources per key, how many are in minor
    int previewTempo = 120; // beats per minute of the MIDI previews

    std::vector<const char*> openings;       // bars 0-1: four half-bar chords
    std::vector<const char*> halfCadences;   // bar 3: two half-bar chords
    std::vector<const char*> contrasts;      // bars 4-5: four half-bar chords
    std::vector<const char*> finalCadences;  // bar 7: two half-bar chords, ending on '1'

    // Onset positions 0..15 of the bar as hexadecimal digits, from the style's most to its least
    // characteristic; starts with 0 and 8 (every bar starts, every cadence lands on the third beat).
    const char* slotRank = "084c2a6e193b5d7f";
    int positions[3] = { 4, 8, 12 };          // allowed positions at complexity tier low, middle, high

    // Lead figures: an onset one sixteenth after the one before is a `fastFigure`; any other onset
    // is a `figure` with `figureChance` percent, else a free note.
    char fastFigure = 'x';
    char figure = 'x';
    int figureChance = 0;
    int leadLongest = 16;                     // longest written lead note, sixteenths

    // Textures per energy tier (low, middle, high).
    std::vector<const char*> bassPatterns[3];
    std::vector<const char*> harmonyPatterns[3];
    int harmonyVoices[3] = { 1, 2, 2 };

    // Articulation: percentage of the written length that sounds; the gap is at most a sixteenth.
    int leadGate = 90;
    int bassGate = 90;
    int harmonyGate = 90;

    // Register (MIDI pitches). The lead wanders around its home; harmony stays below the lead.
    int leadLow = 60;
    int leadHigh = 79;
    int leadHome = 67;
    int harmonyLow = 56;
    int harmonyHigh = 69;

    // Melodic walk: chances (percent) of repeating the pitch, stepping, or leaping a third to a
    // fifth (`leapSpan` steps at most); a leap is answered by a step the other way.
    int repeatChance = 15;
    int stepChance = 60;
    int leapSpan = 4;

    int accent = 100; // strength of the metric accents, percent
};

// The six styles of the corpus, in the order the arranger relies on.
const std::vector<StyleRules>& corpusStyles();

// Mistakes in a rules table (malformed rhythms or plans); empty when the table is sound.
juce::StringArray problemsOfRules (const StyleRules& rules);
} // namespace plinkton::corpus
