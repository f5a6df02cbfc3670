#include "DenseLoopBench.h"

#include "chip/sixteenbit/SnesChip.h"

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

    for (int role = 0; role < 4; ++role)
        chip->setSound (role, slots[role]);

    plinkton::bench::renderDenseLoop (state, *chip, rate);
}
BENCHMARK (BM_SnesChipRender)->Arg (44100)->Arg (48000);
