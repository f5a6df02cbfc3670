#pragma once

#include "chip/ChannelMix.h"
#include "chip/ChipEngine.h"
#include "chip/sequence/ChipEvent.h"
#include "chip/sequence/ChipSequenceExchange.h"
#include "chip/sequence/ChipSequencer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plinkton::test
{
// The chip part of one audio block as the processor runs it, for tests that must hold to the
// audio thread's rules: take the newest slot, run the host-synchronised and the preview
// sequencer, merge their events into one fixed array, switch engines when another console was
// requested (the old one is told that all notes are off), hand the active engine its settings and
// play the events through it, let the other engine ring out until it is silent, then whatever
// stages follow the engines. Everything is sized here, so a block of any length up to
// `maxBlockSize` allocates nothing of its own.
//
// The engines are the caller's: one for both consoles, or one per console as the processor keeps
// them. Stages after them (the master chain, say) go into `afterEngine`.
class BlockFixture
{
public:
    static constexpr int maxBlockSize = 8192;

    BlockFixture (ChipSequenceExchange& exchange, ChipEngine& engine);
    BlockFixture (ChipSequenceExchange& exchange, ChipEngine& eightBit, ChipEngine& sixteenBit);

    // Message thread, no block running. The requested console becomes the active one.
    void prepare (double sampleRate);

    // One block of `numSamples` (1..maxBlockSize) against the host's transport.
    void process (int numSamples, const ChipSequencer::Transport& host) noexcept;

    // One block with both sequencers playing, each against its own transport. The processor never
    // does this (it drops a preview request while the host plays); it is the heaviest load the
    // block can carry, for measuring.
    void processWithBothPlaying (int numSamples, const ChipSequencer::Transport& host,
                                 const ChipSequencer::Transport& preview) noexcept;

    // The audio copies of the settings, read once per block.
    bool previewRequested = false;
    Console console = Console::eightBit;
    float echo = 0.0f;
    std::array<std::array<int, 4>, 2> soundSlots {}; // per console and role
    std::array<ChannelMix, 4> mixes {};

    std::function<void (float* left, float* right, int numSamples)> afterEngine;

    // What the last block left behind.
    const float* left() const noexcept { return leftBuffer.data(); }
    const float* right() const noexcept { return rightBuffer.data(); }
    int lastEventCount() const noexcept { return eventCount; }
    bool previewRunning() const noexcept { return previewOn; }
    ChipEngine& activeEngine() const noexcept { return *engines[static_cast<size_t> (active)]; }

    // Totals over all blocks.
    int64_t noteOnCount = 0;
    int64_t slotChanges = 0;
    int64_t engineSwitches = 0;
    int64_t ringOutBlocks = 0; // blocks in which the inactive engine still sounded

private:
    void followHostTempo (const ChipSequencer::Transport& host) noexcept;
    void playBlock (const ChipSlot* slot, int numSamples, const ChipSequencer::Transport& host,
                    const ChipSequencer::Transport& preview) noexcept;

    ChipSequenceExchange& exchange;
    std::array<ChipEngine*, 2> engines;
    int active = 0;
    double sampleRate = 44100.0;
    double tempo = 120.0; // the last host tempo above 1 BPM

    ChipSequencer hostSequencer, previewSequencer;
    std::unique_ptr<ChipSequencer::EventList> hostEvents, previewEvents;
    std::unique_ptr<std::array<ChipEvent, maxBlockEvents>> events;
    int eventCount = 0;

    bool previewOn = false;
    double previewPpq = 0.0;
    uint32_t lastSerial = 0;

    std::vector<float> leftBuffer, rightBuffer;
};
} // namespace plinkton::test
