// The passes between a candidate's raw loop and its judgement: velocities, register, bass, downbeats
// and the final repair.

#include "GeneratorTestHelpers.h"
#include "NotePrinter.h"

#include "generation/NotePasses.h"
#include "generation/Scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace plinkton::generation;
using plinkton::test::advanced;

namespace
{
using Notes = std::vector<Note>;

// One table row for a pass that takes a note list and a bar count: the input is copied, passed
// through, and compared with expected as a whole, so order matters as well as content.
struct PassCase
{
    const char* name;
    int bars;
    Notes input;
    Notes expected;
};

// Writes the given values into consecutive entries starting at StyleModel::registers, leaving the
// rest of the model at its defaults. Every caller here passes eleven values, one per register bin.
StyleModel modelWithRegisters (std::initializer_list<float> bins)
{
    StyleModel model;
    size_t b = StyleModel::registers;

    for (const float value : bins)
        model[b++] = value;

    return model;
}

// The += runs before each note is built, so starts are 240, 480, 720, ... and never 0. Each note
// is 240 ticks long at pitch 60.
Notes withVelocities (std::initializer_list<int> velocities)
{
    Notes notes;
    int start = 0;

    for (const int v : velocities)
        notes.push_back ({ start += 240, 240, 60, static_cast<uint8_t> (v) });

    return notes;
}

std::vector<int> velocitiesOf (const Notes& notes)
{
    return plinkton::test::fieldOf (notes, &Note::velocity);
}
} // namespace

TEST (NotePasses, UpperMedianTakesTheHigherMiddleValue)
{
    // With an even count the higher of the two middle values wins: sorted 40, 50, 54, 70 gives 54.
    // An empty list returns the second argument.
    EXPECT_EQ (upperMedian ({ 70, 40, 54, 50 }), 54);
    EXPECT_EQ (upperMedian ({ 3, 1, 2 }), 2);
    EXPECT_EQ (upperMedian ({ 9 }), 9);
    EXPECT_EQ (upperMedian ({}, 60), 60);
}

TEST (NotePasses, VelocitiesAreCentredOnTheMedian)
{
    // Median 98: 127 is 29 above (+14.5 rounds to 15, limited to 14), 95 is 3 below (-1.5 rounds
    // to -2), 40 is 58 below (limited to -14).
    auto notes = withVelocities ({ 127, 98, 95, 40, 98 });
    Rng rng (11);
    velocityPass (notes, rng, 0.0f);

    // All five land around 100, not the median 98: 98 maps to 100, and the others keep half their
    // distance from the median, within 14.
    EXPECT_EQ (velocitiesOf (notes), (std::vector<int> { 114, 100, 98, 86, 100 }));
    // No jitter still takes one draw per note, so later draws do not depend on the jitter.
    EXPECT_EQ (rng.getState(), advanced (11, 5).getState());

    // An empty list draws nothing even with jitter, so the state stays where the five-note call
    // left it.
    Notes none;
    velocityPass (none, rng, 0.3f);
    EXPECT_EQ (rng.getState(), advanced (11, 5).getState());
}

TEST (NotePasses, JitterSpreadsVelocitiesWithinItsRangeAndTheMidiLimits)
{
    // Four hundred equal notes have median 100, and centring leaves them at 100, so only the
    // jitter moves them.
    Notes notes (400, Note { 0, 240, 60, 100 });
    Rng rng (5);
    velocityPass (notes, rng, 0.3f);

    // +-2.4 around 100 rounds to 98..102, and a spread that wide does not land on one value.
    const auto [low, high] = std::minmax_element (notes.begin(), notes.end(),
                                                  [] (const Note& a, const Note& b) { return a.velocity < b.velocity; });
    EXPECT_EQ (low->velocity, 98);
    EXPECT_EQ (high->velocity, 102);

    // A huge jitter is held to 1..127.
    for (const float jitter : { 40.0f, 1.0e30f, -1.0e30f, INFINITY })
    {
        Notes loud (400, Note { 0, 240, 60, 100 });
        Rng wild (6);
        velocityPass (loud, wild, jitter);
        const auto [quietest, loudest] = std::minmax_element (loud.begin(), loud.end(),
                                                              [] (const Note& a, const Note& b) { return a.velocity < b.velocity; });
        EXPECT_EQ (quietest->velocity, 1) << jitter;
        EXPECT_EQ (loudest->velocity, 127) << jitter;
    }
}

