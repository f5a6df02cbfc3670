// Loads the built PLINKTON.vst3 bundle the way a host does, through JUCE's VST3 hosting, and
// checks what it tells a host about itself and that it runs.

#include "ProcessorFixture.h"
#include "support/FakePlayHead.h"
#include "support/HelperProcess.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <optional>

namespace
{
juce::File bundle()
{
    return juce::File (PLINKTON_VST3_BUNDLE);
}

std::unique_ptr<juce::PluginDescription> describeBundle (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());

    if (types.size() != 1)
        return {};

    return std::make_unique<juce::PluginDescription> (*types[0]);
}

// An instance of the bundle made as a host makes one; null, with a failure said, when it cannot be.
std::unique_ptr<juce::AudioPluginInstance> instantiateBundle (juce::VST3PluginFormat& format, double rate, int blockSize)
{
    const auto description = describeBundle (format);

    if (description == nullptr)
    {
        ADD_FAILURE() << "no plug-in described in " << PLINKTON_VST3_BUNDLE;
        return {};
    }

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*description, rate, blockSize, error);

    if (plugin == nullptr)
        ADD_FAILURE() << error;

    return plugin;
}

using plinkton::test::FakePlayHead;

struct BlockRun
{
    bool finite = true;
    float peak = 0.0f;
};

BlockRun runBlocks (juce::AudioPluginInstance& plugin, FakePlayHead& head, double rate, int maxBlock, int numBlocks)
{
    plugin.setRateAndBufferSizeDetails (rate, maxBlock);
    plugin.prepareToPlay (rate, maxBlock);

    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    juce::Random random (static_cast<juce::int64> (rate) + maxBlock);
    BlockRun run;

    for (int block = 0; block < numBlocks; ++block)
    {
        const int length = 1 + random.nextInt (maxBlock);
        buffer.setSize (2, length, false, false, true);
        buffer.clear();
        midi.clear();

        if (block % 7 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        if (block % 11 == 0)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), length - 1);

        plugin.processBlock (buffer, midi);
        head.advance (length, rate);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < length; ++i)
            {
                const float sample = buffer.getSample (channel, i);
                run.finite = run.finite && std::isfinite (sample);
                run.peak = std::max (run.peak, std::abs (sample));
            }
    }

    plugin.releaseResources();
    return run;
}
} // namespace

TEST (HostedBundle, DescribesItselfToAHost)
{
    ASSERT_TRUE (bundle().getChildFile ("Contents/x86_64-linux/PLINKTON.so").existsAsFile()) << PLINKTON_VST3_BUNDLE;

    juce::VST3PluginFormat format;
    const auto description = describeBundle (format);
    ASSERT_NE (description, nullptr);

    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_EQ (description->name, "Quorvane PLINKTON");
    EXPECT_EQ (description->descriptiveName, "Quorvane PLINKTON");
    EXPECT_EQ (description->manufacturerName, "Quorvane");
    EXPECT_EQ (description->version, "1.0.1");
    EXPECT_EQ (description->category, "Instrument|Synth|Sampler");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);
}

TEST (HostedBundle, FactoryReportsTheRealSdkVersion)
{
    // The factory's class record as the host reads it, straight from the module.
    void* module = ::dlopen (bundle().getChildFile ("Contents/x86_64-linux/PLINKTON.so").getFullPathName().toRawUTF8(),
                             RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();

    using InitModule = bool (*)();
    using ExitModule = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*)();

    auto moduleEntry = reinterpret_cast<InitModule> (::dlsym (module, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ExitModule> (::dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory> (::dlsym (module, "GetPluginFactory"));
    ASSERT_NE (moduleEntry, nullptr);
    ASSERT_NE (moduleExit, nullptr);
    ASSERT_NE (getFactory, nullptr);
    ASSERT_TRUE (moduleEntry());

    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo factoryInfo;
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), Steinberg::kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Quorvane");

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);

    bool foundAudioClass = false;

    for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
    {
        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);
        EXPECT_STREQ (info.name, "Quorvane PLINKTON");
        EXPECT_STREQ (info.vendor, "Quorvane");
        EXPECT_STREQ (info.version, "1.0.1");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2");

        if (std::string (info.category) == "Audio Module Class")
        {
            foundAudioClass = true;
            EXPECT_STREQ (info.subCategories, "Instrument|Synth|Sampler");
        }
    }

    EXPECT_TRUE (foundAudioClass);
    factory2->release();
    factory->release();
    EXPECT_TRUE (moduleExit());
    ::dlclose (module);
}

