#include "plugin/PluginSession.h"

#include "chip/sequence/ChipArranger.h"
#include "plugin/BounceCopies.h"
#include "plugin/InstanceFolders.h"
#include "plugin/LeftoverFiles.h"
#include "plugin/SoundShuffle.h"
#include "plugin/TempoRange.h"
#include "plugin/UserFolders.h"
#include "storage/FileWorker.h"
#include "world/level/WorldRng.h"

#include <PlinktonAssets.h>

#include <algorithm>
#include <cstdio>

namespace plinkton
{
namespace
{
    constexpr float autoHalfTimeTempo = 110.0f;

    // One diagnostic line on standard error, flushed at once.
    void writeDiagnostic (const juce::String& line)
    {
        std::fputs ((line + "\n").toRawUTF8(), stderr);
        std::fflush (stderr);
    }

    // A control value kept to 0..1; one that is not a number counts as 0, so it never reaches the
    // audio thread.
    float unit (float v) noexcept
    {
        return v > 0.0f ? std::min (v, 1.0f) : 0.0f;
    }

    // The same surroundings with every continuation posted through the gate (a delayed one when
    // its time has come).
    GenerationService::Environment gated (GenerationService::Environment environment, const SessionGate& gate)
    {
        environment.postToMessageThread = gate.poster();

        if (auto later = std::move (environment.postToMessageThreadAfter))
            environment.postToMessageThreadAfter =
                [later = std::move (later), post = gate.poster()] (int ms, std::function<void()> function)
            { later (ms, [post, function = std::move (function)] { post (function); }); };

        return environment;
    }

    // The print history in the user's PLINKTON folder.
    juce::File historyFile() { return applicationDataFolder().getChildFile (generation::FingerprintStore::fileName); }

    // One SplitMix64 output from the state x.
    constexpr uint64_t splitMix (uint64_t x) noexcept { return world::mix64 (x + world::golden); }

    // The key a pending print's world is remembered by until its number comes: one of its own, from
    // its exact hash, with the top bit set, which no print number reaches.
    constexpr uint64_t pendingKeyBit = 1ull << 63;
    constexpr uint64_t pendingLoopKey (uint64_t exactHash) noexcept { return pendingKeyBit | (exactHash & ~pendingKeyBit); }

