/*
 * Implements each GameModel operation by first counting the call under its own name, then
 * answering from, or writing into, the public fields the test controls. Getters return those
 * fields, setters write into the settings, and generation is split in two: generateAsync parks its
 * callback and finishGeneration later delivers the result. The asset cache is built from the given
 * loader and handed out by reference.
 */
#include "support/FakeGameModel.h"

#include <algorithm>
#include <utility>

namespace plinkton::test
{
namespace
{
    // A channel index held to the four channels, so that a stray index reads and writes channel 0
    // or 3 instead of memory past the settings.
    size_t channelSlot (int channel)
    {
        // With four channels, -2 lands on slot 0 and 7 on slot 3.
        return static_cast<size_t> (std::clamp (channel, 0, Settings::numChannels - 1));
    }
} // namespace

FakeGameModel::FakeGameModel (world::WorldAssetCache::Loader loader)
    : assets (std::move (loader))
{
}

int FakeGameModel::calls (const std::string& operation) const
{
    // A lookup instead of indexing keeps calls() from inserting an entry, so an operation never
    // called answers 0 and leaves the counts unchanged.
    const auto found = callCounts.find (operation);
    return found == callCounts.end() ? 0 : found->second;
}

void FakeGameModel::finishGeneration (bool ok)
{
    // generating is cleared before the callback runs, so a callback that asks for another
    // generation is accepted.
    generating = false;

    // std::exchange empties pendingGeneration first, so a second finishGeneration without a new
    // request calls nothing.
    if (auto done = std::exchange (pendingGeneration, nullptr))
        done (ok);
}

// ---- Generation ----

bool FakeGameModel::isEngineReady() const
{
    count ("isEngineReady");
    return engineReady;
}

bool FakeGameModel::isGenerating() const
{
    count ("isGenerating");
    return generating;
}

void FakeGameModel::generateAsync (std::function<void (bool)> onDone)
{
    count ("generateAsync");

    // A refused or overlapping request answers false at once and leaves any waiting callback in
    // place.
    if (generationRefused || generating)
    {
        if (onDone)
            onDone (false);

        return;
    }

    // The accepted callback replaces pendingGeneration and is not called until finishGeneration.
    generating = true;
    pendingGeneration = std::move (onDone);
}

// ---- The current print ----

const generation::StoredPrint* FakeGameModel::getCurrentPrint() const
{
    count ("getCurrentPrint");
    // The pointer aims at the value inside the optional, so it is only valid while currentPrint
    // holds a value.
    return currentPrint.has_value() ? &*currentPrint : nullptr;
}

const ChipArrangement* FakeGameModel::getCurrentArrangement() const
{
    count ("getCurrentArrangement");
    return currentArrangement.has_value() ? &*currentArrangement : nullptr;
}

bool FakeGameModel::canGoPrevious() const
{
    count ("canGoPrevious");
    return previousPrintSelectable;
}

bool FakeGameModel::canGoNext() const
{
    count ("canGoNext");
    return nextPrintSelectable;
}

bool FakeGameModel::selectPreviousPrint()
{
    count ("selectPreviousPrint");
    return previousPrintSelectable;
}

bool FakeGameModel::selectNextPrint()
{
    count ("selectNextPrint");
    return nextPrintSelectable;
}

// ---- The rendered loop ----

juce::Array<juce::File> FakeGameModel::getCurrentAudioExportFiles() const
{
    count ("getCurrentAudioExportFiles");
    return audioExportFiles;
}

bool FakeGameModel::isAudioExportReady() const
{
    count ("isAudioExportReady");
    return audioExportReady;
}

bool FakeGameModel::isAudioExportRendering() const
{
    count ("isAudioExportRendering");
    return audioExportRendering;
}

void FakeGameModel::updateAudioExport()
{
    count ("updateAudioExport");
}

juce::Array<juce::File> FakeGameModel::ensureAudioExportReady()
{
    count ("ensureAudioExportReady");
    // Nothing renders here; the same list getCurrentAudioExportFiles answers comes back whatever
    // audioExportReady says.
    return audioExportFiles;
}

bool FakeGameModel::saveCurrentAudioTo (const juce::File& target)
{
    count ("saveCurrentAudioTo");
    lastSaveTarget = target;
    return saveSucceeds;
}

juce::Array<juce::File> FakeGameModel::persistFilesForDrag (const juce::Array<juce::File>& files)
{
    count ("persistFilesForDrag");
    lastDragFiles = files;
    // With dragCopies empty, the given files come back unchanged.
    return dragCopies.value_or (files);
}

juce::File FakeGameModel::getBounceFolder() const
{
    count ("getBounceFolder");
    return bounceFolder;
}

// ---- Settings ----

const Settings& FakeGameModel::getSettings() const
{
    count ("getSettings");
    return settings;
}

void FakeGameModel::setConsole (Console console)
{
    count ("setConsole");
    // The console is stored as its integer value, which setSound later maps to a sound row through
    // Settings::soundRow.
    settings.console = static_cast<int32_t> (console);
}

void FakeGameModel::setEcho (float amount)
{
    count ("setEcho");
    settings.echo = amount;
}

void FakeGameModel::setDrums (bool on)
{
    count ("setDrums");
    settings.drums = on;
}

void FakeGameModel::setComplexity (float value)
{
    count ("setComplexity");
    settings.complexity = value;
}

void FakeGameModel::setEnergy (float value)
{
    count ("setEnergy");
    settings.energy = value;
}

void FakeGameModel::setMasterFilter (float value)
{
    count ("setMasterFilter");
    settings.masterFilter = value;
}

void FakeGameModel::setMasterGain (float value)
{
    count ("setMasterGain");
    settings.masterGain = value;
}

void FakeGameModel::setKey (int key, bool minor)
{
    count ("setKey");
    settings.key = key;
    settings.minor = minor;
}

void FakeGameModel::setSound (int channel, int slot)
{
    count ("setSound");
    // The row follows the console stored at the time of the call, so a later setConsole makes
    // setSound write a different row.
    settings.sound[static_cast<size_t> (Settings::soundRow (settings.console))][channelSlot (channel)] = slot;
}

const ChannelMix& FakeGameModel::getMixerChannel (int channel) const
{
    count ("getMixerChannel");
    return settings.mixer[channelSlot (channel)];
}

void FakeGameModel::setMixerChannel (int channel, const ChannelMix& mix)
{
    count ("setMixerChannel");
    settings.mixer[channelSlot (channel)] = mix;
}

float FakeGameModel::getChannelLevel (int channel) const
{
    count ("getChannelLevel");
    return channelLevels[channelSlot (channel)];
}

// ---- Playback ----

void FakeGameModel::startPreview()
{
    count ("startPreview");
    // previewActive is set without looking at hostPlaying, so both can report true together.
    previewActive = true;
}

void FakeGameModel::stopPreview()
{
    count ("stopPreview");
    previewActive = false;
}

bool FakeGameModel::isPreviewActive() const
{
    count ("isPreviewActive");
    return previewActive;
}

bool FakeGameModel::isHostPlaying() const
{
    count ("isHostPlaying");
    return hostPlaying;
}

float FakeGameModel::getPlayheadBars() const
{
    count ("getPlayheadBars");
    return playheadBars;
}

int FakeGameModel::getNoteOnActivity() const
{
    count ("getNoteOnActivity");
    return noteOnActivity;
}

int FakeGameModel::getSpeedMode() const
{
    count ("getSpeedMode");
    return settings.speedMode;
}

void FakeGameModel::setSpeedMode (int mode)
{
    count ("setSpeedMode");
    settings.speedMode = mode;
}

bool FakeGameModel::isHalfTime() const
{
    count ("isHalfTime");
    return halfTime;
}

double FakeGameModel::getTempo() const
{
    count ("getTempo");
    return tempo;
}

bool FakeGameModel::shiftOctave (int delta)
{
    count ("shiftOctave");

    if (! octaveShiftAllowed)
        return false;

    // The shift saturates: from 1, a further +1 stays at 1 yet still answers true, and -3 from 0
    // lands on -1.
    octaveShift = std::clamp (octaveShift + delta, -1, 1);
    return true;
}

int FakeGameModel::getOctaveShift() const
{
    count ("getOctaveShift");
    return octaveShift;
}

// ---- The world ----

std::shared_ptr<const world::PreparedWorld> FakeGameModel::getCurrentWorld() const
{
    count ("getCurrentWorld");
    return currentWorld;
}

bool FakeGameModel::isWorldPreparing() const
{
    count ("isWorldPreparing");
    return worldPreparing;
}

int FakeGameModel::getCurrentWorldId() const
{
    count ("getCurrentWorldId");
    return currentWorldId;
}

world::WorldAssetCache& FakeGameModel::getWorldAssets()
{
    count ("getWorldAssets");
    return assets;
}

bool FakeGameModel::readTransport (TransportSnapshot& out) const
{
    count ("readTransport");

    if (! transport.has_value())
        return false;

    // out is written only when a snapshot is set; on false it keeps whatever the caller put there.
    out = *transport;
    return true;
}
} // namespace plinkton::test
