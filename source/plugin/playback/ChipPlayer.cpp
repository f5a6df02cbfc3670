/*
 * Turns the published chip sequence into audio each block and reports where playback stands.
 * process runs the host-following sequencer and the preview sequencer into one event list, renders
 * it on the selected console's engine while the other engine rings out, applies the master chain,
 * and stores channel levels and the playhead in relaxed atomics. It keeps the block's facts in
 * lastBlock. publishSnapshot, called after process, turns them into a TransportSnapshot and
 * updates snapshotWriter. The next process reads the host position predicted there to spot a jump.
 * prepare must run before any block.
 */
#include "plugin/playback/ChipPlayer.h"

#include "generation/Note.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace plinkton
{
namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // The values the audio thread shares with other threads must never take a lock.
    static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free
                   && std::atomic<float>::is_always_lock_free && std::atomic<double>::is_always_lock_free);

    constexpr double maxHostJumpQuarters = 0.25; // a larger gap between blocks counts as a jump

    // x within [0, length): fmod, moved up by one length when negative.
    double wrap (double x, double length) noexcept
    {
        const double r = std::fmod (x, length);
        // For example, wrap(-1, 16) gets -1 from fmod and answers 15.
        return r < 0.0 ? r + length : r;
    }

    double loopQuartersOf (const ChipSlot* slot) noexcept
    {
        // A null slot gives 0, which callers take to mean there is no loop to wrap into.
        return slot != nullptr ? slot->loopTicks / static_cast<double> (generation::ticksPerQuarter) : 0.0;
    }

    int countNoteOns (const ChipEvent* events, int count) noexcept
    {
        int noteOns = 0;

        for (int i = 0; i < count; ++i)
            noteOns += events[i].noteOn ? 1 : 0;

        return noteOns;
    }
} // namespace

ChipPlayer::ChipPlayer() = default;

void ChipPlayer::prepare (const AudioFormat& spec, int32_t console)
{
    const double rate = AudioFormat::validRate (spec.sampleRate);
    sampleRate.store (rate, relaxed);

    hostSequencer.prepare (rate);
    previewSequencer.prepare (rate);
    engines[0]->prepare (rate);
    master.prepare (rate);
    engines[1]->prepare (rate);

    // Any console above 0 selects the second engine.
    activeEngine = console > 0 ? 1 : 0;
    // With previewRunning cleared, the next preview that runs starts again at position 0.
    previewRunning = false;
}

void ChipPlayer::reset() noexcept
{
    engines[0]->allNotesOff();
    engines[1]->allNotesOff();
}

float ChipPlayer::getChannelLevel (int channel) const noexcept
{
    if (channel < 0 || channel >= numRoles)
        return 0.0f;

    return channelLevels[static_cast<size_t> (channel)].load (relaxed);
}

//==================================================================================================
bool ChipPlayer::process (float* left, float* right, int numSamples, const HostTransport& host,
                          const Controls& controls) noexcept
{
    // A tempo of 1 or less is not stored, so hostTempo keeps the last usable one.
    if (host.bpm > 1.0)
        hostTempo.store (static_cast<float> (host.bpm), relaxed);

    // This is stored before the empty-block return, so the play state is still seen for a block
    // without samples.
    hostPlaying.store (host.playing, relaxed);

    // A block without a buffer or a sample is no time passing: nothing is scheduled or played.
    if (numSamples <= 0 || left == nullptr || right == nullptr)
        return false;

    const double factor = controls.halfTime ? 0.5 : 1.0;
    const double scaledPpq = host.ppq * factor;
    // A positive fixedTempo overrides the host's tempo. Half time halves either one, so a host at
    // 120 plays at 60.
    const double tempo = (fixedTempo > 0.0 ? fixedTempo : static_cast<double> (hostTempo.load (relaxed))) * factor;
    const ChipSlot* slot = exchange.acquire(); // null before the first publication

    const int eventCount = sequence (slot, numSamples, host, scaledPpq, factor, tempo);
    // This is read only after sequence, because sequence is what updates previewRunning.
    const bool previewRuns = previewRunning;
    auto& engine = selectEngine (controls, tempo);

    renderChipEvents (engine, mergedEvents.data(), eventCount, left, right, numSamples);

    // The engine that was switched away from keeps rendering into the same buffers until it falls
    // silent, so its released notes ring out.
    if (auto& other = *engines[static_cast<size_t> (1 - activeEngine)]; ! other.isSilent())
        other.render (left, right, numSamples);

    // The media colouring starts clean when playback starts and when the host jumps. The snapshot
    // writer still holds the previous block: whether it played a sequence, where the host's ended.
    const auto& previous = snapshotWriter;
    const bool audible = (previewRuns || host.playing) && slot != nullptr;
    const bool wasAudible = previous.lastPreview || previous.lastHost;
    // The previous publishSnapshot predicted where this block would start. A value of -1 means
    // there is no prediction. If the prediction was 8.0 and the host reports 8.5, the gap exceeds
    // 0.25 quarters and counts as a jump.
    const bool hostJumped = host.playing && previous.expectedHostPosition >= 0.0
                            && std::abs (scaledPpq - previous.expectedHostPosition) > maxHostJumpQuarters;
    applyMaster (left, right, numSamples, controls, (audible && ! wasAudible) || hostJumped);

    for (const Role role : allRoles)
        channelLevels[static_cast<size_t> (roleIndex (role))].store (engine.getChannelLevel (role), relaxed);

    float bars = -1.0f;
    const double loopQuarters = loopQuartersOf (slot);

    // Four quarters make one bar. A 16-quarter loop at position 18 wraps to 2, which is 0.5 bars.
    // When nothing plays, the playhead is -1.
    if (slot != nullptr && loopQuarters > 0.0 && (previewRuns || host.playing))
        bars = static_cast<float> (wrap (previewRuns ? previewPosition : scaledPpq, loopQuarters) / 4.0);

    playheadBars.store (bars, relaxed);

    // Saved for publishSnapshot, which runs after this block.
    lastBlock = { slot, previewRuns, host.playing, hostJumped, scaledPpq, static_cast<float> (tempo), numSamples };
    return true;
}

