/*
 * Drives one chip audio block. process decides whether the preview runs and where it starts;
 * playBlock clears the stereo buffers, renders both sequencers into their own event lists, merges
 * those into one fixed array, switches engines when the console changed, and renders through the
 * active engine and any engine still ringing out. Tempo, preview position, last slot serial and
 * the active engine index persist across blocks. prepare must run first so sequencers and engines
 * know the rate.
 */
#include "support/BlockFixture.h"

#include <algorithm>
#include <cmath>

namespace plinkton::test
{
// With one engine both slots point at it: console switches are counted but never silence it, and
// nothing rings out.
BlockFixture::BlockFixture (ChipSequenceExchange& e, ChipEngine& chipEngine)
    : BlockFixture (e, chipEngine, chipEngine)
{
}

BlockFixture::BlockFixture (ChipSequenceExchange& e, ChipEngine& eightBit, ChipEngine& sixteenBit)
    : exchange (e),
      engines { &eightBit, &sixteenBit },
      hostEvents (std::make_unique<ChipSequencer::EventList>()),
      previewEvents (std::make_unique<ChipSequencer::EventList>()),
      events (std::make_unique<std::array<ChipEvent, maxBlockEvents>>()),
      leftBuffer (maxBlockSize),
      rightBuffer (maxBlockSize)
{
}

void BlockFixture::prepare (double rate)
{
    // Rates of 1000 Hz or below fall back to 44.1 kHz, so the preview step below never divides by
    // zero or a tiny rate.
    sampleRate = rate > 1000.0 ? rate : 44100.0;
    hostSequencer.prepare (sampleRate);
    previewSequencer.prepare (sampleRate);
    engines[0]->prepare (sampleRate);

    if (engines[1] != engines[0])
        engines[1]->prepare (sampleRate);

    active = console == Console::eightBit ? 0 : 1;
    previewOn = false;
}

void BlockFixture::followHostTempo (const ChipSequencer::Transport& host) noexcept
{
    if (std::isfinite (host.bpm) && host.bpm > 1.0)
        tempo = host.bpm;
}

void BlockFixture::process (int numSamples, const ChipSequencer::Transport& host) noexcept
{
    followHostTempo (host);
    const ChipSlot* slot = exchange.acquire();
    const uint32_t serial = slot != nullptr ? slot->serial : 0;
    // A serial of 0 stands for no slot, so losing a slot after one was seen also counts as a
    // change.
    slotChanges += serial != lastSerial ? 1 : 0;

    // The preview runs only while the host does not; it starts from the top when it starts and
    // whenever a new slot arrives.
    const bool preview = previewRequested && ! host.playing;

    if (preview && (! previewOn || serial != lastSerial))
        previewPpq = 0.0;

    previewOn = preview;
    lastSerial = serial;

    // Lengths outside 1..maxBlockSize are clamped, e.g. 10000 renders 8192 samples, to stay within
    // the buffers sized in the constructor.
    const int n = std::clamp (numSamples, 1, maxBlockSize);
    playBlock (slot, n, host, { previewOn, previewPpq, tempo });

    // The preview advances in quarter notes: at 120 BPM and 44100 Hz a 512-sample block moves it
    // by 2 × 512 / 44100 ≈ 0.0232.
    if (previewOn)
        previewPpq += tempo / 60.0 * n / sampleRate;
}

void BlockFixture::processWithBothPlaying (int numSamples, const ChipSequencer::Transport& host,
                                           const ChipSequencer::Transport& preview) noexcept
{
    followHostTempo (host);
    playBlock (exchange.acquire(), std::clamp (numSamples, 1, maxBlockSize), host, preview);
}

void BlockFixture::playBlock (const ChipSlot* slot, int n, const ChipSequencer::Transport& host,
                              const ChipSequencer::Transport& preview) noexcept
{
    std::fill_n (leftBuffer.begin(), n, 0.0f);
    std::fill_n (rightBuffer.begin(), n, 0.0f);

    hostEvents->count = 0;
    hostSequencer.renderBlock (slot, host, n, *hostEvents);
    previewEvents->count = 0;
    previewSequencer.renderBlock (slot, preview, n, *previewEvents);

    // The second append starts at the host's count, so preview events follow host events in the
    // one array, with maxBlockEvents given as the limit.
    eventCount = appendChipEvents (*hostEvents, events->data(), 0, maxBlockEvents);
    eventCount = appendChipEvents (*previewEvents, events->data(), eventCount, maxBlockEvents);
    noteOnCount += std::count_if (events->begin(), events->begin() + eventCount, [] (const ChipEvent& e) { return e.noteOn; });

    const int requested = console == Console::eightBit ? 0 : 1;

    if (requested != active)
    {
        // Only a separate engine is told all notes are off; with one shared engine the sounding
        // notes carry across the switch.
        if (engines[0] != engines[1])
            activeEngine().allNotesOff();

        active = requested;
        ++engineSwitches;
    }

    ChipEngine& engine = activeEngine();
    engine.setEcho (echo, tempo);

    for (const Role role : allRoles)
        engine.setSound (role, soundSlots[static_cast<size_t> (active)][static_cast<size_t> (roleIndex (role))]);

    for (const Role channel : allRoles)
        engine.setChannelMix (channel, mixes[static_cast<size_t> (roleIndex (channel))]);

    renderChipEvents (engine, events->data(), eventCount, leftBuffer.data(), rightBuffer.data(), n);

    // The engine left behind rings out, without events or settings, until it falls silent.
    ChipEngine& other = *engines[static_cast<size_t> (1 - active)];

    if (&other != &engine && ! other.isSilent())
    {
        other.render (leftBuffer.data(), rightBuffer.data(), n);
        ++ringOutBlocks;
    }

    if (afterEngine)
        afterEngine (leftBuffer.data(), rightBuffer.data(), n);
}
} // namespace plinkton::test
