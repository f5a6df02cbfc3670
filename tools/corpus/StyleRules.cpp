#include "StyleRules.h"

#include <cstring>

namespace plinkton::corpus
{
namespace
{
    StyleRules overworld()
    {
        // Bright and bouncy: major, syncopated lead with short notes, a root-fifth bass that
        // skips, off-beat chord stabs.
        StyleRules r;
        r.id = "overworld";
        r.name = "Overworld";
        r.minorPerKey = 0;
        r.previewTempo = 144;
        r.openings = { "1155", "1166", "1145", "1564", "1425", "1162" };
        r.halfCadences = { "25", "45", "55", "15" };
        r.contrasts = { "4411", "4455", "6655", "6644", "2255", "4536" };
        r.finalCadences = { "51", "51", "41" };
        r.leadCells = { "x-----x-x-------", "x--x--x-x-------", "x-x-x---x--x----", "x--x--x-x-x-----",
                        "x--x--x-x-x-x---" };
        r.halfCadenceCells = { "x-x-x---x-------", "x--x--x-x-------" };
        r.finalCells = { "x-x-x---x-------", "x---x---x-------" };
        r.bassPatterns = { "R-------F-------", "R-------R--.F--.", "R--.F--.R-------", "R--.F--.R--.F--." };
        r.bassFinal = "R--.F--.R-------";
        r.harmonyPatterns = { "................", "......x-........", "......x-......x-" };
        r.harmonyVoicesMin = 1;
        r.harmonyVoicesMax = 2;
        r.leadGate = 70;
        r.bassGate = 85;
        r.harmonyGate = 60;
        r.leadLow = 62;
        r.leadHigh = 81;
        r.leadHome = 70;
        r.harmonyLow = 56;
        r.harmonyHigh = 70;
        r.repeatChance = 15;
        r.stepChance = 60;
        r.accent = 100;
        return r;
    }

    StyleRules dungeon()
    {
        // Dark and sparse: natural minor over a tonic pedal, long lead notes with rests, sustained
        // two-note pads.
        StyleRules r;
        r.id = "dungeon";
        r.name = "Dungeon";
        r.minorPerKey = 4;
        r.previewTempo = 84;
        r.openings = { "1111", "1166", "1161", "1414", "1177", "1616" };
        r.halfCadences = { "55", "77", "45", "65" };
        r.contrasts = { "6677", "4455", "6644", "3377", "4466" };
        r.finalCadences = { "71", "51", "41" };
        r.leadCells = { "x-------x-------", "x-----..x-------", "x-------x---x---", "x---x---x-------",
                        "x-----x---x-----", "x---x-----x-x---", "x-----x-x-----x-" };
        r.halfCadenceCells = { "x-------x-------", "x---x---x-------" };
        r.finalCells = { "x-------x-------", "x---x---x-------" };
        r.bassPatterns = { "P---------------", "P-------P-------", "R-------R-------" };
        r.bassFinal = "P---------------";
        r.harmonyPatterns = { "x---------------", "x-------x-------" };
        r.harmonyVoicesMin = 1;
        r.harmonyVoicesMax = 2;
        r.leadGate = 95;
        r.bassGate = 100;
        r.harmonyGate = 100;
        r.leadLow = 60;
        r.leadHigh = 79;
        r.leadHome = 70;
        r.harmonyLow = 60;
        r.harmonyHigh = 70;
        r.repeatChance = 15;
        r.stepChance = 70;
        r.accent = 50;
        return r;
    }

    StyleRules boss()
    {
        // Driving: natural minor, bursts of sixteenths in the lead over a 3-3-2 bass, short
        // power stabs.
        StyleRules r;
        r.id = "boss";
        r.name = "Boss";
        r.minorPerKey = 4;
        r.previewTempo = 168;
        r.openings = { "1616", "1717", "1167", "1176", "1166", "1177" };
        r.halfCadences = { "77", "55", "67", "45" };
        r.contrasts = { "6677", "4455", "3377", "6745", "4477" };
        r.finalCadences = { "71", "51", "41" };
        r.leadCells = { "x---x-x-x-------", "x---xxx-x-------", "x--xx--xx-------", "x-xxx---x---x---",
                        "xxx-x---xxx-----", "x-rrr---x-rrr---", "x--rrr--x--rrr--" };
        r.halfCadenceCells = { "x-xxx---x-------", "xxx-x---x-------" };
        r.finalCells = { "x-x-x---x-------", "xxx-x---x-------" };
        r.bassPatterns = { "R-------R-------", "R--R----R-------", "R--R--R-R-------" };
        r.bassFinal = "R--R--R-R-------";
        r.harmonyPatterns = { "x-..............", "x-..............", "x-......x-......" };
        r.harmonyVoicesMin = 1;
        r.harmonyVoicesMax = 1;
        r.leadGate = 75;
        r.bassGate = 80;
        r.harmonyGate = 60;
        r.leadLow = 61;
        r.leadHigh = 80;
        r.leadHome = 69;
        r.harmonyLow = 58;
        r.harmonyHigh = 70;
        r.repeatChance = 25;
        r.stepChance = 55;
        r.accent = 130;
        return r;
    }

