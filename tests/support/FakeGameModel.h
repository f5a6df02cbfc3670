#pragma once

#include "plugin/GameModel.h"
#include "world/kit/WorldAssetCache.h"
#include "world/level/WorldRecords.h"

#include <array>
#include <map>
#include <optional>
#include <string>

namespace plinkton::test
{
// A GameModel whose every answer is a field the test sets, and which counts every call by the
// operation's name (`calls["setSpeedMode"]`). Changing calls store what they were given in the
// same fields, so the next read answers it, as the processor would.
class FakeGameModel : public GameModel
{
public:
    int count (const std::string& operation) const
    {
        const auto found = calls.find (operation);
        return found == calls.end() ? 0 : found->second;
    }

    // Generation.
    bool isEngineReady() const override { return note ("isEngineReady"), engineReady; }
    bool isGenerating() const override { return note ("isGenerating"), generating; }
    void generateAsync (std::function<void (bool)> onDone) override
    {
        note ("generateAsync");
        pendingGeneration = std::move (onDone);
    }

    // The current print and its arrangement.
    const midiprinter::StoredPrint* getCurrentPrint() const override
    {
        note ("getCurrentPrint");
        return print ? &*print : nullptr;
    }
    const ChipArrangement* getCurrentArrangement() const override { return note ("getCurrentArrangement"), &arrangement; }
    bool canGoPrevious() const override { return note ("canGoPrevious"), previousExists; }
    bool canGoNext() const override { return note ("canGoNext"), nextExists; }
    bool selectPreviousPrint() override { return note ("selectPreviousPrint"), previousExists; }
    bool selectNextPrint() override { return note ("selectNextPrint"), nextExists; }

    // The rendered loop as WAV files.
    juce::Array<juce::File> getCurrentAudioExportFiles() const override { return note ("getCurrentAudioExportFiles"), exportFiles; }
    bool isAudioExportReady() const override { return note ("isAudioExportReady"), exportReady; }
    bool isAudioExportRendering() const override { return note ("isAudioExportRendering"), exportRendering; }
    void updateAudioExport() override { note ("updateAudioExport"); }
    juce::Array<juce::File> ensureAudioExportReady() override { return note ("ensureAudioExportReady"), exportFiles; }
    bool saveCurrentAudioTo (const juce::File& target) override
    {
        note ("saveCurrentAudioTo");
        savedTo = target;
        return saveSucceeds;
    }
    juce::Array<juce::File> persistFilesForDrag (const juce::Array<juce::File>& files) override
    {
        return note ("persistFilesForDrag"), files;
    }
    juce::File getBounceFolder() const override { return note ("getBounceFolder"), bounceFolder; }

    // Settings.
    const Settings& getSettings() const override { return note ("getSettings"), settings; }
    void setConsole (Console console) override
    {
        note ("setConsole");
        settings.console = static_cast<int32_t> (console);
    }
    void setEcho (float amount) override { note ("setEcho"), settings.echo = amount; }
    void setDrums (bool on) override { note ("setDrums"), settings.drums = on; }
    void setComplexity (float value) override { note ("setComplexity"), settings.complexity = value; }
    void setEnergy (float value) override { note ("setEnergy"), settings.energy = value; }
    void setMasterFilter (float value) override { note ("setMasterFilter"), settings.masterFilter = value; }
    void setMasterGain (float value) override { note ("setMasterGain"), settings.masterGain = value; }
    void setKey (int key, bool minor) override
    {
        note ("setKey");
        settings.key = key;
        settings.minor = minor;
    }
    void setSound (int channel, int slot) override
    {
        note ("setSound");
        settings.sound[static_cast<size_t> (Settings::soundRow (settings.console))][static_cast<size_t> (channel)] = slot;
    }
    const ChannelMix& getMixerChannel (int channel) const override
    {
        return note ("getMixerChannel"), settings.mixer[static_cast<size_t> (channel)];
    }
    void setMixerChannel (int channel, const ChannelMix& mix) override
    {
        note ("setMixerChannel");
        settings.mixer[static_cast<size_t> (channel)] = mix;
    }
    float getChannelLevel (int channel) const override { return note ("getChannelLevel"), levels[static_cast<size_t> (channel)]; }

    // Playback.
    void startPreview() override { note ("startPreview"), previewActive = true; }
    void stopPreview() override { note ("stopPreview"), previewActive = false; }
    bool isPreviewActive() const override { return note ("isPreviewActive"), previewActive; }
    bool isHostPlaying() const override { return note ("isHostPlaying"), hostPlaying; }
    float getPlayheadBars() const override { return note ("getPlayheadBars"), playheadBars; }
    int getNoteOnActivity() const override { return note ("getNoteOnActivity"), noteOnActivity; }
    int getSpeedMode() const override { return note ("getSpeedMode"), settings.speedMode; }
    void setSpeedMode (int mode) override { note ("setSpeedMode"), settings.speedMode = mode; }
    bool isHalfTime() const override { return note ("isHalfTime"), halfTime; }
    double getTempo() const override { return note ("getTempo"), tempo; }
    bool shiftOctave (int delta) override
    {
        note ("shiftOctave");
        if (! print)
            return false;
        octaveShift += delta;
        return true;
    }
    int getOctaveShift() const override { return note ("getOctaveShift"), octaveShift; }

    // The world.
    std::shared_ptr<const world::PreparedWorld> getCurrentWorld() const override { return note ("getCurrentWorld"), world; }
    bool isWorldPreparing() const override { return note ("isWorldPreparing"), worldPreparing; }
    int getCurrentWorldId() const override { return note ("getCurrentWorldId"), worldId; }
    world::WorldAssetCache& getWorldAssets() override { return note ("getWorldAssets"), assets; }
    bool readTransport (world::TransportSnapshot& out) const override
    {
        note ("readTransport");
        if (transport)
            out = *transport;
        return transport.has_value();
    }

    // The answers.
    bool engineReady = true;
    bool generating = false;
    std::function<void (bool)> pendingGeneration; // the last generation's completion, for the test to call
    std::optional<midiprinter::StoredPrint> print;
    ChipArrangement arrangement;
    bool previousExists = false;
    bool nextExists = false;
    juce::Array<juce::File> exportFiles;
    bool exportReady = false;
    bool exportRendering = false;
    bool saveSucceeds = true;
    juce::File savedTo;
    juce::File bounceFolder;
    Settings settings;
    std::array<float, Settings::numChannels> levels {};
    bool previewActive = false;
    bool hostPlaying = false;
    float playheadBars = 0.0f;
    int noteOnActivity = 0;
    bool halfTime = false;
    double tempo = 120.0;
    int octaveShift = 0;
    std::shared_ptr<const world::PreparedWorld> world;
    bool worldPreparing = false;
    int worldId = 0;
    world::WorldAssetCache assets;
    std::optional<world::TransportSnapshot> transport;

    mutable std::map<std::string, int> calls;

private:
    void note (const char* operation) const { ++calls[operation]; }
};
} // namespace plinkton::test
