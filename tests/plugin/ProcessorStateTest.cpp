// The plug-in state through the real processor: what a restore applies and in which order, the
// round trip of random states, rejections, restoring twice, and hosts that call from threads of
// their own.

#include "ProcessorFixture.h"

#include "chip/Role.h"
#include "generation/memory/PluginState.h"
#include "support/TestStates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plinkton;
using plinkton::test::HostedProcessor;
using plinkton::test::publishedControls;
using plinkton::test::TestContainer;
using plinkton::test::testPrint;

namespace
{
juce::MemoryBlock stateOf (PlinktonAudioProcessor& processor)
{
    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    return bytes;
}

void restore (PlinktonAudioProcessor& processor, const juce::MemoryBlock& bytes)
{
    processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
}

juce::MemoryBlock written (const StateRecord& record)
{
    juce::MemoryBlock bytes;
    StateContainer::write (record, bytes);
    return bytes;
}

// A state with a print and settings away from the defaults.
StateRecord stateWithPrint (uint64_t seed, bool drums = true)
{
    juce::Random random (static_cast<juce::int64> (seed));
    auto state = test::randomCanonicalState (random);
    state.settings.drums = drums;
    state.settings.speedMode = Settings::normalSpeed;
    state.print = testPrint (seed);
    state.worldBlock = test::randomWorldBlock (random, 3, &*state.print);
    return state;
}

bool hasDrumLane (const PluginSession& session)
{
    const auto* arrangement = session.getCurrentArrangement();
    return arrangement != nullptr && ! arrangement->lanes[static_cast<size_t> (roleIndex (Role::drums))].empty();
}

// A state's bytes with its world block left out: what a restore gives back once a world build has
// completed and the coordinator has taken note of it.
juce::MemoryBlock withoutWorld (const juce::MemoryBlock& bytes)
{
    StateRecord record;

    if (! StateContainer::read (bytes.getData(), static_cast<int> (bytes.getSize()), record))
        return {};

    record.worldBlock.reset();
    return written (record);
}

// Where two states part, for the failure message.
std::string firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    size_t i = 0;

    while (i < a.getSize() && i < b.getSize() && a[i] == b[i])
        ++i;

    return "sizes " + std::to_string (a.getSize()) + " and " + std::to_string (b.getSize()) + ", first difference at "
           + std::to_string (i);
}
} // namespace

//==================================================================================================
// Restoring a random state and saving again gives the same bytes, and its print becomes the newest
// entry of the history. States without a print go into a processor that never had one, since a
// restore without a print keeps the current print.
TEST (ProcessorState, RandomStatesComeBackByteForByte)
{
    HostedProcessor withPrints, withoutPrints;
    juce::Random random (2024);

    for (int i = 0; i < 1000; ++i)
    {
        SCOPED_TRACE ("state " + std::to_string (i));
        const auto state = test::randomCanonicalState (random);
        const auto bytes = written (state);
        auto& hosted = state.print.has_value() ? withPrints : withoutPrints;

        restore (*hosted.processor, bytes);
        const auto again = stateOf (*hosted.processor);
        ASSERT_EQ (again, bytes) << firstDifference (again, bytes);

        const auto& history = hosted.session().getGenerationService().getHistory();

        if (state.print.has_value())
        {
            ASSERT_FALSE (history.prints.empty());
            EXPECT_EQ (history.current, static_cast<int32_t> (history.prints.size()) - 1);
            EXPECT_TRUE (generation::isSamePrint (history.prints.back(), *state.print));
        }
        else
        {
            EXPECT_TRUE (history.prints.empty());
        }
    }
}

