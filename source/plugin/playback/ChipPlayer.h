#pragma once

#include "chip/AudioFormat.h"
#include "chip/ChipEngine.h"
#include "chip/eightbit/NesChip.h"
#include "chip/fx/MasterChain.h"
#include "chip/sequence/ChipEvent.h"
#include "chip/sequence/ChipSequenceExchange.h"
#include "chip/sequence/ChipSequencer.h"
#include "chip/sixteenbit/SnesChip.h"
#include "model/PlayerControls.h"
#include "model/TransportSnapshot.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace plinkton
{
// The one sound path, live and exported: the host-synchronised and the preview sequencer, the merge
// of their events, the console switch with the old engine ringing out, both chip engines, the master
// chain, the channel meters and the writer of the transport snapshot.
//
// Contract: `prepare` with no block running, on any thread; then `process` once per block on one
// audio thread (followed by `publishSnapshot` where a world view reads the transport); `reset` (the
// host's "all notes off") between blocks on that thread. The getters are for any thread: each reads
// one relaxed word. The sequence arrives through the exchange, published on the message thread.
//
// Everything a block touches is a member sized at construction: no lock, no allocation, no wait.
class ChipPlayer
{
public:
    // What the host's play head says at the start of a block. A position or tempo it does not give
    // is 0 and 120 BPM; one that is not a number counts as 0.
    struct HostTransport
    {
        bool playing = false;
        double ppq = 0.0;
        double bpm = 120.0;
    };

    using Controls = PlayerControls;

    ChipPlayer();

    ChipPlayer (const ChipPlayer&) = delete;
    ChipPlayer& operator= (const ChipPlayer&) = delete;

    // No block running: everything for the rate; `console` becomes the active engine and the
    // preview stands.
    void prepare (const AudioFormat& spec, int32_t console);

    // Both engines release their notes (MIDI controllers 120 and 123); releases ring out.
    void reset() noexcept;

    // One block into `left` and `right` (the same buffer for one channel, which then holds both
    // sides, coloured once), which hold silence on entry. Returns false, and plays nothing, for a
    // block of no samples or no buffer; the host's tempo and playing flag are taken even then.
    bool process (float* left, float* right, int numSamples, const HostTransport& host, const Controls& controls) noexcept;

    // After a block that played: the transport snapshot for the world view.
    void publishSnapshot() noexcept;

    // Offline rendering: the echo and the preview follow `bpm` exactly instead of the host's last
    // tempo as the console reads it (single precision); 0 goes back to following the host.
    void setFixedTempo (double bpm) noexcept { fixedTempo = bpm; }

    // Message thread: where arrangements are published for the sequencers.
    ChipSequenceExchange& getExchange() noexcept { return exchange; }

    // The preview: requested on the message thread, it runs while the host does not play; the host
    // starting takes the request back.
    void requestPreview (bool on) noexcept { previewRequested.store (on, std::memory_order_relaxed); }
    bool isPreviewRequested() const noexcept { return previewRequested.load (std::memory_order_relaxed); }

    // What the last block left, for any thread.
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    bool isHostPlaying() const noexcept { return hostPlaying.load (std::memory_order_relaxed); }
    float getHostTempo() const noexcept { return hostTempo.load (std::memory_order_relaxed); } // last above 1 BPM
    float getPlayheadBars() const noexcept { return playheadBars.load (std::memory_order_relaxed); } // -1 not playing
    int getNoteOnActivity() const noexcept { return noteOnCount.load (std::memory_order_relaxed); }
    float getChannelLevel (int channel) const noexcept; // 0 outside 0..3
    bool readTransport (TransportSnapshot& out) const noexcept { return transport.read (out); }
    const MediaSpectrum& getMedia() const noexcept { return master.getMedia(); }

    // Tests: plays through these engines instead of its own (0 the 8-bit, 1 the 16-bit console).
    void useEngines (ChipEngine& eightBit, ChipEngine& sixteenBit) noexcept { engines = { &eightBit, &sixteenBit }; }

private:
    // The writer's side of the transport snapshot: what it remembers from block to block.
    struct SnapshotWriter
    {
        uint32_t discontinuityCount = 0;
        uint64_t blockCount = 0;
        bool lastPreview = false;
        bool lastHost = false;
        uint32_t lastSerial = 0;
        double expectedHostPosition = -1.0; // host position where the previous block ended; -1 none
        double lastPublishedPosition = 0.0;
        int64_t previewSampleCount = 0;     // samples of the preview played in a row; 0 while it is not
    };

    // What the last block hands the snapshot.
    struct BlockSummary
    {
        const ChipSlot* slot = nullptr;
        bool previewRuns = false, playing = false, hostJumped = false;
        double scaledHostPpq = 0.0;
        float scaledTempo = 120.0f;
        int numSamples = 0;
    };

    static constexpr int monoScratchSize = 512;

    ChipSequenceExchange exchange;
    ChipSequencer hostSequencer, previewSequencer;
    ChipSequencer::EventList hostEvents, previewEvents;
    NesChip nesChip;
    SnesChip snesChip;
    std::array<ChipEngine*, 2> engines { &nesChip, &snesChip };
    MasterChain master;
    TransportSeqlock transport;

    // Audio thread.
    int activeEngine = 1;
    double fixedTempo = 0.0;
    double previewPosition = 0.0;         // quarter notes, scaled by the half-time factor, not wrapped
    bool previewRunning = false;
    uint32_t lastPreviewSerial = 0;
    SnapshotWriter snapshotWriter;
    BlockSummary lastBlock;
    std::array<ChipEvent, maxBlockEvents> mergedEvents {};
    std::array<float, monoScratchSize> monoScratch {};

    // Shared with other threads, one word each.
    std::atomic<double> sampleRate { AudioFormat::defaultSampleRate };
    std::atomic<bool> previewRequested { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<float> hostTempo { 120.0f };
    std::atomic<float> playheadBars { -1.0f };
    std::atomic<int> noteOnCount { 0 };
    std::array<std::atomic<float>, numRoles> channelLevels {};

    // Merges both sequencers' events for the block; answers their count.
    int sequence (const ChipSlot* slot, int numSamples, const HostTransport& host, double scaledPpq, double factor,
                  double tempo) noexcept;
    ChipEngine& selectEngine (const Controls& controls, double tempo) noexcept;
    void applyMaster (float* left, float* right, int numSamples, const Controls& controls, bool restart) noexcept;
};
} // namespace plinkton