int ChipPlayer::sequence (const ChipSlot* slot, int numSamples, const HostTransport& host, double scaledPpq,
                          double factor, double tempo) noexcept
{
    hostEvents.count = 0;
    // The host sequencer is given the host's bpm scaled by half time, not the fixed tempo.
    hostSequencer.renderBlock (slot, { host.playing, scaledPpq, host.bpm * factor }, numSamples, hostEvents);
    // Events beyond maxBlockEvents are not merged.
    int eventCount = appendChipEvents (hostEvents, mergedEvents.data(), 0, maxBlockEvents);

    // The preview runs while it is requested and the host does not play; the host starting takes
    // the request back. It starts from the loop start, and starts again there on every new loop.
    bool previewRuns = false;

    if (previewRequested.load (relaxed))
    {
        if (host.playing)
        {
            bool expected = true;
            // Clears the request, so the preview does not come back when the host stops again.
            previewRequested.compare_exchange_strong (expected, false, relaxed);
        }
        else
        {
            previewRuns = true;

            if (! previewRunning)
                previewPosition = 0.0;
        }
    }

    previewRunning = previewRuns;

    if (slot != nullptr && slot->serial != lastPreviewSerial)
    {
        // The serial is tracked even while the preview is idle. Only a slot newer than the last
        // one seen restarts a running preview.
        lastPreviewSerial = slot->serial;

        if (previewRuns)
            previewPosition = 0.0;
    }

    previewEvents.count = 0;
    previewSequencer.renderBlock (slot, { previewRuns, previewPosition, tempo }, numSamples, previewEvents);
    eventCount = appendChipEvents (previewEvents, mergedEvents.data(), eventCount, maxBlockEvents);

    if (previewRuns)
        previewPosition += tempo / 60.0 * numSamples / sampleRate.load (relaxed);

    if (const int noteOns = countNoteOns (mergedEvents.data(), eventCount); noteOns > 0)
        noteOnCount.fetch_add (noteOns, relaxed);

    return eventCount;
}

ChipEngine& ChipPlayer::selectEngine (const Controls& controls, double tempo) noexcept
{
    // A console switch: the old engine releases its notes and rings out.
    const int requested = controls.console > 0 ? 1 : 0;

    if (requested != activeEngine)
    {
        // The old engine releases its notes here. The block at 719 then renders it until it is
        // silent.
        engines[static_cast<size_t> (activeEngine)]->allNotesOff();
        activeEngine = requested;
    }

    auto& engine = *engines[static_cast<size_t> (activeEngine)];
    engine.setEcho (controls.echo, tempo);

    for (const Role role : allRoles)
        engine.setSound (role, controls.sound[static_cast<size_t> (activeEngine)][static_cast<size_t> (roleIndex (role))]);

    for (const Role role : allRoles)
        engine.setChannelMix (role, controls.mixes[static_cast<size_t> (roleIndex (role))]);

    return engine;
}