    // The key a print's world is remembered by: its number.
    constexpr uint64_t loopKeyOf (const generation::StoredPrint& print) noexcept
    {
        return print.printNumber != 0 ? print.printNumber : pendingLoopKey (print.exactHash);
    }
} // namespace

PluginSession::PluginSession (ChipPlayer& chipPlayer, GenerationService::Environment environmentToUse,
                              world::VisualWorldCoordinator::BuildSteps worldSteps)
    : player (chipPlayer),
      environment (std::move (environmentToUse)),
      gate (environment.postToMessageThread),
      generation (historyFile(), [this] { adoptNewPrint(); },
                  gated (environment, gate)),
      worldAssets (world::embeddedResource, gate.poster()),
      worldCoordinator (worldAssets, gate.poster(), std::move (worldSteps)),
      exportScheduler ({}, gate.poster())
{
    int corpusSize = 0;
    const char* corpusImage = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", corpusSize);
    juce::String diagnostic;
    generator = generation::openGenerationEngine (corpus, corpusImage, static_cast<size_t> (std::max (corpusSize, 0)),
                                                  diagnostic);
    writeDiagnostic (diagnostic);

    if (generator != nullptr)
        generation.attachEngine (*generator);

    // How the print history was found ("unreadable and has been reset" first), and whether it can
    // be saved, once the file worker has opened it.
    generation.whenHistoryReady ([this]
    {
        for (const auto& line : generation.historyStartupLines())
            writeDiagnostic (line);
    });

    // A pending print that gets its number keeps its world, and its export follows the number.
    generation.whenPrintNumbered ([this] (const generation::StoredPrint& print)
                                  { worldCoordinator.rekeyDescriptor (pendingLoopKey (print.exactHash), print.printNumber); });

    // What ended writers left behind in the product's own folders (hidden files of writes a kill
    // cut off, the export folders of instances whose process is gone) is swept away on the file
    // worker, unless it ends first.
    storage::FileWorker::shared().submit ([places = leftoverPlaces()] { removeLeftovers (places); }, {},
                                          storage::FileWorker::Work::droppable);

    // Rendered loops go into a folder of this instance's own, so that no other instance or user
    // can delete or overwrite them.
    exportFolder = createInstanceFolder (exportsFolder());

    // The folder keeps the loops of the prints that previous and next can still reach.
    exportScheduler.setReachablePrints ([this] (uint64_t number) { return generation.historyHolds (number); });

    // The draws come from the calling thread's own generator: the host may construct the plug-in
    // on a thread of its own, where JUCE's shared one is not safe.
    do
        settings.shuffleSeed = environment.random32();
    while (settings.shuffleSeed == 0);

    settings.shuffleCounter = 0;
    publishControls();

    // Each instance starts its own sequence of world cycles, until a restored state brings back a
    // saved one.
    const auto bagSeed = random64();
    worldCoordinator.reseedBag (bagSeed ^ environment.clockTicks());

    // What a host that asks for the state from another thread gets while the message thread is
    // not answering yet.
    lastState = std::make_shared<const StateRecord> (currentState());
}

// The host may let the plug-in go on another thread while the message thread runs a continuation.
// Closing the gate waits for that one and keeps every later one out, and closing the history keeps
// a print that no completion will show from being counted; then, with no lock held, the members
// stop their pools and go in reverse order: the export, the coordinator and the asset cache first,
// the generation service (which stops a running job at its next attempt and waits for it, then
// hands its pending prints a last attempt to the file worker) before the engine and the corpus it
// reads.
PluginSession::~PluginSession()
{
    gate.close();
    generation.closeHistory();
}

//==================================================================================================
bool PluginSession::isEngineReady() const { return generation.isEngineReady(); }

bool PluginSession::isGenerating() const { return generation.isGenerating(); }

void PluginSession::generateAsync (std::function<void (bool)> onDone)
{
    generation.generateAsync ({ settings.key, settings.minor, settings.complexity, settings.energy }, std::move (onDone));
}

void PluginSession::adoptNewPrint()
{
    // Every new print brings new sounds on both consoles, then becomes the loop that plays.
    shuffleSounds (settings);
    rearrangeAndPublish (false);

    // Its world comes from the bag, and the built world's layout enters that world's ring.
    const auto* print = generation.getCurrentPrint();
    const auto descriptor = freshDescriptor (*print, worldCoordinator.pickWorld());
    worldCoordinator.rememberDescriptor (descriptor);
    worldCoordinator.requestBuild (descriptor, arrangement, print->energy, true);
}

uint64_t PluginSession::random64()
{
    const uint64_t high = environment.random32();
    return (high << 32) | environment.random32();
}

world::WorldDescriptor PluginSession::freshDescriptor (const generation::StoredPrint& print, int worldId)
{
    world::WorldDescriptor d;
    d.printHash = print.exactHash;
    d.loopKey = loopKeyOf (print);
    d.pickCount = worldCoordinator.getSelection().pickCount;
    d.worldId = worldId;
    d.worldIdCheck = worldId;

    // Drawn again while both seed words come out 0, which the builder would refuse.
    do
    {
        auto a = random64();
        a ^= environment.clockTicks(); // the clock is read between the two draws
        const auto b = random64() ^ (d.pickCount * world::golden);
        d.seedA = splitMix (a);
        d.seedB = splitMix (b);
    } while (d.seedA == 0 && d.seedB == 0);

    return d;
}

world::WorldDescriptor PluginSession::derivedDescriptor (const generation::StoredPrint& print)
{
    world::WorldDescriptor d;
    d.printHash = print.exactHash;
    d.loopKey = loopKeyOf (print);
    d.worldId = static_cast<int32_t> (splitMix (print.exactHash ^ 0x5EED) % 20) + 1;
    d.worldIdCheck = d.worldId;
    d.seedA = splitMix (print.exactHash ^ 0xA5A5A5A5A5A5A5A5ull);
    d.seedB = splitMix (print.printNumber ^ print.seed ^ 0x3C3C3C3C3C3C3C3Cull);

    // SplitMix64 maps only the state 0 to 0.
    if (d.seedA == 0 && d.seedB == 0)
        d.seedB = 1;

    return d;
}

void PluginSession::requestWorldFor (const generation::StoredPrint& print)
{
    auto& coordinator = worldCoordinator;

    // Print numbers repeat (across machines, after a reset history), so a remembered world counts
    // only when it was made for this very print.
    auto remembered = coordinator.findDescriptor (loopKeyOf (print));
    world::WorldDescriptor d;

    if (remembered.has_value() && remembered->printHash == print.exactHash)
    {
        d = *remembered;
    }
    else
    {
        d = derivedDescriptor (print);
        coordinator.rememberDescriptor (d);
    }

    const auto h = world::VisualWorldCoordinator::arrangementHash (arrangement);
    const auto& current = coordinator.getCurrentDescriptor();
    const bool same = current.loopKey == d.loopKey && current.seedA == d.seedA && current.seedB == d.seedB;
    const auto currentHash = coordinator.getCurrentArrangementHash();

    // The world shown, or being built, already belongs to this print and this arrangement.
    if (same && currentHash == h && (coordinator.getCurrentWorld() != nullptr || coordinator.isBusy()))
        return;

    // The same print arranged differently (an octave shift, the drum lane): a new variant.
    if (same && currentHash != 0 && currentHash != h)
    {
        ++d.arrangementVariant;
        coordinator.rememberDescriptor (d);
    }

    coordinator.requestBuild (d, arrangement, print.energy, false);
}

const generation::StoredPrint* PluginSession::getCurrentPrint() const { return generation.getCurrentPrint(); }

const ChipArrangement* PluginSession::getCurrentArrangement() const
{
    return generation.getCurrentPrint() != nullptr ? &arrangement : nullptr;
}

bool PluginSession::canGoPrevious() const { return generation.canGoPrevious(); }
bool PluginSession::canGoNext() const { return generation.canGoNext(); }

bool PluginSession::selectPreviousPrint()
{
    if (! generation.selectPreviousPrint())
        return false;

    rearrangeAndPublish (true);
    return true;
}

bool PluginSession::selectNextPrint()
{
    if (! generation.selectNextPrint())
        return false;

    rearrangeAndPublish (true);
    return true;
}

juce::Array<juce::File> PluginSession::getCurrentAudioExportFiles() const { return exportScheduler.getReadyFiles(); }
bool PluginSession::isAudioExportReady() const { return exportScheduler.isReady (currentExportKey()); }
bool PluginSession::isAudioExportRendering() const { return exportScheduler.isRendering(); }
void PluginSession::updateAudioExport() { exportScheduler.update (currentExportKey(), exportPlanner()); }

juce::Array<juce::File> PluginSession::ensureAudioExportReady()
{
    return exportScheduler.ensureReady (currentExportKey(), exportPlanner());
}

// The copies are made here, whole and under their names at once, but synced to the disk on the
// file worker, so that the message thread never waits for the disk. The folder is the user's, and
// nothing else ever sweeps it: what saves to this file that a kill cut off left beside it (their
// hidden files, unlocked) goes on the file worker too, whether this save went through or not.
bool PluginSession::saveCurrentAudioTo (const juce::File& destination)
{
    const auto files = ensureAudioExportReady();

    if (files.isEmpty())
        return false;

    const bool saved = copyFileReplacing (files.getFirst(), destination, storage::Sync::later);

    if (saved)
        syncLater (destination);

    storage::FileWorker::shared().submit ([destination] { removeStaleWritesOf (destination); }, {},
                                          storage::FileWorker::Work::droppable);
    return saved;
}

juce::Array<juce::File> PluginSession::persistFilesForDrag (const juce::Array<juce::File>& files)
{
    const auto handed = plinkton::persistFilesForDrag (files, getBounceFolder(), storage::Sync::later);

    // A file handed over as it is (its copy failed) may be read by the host at any time.
    for (int i = 0; i < handed.size() && i < files.size(); ++i)
    {
        if (handed.getReference (i) == files.getReference (i))
            exportScheduler.markHandedOver (handed.getReference (i));
        else
            syncLater (handed.getReference (i));
    }

    return handed;
}

void PluginSession::syncLater (const juce::File& file)
{
    storage::FileWorker::shared().submit ([file] { storage::syncFile (storage::resolvedTarget (file)); }, {},
                                          storage::FileWorker::Work::droppable);
}

juce::File PluginSession::getBounceFolder() const { return bounceFolder(); }

AudioExportKey PluginSession::currentExportKey() const
{
    AudioExportKey key;
    const auto* print = generation.getCurrentPrint();

    if (print == nullptr)
        return key;

    key.printHash = print->exactHash;
    key.printNumber = print->printNumber;
    key.octaveShift = print->octaveShift;
    key.drums = settings.drums;
    key.controls = currentControls();
    key.tempo = tempo::forExport (player.getHostTempo()); // within 20..999, named by it
    key.sampleRate = player.getSampleRate();
    key.valid = true;
    return key;
}

juce::Array<juce::File> PluginSession::audioExportTargets (const AudioExportKey& key)
{
    const auto* print = generation.getCurrentPrint();

    if (print == nullptr || ! key.valid)
        return {};

    const auto name = LoopRenderer::loopFileName (print->styleName, print->printNumber, key.tempo, print->key, print->minor);
    const auto& folder = folderForNextExport (name);

    if (folder == juce::File())
        return {};

    // The name carries the host's tempo, also when the loop plays at half of it.
    return { folder.getChildFile (name) };
}

const juce::File& PluginSession::folderForNextExport (const juce::String& fileName)
{
    // Under the lock of the process's folder around it, taken anew once a cache cleaner removed it.
    exportFolder = instanceFolderForExport (exportsFolder(), exportFolder);

    // A host may read a file handed over as it is at any time, so it keeps its bytes for as long
    // as it exists: a new sound of its name goes into a fresh folder of this instance, under the
    // same name. The files of the old folder stay there, and in the retention's care.
    if (exportFolder != juce::File() && exportScheduler.isHandedOver (exportFolder.getChildFile (fileName)))
        exportFolder = createInstanceFolder (exportsFolder());

    return exportFolder;
}

LoopRenderer::Request PluginSession::makeRenderRequest (const AudioExportKey& key) const
{
    LoopRenderer::Request request;
    request.lanes = arrangement.lanes;
    request.bars = arrangement.bars;
    request.controls = key.controls;
    request.tempo = key.tempo;
    request.sampleRate = key.sampleRate;
    return request;
}

AudioExportScheduler::Planner PluginSession::exportPlanner()
{
    return [this] (const AudioExportKey& key)
    {
        AudioExportScheduler::Plan plan;
        plan.targets = audioExportTargets (key);

        if (! plan.targets.isEmpty())
            plan.request = makeRenderRequest (key);

        return plan;
    };
}

const Settings& PluginSession::getSettings() const { return settings; }

PlayerControls PluginSession::currentControls() const { return settings.controls (halfTime); }

void PluginSession::publishControls() { audioCopies.publish (currentControls()); }

void PluginSession::setConsole (Console console)
{
    // The audio thread indexes its engines by this value, so only the two consoles pass.
    const auto value = static_cast<int32_t> (console);

    if (value != static_cast<int32_t> (Console::eightBit) && value != static_cast<int32_t> (Console::sixteenBit))
        return;

    settings.console = value;
    publishControls();
}

void PluginSession::setEcho (float amount)
{
    settings.echo = unit (amount);
    publishControls();
}

void PluginSession::setDrums (bool on)
{
    if (on == settings.drums)
        return;

    settings.drums = on;
    rearrangeAndPublish (true);
}

void PluginSession::setComplexity (float value) { settings.complexity = unit (value); }
void PluginSession::setEnergy (float value) { settings.energy = unit (value); }

void PluginSession::setMasterFilter (float value)
{
    settings.masterFilter = static_cast<float> (MasterChain::profileIndexFor (value)) / 9.0f;
    publishControls();
}

void PluginSession::setMasterGain (float value)
{
    settings.masterGain = unit (value);
    publishControls();
}

void PluginSession::setKey (int key, bool minor)
{
    settings.key = ((key % 12) + 12) % 12;
    settings.minor = minor;
}

void PluginSession::setSound (int channel, int slot)
{
    if (channel < 0 || channel >= Settings::numChannels || slot < 0 || slot >= Settings::numSoundSlots)
        return;

    const auto row = static_cast<size_t> (Settings::soundRow (settings.console));
    settings.sound[row][static_cast<size_t> (channel)] = slot;
    publishControls();
}

const ChannelMix& PluginSession::getMixerChannel (int channel) const
{
    return settings.mixer[static_cast<size_t> (std::clamp (channel, 0, Settings::numChannels - 1))];
}

void PluginSession::setMixerChannel (int channel, const ChannelMix& mix)
{
    if (channel < 0 || channel >= Settings::numChannels)
        return;

    constexpr int drumChannel = roleIndex (Role::drums);
    const auto clamped = clampedMix (mix);
    auto& stored = settings.mixer[static_cast<size_t> (channel)];

    // Un-muting the drum channel asks for drums, so the drum lane comes on with it.
    const bool drumsWanted = channel == drumChannel && stored.mute && ! clamped.mute;

    stored = clamped;
    publishControls();

    if (drumsWanted && ! settings.drums)
        setDrums (true);
}

float PluginSession::getChannelLevel (int channel) const
{
    if (channel < 0 || channel >= Settings::numChannels)
        return 0.0f;

    return player.getChannelLevel (channel);
}

void PluginSession::startPreview() { player.requestPreview (true); }
void PluginSession::stopPreview() { player.requestPreview (false); }
bool PluginSession::isPreviewActive() const { return player.isPreviewRequested(); }
bool PluginSession::isHostPlaying() const { return player.isHostPlaying(); }
float PluginSession::getPlayheadBars() const { return player.getPlayheadBars(); }
int PluginSession::getNoteOnActivity() const { return player.getNoteOnActivity(); }
int PluginSession::getSpeedMode() const { return settings.speedMode; }

void PluginSession::setSpeedMode (int mode)
{
    const int clamped = std::clamp (mode, static_cast<int> (Settings::automatic), static_cast<int> (Settings::halfSpeed));

    if (clamped == settings.speedMode)
        return;

    settings.speedMode = clamped;

    // Only the tempo factor changes; the audio thread applies it at its next block.
    if (const auto* print = generation.getCurrentPrint())
    {
        halfTime = resolveHalfTime (*print);
        publishControls();
    }
}

bool PluginSession::isHalfTime() const { return halfTime; }
double PluginSession::getTempo() const { return player.getHostTempo(); }

bool PluginSession::shiftOctave (int delta)
{
    if (! generation.shiftOctave (delta))
        return false;

    rearrangeAndPublish (true);
    return true;
}

int PluginSession::getOctaveShift() const { return generation.getOctaveShift(); }

std::shared_ptr<const world::PreparedWorld> PluginSession::getCurrentWorld() const { return worldCoordinator.getCurrentWorld(); }
bool PluginSession::isWorldPreparing() const { return worldCoordinator.isBusy(); }
int PluginSession::getCurrentWorldId() const { return worldCoordinator.getCurrentWorldId(); }

world::WorldAssetCache& PluginSession::getWorldAssets() { return worldAssets; }

bool PluginSession::readTransport (TransportSnapshot& out) const { return player.readTransport (out); }

//==================================================================================================
void PluginSession::getState (juce::MemoryBlock& destination)
{
    std::shared_ptr<const StateRecord> record;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        record = gatherState();
    }
    else
    {
        struct Reply
        {
            juce::WaitableEvent done;
            std::shared_ptr<const StateRecord> record;
        };

        auto reply = std::make_shared<Reply>();

        gate.poster() ([this, reply]
        {
            reply->record = gatherState();
            reply->done.signal();
        });

        if (reply->done.wait (stateTimeoutMs))
        {
            record = reply->record;
        }
        else
        {
            const std::scoped_lock lock (stateLock);
            record = pendingState != nullptr ? pendingState : lastState;
        }
    }

