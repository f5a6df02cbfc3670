#pragma once

#include "chip/ChannelMix.h"
#include "chip/sequence/ChipArrangement.h"
#include "chip/ChipEngine.h"
#include "generation/memory/StoredPrint.h"
#include "model/Settings.h"
#include "model/TransportSnapshot.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace plinkton
{
namespace world
{
    struct PreparedWorld;
    class WorldAssetCache;
} // namespace world

// What the console and the world view may read and change of the processor. Every operation runs
// on the message thread. The current print is the print history's current entry; operations that
// need one answer false, null or 0 without it.
class GameModel
{
public:
    virtual ~GameModel() = default;

    // Generation.
    virtual bool isEngineReady() const = 0;
    virtual bool isGenerating() const = 0;
    // Starts one generation, or refuses at once; `onDone` receives the outcome on the message
    // thread, at most once, and never after the processor is gone.
    virtual void generateAsync (std::function<void (bool)> onDone) = 0;

    // The current print and its arrangement.
    virtual const generation::StoredPrint* getCurrentPrint() const = 0;
    virtual const ChipArrangement* getCurrentArrangement() const = 0;
    virtual bool canGoPrevious() const = 0;
    virtual bool canGoNext() const = 0;
    virtual bool selectPreviousPrint() = 0;
    virtual bool selectNextPrint() = 0;

    // The rendered loop as WAV files.
    virtual juce::Array<juce::File> getCurrentAudioExportFiles() const = 0;
    virtual bool isAudioExportReady() const = 0;
    virtual bool isAudioExportRendering() const = 0;
    virtual void updateAudioExport() = 0;
    virtual juce::Array<juce::File> ensureAudioExportReady() = 0;
    virtual bool saveCurrentAudioTo (const juce::File& target) = 0;
    virtual juce::Array<juce::File> persistFilesForDrag (const juce::Array<juce::File>& files) = 0;
    virtual juce::File getBounceFolder() const = 0;

    // Settings.
    virtual const Settings& getSettings() const = 0;
    virtual void setConsole (Console console) = 0;
    virtual void setEcho (float amount) = 0;
    virtual void setDrums (bool on) = 0;
    virtual void setComplexity (float value) = 0;
    virtual void setEnergy (float value) = 0;
    virtual void setMasterFilter (float value) = 0;
    virtual void setMasterGain (float value) = 0;
    virtual void setKey (int key, bool minor) = 0;
    virtual void setSound (int channel, int slot) = 0;
    virtual const ChannelMix& getMixerChannel (int channel) const = 0;
    virtual void setMixerChannel (int channel, const ChannelMix& mix) = 0;
    virtual float getChannelLevel (int channel) const = 0;

    // Playback.
    virtual void startPreview() = 0;
    virtual void stopPreview() = 0;
    virtual bool isPreviewActive() const = 0;
    virtual bool isHostPlaying() const = 0;
    virtual float getPlayheadBars() const = 0;
    virtual int getNoteOnActivity() const = 0;
    virtual int getSpeedMode() const = 0;
    virtual void setSpeedMode (int mode) = 0;
    virtual bool isHalfTime() const = 0;
    virtual double getTempo() const = 0;
    virtual bool shiftOctave (int delta) = 0;
    virtual int getOctaveShift() const = 0;

    // The world.
    virtual std::shared_ptr<const world::PreparedWorld> getCurrentWorld() const = 0;
    virtual bool isWorldPreparing() const = 0;
    virtual int getCurrentWorldId() const = 0;
    virtual world::WorldAssetCache& getWorldAssets() = 0;
    virtual bool readTransport (TransportSnapshot& out) const = 0;
};
} // namespace plinkton
