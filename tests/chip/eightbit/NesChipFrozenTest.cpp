// The 8-bit engine's output frozen bit for bit: scenes that play every engine sound of every role
// (each tone sound's envelope, duty, vibrato, sweeps, flutters, slides, glides, gates, tremolo,
// fades and arpeggios, the bass layers coming and going under a held note, the noise voice) and
// every drum kit's kick, snare and hats, with the mixes, octaves and echo moving, rendered at
// several host rates and block sizes and hashed with the channel meters.

#include "../FrozenScenes.h"

#include "chip/eightbit/NesChip.h"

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
    bool changing; // mixes, octaves and the echo move too, and the lanes now and then fall quiet
    int sixteenths;
    uint64_t hash;
};

// Every sixteenth at 150 BPM: legato notes on the lead and the bass, a three-note chord on the
// harmony with one note replaced at a time, and a bar of drums in four sixteenths (a kick, a snare,
// a closed hat on all but the last, which has an open one). Each tone role goes through all sixteen
// engine sounds in an order of its own, a new one every second sixteenth; the drums through the
// sixteen kits, a new one every bar. The changing scene also moves the mixes, octaves and echo,
// and every eighth sixteenth releases everything for the tails to ring out.
void playSixteenth (NesChip& chip, int n, bool changing)
{
    if (changing && n % 8 == 7)
    {
        chip.allNotesOff();
        return;
    }

    for (const Role role : { Role::lead, Role::harmony, Role::bass })
        chip.setEngineSound (role, (n / 2 * (2 * roleIndex (role) + 3) + roleIndex (role) * 3) % 16);

    chip.setEngineSound (Role::drums, (n / 4 * 5 + 3) % 16);

    chip.noteOn (Role::lead, walk (72, n, 5), 100 - n % 3 * 20);
    if (n > 0)
        chip.noteOff (Role::lead, walk (72, n - 1, 5));

    chip.noteOn (Role::harmony, walk (60, n, 7), 90);
    if (n > 2)
        chip.noteOff (Role::harmony, walk (60, n - 3, 7));

    chip.noteOn (Role::bass, walk (36, n, 5), n % 5 == 0 ? 70 : 110);
    if (n > 0 && n % 3 != 2)
        chip.noteOff (Role::bass, walk (36, n - 1, 5));

    if (n % 4 == 0)
        chip.noteOn (Role::drums, 36, 110);
    if (n % 4 == 2)
        chip.noteOn (Role::drums, 38, 60 + n % 3 * 30);
    chip.noteOn (Role::drums, n % 4 == 3 ? 46 : 42, 60 + n % 5 * 15);

    if (! changing)
        return;

    test::moveMixesAndEcho (chip, n);
}

uint64_t renderScene (const Scene& scene)
{
    NesChip chip;
    chip.prepare (scene.rate);
    chip.setEcho (0.35f, 150.0);

    return test::renderFrozenScene (chip, scene.rate, scene.blockSize, scene.sixteenths,
                                    [&chip, &scene] (int n) { playSixteenth (chip, n, scene.changing); });
}
} // namespace

TEST (NesChipFrozen, ScenesRenderBitForBit)
{
    const Scene scenes[] = {
        { "every sound, 48 kHz", 48000.0, 512, false, 64, 0x265EA1C5A181368Bull },
        { "every sound, 44.1 kHz, odd blocks", 44100.0, 173, false, 64, 0x070799AD078DB732ull },
        { "changing, 22.05 kHz", 22050.0, 256, true, 64, 0x61198F48B61A3117ull },
        { "changing, 96 kHz, long blocks", 96000.0, 2048, true, 48, 0xE75B4750D06B9758ull },
        { "changing, 8 kHz", 8000.0, 64, true, 40, 0x2E35E7DE3E8AA562ull },
    };

    for (const auto& scene : scenes)
    {
        SCOPED_TRACE (scene.name);
        const uint64_t hash = renderScene (scene);
        EXPECT_EQ (hash, scene.hash) << std::hex << "0x" << hash;
    }
}