// An old container applies what it has; what it lacks takes the defaults, except the shuffle
// position, which goes on where it was.
TEST (ProcessorState, VersionOneAppliesItsFieldsAndKeepsTheShufflePosition)
{
    HostedProcessor hosted;
    auto& session = hosted.session();
    restore (*hosted.processor, written (stateWithPrint (5)));
    const auto seed = session.getSettings().shuffleSeed;
    const auto counter = session.getSettings().shuffleCounter;
    ASSERT_NE (session.getSettings().editorWidth, 0);

    TestContainer old;
    old.version = 1;
    old.settings.console = 0;
    old.settings.key = 2;
    old.settings.drums = true;
    old.settings.echo = 0.5f;
    restore (*hosted.processor, old.bytes());

    const Settings defaults;
    const auto& s = session.getSettings();
    EXPECT_EQ (s.console, 0);
    EXPECT_EQ (s.key, 2);
    EXPECT_EQ (s.echo, 0.5f);
    EXPECT_EQ (s.sound, defaults.sound);
    EXPECT_EQ (s.mixer, defaults.mixer);
    EXPECT_EQ (s.masterFilter, defaults.masterFilter);
    EXPECT_EQ (s.masterGain, defaults.masterGain);
    EXPECT_EQ (s.editorWidth, 0);
    EXPECT_EQ (s.speedMode, Settings::automatic);
    EXPECT_EQ (s.shuffleSeed, seed);
    EXPECT_EQ (s.shuffleCounter, counter);

    // The audio thread's copies follow, the requested console among them.
    const auto controls = publishedControls (session);
    EXPECT_EQ (controls.console, 0);
    EXPECT_EQ (controls.echo, 0.5f);
    EXPECT_EQ (controls.masterGain, defaults.masterGain);

    // The print stays, now with drums.
    EXPECT_EQ (session.getCurrentPrint()->seed, 5u);
    EXPECT_TRUE (hasDrumLane (session));
}

// A container that is rejected, wherever it fails, changes nothing: the saved state stays the same
// bytes.
TEST (ProcessorState, RejectedContainersChangeNothing)
{
    HostedProcessor hosted;
    restore (*hosted.processor, written (stateWithPrint (9)));
    const auto before = stateOf (*hosted.processor);

    juce::Random random (11);
    TestContainer c;
    c.settings = stateWithPrint (12).settings;
    c.worldBlock = test::randomWorldBlock (random, 2);
    c.printBlock = generation::PluginState::serialize (testPrint (12));
    const auto full = c.bytes();
    const auto printEnd = [&] { auto copy = c; copy.optionalGroups = 0; return copy.bytes().getSize(); }();

    for (size_t cut = 0; cut < full.getSize(); ++cut)
    {
        if (cut == printEnd || cut == printEnd + 8 || cut == printEnd + 12)
            continue;

        SCOPED_TRACE ("cut at " + std::to_string (cut));
        hosted.processor->setStateInformation (full.getData(), static_cast<int> (cut));
        ASSERT_EQ (stateOf (*hosted.processor), before);
    }

    auto badPrint = c;
    static_cast<char*> (badPrint.printBlock->getData())[0] = 'Y';
    auto badMixer = c;
    badMixer.settings.mixer[2].gain = 1.5f;

    for (const auto& bytes : { badPrint.bytes(), badMixer.bytes() })
    {
        restore (*hosted.processor, bytes);
        EXPECT_EQ (stateOf (*hosted.processor), before);
    }

    EXPECT_EQ (hosted.session().getGenerationService().getHistory().prints.size(), 1u);
}

// Random damage to full states, the world block included, restored into a processor (under the
// address and undefined-behaviour sanitizers, too): whatever is accepted leaves the processor
// within its bounds.
TEST (ProcessorState, MutatedStatesLeaveTheProcessorWithinItsBounds)
{
    HostedProcessor hosted;
    auto& session = hosted.session();
    juce::Random random (0x5EED5);
    int accepted = 0;

    for (int trial = 0; trial < 1500; ++trial)
    {
        auto data = written (test::randomCanonicalState (random));
        auto* bytes = static_cast<uint8_t*> (data.getData());

        for (int change = random.nextInt (3); change >= 0; --change)
        {
            const int at = random.nextInt (static_cast<int> (data.getSize()));
            bytes[at] = random.nextBool() ? static_cast<uint8_t> (random.nextInt (256))
                                          : static_cast<uint8_t> (bytes[at] ^ (1 << random.nextInt (8)));
        }

        StateRecord record;

        if (! StateContainer::read (data.getData(), static_cast<int> (data.getSize()), record))
            continue;

        SCOPED_TRACE ("trial " + std::to_string (trial));
        ++accepted;
        testing::internal::CaptureStderr(); // a damaged world block says so
        restore (*hosted.processor, data);
        testing::internal::GetCapturedStderr();

        const auto& s = session.getSettings();
        const auto controls = publishedControls (session);
        ASSERT_TRUE (controls.console == 0 || controls.console == 1);

        for (const float v : { s.echo, s.complexity, s.energy, s.masterFilter, s.masterGain })
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << v;

        for (const auto& row : controls.sound)
            for (const auto slot : row)
                ASSERT_TRUE (slot >= 0 && slot < Settings::numSoundSlots);

        for (const auto& mix : controls.mixes)
            for (const float v : { mix.gain, mix.highPass, mix.lowPass, mix.crush })
                ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << v;

        ASSERT_LE (s.speedChoices.size(), Settings::maxSpeedChoices);

        const auto& worlds = session.getWorldCoordinator();
        const auto& selection = worlds.getSelection();
        ASSERT_TRUE (selection.bagPos >= 0 && selection.bagPos <= 20);
        ASSERT_TRUE (selection.lastWorld >= 0 && selection.lastWorld <= 20);

        for (const auto id : selection.bag)
            ASSERT_LE (id, 20);

        for (int world = 1; world <= 20; ++world)
            ASSERT_TRUE (worlds.getRing (world).count <= 16 && worlds.getRing (world).index <= 15);

        ASSERT_LE (worlds.getDescriptorOrder().size(), world::VisualWorldCoordinator::maxDescriptors);
    }

    EXPECT_GT (accepted, 100);
}

