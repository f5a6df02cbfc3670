#include "generation/Scale.h"

#include <gtest/gtest.h>

using namespace plinkton::generation;

TEST (Scale, MapsAgreeWithTheDegreeTables)
{
    // Every pitch class is its degree's pitch, or one semitone above it when raised, and each mode
    // has exactly seven pitch classes in the scale.
    for (const bool minor : { false, true })
    {
        const auto& map = minor ? scale::minorMap : scale::majorMap;
        const auto& degrees = minor ? scale::minorDegrees : scale::majorDegrees;
        int inScale = 0;

        for (int pc = 0; pc < 12; ++pc)
        {
            const auto entry = map[static_cast<size_t> (pc)];
            ASSERT_GE (entry.degree, 0);
            ASSERT_LE (entry.degree, 6);
            ASSERT_TRUE (entry.raised == 0 || entry.raised == 1);
            EXPECT_EQ (degrees[static_cast<size_t> (entry.degree)] + entry.raised, pc) << "minor " << minor << " pc " << pc;
            inScale += entry.raised == 0 ? 1 : 0;
        }

        EXPECT_EQ (inScale, 7);
    }
}

TEST (Scale, PositionsCountOctavesFromTheTonic)
{
    struct Case { int pitch, key; bool minor; int octave, degree; bool raised; };
    const Case cases[] = {
        { 60, 0, false, 5, 0, false },
        { 59, 0, false, 4, 6, false },
        { 61, 0, false, 5, 0, true },
        { 68, 9, true, 4, 6, true },   // G sharp in A minor
        { 8, 9, true, -1, 6, true },   // below the lowest tonic
        { 0, 11, false, -1, 0, true },
    };

    for (const auto& c : cases)
    {
        const auto position = scale::positionOf (c.pitch, c.key, c.minor);
        EXPECT_EQ (position.octave, c.octave) << c.pitch;
        EXPECT_EQ (position.degree, c.degree) << c.pitch;
        EXPECT_EQ (position.raised, c.raised) << c.pitch;
        EXPECT_EQ (scale::inScale (c.pitch, c.key, c.minor), ! c.raised) << c.pitch;
    }
}

TEST (Scale, DiatonicSteps)
{
    struct Case { int pitch, steps, key; bool minor; int expected; };
    const Case cases[] = {
        { 71, 1, 0, false, 72 },    // B up to the C above
        { 60, -1, 0, false, 59 },   // C down to the B below
        { 64, 1, 0, false, 65 },
        { 68, 1, 9, true, 69 },     // G sharp in A minor steps from G
        { 61, 1, 0, false, 62 },    // C sharp steps up to D...
        { 61, -1, 0, false, 59 },   // ...and down to B
        { 70, -1, 9, true, 67 },    // A sharp in A minor down to G
        { 60, 7, 0, false, 72 },
        { 60, -8, 0, false, 47 },
        { 62, 1, 2, true, 64 },     // D minor
        { 127, 1, 0, false, 127 },  // clamped at both ends
        { 0, -1, 0, false, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (scale::step (c.pitch, c.steps, c.key, c.minor), c.expected)
            << c.pitch << " by " << c.steps << " in " << c.key << (c.minor ? " minor" : " major");
}

TEST (Scale, RekeyingKeepsDegreeAndOctaveCount)
{
    struct Case { int pitch, fromKey; bool fromMinor; int toKey; bool toMinor; int expected; };
    const Case cases[] = {
        { 64, 0, false, 9, true, 72 },   // E in C major to A minor: C
        { 64, 0, false, 11, false, 75 }, // to B major: D sharp, not the nearer one
        { 61, 0, false, 7, false, 67 },  // a raised note lands on the degree below
        { 69, 9, true, 0, false, 60 },   // A minor tonic to C major tonic: down a sixth
        { 5, 7, false, 0, false, 0 },    // below the lowest octave: clamped
        { 120, 0, false, 11, false, 127 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (scale::rekey (c.pitch, c.fromKey, c.fromMinor, c.toKey, c.toMinor), c.expected) << c.pitch;
}