    StateContainer::write (*record, destination);
}

void PluginSession::setState (const void* data, int sizeInBytes)
{
    StateRecord record;

    if (! StateContainer::read (data, sizeInBytes, record))
        return;

    {
        const std::scoped_lock lock (stateLock);
        pendingState = std::make_shared<const StateRecord> (std::move (record));
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyPendingState();
        return;
    }

    auto done = std::make_shared<juce::WaitableEvent>();

    gate.poster() ([this, done]
    {
        applyPendingState();
        done->signal();
    });

    done->wait (stateTimeoutMs);
}

StateRecord PluginSession::currentState() const
{
    StateRecord record;
    record.settings = settings;

    {
        juce::MemoryOutputStream out (record.worldBlock, false);
        worldCoordinator.writeState (out);
    }

    if (const auto* print = generation.getCurrentPrint())
        record.print = *print;

    return record;
}

std::shared_ptr<const StateRecord> PluginSession::gatherState()
{
    applyPendingState();

    auto record = std::make_shared<const StateRecord> (currentState());
    const std::scoped_lock lock (stateLock);
    lastState = record;
    return record;
}

void PluginSession::applyPendingState()
{
    std::shared_ptr<const StateRecord> record;

    {
        const std::scoped_lock lock (stateLock);
        record = pendingState;
    }

    if (record == nullptr)
        return;

    applyState (*record);
    auto applied = std::make_shared<const StateRecord> (currentState());

    // A state restored meanwhile on another thread waits for its own turn.
    const std::scoped_lock lock (stateLock);
    lastState = std::move (applied);

    if (pendingState == record)
        pendingState.reset();
}