// A world block that fails its own checks is the one partial failure: one line, the world memory
// as it was, everything else applied. An empty one leaves the memory alone without a word.
TEST (ProcessorState, AnUnreadableWorldBlockKeepsTheWorldMemoryAndAppliesTheRest)
{
    HostedProcessor hosted;
    auto& session = hosted.session();
    restore (*hosted.processor, written (stateWithPrint (71)));

    for (const bool empty : { false, true })
    {
        SCOPED_TRACE (empty ? "empty world block" : "damaged world block");
        auto state = stateWithPrint (72 + (empty ? 1u : 0u));
        state.settings.speedMode = Settings::normalSpeed;

        if (empty)
            state.worldBlock.reset();
        else
            static_cast<char*> (state.worldBlock.getData())[0] = 'X';

        testing::internal::CaptureStderr();
        restore (*hosted.processor, written (state));
        const auto lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ (lines, empty ? "" : "PLINKTON: world state unreadable, keeping a fresh bag\n");

        EXPECT_EQ (session.getCurrentPrint()->seed, state.print->seed);
        EXPECT_EQ (session.getSettings().editorWidth, state.settings.editorWidth);

        // The print's world is derived and remembered on top of the memory as it was.
        const auto& memory = session.getWorldCoordinator();
        EXPECT_TRUE (memory.findDescriptor (71).has_value());
        EXPECT_TRUE (memory.findDescriptor (state.print->printNumber).has_value());
    }
}

// A host that restores the same state twice gets its print once; the rest is applied again.
TEST (ProcessorState, RestoringTheSameStateTwiceKeepsOneCopyOfItsPrint)
{
    HostedProcessor hosted;
    auto& session = hosted.session();
    const auto& history = session.getGenerationService().getHistory();
    const auto state = written (stateWithPrint (21, true));

    restore (*hosted.processor, state);
    ASSERT_EQ (history.prints.size(), 1u);
    ASSERT_TRUE (hasDrumLane (session));

    // The second restore still re-arranges: the drum lane switched off meanwhile comes back.
    session.setDrums (false);
    ASSERT_FALSE (hasDrumLane (session));
    restore (*hosted.processor, state);
    EXPECT_EQ (history.prints.size(), 1u);
    EXPECT_TRUE (hasDrumLane (session));
    EXPECT_EQ (session.getSettings().editorWidth, stateWithPrint (21, true).settings.editorWidth);

    // A print that differs in a single bit of a float is another print.
    auto other = stateWithPrint (21, true);
    other.print->jitter = -other.print->jitter;
    restore (*hosted.processor, written (other));
    EXPECT_EQ (history.prints.size(), 2u);

    // Equal to the newest print, but that one is not the current one: appended again.
    ASSERT_TRUE (session.selectPreviousPrint());
    restore (*hosted.processor, written (other));
    EXPECT_EQ (history.prints.size(), 3u);
    EXPECT_EQ (history.current, 2);
}

