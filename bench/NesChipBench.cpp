#include "BusyLoop.h"
#include "DenseLoopBench.h"

#include "chip/eightbit/NesChip.h"

using plinkton::Role;

// The 8-bit engine playing the densest generated loop, arranged, as the processor drives it, with
// the default sounds and mixes and the echo at its default amount. The rate is the argument.
static void BM_NesChipRender (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));

    plinkton::NesChip chip;
    chip.prepare (rate);
    chip.setEcho (0.35f, 120.0);
    for (const Role role : plinkton::allRoles)
    {
        chip.setSound (role, 0);
        chip.setChannelMix (role, plinkton::ChannelMix());
    }

    plinkton::bench::renderDenseLoop (state, chip, rate);
}
BENCHMARK (BM_NesChipRender)->Arg (44100)->Arg (48000);

// The 8-bit engine with every voice kept busy: a new note every sixteenth at 150 BPM, legato, on
// the lead, the harmony's arpeggiated chord and both layers of the layered bass, and on every
// sixteenth the triangle kick, the long kick sample and an open hat on the noise channel. No kit
// has both the triangle kick and a sample kick, so the kit changes between the two hits; a hit
// plays on through a change of kit. The first argument is the rate; the second, when 1, leaves
// every output stage neutral (echo off, the strips at their default mix).
static void BM_NesChipBusy (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const bool neutral = state.range (1) != 0;

    plinkton::NesChip chip;
    chip.prepare (rate);
    chip.setEcho (neutral ? 0.0f : 0.35f, 150.0);
    chip.setSound (Role::lead, 0);
    chip.setSound (Role::harmony, 0);
    chip.setEngineSound (Role::bass, 10); // LAYERED: triangle and pulse

    constexpr int triangleKickKit = 5, longKickKit = 7;

    const auto sixteenth = [&chip] (int n)
    {
        using plinkton::bench::busyNote;

        chip.noteOn (Role::lead, busyNote (72, n, 5), 100);
        if (n > 0)
            chip.noteOff (Role::lead, busyNote (72, n - 1, 5));

        // A chord of three notes, one replaced every sixteenth.
        chip.noteOn (Role::harmony, busyNote (60, n, 7), 90);
        if (n > 2)
            chip.noteOff (Role::harmony, busyNote (60, n - 3, 7));

        chip.noteOn (Role::bass, busyNote (36, n, 5), 100);
        if (n > 0)
            chip.noteOff (Role::bass, busyNote (36, n - 1, 5));

        chip.setEngineSound (Role::drums, triangleKickKit);
        chip.noteOn (Role::drums, 36, 110);
        chip.setEngineSound (Role::drums, longKickKit);
        chip.noteOn (Role::drums, 36, 110);
        chip.noteOn (Role::drums, 46, 100);
    };

    const auto sounding = [&chip]
    {
        int count = 0;

        for (int v = 0; v < plinkton::NesChip::numVoices; ++v)
            count += chip.getVoice (v).isSilent() ? 0 : 1;

        return count + (chip.getNoiseDrum().active ? 1 : 0) + (chip.getDeltaPlayer().active ? 1 : 0)
             + (chip.getTriangleKick().active ? 1 : 0);
    };

    plinkton::bench::renderBusy (state, chip, rate, sixteenth, sounding);
}
BENCHMARK (BM_NesChipBusy)->ArgsProduct ({ { 48000 }, { 0, 1 } });
