#include "plugin/PluginProcessor.h"

#include "chip/ChipArranger.h"
#include "plugin/BounceCopies.h"
#include "plugin/InstanceFolders.h"
#include "plugin/PluginEditor.h"
#include "plugin/SoundShuffle.h"
#include "plugin/TempoRange.h"
#include "plugin/UserFolders.h"

#include <PlinktonAssets.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace plinkton;

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// The values the audio thread shares with the message thread must never take a lock.
static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free
               && std::atomic<float>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free
               && std::atomic<uint64_t>::is_always_lock_free);

constexpr double defaultSampleRate = 44100.0;
constexpr double defaultTempo = 120.0;
constexpr double maxHostJumpQuarters = 0.25; // a larger gap between blocks counts as a jump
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

// x within [0, length): fmod, moved up by one length when negative.
double wrap (double x, double length) noexcept
{
    const double r = std::fmod (x, length);
    return r < 0.0 ? r + length : r;
}

bool isControllerSilencing (const juce::MidiMessageMetadata& event) noexcept
{
    // 123 all notes off, 120 all sound off; read from the raw bytes, which costs no copy.
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0xb0 && (event.data[1] == 123 || event.data[1] == 120);
}

int countNoteOns (const ChipEvent* events, int count) noexcept
{
    int noteOns = 0;

    for (int i = 0; i < count; ++i)
        noteOns += events[i].noteOn ? 1 : 0;

    return noteOns;
}
} // namespace

//==================================================================================================
PlinktonAudioProcessor::PlinktonAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      generation (applicationDataFolder().getChildFile (midiprinter::FingerprintStore::fileName), [this] { adoptNewPrint(); })
{
    int corpusSize = 0;
    const char* corpusImage = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", corpusSize);
    juce::String diagnostic;
    generator = midiprinter::openGenerationEngine (corpus, corpusImage, static_cast<size_t> (std::max (corpusSize, 0)),
                                                   diagnostic);
    writeDiagnostic (diagnostic);

    if (generator != nullptr)
        generation.attachEngine (*generator);

    // How the print history was found ("unreadable and has been reset" first), and whether it can
    // be saved.
    for (const auto& line : generation.historyStartupLines())
        writeDiagnostic (line);

    // Rendered loops go into a folder of this instance's own, so that no other instance or user
    // can delete or overwrite them; the folders of processes that have ended are cleared away.
    removeOrphanedInstanceFolders (exportsFolder());
    exportFolder = createInstanceFolder (exportsFolder());

    // The folder keeps the loops of the prints that previous and next can still reach.
    exportScheduler.setReachablePrints ([this] (uint64_t number) { return generation.historyHolds (number); });

    requestedEngine.store (settings.console, relaxed);
    activeEngine = settings.console;
    audioCopies.echo.store (settings.echo, relaxed);

    auto& random = juce::Random::getSystemRandom();

    do
        settings.shuffleSeed = static_cast<uint32_t> (random.nextInt());
    while (settings.shuffleSeed == 0);

    settings.shuffleCounter = 0;
}

// The generation service goes before the engine and the corpus: it stops a running job at its next
// attempt and waits for it, and completions still on their way find it gone and do nothing.
PlinktonAudioProcessor::~PlinktonAudioProcessor() = default;

//==================================================================================================
const juce::String PlinktonAudioProcessor::getName() const { return "Quorvane PLINKTON"; }

void PlinktonAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    const double rate = newSampleRate > 1000.0 ? newSampleRate : defaultSampleRate;
    sampleRate = rate;

    hostSequencer.prepare (rate);
    previewSequencer.prepare (rate);
    engines[0]->prepare (rate);
    master.prepare (rate);
    engines[1]->prepare (rate);

    activeEngine = requestedEngine.load (relaxed) > 0 ? 1 : 0;
    previewRunning = false;
}

void PlinktonAudioProcessor::releaseResources() {}

double PlinktonAudioProcessor::getTailLengthSeconds() const { return 0.5; }
bool PlinktonAudioProcessor::acceptsMidi() const { return true; }
bool PlinktonAudioProcessor::producesMidi() const { return false; }
bool PlinktonAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* PlinktonAudioProcessor::createEditor() { return new PlinktonAudioProcessorEditor (*this); }
bool PlinktonAudioProcessor::hasEditor() const { return true; }

