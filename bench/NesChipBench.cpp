#include "DenseLoopBench.h"

#include "chip/eightbit/NesChip.h"

// The 8-bit engine playing the densest generated loop, arranged, as the processor drives it, with
// the default sounds and mixes and the echo at its default amount. The rate is the argument.
static void BM_NesChipRender (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));

    plinkton::NesChip chip;
    chip.prepare (rate);
    chip.setEcho (0.35f, 120.0);
    for (int role = 0; role < 4; ++role)
        chip.setSound (role, 0);
    for (int c = 0; c < 4; ++c)
        chip.setChannelMix (c, plinkton::ChannelMix());

    plinkton::bench::renderDenseLoop (state, chip, rate);
}
BENCHMARK (BM_NesChipRender)->Arg (44100)->Arg (48000);