void PluginSession::applyState (const StateRecord& record)
{
    // A world block that fails its checks leaves the world memory as it is (the coordinator says
    // so on standard error); the rest is applied all the same.
    if (record.worldBlock.getSize() > 0)
    {
        juce::MemoryInputStream in (record.worldBlock, false);
        worldCoordinator.readState (in);
    }

    // The shuffle goes on where it was when the state has no position of its own.
    auto restored = record.settings;

    if (restored.shuffleSeed == 0)
    {
        restored.shuffleSeed = settings.shuffleSeed;
        restored.shuffleCounter = settings.shuffleCounter;
    }

    settings = std::move (restored);
    publishControls();

    if (record.print.has_value())
    {
        // A host that restores the same state twice gets its print once in the history.
        const auto& history = generation.getHistory();
        const bool alreadyNewest = ! history.prints.empty() && history.current == static_cast<int32_t> (history.prints.size()) - 1
                                   && generation::isSamePrint (history.prints.back(), *record.print);

        if (! alreadyNewest)
            generation.restorePrint (*record.print);

        rearrangeAndPublish (true);
    }
    else if (generation.getCurrentPrint() != nullptr)
    {
        // The print stays, but the drum lane and the speed mode it plays with may have changed.
        rearrangeAndPublish (true);
    }
}

