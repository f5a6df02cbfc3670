#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "chip/ChipEngine.h"
#include "chip/sequence/ChipEvent.h"
#include "chip/sequence/ChipSequenceExchange.h"
#include "chip/sequence/ChipSequencer.h"

#include <array>
#include <cstdint>
#include <memory>

namespace plinkton::test
{
// Plays an arrangement through an engine the way the loop renderer of the audio export does: a
// private exchange published once, a private sequencer against a transport that plays from 0 at a
// fixed tempo, and each block's events through renderChipEvents. The engine is the caller's, who
// prepares it and gives it its settings.
class LoopPlayer
{
public:
    LoopPlayer (ChipEngine& engine, const ChipArrangement& arrangement, double sampleRate, double bpm = 120.0);

    // The loop's length in samples.
    int64_t loopSamples() const noexcept;

    // Adds the next `numSamples` samples of the engine's output to both buffers; the loop repeats.
    void render (float* left, float* right, int numSamples) noexcept;

private:
    ChipEngine& engine;
    double sampleRate, bpm;
    int32_t bars;
    std::unique_ptr<ChipSequenceExchange> exchange;
    ChipSequencer sequencer;
    std::unique_ptr<ChipSequencer::EventList> eventList;
    std::unique_ptr<std::array<ChipEvent, ChipSequencer::EventList::capacity>> events;
    double ppq = 0.0;
};
} // namespace plinkton::test
