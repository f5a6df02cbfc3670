#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "generation/GenerationEngine.h"
#include "generation/MidiCorpus.h"
#include "model/GameModel.h"
#include "model/Settings.h"
#include "plugin/AudioExportKey.h"
#include "plugin/AudioExportScheduler.h"
#include "plugin/GenerationService.h"
#include "plugin/LoopRenderer.h"
#include "plugin/SessionGate.h"
#include "plugin/StateContainer.h"
#include "plugin/playback/ChipPlayer.h"
#include "world/kit/WorldAssetCache.h"
#include "world/service/VisualWorldCoordinator.h"

#include <memory>
#include <mutex>

namespace plinkton
{
// The message-thread side of the plug-in: the corpus and the generator with its service, the
// settings and the controls they give, the current arrangement, the export of the loop, the world
// kits and the worlds. It answers the console and the world view through GameModel and hands the
// player what it plays: arrangements through the player's exchange, controls through the audio
// copies (each change of a setting that decides the sound publishes the whole record again).
// Every new loop gets a world from the coordinator's bag; a loop selected, restored or re-arranged
// gets its remembered (or derived) world again. Worlds are remembered by the print's number; a
// print that came pending (number 0, see GenerationService) by a key of its own, until its number
// comes and its world moves there.
//
// Threads: every operation runs on the message thread, except the plug-in state's two, which a host
// may call on any thread (see getState). None waits for the print history's lock or for the disk
// to sync: the history's loads and saves, the syncs of the copies a drag or a save makes, the sweep
// beside a saved file and the start-up sweep of what ended processes left behind run on the file
// worker (storage::FileWorker), the syncs and the sweeps as work that its end drops.
// The player is the processor's and outlives the session; the session reads the player's
// published words (meters, transport, tempo, rate) and writes only its exchange and its preview
// request. Every continuation of background work (a generation, the opened history, a world
// build, an atlas, an export, a state call from another thread) comes back through the session's
// gate.
//
// Shut-down, possibly on another thread than the message thread: the destructor closes the gate
// (waiting for a continuation that runs) and the history (a print not yet shown is not counted),
// then the members stop their pools and go, the coordinator and the asset cache before the
// generation service (whose pending prints get a last attempt on the file worker) before the
// engine and the corpus.
class PluginSession final : public GameModel
{
public:
    // `environment` gives the clock, the random draws (the bag seed, the shuffle seed, the seeds of
    // a new loop's world) and the raw poster to the message thread; `worldSteps` builds the worlds.
    explicit PluginSession (ChipPlayer& player,
                            GenerationService::Environment environment = GenerationService::Environment::system(),
                            world::VisualWorldCoordinator::BuildSteps worldSteps = world::VisualWorldCoordinator::BuildSteps::standard());
    ~PluginSession() override;

    PluginSession (const PluginSession&) = delete;
    PluginSession& operator= (const PluginSession&) = delete;

    //==============================================================================================
    bool isEngineReady() const override;
    bool isGenerating() const override;
    void generateAsync (std::function<void (bool)> onDone) override;

    const generation::StoredPrint* getCurrentPrint() const override;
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
    bool readTransport (TransportSnapshot& out) const override;

    //==============================================================================================
    // The plug-in state the host keeps with its project (see StateContainer), from any thread.
    // A container is read and checked on the calling thread; the state is gathered and applied on
    // the message thread: at once when called there, else posted and awaited for at most
    // stateTimeoutMs, so that a host thread never waits for a message thread that is busy or not
    // dispatching at all. A getState that times out writes the restored state still waiting to be
    // applied, else the state last gathered; a setState that times out stays queued, and getState
    // answers the state it brings until it has run. The newest restored state wins: one that
    // arrives while another waits replaces it.
    void getState (juce::MemoryBlock& destination);
    void setState (const void* data, int sizeInBytes);

    static constexpr int stateTimeoutMs = 2000;

    //==============================================================================================
    // Arranges the current print (or the empty loop without one), hands the arrangement to the
    // player and decides its half time. With `requestWorld` it then makes sure the world shown or
    // being built is the print's (clearing the world without a print).
    void rearrangeAndPublish (bool requestWorld);

    // The world of a print that has none remembered: a pure function of its exact hash, number and
    // seed, so the same print always gets the same world.
    static world::WorldDescriptor derivedDescriptor (const generation::StoredPrint& print);

    // Whether the print plays at half tempo: by the speed mode, else by the choice remembered for
    // the print, else by the host's tempo (110 BPM and faster), which is then remembered for it.
    bool resolveHalfTime (const generation::StoredPrint& print);

    // The width of the editor window the user chose last (0 while none was chosen). Not GameModel
    // operations: only the editor window sizes itself, never the console. Message thread only.
    int getEditorWidth() const noexcept { return settings.editorWidth; }
    void setEditorWidth (int width) noexcept { settings.editorWidth = width; }

