#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "generation/GenerationEngine.h"
#include "generation/MidiCorpus.h"
#include "plugin/AudioExportKey.h"
#include "plugin/AudioExportScheduler.h"
#include "plugin/GameModel.h"
#include "plugin/GenerationService.h"
#include "plugin/LoopRenderer.h"
#include "plugin/Settings.h"
#include "plugin/playback/ChipPlayer.h"
#include "world/kit/WorldAssetCache.h"

#include <memory>

namespace plinkton
{
// The message-thread side of the plug-in: the corpus and the generator with its service, the
// settings and their audio copies, the current arrangement, the export of the loop and the world
// kits. It answers the console and the world view through GameModel and hands the player what it
// plays: arrangements through the player's exchange, settings through the audio copies.
//
// Threads: every operation runs on the message thread. The player is the processor's and outlives
// the session; the session reads the player's published words (meters, transport, tempo, rate)
// and writes only its exchange and its preview request.
class PluginSession final : public GameModel
{
public:
    explicit PluginSession (ChipPlayer& player);
    ~PluginSession() override;

    PluginSession (const PluginSession&) = delete;
    PluginSession& operator= (const PluginSession&) = delete;

    //==============================================================================================
    bool isEngineReady() const override;
    bool isGenerating() const override;
    void generateAsync (std::function<void (bool)> onDone) override;

    const midiprinter::StoredPrint* getCurrentPrint() const override;
    const ChipArrangement* getCurrentArrangement() const override;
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

    const Settings& getSettings() const override;
    void setConsole (Console console) override;
    void setEcho (float amount) override;
    void setDrums (bool on) override;
    void setComplexity (float value) override;
    void setEnergy (float value) override;
    void setMasterFilter (float value) override;
    void setMasterGain (float value) override;
    void setKey (int key, bool minor) override;
    void setSound (int channel, int slot) override;
    const ChannelMix& getMixerChannel (int channel) const override;
    void setMixerChannel (int channel, const ChannelMix& mix) override;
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

    std::shared_ptr<const world::PreparedWorld> getCurrentWorld() const override;
    bool isWorldPreparing() const override;
    int getCurrentWorldId() const override;
    world::WorldAssetCache& getWorldAssets() override;
    bool readTransport (world::TransportSnapshot& out) const override;

    //==============================================================================================
    // Arranges the current print (or the empty loop without one), hands the arrangement to the
    // player and decides its half time.
    void rearrangeAndPublish (bool requestWorld);

    // Whether the print plays at half tempo: by the speed mode, else by the choice remembered for
    // the print, else by the host's tempo (110 BPM and faster), which is then remembered for it.
    bool resolveHalfTime (const midiprinter::StoredPrint& print);

    // The width of the editor window the user chose last (0 while none was chosen). Not GameModel
    // operations: only the editor window sizes itself, never the console. Message thread only.
    int getEditorWidth() const noexcept { return settings.editorWidth; }
    void setEditorWidth (int width) noexcept { settings.editorWidth = width; }

    // Makes a print current as a restored state does, without generating it, and plays it.
    void restorePrint (const midiprinter::StoredPrint& print);

    // The export of the loop: the key of what sounds now (invalid without a current print) and the
    // self-contained render request of a key.
    AudioExportKey currentExportKey() const;
    LoopRenderer::Request makeRenderRequest (const AudioExportKey& key) const;

    // The copies of the settings that the audio thread reads once per block.
    const AudioCopies& getAudioCopies() const noexcept { return audioCopies; }

    // How the print-history file is kept: how it was found at start-up and how its last save went.
    // Not a GameModel operation: the console does not show it (yet).
    const midiprinter::HistoryStatus& getPrintHistoryStatus() const noexcept { return generation.getHistoryStatus(); }

    // This instance's own folder for rendered loops.
    const juce::File& getExportFolder() const noexcept { return exportFolder; }

private:
    ChipPlayer& player;

    // Members in this order: the generation service (with the fingerprint store, the recent prints,
    // the print history and its pool) after the corpus and the engine its job reads, so that it has
    // stopped its job before they go.
    midiprinter::MidiCorpus corpus;
    std::unique_ptr<midiprinter::GenerationEngine> generator;
    GenerationService generation;
    juce::File exportFolder;
    ChipArrangement arrangement;
    Settings settings;
    AudioCopies audioCopies;
    world::WorldAssetCache worldAssets;
    // Its render job works on its own copies only; the scheduler stops and waits for it as it goes.
    AudioExportScheduler exportScheduler;

    // The completion of a generation, once the new print is current: its sounds, its arrangement.
    void adoptNewPrint();

    // The file a key's loop goes into (none without a current print).
    juce::Array<juce::File> audioExportTargets (const AudioExportKey& key) const;
    AudioExportScheduler::Planner exportPlanner() const;
};
} // namespace plinkton
