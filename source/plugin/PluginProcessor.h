#pragma once

#include "chip/ChipArrangement.h"
#include "chip/ChipEngine.h"
#include "chip/ChipEvent.h"
#include "chip/ChipSequenceExchange.h"
#include "chip/ChipSequencer.h"
#include "chip/MasterChain.h"
#include "chip/NesChip.h"
#include "chip/SnesChip.h"
#include "generation/GenerationEngine.h"
#include "generation/MidiCorpus.h"
#include "plugin/AudioExportKey.h"
#include "plugin/AudioExportScheduler.h"
#include "plugin/GameModel.h"
#include "plugin/LoopRenderer.h"
#include "plugin/GenerationService.h"
#include "plugin/Settings.h"
#include "world/TransportSnapshot.h"
#include "world/WorldAssetCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The object a host creates for each instance of the plug-in. It owns every long-lived part of the
// system, runs the audio callback, and answers the editor through plinkton::GameModel.
//
// Threads: the host's audio thread runs processBlock and nothing else; every other operation runs
// on the message thread. What crosses between the two is a single word each (relaxed atomics), the
// lock-free sequence exchange and the transport snapshot under its sequence counter.
class PlinktonAudioProcessor final : public juce::AudioProcessor,
                                     public plinkton::GameModel
{
public:
    using AudioExportKey = plinkton::AudioExportKey;
    using AudioExportState = plinkton::AudioExportState;

    PlinktonAudioProcessor();
    ~PlinktonAudioProcessor() override;

    //==============================================================================================
    // The host's side.
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================================
    // The editor's side.
    bool isEngineReady() const override;
    bool isGenerating() const override;
    void generateAsync (std::function<void (bool)> onDone) override;

    const midiprinter::StoredPrint* getCurrentPrint() const override;
    const plinkton::ChipArrangement* getCurrentArrangement() const override;
    bool canGoPrevious() const override;
    bool canGoNext() const override;
    bool selectPreviousPrint() override;
    bool selectNextPrint() override;

    juce::Array<juce::File> getCurrentAudioExportFiles() const override;
    bool isAudioExportReady() const override;
    bool isAudioExportRendering() const override;
    void updateAudioExport() override;
    juce::Array<juce::File> ensureAudioExportReady() override;
    bool saveCurrentAudioTo (const juce::File& target) override;
    juce::Array<juce::File> persistFilesForDrag (const juce::Array<juce::File>& files) override;
    juce::File getBounceFolder() const override;

    const plinkton::Settings& getSettings() const override;
    void setConsole (plinkton::Console console) override;
    void setEcho (float amount) override;
    void setDrums (bool on) override;
    void setComplexity (float value) override;
    void setEnergy (float value) override;
    void setMasterFilter (float value) override;
    void setMasterGain (float value) override;
    void setKey (int key, bool minor) override;
    void setSound (int channel, int slot) override;
    const plinkton::ChannelMix& getMixerChannel (int channel) const override;
    void setMixerChannel (int channel, const plinkton::ChannelMix& mix) override;
    float getChannelLevel (int channel) const override;

    void startPreview() override;
    void stopPreview() override;
    bool isPreviewActive() const override;
    bool isHostPlaying() const override;
    float getPlayheadBars() const override;
    int getNoteOnActivity() const override;
    int getSpeedMode() const override;
    void setSpeedMode (int mode) override;
    bool isHalfTime() const override;
    double getTempo() const override;
    bool shiftOctave (int delta) override;
    int getOctaveShift() const override;

    std::shared_ptr<const plinkton::world::PreparedWorld> getCurrentWorld() const override;
    bool isWorldPreparing() const override;
    int getCurrentWorldId() const override;
    plinkton::world::WorldAssetCache& getWorldAssets() override;
    bool readTransport (plinkton::world::TransportSnapshot& out) const override;

    //==============================================================================================
    // Message thread. Arranges the current print (or the empty loop without one), hands the
    // arrangement to the audio thread and decides its half time.
    void rearrangeAndPublish (bool requestWorld);

    // Message thread. Whether the print plays at half tempo: by the speed mode, else by the choice
    // remembered for the print, else by the host's tempo (110 BPM and faster), which is then
    // remembered for it.
    bool resolveHalfTime (const midiprinter::StoredPrint& print);

    // Message thread. How the print-history file is kept: how it was found at start-up and how its
    // last save went. Not a GameModel operation: the console does not show it (yet).
    const midiprinter::HistoryStatus& getPrintHistoryStatus() const noexcept { return generation.getHistoryStatus(); }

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

    static constexpr int monoScratchSize = 512;

    // Members in this order: the generation service (with the fingerprint store, the recent prints,
    // the print history and its pool) after the corpus and the engine its job reads, so that it has
    // stopped its job before they go.
    midiprinter::MidiCorpus corpus;
    std::unique_ptr<midiprinter::GenerationEngine> generator;
    plinkton::GenerationService generation;
    juce::File exportFolder;              // this instance's own folder for rendered loops
    plinkton::ChipArrangement arrangement;
    plinkton::Settings settings;
    plinkton::world::WorldAssetCache worldAssets;
    // Its render job works on its own copies only; the scheduler stops and waits for it as it goes.
    plinkton::AudioExportScheduler exportScheduler;
    double sampleRate = 44100.0;          // set by prepareToPlay only; the audio thread's and the export's

    plinkton::ChipSequenceExchange exchange;
    plinkton::ChipSequencer hostSequencer, previewSequencer;
    plinkton::ChipSequencer::EventList hostEvents, previewEvents;
    plinkton::NesChip nesChip;
    plinkton::SnesChip snesChip;
    std::array<plinkton::ChipEngine*, 2> engines { &nesChip, &snesChip };
    int activeEngine = 1;                 // audio thread
    std::atomic<int> requestedEngine { 1 };
    plinkton::AudioCopies audioCopies;
    std::array<std::atomic<float>, 4> channelLevels {};
    plinkton::MasterChain master;
    std::atomic<bool> previewRequested { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<float> playheadBars { -1.0f };
    std::atomic<float> hostTempo { 120.0f };
    std::atomic<int> noteOnCount { 0 };
    std::atomic<bool> halfTime { false };
    plinkton::world::TransportSeqlock transport;
    SnapshotWriter snapshotWriter;        // audio thread

    // Audio thread.
    double previewPosition = 0.0;         // quarter notes, scaled by the half-time factor, not wrapped
    bool previewRunning = false;
    uint32_t lastPreviewSerial = 0;
    std::array<plinkton::ChipEvent, plinkton::maxBlockEvents> mergedEvents {};
    std::array<float, monoScratchSize> monoScratch {};

    // The completion of a generation, once the new print is current: its sounds, its arrangement.
    void adoptNewPrint();

    // The export of the loop, message thread. The key of what sounds now (invalid without a
    // current print); the file a key's loop goes into (none without a current print); the render
    // request of a key, self-contained.
    AudioExportKey currentExportKey() const;
    juce::Array<juce::File> audioExportTargets (const AudioExportKey& key) const;
    plinkton::LoopRenderer::Request makeRenderRequest (const AudioExportKey& key) const;
    plinkton::AudioExportScheduler::Planner exportPlanner() const;

    void applyMaster (float* left, float* right, int numSamples, bool mono, bool restart) noexcept;
    // `hostJumped`: the host's position is not where the previous block ended.
    void publishTransport (const plinkton::ChipSlot* slot, bool previewRuns, bool playing, bool hostJumped,
                           double scaledHostPpq, float scaledTempo, int numSamples) noexcept;

    friend struct ProcessorTestAccess; // lets tests put their own engines in and look inside

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlinktonAudioProcessor)
};