// A state without a print keeps the current print, but plays it with the restored drum lane and
// speed mode.
TEST (ProcessorState, AStateWithoutAPrintRearrangesTheCurrentOne)
{
    HostedProcessor hosted;
    auto& session = hosted.session();
    hosted.playHead.bpm = 90.0;
    restore (*hosted.processor, written (stateWithPrint (31, false)));
    ASSERT_FALSE (hasDrumLane (session));
    ASSERT_FALSE (session.isHalfTime());

    auto withoutPrint = stateWithPrint (32, true);
    withoutPrint.print.reset();
    withoutPrint.settings.speedMode = Settings::halfSpeed;
    restore (*hosted.processor, written (withoutPrint));

    ASSERT_NE (session.getCurrentPrint(), nullptr);
    EXPECT_EQ (session.getCurrentPrint()->seed, 31u);
    EXPECT_EQ (session.getGenerationService().getHistory().prints.size(), 1u);
    EXPECT_TRUE (hasDrumLane (session));
    EXPECT_TRUE (session.isHalfTime());
}

//==================================================================================================
// A host calling from a thread of its own while the message thread does not dispatch at all: each
// call returns (this thread, the message thread, dispatches nothing until all three have, so none
// can have been served and none waited without end), getState answers the restored state that
// waits, and the restore runs once the message thread dispatches again.
TEST (ProcessorState, HostThreadCallsReturnWhileTheMessageThreadIsStuck)
{
    HostedProcessor hosted;
    const auto restored = stateWithPrint (41);
    const auto state = written (restored);
    const auto original = stateOf (*hosted.processor);
    juce::MemoryBlock answered, answeredBefore;

    std::thread host ([&]
    {
        hosted.processor->getStateInformation (answeredBefore);
        restore (*hosted.processor, state);
        hosted.processor->getStateInformation (answered);
    });

    host.join();

    EXPECT_EQ (answeredBefore, original);
    EXPECT_EQ (answered, state);
    EXPECT_EQ (hosted.session().getCurrentPrint(), nullptr);

    // The queued restore runs with the next messages; the gathers queued before it find it done.
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return hosted.session().getCurrentPrint() != nullptr; }));
    EXPECT_EQ (hosted.session().getCurrentPrint()->seed, 41u);
    EXPECT_EQ (hosted.session().getGenerationService().getHistory().prints.size(), 1u);
    EXPECT_EQ (hosted.session().getSettings().shuffleSeed, restored.settings.shuffleSeed);
    EXPECT_EQ (hosted.session().getSettings().editorWidth, restored.settings.editorWidth);
}

// The same while the message thread dispatches: the host thread's calls are served at once, and
// a state restored from one thread is what a save from another answers.
TEST (ProcessorState, HostThreadCallsAreServedByADispatchingMessageThread)
{
    HostedProcessor hosted;
    std::atomic<bool> done { false };
    juce::MemoryBlock answered;
    const auto state = written (stateWithPrint (51));

    std::thread host ([&]
    {
        restore (*hosted.processor, state);
        hosted.processor->getStateInformation (answered);
        done = true;
    });

    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return done.load(); }, 20000));
    host.join();

    EXPECT_EQ (withoutWorld (answered), withoutWorld (state));
    EXPECT_EQ (hosted.session().getCurrentPrint()->seed, 51u);
}

// Under the thread sanitizer: a host's thread saves and restores over and over while the message
// thread completes a generation.
TEST (ProcessorState, HostThreadCallsDuringAGeneration)
{
    HostedProcessor hosted;
    auto& session = hosted.session();
    std::atomic<bool> stop { false }, finished { false };
    std::atomic<int> rounds { 0 };
    const auto state = written (stateWithPrint (61));

    std::thread host ([&]
    {
        while (! stop)
        {
            juce::MemoryBlock bytes;
            hosted.processor->getStateInformation (bytes);
            restore (*hosted.processor, rounds % 2 == 0 ? state : bytes);
            ++rounds;
        }

        finished = true;
    });

    std::optional<bool> outcome;
    session.generateAsync ([&] (bool ok) { outcome = ok; });
    const bool generated = plinkton::test::pumpMessagesUntil ([&] { return outcome.has_value() && rounds > 10; }, 120000);

    // Its last calls are served before it goes.
    stop = true;
    EXPECT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return finished.load(); }, 20000));
    host.join();

    ASSERT_TRUE (generated);
    EXPECT_TRUE (*outcome);
    EXPECT_NE (session.getCurrentPrint(), nullptr);
}