TEST (NotePasses, RegisterTargetIsTheMostUsedBinPreferringTheMiddle)
{
    struct Case
    {
        const char* name;
        StyleModel model;
        int target;
    };

    // In every case the target is bin × 12 + 6. Among tied bins the one nearest bin 5 wins, and
    // the lower one when two are equally near: bins 3 and 7 give 42, bins 0 and 10 give 6.
    const Case cases[] = {
        { "all bins equal", modelWithRegisters ({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }), 66 },
        { "bins 3 and 5 highest", modelWithRegisters ({ 0, 0, 0, 5, 0, 5, 0, 0, 0, 0, 0 }), 66 },
        { "bins 3 and 7 highest", modelWithRegisters ({ 0, 0, 0, 5, 0, 4, 0, 5, 0, 0, 0 }), 42 },
        { "bin 9 highest", modelWithRegisters ({ 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0 }), 114 },
        { "bins 0 and 10 highest", modelWithRegisters ({ 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3 }), 6 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (registerTarget (c.model), c.target) << c.name;
}

TEST (NotePasses, RegisterPassMovesTheLoopByWholeOctaves)
{
    const auto middle = modelWithRegisters ({ 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0 }); // target 66

    struct Case
    {
        const char* name;
        std::vector<int> pitches;
        std::vector<int> expected;
    };

    // Shift = round ((66 - upper median) / 12) octaves. Median 54 gives +1, 60 gives +0.5 rounded
    // to +1, 72 gives -1, and 61 gives 0.42 rounded to 0. Median 30 gives +3, taking 100 to 136
    // before it is clamped to 127.
    const Case cases[] = {
        { "median 54 rises an octave", { 40, 54, 50, 70 }, { 52, 66, 62, 82 } },
        { "median 60 rises too, half an octave rounds away from zero", { 60, 48, 72 }, { 72, 60, 84 } },
        { "median 72 falls an octave by the same rule", { 72, 60, 84 }, { 60, 48, 72 } },
        { "median 61 stays", { 61, 50, 73 }, { 61, 50, 73 } },
        { "median 30 rises three octaves, clamped at 127", { 30, 20, 100 }, { 66, 56, 127 } },
    };

    for (const auto& c : cases)
    {
        Notes notes;

        for (const int p : c.pitches)
            notes.push_back ({ 0, 240, static_cast<uint8_t> (p), 90 });

        registerPass (notes, &middle);
        EXPECT_EQ (plinkton::test::fieldOf (notes, &Note::pitch), c.expected) << c.name;
    }

    // A null model leaves pitches alone, even far from any target.
    Notes unmodelled { { 0, 240, 30, 90 } };
    registerPass (unmodelled, nullptr);
    EXPECT_EQ (unmodelled[0].pitch, 30);
}

TEST (NotePasses, BasslineIsAddedWhereLowNotesCoverLessThanAQuarter)
{
    // Sections are two bars of 7680 ticks, and a quarter is 1920 ticks of notes at pitch 50 or
    // lower. Each added note is 3600 ticks long at its bar line. In these cases its pitch is the
    // bar's note dropped by whole octaves into 36..47 (72 to 36, 51 to 39), and its velocity is
    // that note's minus 4, held to 80..118.
    const PassCase cases[] = {
        { "exactly a quarter is enough", 2,
          { { 0, 1920, 45, 90 }, { 4000, 600, 72, 100 } },
          { { 0, 1920, 45, 90 }, { 4000, 600, 72, 100 } } },
        { "a tick less adds a note per bar; equal notes keep their order", 2,
          { { 0, 1919, 45, 90 }, { 4000, 600, 72, 100 } },
          { { 0, 1919, 45, 90 }, { 0, 3600, 45, 86 }, { 3840, 3600, 36, 96 }, { 4000, 600, 72, 100 } } },
        { "pitch 51 is not bass", 2,
          { { 0, 7680, 51, 100 } },
          { { 0, 3600, 39, 96 }, { 0, 7680, 51, 100 }, { 3840, 3600, 39, 96 } } },
        { "a silent second bar repeats the first bar's bass quietly", 2,
          { { 0, 960, 62, 110 } },
          { { 0, 3600, 38, 106 }, { 0, 960, 62, 110 }, { 3840, 3600, 38, 80 } } },
        { "loudness is held to 80..118", 2,
          { { 0, 960, 64, 127 }, { 3840, 960, 67, 10 } },
          { { 0, 3600, 40, 118 }, { 0, 960, 64, 127 }, { 3840, 3600, 43, 80 }, { 3840, 960, 67, 10 } } },
        { "a silent first bar gets nothing, its second bar still does", 4,
          { { 6000, 3600, 40, 90 } }, // 1680 ticks in the first section, 1920 in the second
          { { 3840, 3600, 40, 86 }, { 6000, 3600, 40, 90 } } },
        { "each section on its own; an empty one stays empty", 6,
          { { 0, 7680, 40, 90 }, { 8640, 960, 70, 90 } },
          { { 0, 7680, 40, 90 }, { 7680, 3600, 46, 86 }, { 8640, 960, 70, 90 }, { 11520, 3600, 46, 80 } } },
        { "the list comes out sorted", 2,
          { { 4000, 100, 72, 90 }, { 0, 7680, 40, 90 }, { 2000, 100, 60, 90 }, { 2000, 100, 55, 90 } },
          { { 0, 7680, 40, 90 }, { 2000, 100, 55, 90 }, { 2000, 100, 60, 90 }, { 4000, 100, 72, 90 } } },
    };

    for (const auto& c : cases)
    {
        auto notes = c.input;
        guaranteeBassline (notes, c.bars);
        EXPECT_EQ (notes, c.expected) << c.name;
    }
}

TEST (NotePasses, DownbeatsAreFilled)
{
    // For the first cases, every note at a bar's first onset moves back to the bar line and keeps
    // its end: 240 + 480 becomes 0 + 720. Later onsets stay where they are.
    const PassCase cases[] = {
        { "the first onset moves to the bar line and keeps its end", 1,
          { { 240, 480, 60, 90 }, { 240, 240, 64, 90 }, { 480, 240, 67, 90 } },
          { { 0, 720, 60, 90 }, { 0, 480, 64, 90 }, { 480, 240, 67, 90 } } },
        { "a note ending at the bar line does not cover it", 2,
          { { 0, 3840, 60, 90 }, { 4000, 200, 62, 90 } },
          { { 0, 3840, 60, 90 }, { 3840, 360, 62, 90 } } },
        { "a held note covers the downbeat", 2,
          { { 0, 4000, 60, 90 }, { 4200, 100, 62, 90 } },
          { { 0, 4000, 60, 90 }, { 4200, 100, 62, 90 } } },
        { "silent bars get the last lowest pitch as bass, appended", 4,
          { { 0, 960, 67, 110 }, { 0, 960, 62, 100 } },
          { { 0, 960, 67, 110 }, { 0, 960, 62, 100 }, { 3840, 3600, 38, 80 }, { 7680, 3600, 38, 80 }, { 11520, 3600, 38, 80 } } },
        { "the most recent sounding bar decides the pitch", 3,
          { { 0, 960, 45, 90 }, { 3840, 960, 72, 90 }, { 3840, 960, 60, 90 } },
          { { 0, 960, 45, 90 }, { 3840, 960, 72, 90 }, { 3840, 960, 60, 90 }, { 7680, 3600, 36, 80 } } },
        { "a silent first bar stays silent", 2,
          { { 4340, 100, 60, 90 } },
          { { 3840, 600, 60, 90 } } },
        { "pitch 0 gives no bass", 2,
          { { 0, 960, 0, 90 } },
          { { 0, 960, 0, 90 } } },
        { "only the loop's bars", 1,
          { { 0, 960, 60, 90 } },
          { { 0, 960, 60, 90 } } },
    };

    for (const auto& c : cases)
    {
        auto notes = c.input;
        downbeatPass (notes, c.bars);
        EXPECT_EQ (notes, c.expected) << c.name;
    }
}

TEST (NotePasses, RepairRules)
{
    struct Case
    {
        const char* name;
        int key;
        bool minor;
        Notes input;
        Notes expected;
    };

    // With request.bars 8 the loop ends at 30720. The expected lists show, in order of the cases:
    // the longer of two same start-and-pitch notes is kept; an earlier same-pitch note is cut at
    // the later one's start; onsets with more than six notes drop the quietest first; notes are
    // cut at the loop end, or dropped if they start there; off-scale pitches step down a semitone;
    // pitches fold by octaves into 36..84; and the result is sorted.
    const Case cases[] = {
        { "the longer of two equal notes stays", 0, false,
          { { 0, 480, 60, 90 }, { 0, 960, 60, 80 } },
          { { 0, 960, 60, 80 } } },
        { "a same-pitch overlap is cut", 0, false,
          { { 480, 240, 60, 90 }, { 0, 1000, 60, 90 } },
          { { 0, 480, 60, 90 }, { 480, 240, 60, 90 } } },
        { "the quietest go first beyond six per onset", 0, false,
          { { 0, 240, 48, 90 }, { 0, 240, 50, 80 }, { 0, 240, 52, 80 }, { 0, 240, 53, 100 },
            { 0, 240, 55, 95 }, { 0, 240, 57, 85 }, { 0, 240, 59, 99 }, { 0, 240, 60, 98 }, { 240, 240, 62, 1 } },
          { { 0, 240, 48, 90 }, { 0, 240, 53, 100 }, { 0, 240, 55, 95 }, { 0, 240, 57, 85 },
            { 0, 240, 59, 99 }, { 0, 240, 60, 98 }, { 240, 240, 62, 1 } } },
        { "the loop end cuts and removes", 0, false,
          { { 30000, 1000, 60, 90 }, { 30720, 100, 62, 90 } },
          { { 30000, 720, 60, 90 } } },
        { "pitches fold into 36..84 by octaves", 7, false,
          { { 0, 240, 90, 90 }, { 240, 240, 30, 90 }, { 480, 240, 96, 90 } },
          { { 0, 240, 78, 90 }, { 240, 240, 42, 90 }, { 480, 240, 84, 90 } } },
        { "notes off the scale move down a semitone before folding", 0, false,
          { { 0, 240, 61, 90 }, { 240, 240, 97, 90 }, { 480, 240, 25, 90 } },
          { { 0, 240, 60, 90 }, { 240, 240, 84, 90 }, { 480, 240, 36, 90 } } },
        { "minor keys snap by their own scale", 9, true,
          { { 0, 240, 68, 90 }, { 240, 240, 70, 90 } },
          { { 0, 240, 67, 90 }, { 240, 240, 69, 90 } } },
        { "pitch 0 off the scale cannot snap and folds to 36", 11, false,
          { { 0, 240, 0, 90 } },
          { { 0, 240, 36, 90 } } },
        { "snapping and folding can make duplicates", 0, false,
          { { 0, 240, 97, 90 }, { 0, 480, 84, 90 } },
          { { 0, 480, 84, 90 } } },
        { "notes before the loop or without length go", 0, false,
          { { -240, 480, 60, 90 }, { 0, 0, 62, 90 }, { 240, 240, 64, 90 } },
          { { 240, 240, 64, 90 } } },
        { "the list ends in start and pitch order", 0, false,
          { { 960, 240, 64, 90 }, { 0, 240, 67, 90 }, { 0, 240, 60, 90 } },
          { { 0, 240, 60, 90 }, { 0, 240, 67, 90 }, { 960, 240, 64, 90 } } },
    };

    for (const auto& c : cases)
    {
        GenerationRequest request;
        request.key = c.key;
        request.minor = c.minor;
        request.bars = 8;
        auto notes = c.input;
        repair (notes, request.bars, request);
        EXPECT_EQ (notes, c.expected) << c.name;
    }

    // Shorter loops end earlier.
    GenerationRequest twoBars;
    twoBars.bars = 2;
    // Two bars end at 7680, so 7000 + 2000 is cut to 680, and the note starting at 7680 is
    // dropped.
    Notes notes { { 7000, 2000, 60, 90 }, { 7680, 100, 62, 90 } };
    repair (notes, twoBars.bars, twoBars);
    EXPECT_EQ (notes, (Notes { { 7000, 680, 60, 90 } }));
}

TEST (NotePasses, PitchZeroIsTheOnlyNoteLeftOffTheScale)
{
    // Every pitch 0..127 in every key and mode: after repair each lies in 36..84 and in the scale,
    // except pitch 0 where it is off the scale.
    for (int key = 0; key < 12; ++key)
    {
        for (const bool minor : { false, true })
        {
            GenerationRequest request;
            request.key = key;
            request.minor = minor;
            Notes notes;

            // Each pitch gets its own onset 240 ticks apart. No two notes can merge or crowd an
            // onset, and all 128 must survive; the last starts at 30480, inside the 16 bars.
            for (int p = 0; p < 128; ++p)
                notes.push_back ({ 240 * p, 240, static_cast<uint8_t> (p), 90 });

            repair (notes, 16, request);
            ASSERT_EQ (notes.size(), 128u);

            for (size_t i = 0; i < notes.size(); ++i)
            {
                EXPECT_GE (notes[i].pitch, 36);
                EXPECT_LE (notes[i].pitch, 84);
                // Pitch 0 is held to the scale only when pitch class 0 belongs to the key, since
                // it cannot step below 0 to snap.
                EXPECT_EQ (scale::inScale (notes[i].pitch, key, minor), i != 0 || scale::inScale (0, key, minor))
                    << "key " << key << " minor " << minor << " pitch " << i;
            }
        }
    }
}
