/*
 * Defines the six built-in styles and a validator for any StyleRules. Each style function fills a
 * default StyleRules with text-coded material: harmonic plans as strings of scale-degree digits,
 * one per half bar, and rhythms as sixteen-character strings of onsets, holds ('-') and rests
 * ('.'), plus numeric ranges and chances. corpusStyles builds the six once, in a fixed order that
 * gives each its style index. problemsOfRules checks the lengths, alphabets and ranges of those
 * fields and returns messages prefixed by the style id, empty when all hold.
 */
#include "StyleRules.h"

#include <cstring>

namespace plinkton::corpus
{
namespace
{
    StyleRules overworld()
    {
        // Bright and bouncy: major, dotted lead figures (a long note and a short one before the
        // beat) with short, detached notes, a root-fifth bass that skips, after-beat chord stabs.
        StyleRules r;
        r.id = "overworld";
        r.name = "Overworld";
        // Under problemsOfRules, 0 admits degrees 1 to 6 in plans and 4 admits 1 and 3 to 7; any
        // value in between admits only 1 and 3 to 6.
        r.minorPerKey = 0;
        r.previewTempo = 144;
        // Four digits, one scale degree per half bar: "1155" keeps degree 1 for the first two half
        // bars, then degree 5 for the next two.
        r.openings = { "1155", "1166", "1145", "1564", "1425", "1162" };
        r.halfCadences = { "25", "45", "55", "15" };
        r.contrasts = { "4411", "4455", "6655", "6644", "2255", "4536" };
        // Each final cadence is two half bars and must land on degree 1.
        r.finalCadences = { "51", "51", "41" };
        // A permutation of the sixteen sixteenth positions in hex, which must open with 0 and 8,
        // the two half-bar downbeats; here 3 and b, the sixteenths just before 4 and 12, come
        // next.
        r.slotRank = "083b4c7f6e2a195d"; // the dotted bounce first
        // These must rise strictly within 2..15.
        r.positions[0] = 4; r.positions[1] = 9; r.positions[2] = 14;
        // Each figure letter must be one of x, r, p or c.
        r.fastFigure = 'x';
        r.figure = 'c';
        r.figureChance = 40;
        r.leadLongest = 3;
        // The index is the energy tier, 0 to 2; each bass pattern must open with an onset symbol
        // (R, F, T, P or A) on its downbeat.
        r.bassPatterns[0] = { "R---------------" };
        r.bassPatterns[1] = { "R-------F-------" };
        // A hold may follow only an onset or another hold, so '.' ends each note: here R and F
        // each last three sixteenths.
        r.bassPatterns[2] = { "R--.F--.R--.F--." };
        // Harmony rhythms may open on a rest; here the only stab is at position 8, held one extra
        // sixteenth.
        r.harmonyPatterns[0] = { "........x-......" };
        r.harmonyPatterns[1] = { "....x-......x-.." };
        r.harmonyPatterns[2] = { "....x-......x-.." };
        // One count per tier, each within 1..3.
        r.harmonyVoices[0] = 1; r.harmonyVoices[1] = 1; r.harmonyVoices[2] = 2;
        // The gates, register bounds, chances and accent are not checked by problemsOfRules.
        r.leadGate = 65;
        r.bassGate = 80;
        r.harmonyGate = 60;
        r.leadLow = 64;
        r.leadHigh = 81;
        r.leadHome = 72;
        r.harmonyLow = 60;
        r.harmonyHigh = 72;
        r.repeatChance = 15;
        r.stepChance = 55;
        r.accent = 100;
        // leapSpan is never set in this style, so it keeps the StyleRules default.
        return r;
    }

    StyleRules dungeon()
    {
        // Dark, sparse and low: natural minor over a tonic pedal, long legato lead notes, held
        // pads.
        StyleRules r;
        r.id = "dungeon";
        r.name = "Dungeon";
        // 4 admits degree 7 in plans, which "1177" and the half cadence "77" use, and bars degree
        // 2.
        r.minorPerKey = 4;
        r.previewTempo = 84;
        r.openings = { "1111", "1166", "1161", "1414", "1177", "1616" };
        r.halfCadences = { "55", "77", "45", "65" };
        r.contrasts = { "6677", "4455", "6644", "3377", "4466" };
        r.finalCadences = { "71", "51", "41" };
        r.slotRank = "08c4e6a2f73b19d5";
        r.positions[0] = 2; r.positions[1] = 7; r.positions[2] = 12;
        r.fastFigure = 'x';
        r.figure = 'x';
        r.figureChance = 0;
        // 16 sixteenths, a whole bar, is the longest lead note the validator accepts.
        r.leadLongest = 16;
        r.bassPatterns[0] = { "P---------------" };
        // A tier may list several alternatives; each is checked on its own.
        r.bassPatterns[1] = { "P---------------", "P-------P-------" };
        r.bassPatterns[2] = { "P-------P-------" };
        r.harmonyPatterns[0] = { "x---------------" };
        r.harmonyPatterns[1] = { "x-------x-------", "x---------------" };
        r.harmonyPatterns[2] = { "x-------x-------" };
        r.harmonyVoices[0] = 1; r.harmonyVoices[1] = 3; r.harmonyVoices[2] = 2;
        r.leadGate = 100;
        r.bassGate = 100;
        r.harmonyGate = 100;
        r.leadLow = 62;
        r.leadHigh = 77;
        r.leadHome = 70;
        r.harmonyLow = 61;
        r.harmonyHigh = 69;
        r.repeatChance = 20;
        r.stepChance = 70;
        r.leapSpan = 3;
        r.accent = 50;
        return r;
    }