void ChipPlayer::applyMaster (float* left, float* right, int numSamples, const Controls& controls, bool restart) noexcept
{
    // Separate buffers go through the chain as a stereo pair.
    if (left != right)
    {
        master.process (left, right, numSamples, controls.masterFilter, controls.masterGain, restart);
        return;
    }

    // One buffer holds both sides: it is coloured and scaled once, as a pair of itself and a copy
    // whose results are averaged, so that the gain is not applied twice.
    for (int start = 0; start < numSamples; start += monoScratchSize)
    {
        const int length = std::min (monoScratchSize, numSamples - start);
        float* chunk = left + start;
        juce::FloatVectorOperations::copy (monoScratch.data(), chunk, length);
        // Only the first chunk may restart the chain, so one restart request resets it once per
        // block.
        master.process (chunk, monoScratch.data(), length, controls.masterFilter, controls.masterGain, restart && start == 0);
        juce::FloatVectorOperations::add (chunk, monoScratch.data(), length);
        juce::FloatVectorOperations::multiply (chunk, 0.5f, length);
    }
}

//==================================================================================================
void ChipPlayer::publishSnapshot() noexcept
{
    const auto& b = lastBlock;
    auto& w = snapshotWriter;
    const double rate = sampleRate.load (relaxed);
    // A running preview takes the flags over from the host, so at most one of the two is set.
    const bool previewFlag = b.previewRuns && b.slot != nullptr;
    const bool hostFlag = ! b.previewRuns && b.playing && b.slot != nullptr;
    const uint32_t serial = b.slot != nullptr ? b.slot->serial : 0;
    const double loopQuarters = loopQuartersOf (b.slot);
    const double blockQuarters = b.scaledTempo / 60.0 * b.numSamples / rate;

    // A change of source, or a new sequence serial, breaks continuity for whoever follows the
    // snapshots.
    bool discontinuity = previewFlag != w.lastPreview || hostFlag != w.lastHost || serial != w.lastSerial;
    double position = w.lastPublishedPosition;

    if (previewFlag)
    {
        // The preview counts its own samples from its start. Any other state resets the count.
        w.previewSampleCount += b.numSamples;
        position = previewPosition;
    }
    else if (hostFlag)
    {
        discontinuity = discontinuity || b.hostJumped;
        // This is where the next block should begin, for the jump check in process.
        w.expectedHostPosition = b.scaledHostPpq + blockQuarters;
        position = w.expectedHostPosition;
        w.previewSampleCount = 0;
    }
    else
    {
        // -1 switches off the jump check until the host plays again.
        w.expectedHostPosition = -1.0;
        w.previewSampleCount = 0;
    }

    if (loopQuarters > 0.0)
        position = wrap (position, loopQuarters);

    if (discontinuity)
        ++w.discontinuityCount;

    w.lastPreview = previewFlag;
    w.lastHost = hostFlag;
    w.lastSerial = serial;
    w.lastPublishedPosition = position;
    ++w.blockCount;

    uint32_t flags = 0;
    flags |= previewFlag ? TransportSnapshot::previewFlag : 0u;
    flags |= hostFlag ? TransportSnapshot::hostFlag : 0u;
    flags |= previewFlag || hostFlag ? TransportSnapshot::playingFlag : 0u;
    flags |= b.slot != nullptr ? TransportSnapshot::sequenceFlag : 0u;

    // The host's block-start position in samples at the stored tempo, kept within the word.
    constexpr double int64Limit = 9.2e18;
    // ppq times 60/tempo times rate gives samples: 4 quarters at 120 bpm and 48000 Hz is 96000.
    // The clamp keeps the value inside int64 range before the cast.
    const double hostSamples = std::clamp (b.scaledHostPpq * 60.0 / b.scaledTempo * rate, -int64Limit, int64Limit);

    TransportSnapshot snapshot;
    snapshot.serialWord = TransportSnapshot::makeSerialWord (w.discontinuityCount, serial);
    snapshot.stateWord = TransportSnapshot::makeStateWord (b.scaledTempo, flags);
    snapshot.positionQuarters = position;
    snapshot.loopQuarters = loopQuarters;
    snapshot.sampleRate = rate;
    // During preview, the sample position is the preview's own count, not the host's.
    snapshot.samplePosition = previewFlag ? w.previewSampleCount : static_cast<int64_t> (hostSamples);
    snapshot.publishTime = static_cast<uint64_t> (juce::Time::getHighResolutionTicks());
    snapshot.blockCount = w.blockCount;
    transport.publish (snapshot);
}
} // namespace plinkton
