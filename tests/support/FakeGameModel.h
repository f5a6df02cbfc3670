#pragma once

#include "model/GameModel.h"
#include "world/kit/WorldAssetCache.h"
#include "world/level/WorldRecords.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace plinkton::test
{
// A GameModel whose every answer the test sets in a public field, for the console and the world
// view without a processor. Each operation counts its calls under its own name:
//
//     FakeGameModel model;
//     model.currentWorld = std::make_shared<const world::PreparedWorld> (built);
//     view.tick();
//     EXPECT_EQ (model.calls ("getCurrentWorld"), 1);
//
// Setters store what they were given where the matching getter answers it (setKey writes the
// settings' key and mode, selectNextPrint moves nothing but answers `nextPrintSelectable`), so a
// control that writes and then reads back sees its own value. Generation does not run: the callback
// of generateAsync waits in `pendingGeneration` until the test calls finishGeneration.
//
// The world assets are a real asset cache. By default it finds no world files, so every world has
// the synthetic kit of its id and an atlas painted at once; a test that needs decoding to take time
// passes a loader of its own. Message thread only, like the model itself.
class FakeGameModel : public GameModel
{
public:
    explicit FakeGameModel (world::WorldAssetCache::Loader loader = noWorldFiles);

    // How often the operation of that name (the member function's name) was called.
    int calls (const std::string& operation) const;
    void resetCalls() { callCounts.clear(); }

    // A loader without any world files: every world is synthetic.
    static bool noWorldFiles (const juce::String&, const void*&, size_t&) { return false; }

    // ---- Answers ----

    // Generation.
    bool engineReady = true;
    bool generating = false;
    bool generationRefused = false;               // generateAsync answers false at once
    std::function<void (bool)> pendingGeneration; // the callback of the last accepted generateAsync

    // Hands `ok` to the waiting generation callback (when there is one) and clears `generating`.
    void finishGeneration (bool ok);

    // The current print and its arrangement: none while empty.
    std::optional<generation::StoredPrint> currentPrint;
    std::optional<ChipArrangement> currentArrangement;
    bool previousPrintSelectable = false;
    bool nextPrintSelectable = false;

    // The rendered loop.
    juce::Array<juce::File> audioExportFiles;
    bool audioExportReady = false;
    bool audioExportRendering = false;
    bool saveSucceeds = true;
    juce::File lastSaveTarget;                  // what saveCurrentAudioTo was given
    juce::Array<juce::File> lastDragFiles;      // what persistFilesForDrag was given
    std::optional<juce::Array<juce::File>> dragCopies; // persistFilesForDrag's answer; its input when empty
    juce::File bounceFolder;

    // Settings, written by the setters.
    Settings settings;
    std::array<float, Settings::numChannels> channelLevels {};

    // Playback.
    bool previewActive = false; // set by startPreview, cleared by stopPreview
    bool hostPlaying = false;
    float playheadBars = -1.0f;
    int noteOnActivity = 0;
    bool halfTime = false;
    double tempo = 120.0;
    bool octaveShiftAllowed = true; // shiftOctave answers this; when true it moves `octaveShift` within -1..1
    int octaveShift = 0;

    // The world.
    std::shared_ptr<const world::PreparedWorld> currentWorld;
    bool worldPreparing = false;
    int currentWorldId = 0;
    std::optional<TransportSnapshot> transport; // readTransport answers false while empty

    // ---- GameModel ----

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

    world::WorldAssetCache assets;

private:
    void count (const char* operation) const { ++callCounts[operation]; }

    mutable std::map<std::string, int> callCounts;
};
} // namespace plinkton::test