//==================================================================================================
void PluginSession::restorePrint (const generation::StoredPrint& print)
{
    generation.restorePrint (print);
    rearrangeAndPublish (true);
}

void PluginSession::rearrangeAndPublish (bool requestWorld)
{
    const auto* print = generation.getCurrentPrint();

    if (print == nullptr)
    {
        arrangement = ChipArrangement {};
        player.getExchange().publish (arrangement);
        halfTime = false;
        publishControls();

        if (requestWorld)
            worldCoordinator.clearWorld();

        return;
    }

    int styleIndex = 0;

    for (size_t i = 0; i < corpus.styles.size(); ++i)
        if (corpus.styles[i].id == print->styleId)
        {
            styleIndex = static_cast<int> (i);
            break;
        }

    arrangement = ChipArranger::arrange (*print, settings.drums, styleIndex);
    player.getExchange().publish (arrangement);
    halfTime = resolveHalfTime (*print);
    publishControls();

    if (requestWorld)
        requestWorldFor (*print);
}

bool PluginSession::resolveHalfTime (const generation::StoredPrint& print)
{
    if (settings.speedMode == Settings::halfSpeed)
        return true;

    if (settings.speedMode == Settings::normalSpeed)
        return false;

    auto& choices = settings.speedChoices;

    for (const auto& choice : choices)
        if (choice.printHash == print.exactHash)
            return choice.halfTime;

    const bool half = player.getHostTempo() >= autoHalfTimeTempo; // false for a tempo that is not a number
    choices.push_back ({ print.exactHash, half });

    if (choices.size() > Settings::maxSpeedChoices)
        choices.erase (choices.begin());

    return half;
}
} // namespace plinkton