TEST (HostedBundle, RunsBlocksAndKeepsItsState)
{
    juce::VST3PluginFormat format;
    auto plugin = instantiateBundle (format, 44100.0, 512);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Quorvane PLINKTON");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 0.5);
    // A single program is not announced as a program list over VST3.
    EXPECT_EQ (plugin->getNumPrograms(), 0);

    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->getBus (false, 0)->isEnabledByDefault());

    // No parameters of its own: only the wrapper's bypass, then the parameters by which the wrapper
    // carries MIDI controllers to the processor (16 channels of 128 controllers, aftertouch and
    // pitch bend), none of them automatable.
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 1 + 16 * 130);
    EXPECT_EQ (parameters[0], plugin->getBypassParameter());
    EXPECT_EQ (parameters[0]->getName (64), "Bypass");

    for (int channel = 0; channel < 16; ++channel)
        for (int controller = 0; controller < 130; ++controller)
        {
            const auto* parameter = parameters[1 + channel * 130 + controller];
            EXPECT_EQ (parameter->getName (64), "MIDI CC " + juce::String (channel) + "|" + juce::String (controller));
            EXPECT_FALSE (parameter->isAutomatable());
        }

    FakePlayHead head;
    plugin->setPlayHead (&head);

    // A fresh instance has no loop yet: stopped or playing, it runs silent.
    for (bool playing : { false, true })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int maxBlock : { 32, 512, 4096 })
            {
                SCOPED_TRACE (juce::String (playing ? "playing" : "stopped") + ", " + juce::String (rate)
                              + " Hz, blocks up to " + juce::String (maxBlock));
                head.playing = playing;
                head.ppq = playing ? -1.0 : 0.0;
                head.bpm = rate > 50000.0 ? 174.0 : 97.0;
                const auto run = runBlocks (*plugin, head, rate, maxBlock, 200);
                EXPECT_TRUE (run.finite);
                EXPECT_EQ (run.peak, 0.0f);
            }

    EXPECT_TRUE (plugin->hasEditor());

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    EXPECT_EQ (again, state);

    plugin->setPlayHead (nullptr);
    plugin.reset();
}

//==================================================================================================
namespace
{
// A component state wrapped the way JUCE's VST3 hosting keeps it: base64 in the "IComponent"
// element of a "VST3PluginState" element, as binary XML.
juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& state)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (xml, wrapped);
    return wrapped;
}

// The component state of a hosted instance, unwrapped again.
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock wrapped, state;
    plugin.getStateInformation (wrapped);

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), static_cast<int> (wrapped.getSize())))
        if (const auto* component = xml->getChildByName ("IComponent"))
            state.fromBase64Encoding (component->getAllSubText());

    return state;
}

bool startsWith (const juce::MemoryBlock& bytes, const juce::MemoryBlock& prefix)
{
    return bytes.getSize() >= prefix.getSize() && std::memcmp (bytes.getData(), prefix.getData(), prefix.getSize()) == 0;
}

// Whether the instance's state comes to start with `prefix` (the wrapper appends its own data),
// however long the instance's own message thread takes to apply it; a limit of two minutes only
// ends a test that would otherwise wait for ever.
bool stateBecomes (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& prefix)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;

    while (! startsWith (componentStateOf (plugin), prefix))
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

// `numBlocks` blocks of 512 samples from the loop start, both channels one after the other.
std::vector<float> play (juce::AudioProcessor& processor, FakePlayHead& head, int numBlocks)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    head.playing = true;
    head.ppq = 0.0;
    head.bpm = 120.0;
    processor.setPlayHead (&head);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> samples;

    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();
        midi.clear();
        processor.processBlock (buffer, midi);
        head.advance (blockSize, rate);

        for (int channel = 0; channel < 2; ++channel)
            samples.insert (samples.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return samples;
}
} // namespace