    StyleRules title()
    {
        // Fanfare: major, dotted repeated-note calls and arpeggios, block chords on the beats, a
        // marching root-fifth bass.
        StyleRules r;
        r.id = "title";
        r.name = "Title";
        r.minorPerKey = 0;
        r.previewTempo = 116;
        r.openings = { "1144", "1155", "1415", "1166", "1136" };
        r.halfCadences = { "45", "25", "55", "15" };
        r.contrasts = { "4411", "6655", "4455", "6644", "3366" };
        r.finalCadences = { "51", "41", "51" };
        r.leadCells = { "x-------x-------", "x-----x-x-------", "x--px---x-------", "x--pc---c-------",
                        "x-ppx--px-------", "x--px--px-------", "c--cc-c-c--cc---" };
        r.halfCadenceCells = { "x--px---x-------", "c---c---c-------" };
        r.finalCells = { "x--px---x-------", "c--cc---c-------" };
        r.bassPatterns = { "R-------F-------", "R-------F-------", "R-------R---F---", "R---F---R-------" };
        r.bassFinal = "R---F---R-------";
        r.harmonyPatterns = { "x---------------", "x-------x-------" };
        r.harmonyVoicesMin = 1;
        r.harmonyVoicesMax = 2;
        r.leadGate = 85;
        r.bassGate = 90;
        r.harmonyGate = 85;
        r.leadLow = 62;
        r.leadHigh = 84;
        r.leadHome = 70;
        r.harmonyLow = 56;
        r.harmonyHigh = 72;
        r.repeatChance = 5;
        r.stepChance = 40;
        r.accent = 110;
        return r;
    }

    StyleRules village()
    {
        // A lilting dance: mostly major, long-short lead figures, bass on one and three, chords
        // on the after-beats.
        StyleRules r;
        r.id = "village";
        r.name = "Village";
        r.minorPerKey = 1;
        r.previewTempo = 104;
        r.openings = { "1155", "1151", "1415", "1166", "1145" };
        r.halfCadences = { "55", "65", "45", "15" };
        r.contrasts = { "4411", "4455", "6655", "6645" };
        r.finalCadences = { "51", "41", "51" };
        r.leadCells = { "x-------x-------", "x-----x-x-------", "x--xx---x-------", "x-----x-x--xx---",
                        "x--xx---x--xx---", "x--xx-x-x--xx-x-", "x-xx-xx-x--xx---" };
        r.halfCadenceCells = { "x--xx---x-------", "x-----x-x-------" };
        r.finalCells = { "x--xx---x-------", "x-----x-x-------" };
        r.bassPatterns = { "R---....F---....", "R-------F-------", "R---....R---F---" };
        r.bassFinal = "R---....R-------";
        r.harmonyPatterns = { "....x---........", "....x---....x---" };
        r.harmonyVoicesMin = 1;
        r.harmonyVoicesMax = 2;
        r.leadGate = 80;
        r.bassGate = 90;
        r.harmonyGate = 80;
        r.leadLow = 62;
        r.leadHigh = 79;
        r.leadHome = 69;
        r.harmonyLow = 56;
        r.harmonyHigh = 69;
        r.repeatChance = 10;
        r.stepChance = 70;
        r.accent = 90;
        return r;
    }