    // Makes a print current as a restored state does, without generating it, and plays it.
    void restorePrint (const generation::StoredPrint& print);

    // What the player plays with now: the settings' controls with the current print's half time.
    PlayerControls currentControls() const;

    // The export of the loop: the key of what sounds now (invalid without a current print) and the
    // self-contained render request of a key.
    AudioExportKey currentExportKey() const;
    LoopRenderer::Request makeRenderRequest (const AudioExportKey& key) const;

    // Whether the print history has been opened (on the file worker) and its start-up lines said.
    bool isHistoryReady() const noexcept { return generation.isHistoryReady(); }

    // The controls the audio thread reads once per block, published after every change.
    const AudioCopies& getAudioCopies() const noexcept { return audioCopies; }

    // How the print-history file is kept: how it was found at start-up and how its last save went.
    // Not a GameModel operation: the console does not show it (yet).
    const generation::HistoryStatus& getPrintHistoryStatus() const noexcept { return generation.getHistoryStatus(); }

    // This instance's own folder for rendered loops, where the next export goes (a fresh one after
    // a file handed over as it is, see audioExportTargets).
    const juce::File& getExportFolder() const noexcept { return exportFolder; }

    // The road to new prints and the print history (for the saved state, and for tests that put
    // their own generator in place).
    GenerationService& getGenerationService() noexcept { return generation; }

    // The worlds: the bag, the memory and the current world (its state block goes into the saved
    // state).
    world::VisualWorldCoordinator& getWorldCoordinator() noexcept { return worldCoordinator; }
    const world::VisualWorldCoordinator& getWorldCoordinator() const noexcept { return worldCoordinator; }

private:
    ChipPlayer& player;
    GenerationService::Environment environment;

    // First, so that it is there for every member that posts through it and is the last to go.
    SessionGate gate;

    // Members in this order: the generation service (with the fingerprint store, the recent prints,
    // the print history and its pool) after the corpus and the engine its job reads, so that it has
    // stopped its job before they go.
    generation::MidiCorpus corpus;
    std::unique_ptr<generation::GenerationEngine> generator;
    GenerationService generation;
    juce::File exportFolder;
    ChipArrangement arrangement;
    Settings settings;
    bool halfTime = false; // whether the current print plays at half the host's tempo
    AudioCopies audioCopies;
    world::WorldAssetCache worldAssets;
    world::VisualWorldCoordinator worldCoordinator;
    // Its render job works on its own copies only; the scheduler stops and waits for it as it goes.
    AudioExportScheduler exportScheduler;

    // The plug-in state: the restored state waiting for the message thread and the state last
    // gathered there, both guarded by stateLock (never held across anything but a pointer copy).
    std::mutex stateLock;
    std::shared_ptr<const StateRecord> pendingState;
    std::shared_ptr<const StateRecord> lastState;

    // The completion of a generation, once the new print is current: its sounds, its arrangement,
    // its world from the bag.
    void adoptNewPrint();

    // A new loop's world: the picked id with fresh random seeds.
    world::WorldDescriptor freshDescriptor (const generation::StoredPrint& print, int worldId);

    // Requests the current print's world unless it is already shown or being built for this very
    // arrangement; a different arrangement of the same world is a new variant of it.
    void requestWorldFor (const generation::StoredPrint& print);

    // Publishes currentControls() to the audio thread; every change of them ends with it.
    void publishControls();

    // Two draws of the environment's random source as one 64-bit value, the first the high half.
    uint64_t random64();

    // The state as it is now: the settings, the world coordinator's block and the current print.
    StateRecord currentState() const;

    // Message thread: the state as it is now, kept as the last state gathered; a restored state
    // still waiting is applied first.
    std::shared_ptr<const StateRecord> gatherState();

    // Message thread: applies the restored state that waits, if any.
    void applyPendingState();

    // Message thread: a checked state, in order: the world memory, the settings with their audio
    // copies, the print.
    void applyState (const StateRecord& record);

    // Hands the sync of a file copied with storage::Sync::later to the file worker.
    static void syncLater (const juce::File& file);

    // The file a key's loop goes into (none without a current print, or without a folder); never
    // a file handed to a host.
    juce::Array<juce::File> audioExportTargets (const AudioExportKey& key);
    AudioExportScheduler::Planner exportPlanner();

    // The folder the next export of `fileName` writes into: the instance's, or a new one once its
    // process no longer holds the lock of the folder around it (a cache cleaner emptied the
    // exports root), or once a file of that name there was handed to a host.
    const juce::File& folderForNextExport (const juce::String& fileName);
};
} // namespace plinkton