// A state saved by the processor in process, restored through the VST3 hosting into an instance
// of the built bundle: the instance saves the same bytes again and plays the same loop.
TEST (HostedBundle, TakesOverTheStateOfAnInstanceInProcess)
{
    plinkton::test::HostedProcessor original;
    auto& session = original.session();
    std::optional<bool> outcome;
    session.generateAsync ([&] (bool ok) { outcome = ok; });
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&]
    {
        return outcome.has_value() && ! session.isWorldPreparing() && session.getCurrentWorld() != nullptr;
    }, 120000));
    ASSERT_TRUE (*outcome);

    juce::MemoryBlock state;
    original.processor->getStateInformation (state);
    const auto wrapped = wrapComponentState (state);

    juce::VST3PluginFormat format;
    auto plugin = instantiateBundle (format, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    // Asked for before it was ever prepared, then after a second restore.
    plugin->setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
    EXPECT_TRUE (stateBecomes (*plugin, state));
    plugin->setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
    EXPECT_TRUE (stateBecomes (*plugin, state));

    // Four bars at 120 BPM, each prepared and played alike.
    constexpr int numBlocks = 750;
    FakePlayHead originalHead, pluginHead;
    const auto expected = play (*original.processor, originalHead, numBlocks);
    const auto played = play (*plugin, pluginHead, numBlocks);

    ASSERT_EQ (played.size(), expected.size());
    float peak = 0.0f;
    size_t differing = 0;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        peak = std::max (peak, std::abs (expected[i]));
        differing += played[i] != expected[i] ? 1 : 0;
    }

    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (differing, 0u);
    plugin.reset();
}

//==================================================================================================
namespace
{
constexpr char trailerIdentifier[] = "JUCEPrivateData";
constexpr size_t identifierSize = sizeof (trailerIdentifier) - 1;

// The state of a processor in process holding print `seed` and its built world.
juce::MemoryBlock stateWithPrint (uint64_t seed)
{
    plinkton::test::HostedProcessor hosted;
    auto& session = hosted.session();
    session.restorePrint (plinkton::test::testPrint (seed));
    EXPECT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return ! session.isWorldPreparing() && session.getCurrentWorld() != nullptr; },
                                                    120000));
    juce::MemoryBlock state;
    hosted.processor->getStateInformation (state);
    return state;
}