int PlinktonAudioProcessor::getNumPrograms() { return 1; }
int PlinktonAudioProcessor::getCurrentProgram() { return 0; }
void PlinktonAudioProcessor::setCurrentProgram (int) {}
const juce::String PlinktonAudioProcessor::getProgramName (int) { return {}; }
void PlinktonAudioProcessor::changeProgramName (int, const juce::String&) {}

void PlinktonAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The saved state comes with its own container; until then there is nothing to keep.
    destData.reset();
}

void PlinktonAudioProcessor::setStateInformation (const void*, int) {}

//==================================================================================================
// The audio callback. Everything it touches is a member sized at construction; it takes no lock,
// allocates nothing and never waits.
void PlinktonAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear(); // every channel, unless the buffer is already marked clear

    // The host's transport. Without a play head or a position the block counts as stopped at 0
    // and 120 BPM; a value the host reports but that is not a number counts as 0.
    bool playing = false;
    double ppq = 0.0;
    double bpm = defaultTempo;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying();

            if (const auto hostPpq = position->getPpqPosition())
                ppq = std::isfinite (*hostPpq) ? *hostPpq : 0.0;

            // A tempo that is no finite float counts as 0; above 999 BPM the loop plays at 999.
            if (const auto hostBpm = position->getBpm())
                bpm = plinkton::tempo::playable (*hostBpm);
        }
    }

    if (bpm > 1.0)
        hostTempo.store (static_cast<float> (bpm), relaxed);

    hostPlaying.store (playing, relaxed);

    for (const auto event : midi)
        if (isControllerSilencing (event))
        {
            engines[0]->allNotesOff();
            engines[1]->allNotesOff();
        }

    midi.clear();

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // A block without a channel or a sample is no time passing: nothing is scheduled or played.
    if (n <= 0 || numChannels <= 0)
        return;

    const double f = halfTime.load (relaxed) ? 0.5 : 1.0;
    const double scaledPpq = ppq * f;

    const ChipSlot* slot = exchange.acquire(); // null before the first publication

    hostEvents.count = 0;
    hostSequencer.renderBlock (slot, { playing, scaledPpq, bpm * f }, n, hostEvents);
    int eventCount = appendChipEvents (hostEvents, mergedEvents.data(), 0, maxBlockEvents);

    // The preview runs while it is requested and the host does not play; the host starting takes
    // the request back. It starts from the loop start, and starts again there on every new loop.
    bool previewRuns = false;

    if (previewRequested.load (relaxed))
    {
        if (playing)
        {
            bool expected = true;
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
        lastPreviewSerial = slot->serial;

        if (previewRuns)
            previewPosition = 0.0;
    }

    const double tempo = static_cast<double> (hostTempo.load (relaxed)) * f;
    previewEvents.count = 0;
    previewSequencer.renderBlock (slot, { previewRuns, previewPosition, tempo }, n, previewEvents);
    eventCount = appendChipEvents (previewEvents, mergedEvents.data(), eventCount, maxBlockEvents);
    const int noteOns = countNoteOns (mergedEvents.data(), eventCount);

    if (previewRuns)
        previewPosition += tempo / 60.0 * n / sampleRate;

    if (noteOns > 0)
        noteOnCount.fetch_add (noteOns, relaxed);

    // A console switch: the old engine releases its notes and rings out below.
    const int requested = requestedEngine.load (relaxed) > 0 ? 1 : 0;

    if (requested != activeEngine)
    {
        engines[static_cast<size_t> (activeEngine)]->allNotesOff();
        activeEngine = requested;
    }

    auto& engine = *engines[static_cast<size_t> (activeEngine)];
    engine.setEcho (audioCopies.echo.load (relaxed), tempo);

    for (int c = 0; c < Settings::numChannels; ++c)
        engine.setSound (c, audioCopies.sound[static_cast<size_t> (activeEngine)][static_cast<size_t> (c)].load (relaxed));

    for (int c = 0; c < Settings::numChannels; ++c)
        engine.setChannelMix (c, audioCopies.mixFor (c));

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : left;

    renderChipEvents (engine, mergedEvents.data(), eventCount, left, right, n);

    if (auto& other = *engines[static_cast<size_t> (1 - activeEngine)]; ! other.isSilent())
        other.render (left, right, n);

    // The media colouring starts clean when playback starts and when the host jumps. The snapshot
    // writer still holds the previous block: whether it played a sequence, where the host's ended.
    const auto& previous = snapshotWriter;
    const bool audible = (previewRuns || playing) && slot != nullptr;
    const bool wasAudible = previous.lastPreview || previous.lastHost;
    const bool hostJumped = playing && previous.expectedHostPosition >= 0.0
                            && std::abs (scaledPpq - previous.expectedHostPosition) > maxHostJumpQuarters;
    applyMaster (left, right, n, numChannels == 1, (audible && ! wasAudible) || hostJumped);

    for (int c = 0; c < Settings::numChannels; ++c)
        channelLevels[static_cast<size_t> (c)].store (engine.getChannelLevel (c), relaxed);

    // One channel took both sides of the engines.
    if (numChannels == 1)
        juce::FloatVectorOperations::multiply (left, 0.5f, n);

    float bars = -1.0f;
    const double loopQuarters = slot != nullptr ? slot->loopTicks / static_cast<double> (midiprinter::ticksPerQuarter) : 0.0;

    if (slot != nullptr && loopQuarters > 0.0 && (previewRuns || playing))
        bars = static_cast<float> (wrap (previewRuns ? previewPosition : scaledPpq, loopQuarters) / 4.0);

    playheadBars.store (bars, relaxed);

    publishTransport (slot, previewRuns, playing, hostJumped, scaledPpq, static_cast<float> (tempo), n);
}

