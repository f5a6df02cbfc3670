#include "BusyLoop.h"
#include "DenseLoopBench.h"

#include "chip/sixteenbit/SnesChip.h"

using plinkton::Role;

#include <memory>

// The 16-bit engine playing the densest generated loop, arranged (every lane busy, a hi-hat on
// every sixteenth), as the processor drives it, the echo on. Whatever the host rate, its core runs 32000 ticks a second.
// The rate is the argument.
static void BM_SnesChipRender (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));

    auto chip = std::make_unique<plinkton::SnesChip>();
    chip->prepare (rate);
    chip->setEcho (0.5f, 120.0);

    // Flute (with vibrato), saw pad, saw bass, room kit.
    const int slots[4] = { 0, 5, 2, 1 };

    for (const Role role : plinkton::allRoles)
        chip->setSound (role, slots[plinkton::roleIndex (role)]);

    plinkton::bench::renderDenseLoop (state, *chip, rate);
}
BENCHMARK (BM_SnesChipRender)->Arg (44100)->Arg (48000);

// The 16-bit engine with all eight voices kept busy: a new note every sixteenth at 150 BPM, legato,
// on the lead (whose vibrato keeps its source voice running), two harmony notes (one replaced every
// sixteenth) and the bass, and a kick, a snare and a hat on every sixteenth. The first argument is
// the host rate; the second, when 1, leaves every output stage neutral (echo off, the strips at
// their default mix), otherwise the echo is at its default.
static void BM_SnesChipBusy (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const bool neutral = state.range (1) != 0;

    auto chip = std::make_unique<plinkton::SnesChip>();
    chip->prepare (rate);
    chip->setEcho (neutral ? 0.0f : 0.35f, 150.0);

    // Flute (with vibrato), saw pad, saw bass, room kit.
    const int slots[4] = { 0, 5, 2, 1 };

    for (const Role role : plinkton::allRoles)
        chip->setSound (role, slots[plinkton::roleIndex (role)]);

    const auto sixteenth = [&engine = *chip] (int n)
    {
        using plinkton::bench::busyNote;

        engine.noteOn (Role::lead, busyNote (72, n, 5), 100);
        if (n > 0)
            engine.noteOff (Role::lead, busyNote (72, n - 1, 5));

        engine.noteOn (Role::harmony, busyNote (60, n, 7), 90);
        if (n > 1)
            engine.noteOff (Role::harmony, busyNote (60, n - 2, 7));

        engine.noteOn (Role::bass, busyNote (36, n, 5), 100);
        if (n > 0)
            engine.noteOff (Role::bass, busyNote (36, n - 1, 5));

        engine.noteOn (Role::drums, 36, 110);
        engine.noteOn (Role::drums, 38, 100);
        engine.noteOn (Role::drums, n % 2 == 0 ? 42 : 46, 90);
    };

    const auto sounding = [&engine = *chip]
    {
        int count = 0;

        for (int v = 0; v < plinkton::SnesChip::numVoices; ++v)
            count += engine.getVoice (v).active ? 1 : 0;

        return count;
    };

    plinkton::bench::renderBusy (state, *chip, rate, sixteenth, sounding);
}
BENCHMARK (BM_SnesChipBusy)->ArgsProduct ({ { 32000, 48000 }, { 0, 1 } });