// `state` with the trailer the wrapper appends to a component state: eight zero bytes, the private
// data, its size as a little-endian 64-bit number and the identifier.
juce::MemoryBlock withTrailer (const juce::MemoryBlock& state, const juce::MemoryBlock& privateData, uint64_t size)
{
    juce::MemoryOutputStream out;
    out.write (state.getData(), state.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 (static_cast<juce::int64> (size));
    out.write (trailerIdentifier, identifierSize);
    return out.getMemoryBlock();
}

juce::MemoryBlock privateData (bool bypassed)
{
    juce::ValueTree tree (trailerIdentifier);
    tree.setProperty ("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// Private data that claims far more than it holds, as ValueTree's stream format reads it.
juce::MemoryBlock claimingPrivateData (int properties, int children, int arrayElements)
{
    juce::MemoryOutputStream out;
    out << trailerIdentifier;
    out.writeByte (0);
    out.writeCompressedInt (properties);

    if (arrayElements > 0)
    {
        out << "Bypass";
        out.writeByte (0);
        out.writeCompressedInt (1);
        out.writeByte (3); // an array of that many values
        out.writeCompressedInt (arrayElements);
    }

    out.writeCompressedInt (children);
    return out.getMemoryBlock();
}
} // namespace

// A host hands back whatever its project holds. Damaged trailers (every size from 0 to past the
// data, sizes far out, random ones, random private data and private data that claims gigabytes)
// and data too short to hold a trailer leave the host running; a good state restores exactly
// afterwards, its bypass included.
TEST (HostedBundle, SurvivesDamagedStateTrailers)
{
    const auto first = stateWithPrint (3);
    const auto second = stateWithPrint (4);
    ASSERT_NE (first, second);

    juce::VST3PluginFormat format;
    auto plugin = instantiateBundle (format, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    auto hand = [&plugin] (const juce::MemoryBlock& componentState)
    {
        const auto wrapped = wrapComponentState (componentState);
        plugin->setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
    };

    hand (first);
    ASSERT_TRUE (stateBecomes (*plugin, first));
    const auto good = componentStateOf (*plugin);
    const auto notBypassed = privateData (false);
    ASSERT_EQ (good, withTrailer (first, notBypassed, notBypassed.getSize())) << "the trailer is not as this test knows it";

    // Every size from 0 to well past the whole data, then sizes near the limits of the field.
    const auto dataSize = static_cast<uint64_t> (good.getSize());

    for (uint64_t size = 0; size <= dataSize + 64; ++size)
        hand (withTrailer (first, notBypassed, size));

    for (const uint64_t size : { uint64_t { 1 } << 31, uint64_t { 1 } << 32, (uint64_t { 1 } << 32) - 1, uint64_t { 1 } << 63,
                                 ~uint64_t { 0 }, ~uint64_t { 0 } - dataSize, ~uint64_t { 0 } - 30 })
        hand (withTrailer (first, notBypassed, size));

    juce::Random random (0x5eed);

    for (int i = 0; i < 500; ++i)
        hand (withTrailer (first, notBypassed, static_cast<uint64_t> (random.nextInt64())));

    // Random private data of a size that fits.
    for (int i = 0; i < 500; ++i)
    {
        juce::MemoryBlock junk (static_cast<size_t> (random.nextInt (64)));
        random.fillBitsRandomly (junk.getData(), junk.getSize());
        hand (withTrailer (first, junk, junk.getSize()));
    }

    // Private data that, read as a ValueTree, would ask for gigabytes or recurse deeply.
    for (const auto& claim : { claimingPrivateData (0x7fffffff, 0, 0), claimingPrivateData (0, 0x7fffffff, 0),
                               claimingPrivateData (1, 0, 0x7fffffff) })
        hand (withTrailer (first, claim, claim.getSize()));

    {
        juce::MemoryOutputStream nested;

        for (int depth = 0; depth < 200000; ++depth)
        {
            nested << "T";
            nested.writeByte (0);
            nested.writeCompressedInt (0);
            nested.writeCompressedInt (1);
        }

        hand (withTrailer (first, nested.getMemoryBlock(), nested.getDataSize()));
    }

    // Data that is all trailer or less, and random data whose last bytes are not valid text.
    for (size_t length = 1; length <= 48; ++length)
    {
        juce::MemoryBlock shortData (length);
        random.fillBitsRandomly (shortData.getData(), length);
        hand (shortData);

        if (length >= identifierSize)
        {
            shortData.copyFrom (trailerIdentifier, static_cast<int> (length - identifierSize), identifierSize);
            hand (shortData);
        }

        static_cast<uint8_t*> (shortData.getData())[length - 1] = 0xf0;
        hand (shortData);
    }

    // A good state afterwards restores exactly, with its bypass on and then off again.
    for (const bool bypassed : { true, false })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "not bypassed");
        const auto data = privateData (bypassed);
        const auto state = withTrailer (second, data, data.getSize());
        hand (state);
        ASSERT_TRUE (stateBecomes (*plugin, second));
        EXPECT_EQ (componentStateOf (*plugin), state);
    }

    plugin.reset();
}

//==================================================================================================
namespace
{
// How many descriptors this process has open now.
int openDescriptors()
{
    int count = 0;

    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
        ++count;

    return count;
}
} // namespace

// A host that makes, plays and lets go of instance after instance in one process (project reloads
// in a long session, a validator run) keeps as many descriptors open after them all as after the
// first. Each one is described before it is made, as a host that scans does, which makes an
// instance of its own too.
TEST (HostedBundle, InstancesThatComeAndGoLeaveNoDescriptorsOpen)
{
    plinkton::test::FreshUserFolders folders;
    const auto state = stateWithPrint (5);
    const auto wrapped = wrapComponentState (state);
    juce::VST3PluginFormat format;
    int afterFirst = 0;

    for (int i = 0; i < 60; ++i)
    {
        auto plugin = instantiateBundle (format, 48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
        ASSERT_TRUE (stateBecomes (*plugin, state));
        FakePlayHead head;
        play (*plugin, head, 20);
        plugin.reset();

        if (i == 0)
            afterFirst = openDescriptors();
    }

    // What the gone instances handed the file worker may hold a file open until it is done.
    EXPECT_TRUE (plinkton::test::waitUntil ([&] { return openDescriptors() <= afterFirst; }))
        << openDescriptors() << " open, " << afterFirst << " after the first instance";
}
