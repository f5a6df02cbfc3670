/*
 * Drives the caller's engine one block at a time. Each render clears the event list, lets the
 * sequencer fill it from the published arrangement at the current beat position, copies the events
 * into a flat array and renders them. It then advances the position by the block's length in
 * quarter notes.
 */
#include "support/LoopPlayer.h"

namespace plinkton::test
{
LoopPlayer::LoopPlayer (ChipEngine& chipEngine, const ChipArrangement& arrangement, double rate, double tempo)
    : engine (chipEngine),
      sampleRate (rate),
      bpm (tempo),
      bars (arrangement.bars),
      exchange (std::make_unique<ChipSequenceExchange>()),
      eventList (std::make_unique<ChipSequencer::EventList>()),
      events (std::make_unique<std::array<ChipEvent, ChipSequencer::EventList::capacity>>())
{
    exchange->publish (arrangement);
    sequencer.prepare (sampleRate);
}

int64_t LoopPlayer::loopSamples() const noexcept
{
    // Four beats per bar: 2 bars at 120 bpm and 48000 Hz is 8 beats × 0.5 s × 48000 = 192000
    // samples, truncated toward zero.
    return static_cast<int64_t> (bars * 4 * 60.0 / bpm * sampleRate);
}

void LoopPlayer::render (float* left, float* right, int numSamples) noexcept
{
    // The count is reset each block so that the previous block's events are not rendered again.
    eventList->count = 0;
    sequencer.renderBlock (exchange->acquire(), { true, ppq, bpm }, numSamples, *eventList);
    const int count = appendChipEvents (*eventList, events->data(), 0, static_cast<int> (events->size()));
    renderChipEvents (engine, events->data(), count, left, right, numSamples);
    // The position advances by bpm/60 beats per second: 512 samples at 48000 Hz and 120 bpm adds
    // about 0.0213 quarter notes.
    ppq += bpm / 60.0 * numSamples / sampleRate;
}
} // namespace plinkton::test