    StyleRules boss()
    {
        // Driving: natural minor, repeated-note sixteenth figures and wide leaps in a detached lead
        // over a dense 3-3-2 bass, short power stabs.
        StyleRules r;
        r.id = "boss";
        r.name = "Boss";
        r.minorPerKey = 4;
        r.previewTempo = 168;
        r.openings = { "1616", "1717", "1167", "1176", "1166", "1177" };
        r.halfCadences = { "77", "55", "67", "45" };
        r.contrasts = { "6677", "4455", "3377", "6745", "4477" };
        r.finalCadences = { "71", "51", "41" };
        r.slotRank = "0836ce4a2b19d75f";
        r.positions[0] = 4; r.positions[1] = 9; r.positions[2] = 14;
        r.fastFigure = 'p';
        r.figure = 'p';
        r.figureChance = 70;
        r.leadLongest = 2;
        r.bassPatterns[0] = { "R---------------", "R-----------R---" };
        r.bassPatterns[1] = { "R-------R-------", "R-----R-R-------" };
        // The first half bar groups 3 + 3 + 2 sixteenths, with onsets at 0, 3, 6 and 8.
        r.bassPatterns[2] = { "R--R--R-R--R----", "R--R--R-R-R-R---" };
        // One stab per bar: an onset, one held sixteenth, then rests.
        r.harmonyPatterns[0] = { "x-.............." };
        r.harmonyPatterns[1] = { "x-.............." };
        r.harmonyPatterns[2] = { "x-......x-......" };
        r.harmonyVoices[0] = 1; r.harmonyVoices[1] = 1; r.harmonyVoices[2] = 1;
        r.leadGate = 60;
        r.bassGate = 70;
        r.harmonyGate = 50;
        r.leadLow = 63;
        r.leadHigh = 82;
        r.leadHome = 70;
        r.harmonyLow = 60;
        r.harmonyHigh = 72;
        r.repeatChance = 25;
        r.stepChance = 35;
        r.leapSpan = 5;
        r.accent = 130;
        return r;
    }

    StyleRules title()
    {
        // Fanfare: major, dotted repeated-note calls and arpeggio leaps that arrive on held notes,
        // block chords on the beats, a marching root-fifth bass.
        StyleRules r;
        r.id = "title";
        r.name = "Title";
        r.minorPerKey = 0;
        r.previewTempo = 116;
        r.openings = { "1144", "1155", "1415", "1166", "1136" };
        r.halfCadences = { "45", "25", "55", "15" };
        r.contrasts = { "4411", "6655", "4455", "6644", "3366" };
        r.finalCadences = { "51", "41", "51" };
        r.slotRank = "0834cb7f6ea2195d";
        r.positions[0] = 3; r.positions[1] = 8; r.positions[2] = 13;
        r.fastFigure = 'p';
        r.figure = 'c';
        r.figureChance = 55;
        r.leadLongest = 12;
        r.bassPatterns[0] = { "R---------------" };
        r.bassPatterns[1] = { "R-------F-------" };
        r.bassPatterns[2] = { "R---F---R---F---" };
        r.harmonyPatterns[0] = { "x---------------" };
        r.harmonyPatterns[1] = { "x---------------" };
        r.harmonyPatterns[2] = { "x-------x-------" };
        r.harmonyVoices[0] = 1; r.harmonyVoices[1] = 2; r.harmonyVoices[2] = 3;
        r.leadGate = 90;
        r.bassGate = 90;
        r.harmonyGate = 85;
        r.leadLow = 62;
        r.leadHigh = 84;
        r.leadHome = 73;
        r.harmonyLow = 59;
        r.harmonyHigh = 72;
        r.repeatChance = 5;
        r.stepChance = 35;
        r.leapSpan = 5;
        r.accent = 110;
        return r;
    }