    StyleRules flight()
    {
        // Fast and airborne: scale runs in sixteenths landing on long notes, a driving bass,
        // sustained harmony; major and minor alike.
        StyleRules r;
        r.id = "flight";
        r.name = "Flight";
        r.minorPerKey = 2;
        r.previewTempo = 176;
        r.openings = { "1166", "1144", "1155", "1165", "1464" };
        r.halfCadences = { "55", "45", "65" };
        r.contrasts = { "4455", "6655", "3366", "4466" };
        r.finalCadences = { "51", "41" };
        r.leadCells = { "x-------x---x---", "x-rrr---x-------", "x-------rrrrx---", "x---x---x-rrr---",
                        "x-rrrrx-x-------", "rrrrrr--x-------" };
        r.halfCadenceCells = { "x-rrr---x-------", "x---x---x-------" };
        r.finalCells = { "x---rrr-x-------", "rrrr----x-------" };
        r.bassPatterns = { "R-------R-------", "R-------R---F---", "R---R---R-------" };
        r.bassFinal = "R-------R-------";
        r.harmonyPatterns = { "x---------------", "x-------x-------" };
        r.harmonyVoicesMin = 1;
        r.harmonyVoicesMax = 1;
        r.leadGate = 90;
        r.bassGate = 85;
        r.harmonyGate = 95;
        r.leadLow = 62;
        r.leadHigh = 81;
        r.leadHome = 68;
        r.harmonyLow = 56;
        r.harmonyHigh = 69;
        r.repeatChance = 5;
        r.stepChance = 75;
        r.accent = 100;
        return r;
    }

    // Sixteen sixteenths of onsets, holds and silences; a hold follows a note or another hold.
    bool isRhythm (const char* text, const char* onsetSymbols, bool onsetOnDownbeat)
    {
        if (text == nullptr || std::strlen (text) != 16)
            return false;

        if (onsetOnDownbeat && std::strchr (onsetSymbols, text[0]) == nullptr)
            return false;

        for (int i = 0; i < 16; ++i)
        {
            if (text[i] == '-')
            {
                if (i == 0 || text[i - 1] == '.')
                    return false;
            }
            else if (text[i] != '.' && std::strchr (onsetSymbols, text[i]) == nullptr)
            {
                return false;
            }
        }

        return true;
    }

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
    static const std::vector<StyleRules> styles { overworld(), dungeon(), boss(), title(), village(), flight() };
    return styles;
}

juce::StringArray problemsOfRules (const StyleRules& rules)
{
    juce::StringArray problems;
    const juce::String style (rules.id);

    auto checkAll = [&] (const std::vector<const char*>& texts, const char* what, auto&& isValid)
    {
        if (texts.empty())
            problems.add (style + ": no " + what);

        for (const auto* text : texts)
            if (! isValid (text))
                problems.add (style + ": bad " + what + " '" + juce::String (text != nullptr ? text : "") + "'");
    };

    // A minor key's diminished triad (on '2') and a major key's (on '7') are never planned.
    const char* degrees = rules.minorPerKey == 4 ? "134567" : rules.minorPerKey == 0 ? "123456" : "13456";
    auto plan = [degrees] (size_t halfBars) { return [degrees, halfBars] (const char* t) { return isPlan (t, halfBars, degrees); }; };
    // The lead and the bass always start their bar, so that every downbeat sounds.
    auto lead = [] (const char* t) { return isRhythm (t, "xrpc", true); };
    // A cadence lands in the second half of its bar, on the cadence's last chord.
    auto cadence = [lead] (const char* t)
    {
        return lead (t) && std::strpbrk (t + 8, "xrpc") != nullptr;
    };
    auto bass = [] (const char* t) { return isRhythm (t, "RFTPA", true); };

    checkAll (rules.openings, "opening", plan (4));
    checkAll (rules.halfCadences, "half cadence", plan (2));
    checkAll (rules.contrasts, "contrast", plan (4));
    checkAll (rules.finalCadences, "final cadence", [degrees] (const char* t) { return isPlan (t, 2, degrees) && t[1] == '1'; });
    checkAll (rules.leadCells, "lead cell", lead);
    checkAll (rules.halfCadenceCells, "half-cadence cell", cadence);
    checkAll (rules.finalCells, "final cell", cadence);
    checkAll (rules.bassPatterns, "bass pattern", bass);
    checkAll ({ rules.bassFinal }, "final bass pattern", bass);
    checkAll (rules.harmonyPatterns, "harmony pattern", [] (const char* t) { return isRhythm (t, "x", false); });

    if (rules.minorPerKey < 0 || rules.minorPerKey > 4)
        problems.add (style + ": minorPerKey outside 0..4");

    if (rules.harmonyVoicesMin < 1 || rules.harmonyVoicesMax < rules.harmonyVoicesMin || rules.harmonyVoicesMax > 3)
        problems.add (style + ": harmony voices outside 1..3");

    return problems;
}
} // namespace plinkton::corpus
