// The 16-bit engine's output frozen bit for bit: busy scenes that reach every stage of the core
// (vibrato, voice steals and reloads, sample ends and loops, residuals, every strip stage, the echo
// on, off and changing, octave shifts, mutes) rendered at several host rates and block sizes, hashed
// with the channel meters. Its arithmetic is integer emulation and fixed float formulas, so a
// changed hash means changed sound: find the cause, do not re-freeze.

#include "../FrozenScenes.h"

#include "chip/sixteenbit/SnesChip.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace plinkton;
using plinkton::test::walk;

namespace
{
struct Scene
{
    const char* name;
    double rate;
    int blockSize;
    bool neutral;  // echo off, every strip at its default mix
    bool echoSet;  // false: the echo as prepare leaves it (no delay yet, feedback but no level)
    bool changing; // sounds, mixes, echo and octaves change as it plays
    int sixteenths;
    uint64_t hash;
};

// Notes every sixteenth at 150 BPM on every role, legato, the hats alternating closed and open; the
// changing scene also moves sounds, mixes, octaves and the echo, and every eighth sixteenth leaves
// the lanes quiet for the tails to ring out.
void playSixteenth (SnesChip& chip, int n, bool changing)
{
    if (changing && n % 8 == 7)
    {
        chip.allNotesOff();
        return;
    }

    chip.noteOn (Role::lead, walk (72, n, 5), 100 - n % 3 * 20);
    if (n > 0)
        chip.noteOff (Role::lead, walk (72, n - 1, 5));

    chip.noteOn (Role::harmony, walk (60, n, 7), 90);
    if (n > 1)
        chip.noteOff (Role::harmony, walk (60, n - 2, 7));

    chip.noteOn (Role::bass, walk (36, n, 5), 100);
    if (n > 0)
        chip.noteOff (Role::bass, walk (36, n - 1, 5));

    chip.noteOn (Role::drums, 36, 110);
    if (n % 2 == 1)
        chip.noteOn (Role::drums, 38, 100);
    chip.noteOn (Role::drums, n % 4 == 3 ? 46 : 42, 90);

    if (! changing)
        return;

    for (const Role role : allRoles)
        chip.setSound (role, (n / 3 + roleIndex (role) * 3) % 10);

    test::moveMixesAndEcho (chip, n);
}

uint64_t renderScene (const Scene& scene)
{
    SnesChip chip;
    chip.prepare (scene.rate);
    if (scene.echoSet)
        chip.setEcho (scene.neutral ? 0.0f : 0.35f, 150.0);

    const int slots[4] = { 0, 5, 2, 1 };

    for (const Role role : allRoles)
        chip.setSound (role, slots[roleIndex (role)]);

    return test::renderFrozenScene (chip, scene.rate, scene.blockSize, scene.sixteenths,
                                    [&chip, &scene] (int n) { playSixteenth (chip, n, scene.changing); });
}
} // namespace

TEST (SnesChipFrozen, ScenesRenderBitForBit)
{
    const Scene scenes[] = {
        { "busy, echo, core rate", 32000.0, 512, false, true, false, 48, 0xF0EEE2A065D48173ull },
        { "busy, neutral, 48 kHz", 48000.0, 512, true, true, false, 48, 0x945E7AE259A76692ull },
        { "busy, echo never set, 22.05 kHz", 22050.0, 256, false, false, false, 24, 0x0B7C657216B683ECull },
        { "changing, 44.1 kHz", 44100.0, 480, false, true, true, 64, 0xC663DA6A6BE5994Aull },
        { "changing, 96 kHz, odd blocks", 96000.0, 173, false, true, true, 40, 0x2121F2ABDFD9F678ull },
        { "changing, 8 kHz", 8000.0, 64, false, true, true, 40, 0xECB1CBAB6A470DD3ull },
    };

    for (const auto& scene : scenes)
    {
        SCOPED_TRACE (scene.name);
        const uint64_t hash = renderScene (scene);
        EXPECT_EQ (hash, scene.hash) << std::hex << "0x" << hash;
    }
}