void PlinktonAudioProcessor::applyMaster (float* left, float* right, int numSamples, bool mono, bool restart) noexcept
{
    const float filter = audioCopies.masterFilter.load (relaxed);
    const float gain = audioCopies.masterGain.load (relaxed);

    if (! mono)
    {
        master.process (left, right, numSamples, filter, gain, restart);
        return;
    }

    // One buffer holds both sides: it is coloured and scaled once, as a pair of itself and a copy
    // whose results are averaged, so that the gain is not applied twice.
    for (int start = 0; start < numSamples; start += monoScratchSize)
    {
        const int length = std::min (monoScratchSize, numSamples - start);
        float* chunk = left + start;
        juce::FloatVectorOperations::copy (monoScratch.data(), chunk, length);
        master.process (chunk, monoScratch.data(), length, filter, gain, restart && start == 0);
        juce::FloatVectorOperations::add (chunk, monoScratch.data(), length);
        juce::FloatVectorOperations::multiply (chunk, 0.5f, length);
    }
}

void PlinktonAudioProcessor::publishTransport (const ChipSlot* slot, bool previewRuns, bool playing, bool hostJumped,
                                               double scaledHostPpq, float scaledTempo, int numSamples) noexcept
{
    auto& w = snapshotWriter;
    const bool previewFlag = previewRuns && slot != nullptr;
    const bool hostFlag = ! previewRuns && playing && slot != nullptr;
    const uint32_t serial = slot != nullptr ? slot->serial : 0;
    const double loopQuarters = slot != nullptr ? slot->loopTicks / static_cast<double> (midiprinter::ticksPerQuarter) : 0.0;
    const double blockQuarters = scaledTempo / 60.0 * numSamples / sampleRate;

    bool discontinuity = previewFlag != w.lastPreview || hostFlag != w.lastHost || serial != w.lastSerial;
    double position = w.lastPublishedPosition;

    if (previewFlag)
    {
        w.previewSampleCount += numSamples;
        position = previewPosition;
    }
    else if (hostFlag)
    {
        discontinuity = discontinuity || hostJumped;
        w.expectedHostPosition = scaledHostPpq + blockQuarters;
        position = w.expectedHostPosition;
        w.previewSampleCount = 0;
    }
    else
    {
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
    flags |= previewFlag ? world::TransportSnapshot::previewFlag : 0u;
    flags |= hostFlag ? world::TransportSnapshot::hostFlag : 0u;
    flags |= previewFlag || hostFlag ? world::TransportSnapshot::playingFlag : 0u;
    flags |= slot != nullptr ? world::TransportSnapshot::sequenceFlag : 0u;

    // The host's block-start position in samples at the stored tempo, kept within the word.
    constexpr double int64Limit = 9.2e18;
    const double hostSamples = std::clamp (scaledHostPpq * 60.0 / scaledTempo * sampleRate, -int64Limit, int64Limit);

    world::TransportSnapshot snapshot;
    snapshot.serialWord = world::TransportSnapshot::makeSerialWord (w.discontinuityCount, serial);
    snapshot.stateWord = world::TransportSnapshot::makeStateWord (scaledTempo, flags);
    snapshot.positionQuarters = position;
    snapshot.loopQuarters = loopQuarters;
    snapshot.sampleRate = sampleRate;
    snapshot.samplePosition = previewFlag ? w.previewSampleCount : static_cast<int64_t> (hostSamples);
    snapshot.publishTime = static_cast<uint64_t> (juce::Time::getHighResolutionTicks());
    snapshot.blockCount = w.blockCount;
    transport.publish (snapshot);
}

//==================================================================================================
bool PlinktonAudioProcessor::isEngineReady() const { return generation.isEngineReady(); }

bool PlinktonAudioProcessor::isGenerating() const { return generation.isGenerating(); }

void PlinktonAudioProcessor::generateAsync (std::function<void (bool)> onDone)
{
    generation.generateAsync ({ settings.key, settings.minor, settings.complexity, settings.energy }, std::move (onDone));
}

void PlinktonAudioProcessor::adoptNewPrint()
{
    // Every new print brings new sounds on both consoles, then becomes the loop that plays.
    shuffleSounds (settings);
    audioCopies.setSounds (settings);
    rearrangeAndPublish (false);
}

const midiprinter::StoredPrint* PlinktonAudioProcessor::getCurrentPrint() const { return generation.getCurrentPrint(); }

const ChipArrangement* PlinktonAudioProcessor::getCurrentArrangement() const
{
    return generation.getCurrentPrint() != nullptr ? &arrangement : nullptr;
}

bool PlinktonAudioProcessor::canGoPrevious() const { return generation.canGoPrevious(); }
bool PlinktonAudioProcessor::canGoNext() const { return generation.canGoNext(); }

bool PlinktonAudioProcessor::selectPreviousPrint()
{
    if (! generation.selectPreviousPrint())
        return false;

    rearrangeAndPublish (true);
    return true;
}

bool PlinktonAudioProcessor::selectNextPrint()
{
    if (! generation.selectNextPrint())
        return false;

    rearrangeAndPublish (true);
    return true;
}

juce::Array<juce::File> PlinktonAudioProcessor::getCurrentAudioExportFiles() const { return exportScheduler.getReadyFiles(); }
bool PlinktonAudioProcessor::isAudioExportReady() const { return exportScheduler.isReady (currentExportKey()); }
bool PlinktonAudioProcessor::isAudioExportRendering() const { return exportScheduler.isRendering(); }
void PlinktonAudioProcessor::updateAudioExport() { exportScheduler.update (currentExportKey(), exportPlanner()); }

juce::Array<juce::File> PlinktonAudioProcessor::ensureAudioExportReady()
{
    return exportScheduler.ensureReady (currentExportKey(), exportPlanner());
}

bool PlinktonAudioProcessor::saveCurrentAudioTo (const juce::File& destination)
{
    const auto files = ensureAudioExportReady();
    return ! files.isEmpty() && copyFileReplacing (files.getFirst(), destination);
}

juce::Array<juce::File> PlinktonAudioProcessor::persistFilesForDrag (const juce::Array<juce::File>& files)
{
    const auto handed = plinkton::persistFilesForDrag (files, getBounceFolder());

    // A file handed over as it is (its copy failed) may be read by the host at any time.
    for (int i = 0; i < handed.size() && i < files.size(); ++i)
        if (handed.getReference (i) == files.getReference (i))
            exportScheduler.markHandedOver (handed.getReference (i));

    return handed;
}

juce::File PlinktonAudioProcessor::getBounceFolder() const { return bounceFolder(); }

PlinktonAudioProcessor::AudioExportKey PlinktonAudioProcessor::currentExportKey() const
{
    AudioExportKey key;
    const auto* print = generation.getCurrentPrint();

    if (print == nullptr)
        return key;

    key.printHash = print->exactHash;
    key.printNumber = print->printNumber;
    key.octaveShift = print->octaveShift;
    key.console = settings.console;
    key.sound = settings.sound[static_cast<size_t> (Settings::soundRow (settings.console))];
    key.mixer = settings.mixer;
    key.echo = settings.echo;
    key.masterFilter = settings.masterFilter;
    key.masterGain = settings.masterGain;
    key.drums = settings.drums;
    key.halfTime = halfTime.load (relaxed);
    key.tempo = plinkton::tempo::forExport (hostTempo.load (relaxed)); // within 20..999, named by it
    key.sampleRate = sampleRate;
    key.valid = true;
    return key;
}

juce::Array<juce::File> PlinktonAudioProcessor::audioExportTargets (const AudioExportKey& key) const
{
    const auto* print = generation.getCurrentPrint();

    if (print == nullptr || ! key.valid)
        return {};

    // The name carries the host's tempo, also when the loop plays at half of it.
    return { exportFolder.getChildFile (LoopRenderer::loopFileName (print->styleName, print->printNumber, key.tempo,
                                                                    print->key, print->minor)) };
}

LoopRenderer::Request PlinktonAudioProcessor::makeRenderRequest (const AudioExportKey& key) const
{
    LoopRenderer::Request request;
    request.lanes = arrangement.lanes;
    request.bars = arrangement.bars;
    request.console = key.console;
    request.sound = key.sound;
    request.mixer = key.mixer;
    request.echo = key.echo;
    request.masterFilter = key.masterFilter;
    request.masterGain = key.masterGain;
    request.tempo = key.halfTime ? key.tempo * 0.5 : key.tempo;
    request.sampleRate = key.sampleRate;
    return request;
}

AudioExportScheduler::Planner PlinktonAudioProcessor::exportPlanner() const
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

const Settings& PlinktonAudioProcessor::getSettings() const { return settings; }

void PlinktonAudioProcessor::setConsole (Console console)
{
    // The audio thread indexes its engines by this value, so only the two consoles pass.
    const auto value = static_cast<int32_t> (console);

    if (value != static_cast<int32_t> (Console::eightBit) && value != static_cast<int32_t> (Console::sixteenBit))
        return;

    settings.console = value;
    requestedEngine.store (value, relaxed);
}

void PlinktonAudioProcessor::setEcho (float amount)
{
    settings.echo = unit (amount);
    audioCopies.echo.store (settings.echo, relaxed);
}

void PlinktonAudioProcessor::setDrums (bool on)
{
    if (on == settings.drums)
        return;

    settings.drums = on;
    rearrangeAndPublish (true);
}

void PlinktonAudioProcessor::setComplexity (float value) { settings.complexity = unit (value); }
void PlinktonAudioProcessor::setEnergy (float value) { settings.energy = unit (value); }

void PlinktonAudioProcessor::setMasterFilter (float value)
{
    settings.masterFilter = static_cast<float> (MasterChain::profileIndexFor (value)) / 9.0f;
    audioCopies.masterFilter.store (settings.masterFilter, relaxed);
}

void PlinktonAudioProcessor::setMasterGain (float value)
{
    settings.masterGain = unit (value);
    audioCopies.masterGain.store (settings.masterGain, relaxed);
}

void PlinktonAudioProcessor::setKey (int key, bool minor)
{
    settings.key = ((key % 12) + 12) % 12;
    settings.minor = minor;
}

void PlinktonAudioProcessor::setSound (int channel, int slot)
{
    if (channel < 0 || channel >= Settings::numChannels || slot < 0 || slot >= Settings::numSoundSlots)
        return;

    const auto row = static_cast<size_t> (Settings::soundRow (settings.console));
    settings.sound[row][static_cast<size_t> (channel)] = slot;
    audioCopies.sound[row][static_cast<size_t> (channel)].store (slot, relaxed);
}

const ChannelMix& PlinktonAudioProcessor::getMixerChannel (int channel) const
{
    return settings.mixer[static_cast<size_t> (std::clamp (channel, 0, Settings::numChannels - 1))];
}

void PlinktonAudioProcessor::setMixerChannel (int channel, const ChannelMix& mix)
{
    if (channel < 0 || channel >= Settings::numChannels)
        return;

    constexpr int drumChannel = 3;
    const auto clamped = clampedMix (mix);
    auto& stored = settings.mixer[static_cast<size_t> (channel)];

    // Un-muting the drum channel asks for drums, so the drum lane comes on with it.
    const bool drumsWanted = channel == drumChannel && stored.mute && ! clamped.mute;

    stored = clamped;
    audioCopies.setMix (channel, clamped);

    if (drumsWanted && ! settings.drums)
        setDrums (true);
}

float PlinktonAudioProcessor::getChannelLevel (int channel) const
{
    if (channel < 0 || channel >= Settings::numChannels)
        return 0.0f;

    return channelLevels[static_cast<size_t> (channel)].load (relaxed);
}

void PlinktonAudioProcessor::startPreview() { previewRequested.store (true, relaxed); }
void PlinktonAudioProcessor::stopPreview() { previewRequested.store (false, relaxed); }
bool PlinktonAudioProcessor::isPreviewActive() const { return previewRequested.load (relaxed); }
bool PlinktonAudioProcessor::isHostPlaying() const { return hostPlaying.load (relaxed); }
float PlinktonAudioProcessor::getPlayheadBars() const { return playheadBars.load (relaxed); }
int PlinktonAudioProcessor::getNoteOnActivity() const { return noteOnCount.load (relaxed); }
int PlinktonAudioProcessor::getSpeedMode() const { return settings.speedMode; }

void PlinktonAudioProcessor::setSpeedMode (int mode)
{
    const int clamped = std::clamp (mode, static_cast<int> (Settings::automatic), static_cast<int> (Settings::halfSpeed));

    if (clamped == settings.speedMode)
        return;

    settings.speedMode = clamped;

    // Only the tempo factor changes; the audio thread applies it at its next block.
    if (const auto* print = generation.getCurrentPrint())
        halfTime.store (resolveHalfTime (*print), relaxed);
}

bool PlinktonAudioProcessor::isHalfTime() const { return halfTime.load (relaxed); }
double PlinktonAudioProcessor::getTempo() const { return hostTempo.load (relaxed); }

bool PlinktonAudioProcessor::shiftOctave (int delta)
{
    if (! generation.shiftOctave (delta))
        return false;

    rearrangeAndPublish (true);
    return true;
}

int PlinktonAudioProcessor::getOctaveShift() const { return generation.getOctaveShift(); }

// The world view's operations answer "no world" until the world coordinator is built.
std::shared_ptr<const world::PreparedWorld> PlinktonAudioProcessor::getCurrentWorld() const { return {}; }
bool PlinktonAudioProcessor::isWorldPreparing() const { return false; }
int PlinktonAudioProcessor::getCurrentWorldId() const { return 0; }

world::WorldAssetCache& PlinktonAudioProcessor::getWorldAssets() { return worldAssets; }

bool PlinktonAudioProcessor::readTransport (world::TransportSnapshot& out) const { return transport.read (out); }

//==================================================================================================
void PlinktonAudioProcessor::rearrangeAndPublish (bool requestWorld)
{
    juce::ignoreUnused (requestWorld); // the world request comes with the world coordinator

    const auto* print = generation.getCurrentPrint();

    if (print == nullptr)
    {
        arrangement = ChipArrangement {};
        exchange.publish (arrangement);
        halfTime.store (false, relaxed);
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
    exchange.publish (arrangement);
    halfTime.store (resolveHalfTime (*print), relaxed);
}

bool PlinktonAudioProcessor::resolveHalfTime (const midiprinter::StoredPrint& print)
{
    if (settings.speedMode == Settings::halfSpeed)
        return true;

    if (settings.speedMode == Settings::normalSpeed)
        return false;

    auto& choices = settings.speedChoices;

    for (const auto& choice : choices)
        if (choice.printHash == print.exactHash)
            return choice.halfTime;

    const bool half = hostTempo.load (relaxed) >= autoHalfTimeTempo; // false for a tempo that is not a number
    choices.push_back ({ print.exactHash, half });

    if (choices.size() > Settings::maxSpeedChoices)
        choices.erase (choices.begin());

    return half;
}

//==================================================================================================
// The plug-in wrapper's factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlinktonAudioProcessor();
}