    StyleRules village()
    {
        // A lilting dance: mostly major, long-short figures, stepwise melody, slow harmony, bass on
        // one and three, sparse chords on the after-beats.
        StyleRules r;
        r.id = "village";
        r.name = "Village";
        // 1 lies between 0 and 4, so plans may use only degrees 1 and 3 to 6; the plans here avoid
        // 2 and 7.
        r.minorPerKey = 1;
        r.previewTempo = 104;
        r.openings = { "1111", "1155", "1144", "1166", "1144" };
        r.halfCadences = { "55", "65", "45", "15" };
        r.contrasts = { "4411", "4455", "6655", "4444" };
        r.finalCadences = { "51", "41", "51" };
        r.slotRank = "086e4c2a3b7f195d";
        r.positions[0] = 4; r.positions[1] = 9; r.positions[2] = 14;
        r.fastFigure = 'x';
        r.figure = 'x';
        r.figureChance = 0;
        r.leadLongest = 6;
        r.bassPatterns[0] = { "R---------------" };
        r.bassPatterns[1] = { "R-------F-------" };
        r.bassPatterns[2] = { "R-----F-R-----F-" };
        r.harmonyPatterns[0] = { "........x-......" };
        r.harmonyPatterns[1] = { "....x-......x-.." };
        r.harmonyPatterns[2] = { "....x-......x-.." };
        r.harmonyVoices[0] = 1; r.harmonyVoices[1] = 1; r.harmonyVoices[2] = 1;
        r.leadGate = 80;
        r.bassGate = 90;
        r.harmonyGate = 80;
        r.leadLow = 62;
        r.leadHigh = 79;
        r.leadHome = 71;
        r.harmonyLow = 59;
        r.harmonyHigh = 69;
        r.repeatChance = 10;
        r.stepChance = 82;
        r.leapSpan = 2;
        r.accent = 90;
        return r;
    }

    StyleRules flight()
    {
        // Fast and airborne: scale runs in sixteenths, high, over a driving bass and sustained
        // harmony that changes every half bar; major and minor alike.
        StyleRules r;
        r.id = "flight";
        r.name = "Flight";
        // Like 1, this value restricts plans to degrees 1 and 3 to 6.
        r.minorPerKey = 2;
        r.previewTempo = 176;
        r.openings = { "1645", "1564", "1456", "1346", "1465" };
        r.halfCadences = { "55", "45", "65" };
        r.contrasts = { "4536", "6453", "3645", "4565" };
        r.finalCadences = { "51", "41" };
        // After 0 and 8 the rank moves through adjacent positions in small runs: 1, 2, 3, 9, a, b,
        // 4, c and so on.
        r.slotRank = "081239ab4c567def";
        r.positions[0] = 5; r.positions[1] = 10; r.positions[2] = 15;
        r.fastFigure = 'r';
        r.figure = 'r';
        r.figureChance = 60;
        r.leadLongest = 8;
        r.bassPatterns[0] = { "R---------------" };
        r.bassPatterns[1] = { "R-------R-------" };
        r.bassPatterns[2] = { "R---R---R---R---" };
        // An all-rest tier passes, since harmony patterns need no downbeat onset.
        r.harmonyPatterns[0] = { "................" };
        r.harmonyPatterns[1] = { "x---------------" };
        r.harmonyPatterns[2] = { "x-------x-------" };
        r.harmonyVoices[0] = 1; r.harmonyVoices[1] = 1; r.harmonyVoices[2] = 2;
        r.leadGate = 90;
        r.bassGate = 85;
        r.harmonyGate = 95;
        r.leadLow = 64;
        r.leadHigh = 84;
        r.leadHome = 72;
        r.harmonyLow = 58;
        r.harmonyHigh = 71;
        r.repeatChance = 5;
        r.stepChance = 80;
        r.leapSpan = 3;
        r.accent = 100;
        return r;
    }

    // Sixteen sixteenths of onsets, holds and silences; a hold follows a note or another hold.
    bool isRhythm (const char* text, const char* onsetSymbols, bool onsetOnDownbeat)
    {
        // The length check also keeps NUL out of the first 16 characters, which matters because
        // strchr finds the terminator when asked for '\0' and would accept it as a symbol.
        if (text == nullptr || std::strlen (text) != 16)
            return false;

        // Only the first character is tested here; the loop below still checks it like the rest.
        if (onsetOnDownbeat && std::strchr (onsetSymbols, text[0]) == nullptr)
            return false;

        for (int i = 0; i < 16; ++i)
        {
            if (text[i] == '-')
            {
                // A hold at the start or right after a rest has no note to extend: ".-" and "-..."
                // fail, "R--." passes.
                if (i == 0 || text[i - 1] == '.')
                    return false;
            }
            else if (text[i] != '.' && std::strchr (onsetSymbols, text[i]) == nullptr)
            {
                // Reached for any character that is neither a hold, a rest nor an onset symbol.
                return false;
            }
        }

        return true;
    }

    // True when text has exactly halfBars characters, each among degrees; as in isRhythm, the
    // length check keeps NUL away from strchr.
    bool isPlan (const char* text, size_t halfBars, const char* degrees)
    {
        if (text == nullptr || std::strlen (text) != halfBars)
            return false;

        for (size_t i = 0; i < halfBars; ++i)
            if (std::strchr (degrees, text[i]) == nullptr)
                return false;

        return true;
    }
} // namespace

const std::vector<StyleRules>& corpusStyles()
{
    // Built on the first call under C++'s thread-safe static initialisation, then shared;
    // writePreviews treats positions in this vector as source.style values.
    static const std::vector<StyleRules> styles { overworld(), dungeon(), boss(), title(), village(), flight() };
    return styles;
}

juce::StringArray problemsOfRules (const StyleRules& rules)
{
    juce::StringArray problems;
    const juce::String style (rules.id);

    // Reports an empty list once and every failing entry by its text, a null entry as ''; it keeps
    // going after a failure, so all bad entries appear.
    auto checkAll = [&] (const std::vector<const char*>& texts, const juce::String& what, auto&& isValid)
    {
        if (texts.empty())
            problems.add (style + ": no " + what);

        for (const auto* text : texts)
            if (! isValid (text))
                problems.add (style + ": bad " + what + " '" + juce::String (text != nullptr ? text : "") + "'");
    };

    // A minor key's diminished triad (on '2') and a major key's (on '7') are never planned.
    const char* degrees = rules.minorPerKey == 4 ? "134567" : rules.minorPerKey == 0 ? "123456" : "13456";
    // minorPerKey picks the degree alphabet: 4 uses "134567", 0 uses "123456", and any other value
    // the intersection "13456". plan(n) returns a checker for n-digit plans over it.
    auto plan = [degrees] (size_t halfBars) { return [degrees, halfBars] (const char* t) { return isPlan (t, halfBars, degrees); }; };
    // The bass always starts its bar, so that every downbeat sounds.
    auto bass = [] (const char* t) { return isRhythm (t, "RFTPA", true); };
    // Harmony onsets use only 'x', and unlike the bass a pattern may open on a rest.
    auto harmony = [] (const char* t) { return isRhythm (t, "x", false); };

    checkAll (rules.openings, "opening", plan (4));
    checkAll (rules.halfCadences, "half cadence", plan (2));
    checkAll (rules.contrasts, "contrast", plan (4));
    // Two digits ending on '1': "51" passes, "15" fails.
    checkAll (rules.finalCadences, "final cadence", [degrees] (const char* t) { return isPlan (t, 2, degrees) && t[1] == '1'; });

    // Each of the three energy tiers is checked for bass patterns, harmony patterns and a voice
    // count of 1..3.
    for (int tier = 0; tier < 3; ++tier)
    {
        const juce::String which = " (energy tier " + juce::String (tier) + ")";
        checkAll (rules.bassPatterns[tier], "bass pattern" + which, bass);
        checkAll (rules.harmonyPatterns[tier], "harmony pattern" + which, harmony);

        if (rules.harmonyVoices[tier] < 1 || rules.harmonyVoices[tier] > 3)
            problems.add (style + ": harmony voices outside 1..3");
    }

    // The slot rank: every position once, 0 first and 8 second.
    const juce::String rank (rules.slotRank != nullptr ? rules.slotRank : "");
    // Length 16 with every hex digit from 0 to f present means each appears exactly once; only
    // lowercase letters count.
    bool rankSound = rank.length() == 16 && rank.startsWith ("08");

    // The loop stops at the first missing digit.
    for (int p = 0; p < 16 && rankSound; ++p)
        rankSound = rank.indexOfChar (juce::String ("0123456789abcdef")[p]) >= 0;

    if (! rankSound)
        problems.add (style + ": bad slot rank '" + rank + "'");

    // Strictly rising within 2..15: 4, 9, 14 passes; 4, 4, 14 fails.
    if (! (2 <= rules.positions[0] && rules.positions[0] < rules.positions[1] && rules.positions[1] < rules.positions[2]
           && rules.positions[2] <= 15))
        problems.add (style + ": allowed positions must rise from at least 2 to at most 15");

    // Both the fast figure and the ordinary one are checked, and each unknown letter adds a
    // message.
    for (const char figure : { rules.fastFigure, rules.figure })
        if (figure != 'x' && figure != 'r' && figure != 'p' && figure != 'c')
            problems.add (style + ": unknown lead figure");

    // leadLongest is in sixteenths, so 16 is one whole bar.
    if (rules.leadLongest < 1 || rules.leadLongest > 16)
        problems.add (style + ": longest lead note outside 1..16 sixteenths");

    if (rules.minorPerKey < 0 || rules.minorPerKey > 4)
        problems.add (style + ": minorPerKey outside 0..4");

    return problems;
}
} // namespace plinkton::corpus
