/*
 * Tests the plug-in's state container: its writer against a container assembled independently from
 * the layout by `TestContainer`, round trips of extreme and random states, which fields each of
 * versions 1 to 10 carries, the range checks and corrections applied while reading, the exact
 * lengths at which a shortened container is still accepted, and random damage. The helpers below
 * write a record with the plug-in's writer and read bytes back into a record. Each rejecting case
 * reads into a sentinel record and then compares that record's written bytes with a fresh
 * sentinel's. A failed read must therefore leave its destination exactly as it was. Floats are
 * compared by bit pattern throughout.
 */
#include "plugin/StateContainer.h"

#include "generation/memory/PluginState.h"
#include "support/TestStates.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

using namespace plinkton;
using plinkton::test::TestContainer;

namespace
{
// Serializes `record` with the plug-in's own writer into a fresh block. It is used both to make
// input and to compare two records through every byte the writer stores.
juce::MemoryBlock written (const StateRecord& record)
{
    juce::MemoryBlock bytes;
    StateContainer::write (record, bytes);
    return bytes;
}

// The block's size is narrowed to int because `read` takes an int length. The result is whether
// `read` accepted the bytes.
bool readBytes (const juce::MemoryBlock& bytes, StateRecord& record)
{
    return StateContainer::read (bytes.getData(), static_cast<int> (bytes.getSize()), record);
}

// A block's bytes, for blocks that may be empty: JUCE compares two empty blocks with memcmp on no
// data at all, which the undefined-behaviour sanitizer rejects.
std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return block.isEmpty() ? std::vector<uint8_t> {} : std::vector<uint8_t> (data, data + block.getSize());
}

// Compares the raw bits, so 0.0f and -0.0f count as different and two identical NaN patterns count
// as equal, unlike `==` on floats.
bool sameBits (float a, float b) { return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b); }

// Every field of two settings, floats by bit pattern.
void expectSameSettings (const Settings& a, const Settings& b)
{
    EXPECT_EQ (a.console, b.console);
    EXPECT_TRUE (sameBits (a.echo, b.echo));
    EXPECT_EQ (a.drums, b.drums);
    EXPECT_EQ (a.key, b.key);
    EXPECT_EQ (a.minor, b.minor);
    EXPECT_TRUE (sameBits (a.complexity, b.complexity));
    EXPECT_TRUE (sameBits (a.energy, b.energy));
    EXPECT_EQ (a.sound, b.sound);

    // Walks the mixer channels of `a`; the `<< c` on each check names the failing channel in the
    // message.
    for (size_t c = 0; c < a.mixer.size(); ++c)
    {
        EXPECT_TRUE (sameBits (a.mixer[c].gain, b.mixer[c].gain)) << c;
        EXPECT_EQ (a.mixer[c].mute, b.mixer[c].mute) << c;
        EXPECT_EQ (a.mixer[c].solo, b.mixer[c].solo) << c;
        EXPECT_TRUE (sameBits (a.mixer[c].highPass, b.mixer[c].highPass)) << c;
        EXPECT_TRUE (sameBits (a.mixer[c].lowPass, b.mixer[c].lowPass)) << c;
        EXPECT_TRUE (sameBits (a.mixer[c].crush, b.mixer[c].crush)) << c;
        EXPECT_EQ (a.mixer[c].octave, b.mixer[c].octave) << c;
    }

    EXPECT_TRUE (sameBits (a.masterFilter, b.masterFilter));
    EXPECT_TRUE (sameBits (a.masterGain, b.masterGain));
    EXPECT_EQ (a.shuffleSeed, b.shuffleSeed);
    EXPECT_EQ (a.shuffleCounter, b.shuffleCounter);
    EXPECT_EQ (a.editorWidth, b.editorWidth);
    EXPECT_EQ (a.speedMode, b.speedMode);
    EXPECT_EQ (a.speedChoices, b.speedChoices);
}

// Settings far from the defaults in every field, all in range.
Settings unusualSettings()
{
    Settings s;
    s.console = 0;
    s.echo = 0.125f;
    s.drums = true;
    s.key = 4;
    s.minor = false;
    s.complexity = 0.25f;
    s.energy = 0.875f;
    s.sound = { { { 1, 2, 3, 4 }, { 5, 6, 7, 8 } } };

    // Every channel differs: the first value is 0.1·(c+1), so 0.1 to 0.4; mute is set only on
    // channel 1 and solo only on channel 2; the octave is c % 3 − 1, which gives −1, 0, 1, −1 for
    // c = 0..3. All of these stay inside the ranges checked in the mutation test.
    for (int c = 0; c < 4; ++c)
        s.mixer[static_cast<size_t> (c)] = { 0.1f * static_cast<float> (c + 1), c == 1, c == 2, 0.3f, 0.6f, 0.2f, c % 3 - 1 };

    s.masterFilter = 0.7f;
    s.masterGain = 0.5f;
    s.shuffleSeed = 0xC0FFEE;
    s.shuffleCounter = 1234;
    s.editorWidth = 1200;
    s.speedMode = Settings::halfSpeed;
    // Three speed choices, each a print hash with a flag, so the version-10 tail has a non-empty
    // list to write and to cut.
    s.speedChoices = { { 11, true }, { 22, false }, { 33, true } };
    return s;
}

// A record that no container reads as, to see that a rejection leaves the caller's record alone.
StateRecord sentinelRecord()
{
    // Key 7 and width 777 differ from `fullContainer`'s key 4 and width 1200, so a read that wrote
    // even part of a container into this record would change its written bytes.
    StateRecord record;
    record.settings.key = 7;
    record.settings.editorWidth = 777;
    record.worldBlock = juce::MemoryBlock ("sentinel", 8);
    record.print = generation::StoredPrint {};
    return record;
}

void expectUnchanged (const StateRecord& record)
{
    // The comparison goes through the writer, so any stored field a failed read touched shows up
    // as a byte difference.
    EXPECT_EQ (written (record), written (sentinelRecord()));
}

// A full version-10 container: every field, a world block, a print and speed choices.
TestContainer fullContainer()
{
    // The fixed seed makes every call build the same container, so rows in different tests start
    // from identical bytes.
    juce::Random random (42);
    TestContainer c;
    c.settings = unusualSettings();
    // 6/9 already lies on the grid of ninths that reading snaps the filter to, so it reads back
    // bit for bit. The 0.7 from `unusualSettings` would read as 6/9 (0.7·9 = 6.3) and break byte
    // comparisons.
    c.settings.masterFilter = 6.0f / 9.0f;
    c.worldBlock = test::randomWorldBlock (random, 3);
    // The print block is made with the same serializer the tests later use to compare a read
    // print.
    c.printBlock = generation::PluginState::serialize (test::randomPrint (random, 40));
    return c;
}
} // namespace

//==================================================================================================
TEST (StateContainer, WriterFollowsTheLayoutAndReadingGivesTheStateBack)
{
    // The plug-in's writer and the test's own, written from the layout, agree byte for byte.
    {
        const auto c = fullContainer();
        StateRecord record;
        record.settings = c.settings;
        record.worldBlock = c.worldBlock;
        record.print = generation::StoredPrint {};
        // Decodes the container's print block into the record, so the plug-in's writer gets the
        // same print that `TestContainer` laid out by hand.
        ASSERT_TRUE (generation::PluginState::deserialize (c.printBlock->getData(), static_cast<int> (c.printBlock->getSize()),
                                                           *record.print));
        EXPECT_EQ (written (record), c.bytes());
    }

    juce::Random random (7);
    // The extremes are the largest state and a default record; then 300 random canonical states
    // come from a fixed seed.
    std::vector<StateRecord> states { test::largestState(), StateRecord {} };

    for (int i = 0; i < 300; ++i)
        states.push_back (test::randomCanonicalState (random));

    for (size_t i = 0; i < states.size(); ++i)
    {
        SCOPED_TRACE ("state " + std::to_string (i));
        const auto& original = states[i];
        const auto bytes = written (original);

        StateRecord back;
        ASSERT_TRUE (readBytes (bytes, back));
        expectSameSettings (back.settings, original.settings);
        EXPECT_EQ (bytesOf (back.worldBlock), bytesOf (original.worldBlock));
        ASSERT_EQ (back.print.has_value(), original.print.has_value());

        if (original.print.has_value())
        {
            // Prints are compared by their serialized bytes, not field by field.
            EXPECT_EQ (generation::PluginState::serialize (*back.print), generation::PluginState::serialize (*original.print));
        }

        // Writing what was read must give the original bytes again, so for canonical states
        // reading loses and adds nothing.
        EXPECT_EQ (written (back), bytes);
    }
}

TEST (StateContainer, WritesTheNewestChoicesAndAKnownSpeedMode)
{
    StateRecord record;

    // Seventy choices with hashes 0..69. The read-back keeps 64 of them, the newest: 70 − 64 = 6,
    // so hashes run from 6 to 69.
    for (uint64_t i = 0; i < 70; ++i)
        record.settings.speedChoices.push_back ({ i, i % 2 == 0 });

    // Mode 5 is outside the range 0..2 that reading accepts; the record still reads back, with
    // `halfSpeed`.
    record.settings.speedMode = 5;

    StateRecord back;
    ASSERT_TRUE (readBytes (written (record), back));
    ASSERT_EQ (back.settings.speedChoices.size(), 64u);
    EXPECT_EQ (back.settings.speedChoices.front().printHash, 6u);
    EXPECT_EQ (back.settings.speedChoices.back().printHash, 69u);
    EXPECT_EQ (back.settings.speedMode, Settings::halfSpeed);
}

// Which fields each version has: the others keep the defaults of a fresh record (shuffle 0).
TEST (StateContainer, ReadsEveryVersionWithItsOwnFields)
{
    // Each flag says whether a container of that version stores the field. `masterFilter` is the
    // exact value expected after reading.
    struct Case
    {
        int32_t version;
        bool sounds, mixer, shuffle, world, masterPair;
        float masterFilter; // as read from a stored 0.7
        bool editorWidth, speed;
    };

    // The rows accumulate: sounds from version 2, mixer from 4, shuffle from 5, world block from
    // 6, master pair from 7 and editor width from 8. The filter comes back as stored only from 9,
    // and speed from 10. Version 3 adds nothing checked here.
    const Case cases[] = {
        { 1, false, false, false, false, false, 0.0f, false, false },
        { 2, true, false, false, false, false, 0.0f, false, false },
        { 3, true, false, false, false, false, 0.0f, false, false },
        { 4, true, true, false, false, false, 0.0f, false, false },
        { 5, true, true, true, false, false, 0.0f, false, false },
        { 6, true, true, true, true, false, 0.0f, false, false },
        { 7, true, true, true, true, true, 0.0f, false, false },
        { 8, true, true, true, true, true, 0.0f, true, false },
        { 9, true, true, true, true, true, 6.0f / 9.0f, true, false },
        { 10, true, true, true, true, true, 6.0f / 9.0f, true, true },
    };

    juce::Random random (3);
    // One shared print of size 20 replaces each row's print block, so every version's print bytes
    // are identical.
    const auto print = test::randomPrint (random, 20);
    const Settings defaults;

    for (const auto& row : cases)
    {
        SCOPED_TRACE ("version " + std::to_string (row.version));
        // A fresh full container for each row. Only its version and print block change, so the
        // bytes beyond a version's fields are simply not written.
        TestContainer c = fullContainer();
        c.version = row.version;
        c.printBlock = generation::PluginState::serialize (print);
        const auto& stored = c.settings;

        StateRecord record;
        ASSERT_TRUE (readBytes (c.bytes(), record));
        const auto& s = record.settings;

        // The basic fields and the print are in every version.
        EXPECT_EQ (s.console, stored.console);
        EXPECT_EQ (s.echo, stored.echo);
        EXPECT_EQ (s.drums, stored.drums);
        EXPECT_EQ (s.key, stored.key);
        EXPECT_EQ (s.minor, stored.minor);
        EXPECT_EQ (s.complexity, stored.complexity);
        EXPECT_EQ (s.energy, stored.energy);
        ASSERT_TRUE (record.print.has_value());
        EXPECT_EQ (generation::PluginState::serialize (*record.print), *c.printBlock);

        // Fields a version lacks must equal a default `Settings`, except shuffle, width and speed,
        // whose fresh-record values are 0, 0 and `automatic`.
        EXPECT_EQ (s.sound, row.sounds ? stored.sound : defaults.sound);
        EXPECT_EQ (s.mixer, row.mixer ? stored.mixer : defaults.mixer);
        EXPECT_EQ (s.shuffleSeed, row.shuffle ? stored.shuffleSeed : 0u);
        EXPECT_EQ (s.shuffleCounter, row.shuffle ? stored.shuffleCounter : 0u);
        EXPECT_EQ (bytesOf (record.worldBlock), row.world ? bytesOf (c.worldBlock) : std::vector<uint8_t> {});
        // Versions 1 to 8 must give exactly positive zero here, even 7 and 8, which store the
        // master pair.
        EXPECT_TRUE (sameBits (s.masterFilter, row.masterFilter));
        EXPECT_EQ (s.masterGain, row.masterPair ? stored.masterGain : defaults.masterGain);
        EXPECT_EQ (s.editorWidth, row.editorWidth ? stored.editorWidth : 0);
        EXPECT_EQ (s.speedMode, row.speed ? stored.speedMode : Settings::automatic);
        EXPECT_EQ (s.speedChoices, row.speed ? stored.speedChoices : std::vector<SpeedChoice> {});
    }

    // The stored filter snaps to its nearest ninth, halves away from zero.
    for (const auto& [storedFilter, expected] : { std::pair { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 0.05f, 0.0f }, { 0.06f, 1.0f / 9.0f },
                                                  { 0.5f, 5.0f / 9.0f }, { 0.95f, 1.0f } })
    {
        SCOPED_TRACE (storedFilter);
        TestContainer c = fullContainer();
        // Worked values: 0.05·9 = 0.45 rounds to 0; 0.06·9 = 0.54 rounds to 1/9; 0.5·9 = 4.5
        // rounds away from zero to 5/9; 0.95·9 = 8.55 rounds to 9/9 = 1.
        c.settings.masterFilter = storedFilter;
        StateRecord record;
        ASSERT_TRUE (readBytes (c.bytes(), record));
        EXPECT_TRUE (sameBits (record.settings.masterFilter, expected));
    }
}

TEST (StateContainer, AcceptsOrRejectsEachEdgeCase)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    using Change = std::function<void (TestContainer&)>;
    using Check = std::function<void (const StateRecord&)>;

    // `check` runs only for accepted rows; rejected rows are checked against the sentinel instead.
    struct Case
    {
        const char* name;
        Change change;
        bool accepted;
        Check check = {};
    };

    // Each row changes one thing in a full version-10 container. Out-of-range values reject, but a
    // sound slot from 0 to 63 outside the slot range becomes 0 (its neighbour keeps 6), and the
    // shuffle counter is taken modulo 10000 (123456 gives 3456). The world block may be 1 MiB
    // (1048576 bytes) and no more. With 2 choices of 9 bytes plus 8 trailing bytes, 26 bytes
    // remain but a count of 3 needs 27, so the read rejects. For version 8, the 3 trailing bytes
    // are fewer than the editor width's 4, so that cut rejects too.
    const Case cases[] = {
        { "version 0", [] (TestContainer& c) { c.version = 0; }, false },
        { "version 11", [] (TestContainer& c) { c.version = 11; }, false },
        { "console 2", [] (TestContainer& c) { c.settings.console = 2; }, false },
        { "console -1", [] (TestContainer& c) { c.settings.console = -1; }, false },
        { "key 12", [] (TestContainer& c) { c.settings.key = 12; }, false },
        { "key -1", [] (TestContainer& c) { c.settings.key = -1; }, false },
        { "echo 1.5", [] (TestContainer& c) { c.settings.echo = 1.5f; }, false },
        { "complexity not a number", [] (TestContainer& c) { c.settings.complexity = nan; }, false },
        { "energy below 0", [] (TestContainer& c) { c.settings.energy = -0.01f; }, false },
        { "sound slot 12 becomes 0", [] (TestContainer& c) { c.settings.sound[1][2] = 12; }, true,
          [] (const StateRecord& r) { EXPECT_EQ (r.settings.sound[1][2], 0); EXPECT_EQ (r.settings.sound[1][1], 6); } },
        { "sound slot 63 becomes 0", [] (TestContainer& c) { c.settings.sound[0][0] = 63; }, true,
          [] (const StateRecord& r) { EXPECT_EQ (r.settings.sound[0][0], 0); } },
        { "sound slot 64", [] (TestContainer& c) { c.settings.sound[0][3] = 64; }, false },
        { "sound slot -1", [] (TestContainer& c) { c.settings.sound[1][0] = -1; }, false },
        { "mixer gain 1.5 in channel 2", [] (TestContainer& c) { c.settings.mixer[2].gain = 1.5f; }, false },
        { "mixer high-pass not a number", [] (TestContainer& c) { c.settings.mixer[0].highPass = nan; }, false },
        { "mixer low-pass below 0", [] (TestContainer& c) { c.settings.mixer[3].lowPass = -1.0f; }, false },
        { "mixer crush above 1", [] (TestContainer& c) { c.settings.mixer[1].crush = 1.0001f; }, false },
        { "mixer octave 2", [] (TestContainer& c) { c.settings.mixer[1].octave = 2; }, false },
        { "shuffle counter modulo 10000", [] (TestContainer& c) { c.settings.shuffleCounter = 123456; }, true,
          [] (const StateRecord& r) { EXPECT_EQ (r.settings.shuffleCounter, 3456u); } },
        { "shuffle seed 0 is read as 0", [] (TestContainer& c) { c.settings.shuffleSeed = 0; }, true,
          [] (const StateRecord& r) { EXPECT_EQ (r.settings.shuffleSeed, 0u); } },
        { "no world block", [] (TestContainer& c) { c.worldBlock.reset(); }, true,
          [] (const StateRecord& r) { EXPECT_EQ (r.worldBlock.getSize(), 0u); } },
        { "world block of 1 MiB", [] (TestContainer& c) { c.worldBlock.setSize (1048576, true); }, true,
          [] (const StateRecord& r) { EXPECT_EQ (r.worldBlock.getSize(), 1048576u); } },
        { "world block above 1 MiB", [] (TestContainer& c) { c.worldBlock.setSize (1048577, true); }, false },
        { "no print", [] (TestContainer& c) { c.printBlock.reset(); }, true,
          [] (const StateRecord& r) { EXPECT_FALSE (r.print.has_value()); } },
        { "print block that fails its checks", [] (TestContainer& c) { static_cast<char*> (c.printBlock->getData())[0] = 'Y'; }, false },
        { "empty print block", [] (TestContainer& c) { c.printBlock = juce::MemoryBlock {}; }, false },
        { "ends right after the print block", [] (TestContainer& c) { c.optionalGroups = 0; }, true,
          [] (const StateRecord& r)
          {
              // With no optional groups the container ends right after its print block. Every
              // later field falls back to its default, and the print is still read.
              const Settings defaults;
              EXPECT_EQ (r.settings.masterFilter, defaults.masterFilter);
              EXPECT_EQ (r.settings.masterGain, defaults.masterGain);
              EXPECT_EQ (r.settings.editorWidth, 0);
              EXPECT_EQ (r.settings.speedMode, Settings::automatic);
              EXPECT_TRUE (r.settings.speedChoices.empty());
              EXPECT_TRUE (r.print.has_value());
          } },
        { "ends after the master pair", [] (TestContainer& c) { c.optionalGroups = 1; }, true,
          [] (const StateRecord& r) { EXPECT_EQ (r.settings.masterGain, 0.5f); EXPECT_EQ (r.settings.editorWidth, 0); } },
        { "master gain 1.5", [] (TestContainer& c) { c.settings.masterGain = 1.5f; }, false },
        { "master filter not a number", [] (TestContainer& c) { c.settings.masterFilter = nan; }, false },
        { "master filter not a number in version 7", [] (TestContainer& c) { c.version = 7; c.settings.masterFilter = nan; }, false },
        { "editor width 8192", [] (TestContainer& c) { c.settings.editorWidth = 8192; }, true },
        { "editor width 8193", [] (TestContainer& c) { c.settings.editorWidth = 8193; }, false },
        { "editor width -1", [] (TestContainer& c) { c.settings.editorWidth = -1; }, false },
        { "speed mode 3", [] (TestContainer& c) { c.settings.speedMode = 3; }, false },
        { "speed mode -1", [] (TestContainer& c) { c.settings.speedMode = -1; }, false },
        { "64 speed choices", [] (TestContainer& c) { c.settings.speedChoices.resize (64); }, true,
          [] (const StateRecord& r) { EXPECT_EQ (r.settings.speedChoices.size(), 64u); } },
        { "a choice count of 65", [] (TestContainer& c) { c.settings.speedChoices.resize (65); }, false },
        { "a choice count of -1", [] (TestContainer& c) { c.choiceCount = -1; }, false },
        { "a choice count of 3 with 26 bytes left",
          [] (TestContainer& c) { c.settings.speedChoices.resize (2); c.choiceCount = 3; c.trailing = juce::MemoryBlock (8, true); },
          false },
        { "bytes after the last field", [] (TestContainer& c) { c.trailing = juce::MemoryBlock ("wrapper", 7); }, true },
        { "a version 7 container with bytes after its master pair",
          [] (TestContainer& c) { c.version = 7; c.trailing = juce::MemoryBlock ("xyz", 3); }, true },
        { "a version 8 container cut inside its editor width",
          [] (TestContainer& c) { c.version = 8; c.optionalGroups = 1; c.trailing = juce::MemoryBlock ("xyz", 3); }, false },
        { "a version 6 container with bytes after its print",
          [] (TestContainer& c) { c.version = 6; c.trailing = juce::MemoryBlock ("xyz", 3); }, true },
    };

    // Each row starts from a new full container and a new sentinel, so rows cannot affect one
    // another.
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        auto c = fullContainer();
        row.change (c);

        auto record = sentinelRecord();
        const auto data = c.bytes();
        // Accepted or not must match the table; a rejection must also leave the sentinel
        // untouched.
        ASSERT_EQ (readBytes (data, record), row.accepted);

        if (! row.accepted)
            expectUnchanged (record);
        else if (row.check)
            row.check (record);
    }

    // Inputs that are no container at all.
    const auto full = fullContainer().bytes();
    auto wrongMagic = full;
    // Overwrites byte 3 of an otherwise valid container; the row's name marks this as a broken
    // magic.
    static_cast<char*> (wrongMagic.getData())[3] = 'X';

    // Inputs too short to be a container, down to no bytes, each read into a fresh sentinel.
    const std::pair<const char*, juce::MemoryBlock> notContainers[] = {
        { "empty", juce::MemoryBlock {} },
        { "11 bytes", juce::MemoryBlock (full.getData(), 11) },
        { "12 bytes", juce::MemoryBlock (full.getData(), 12) },
        { "wrong magic", wrongMagic },
    };

    for (const auto& [name, data] : notContainers)
    {
        SCOPED_TRACE (name);
        auto record = sentinelRecord();
        EXPECT_FALSE (readBytes (data, record));
        expectUnchanged (record);
    }

    auto record = sentinelRecord();
    // A null pointer, a negative length and the lowest int are each rejected without touching the
    // record.
    EXPECT_FALSE (StateContainer::read (nullptr, 100, record));
    EXPECT_FALSE (StateContainer::read (full.getData(), -1, record));
    EXPECT_FALSE (StateContainer::read (full.getData(), std::numeric_limits<int>::min(), record));
    expectUnchanged (record);
}

// A container is accepted when it ends exactly after its print block or after one of its optional
// groups, and nowhere else.
TEST (StateContainer, OnlyTheTailGroupBoundariesAreCutPoints)
{
    const auto c = fullContainer();
    const auto full = c.bytes();

    auto withGroups = [&] (int groups)
    {
        auto copy = c;
        copy.optionalGroups = groups;
        return copy.bytes().getSize();
    };

    // Four distinct lengths: after the print, after the master pair (8 more bytes), after the
    // editor width (4 more), and the full container (5 more bytes plus 9 per choice, so 5 + 27 =
    // 32 for three choices).
    const std::set<size_t> boundaries { withGroups (0), withGroups (1), withGroups (2), full.getSize() };
    ASSERT_EQ (boundaries.size(), 4u);
    EXPECT_EQ (withGroups (1) - withGroups (0), 8u);
    EXPECT_EQ (withGroups (2) - withGroups (1), 4u);
    EXPECT_EQ (full.getSize() - withGroups (2), 5u + 9u * c.settings.speedChoices.size());

    // Every prefix length from 0 to the full size inclusive; only the four boundaries may read.
    for (size_t cut = 0; cut <= full.getSize(); ++cut)
    {
        SCOPED_TRACE ("cut at " + std::to_string (cut) + " of " + std::to_string (full.getSize()));
        auto record = sentinelRecord();
        const bool accepted = StateContainer::read (full.getData(), static_cast<int> (cut), record);
        ASSERT_EQ (accepted, boundaries.count (cut) == 1);

        if (! accepted)
            expectUnchanged (record);
    }
}

// Random damage to valid containers: what is accepted is a state the plug-in can hold, what is
// rejected leaves the caller's record alone. Run under the address and undefined-behaviour
// sanitizers, it also shows that no input reads out of bounds.
TEST (StateContainer, MutatedContainersAreRejectedOrSafe)
{
    // A fixed seed makes any failing trial repeat exactly.
    juce::Random random (0xBADC0DE);
    std::vector<juce::MemoryBlock> seeds;

    // Seeds are one full container per version plus 20 random canonical states.
    for (int version = 1; version <= 10; ++version)
    {
        auto c = fullContainer();
        c.version = version;
        seeds.push_back (c.bytes());
    }

    for (int i = 0; i < 20; ++i)
        seeds.push_back (written (test::randomCanonicalState (random)));

    int accepted = 0;

    for (int trial = 0; trial < 30000; ++trial)
    {
        // Takes a copy, so the damage never reaches the seed list.
        auto data = seeds[static_cast<size_t> (random.nextInt (static_cast<int> (seeds.size())))];

        // One to four changes: a flipped bit, a byte set to an edge value, or a cut.
        for (int change = random.nextInt (4); change >= 0; --change)
        {
            // For a non-empty block `at` is a valid index below the size; `std::max` keeps the
            // bound at least 1.
            const int at = random.nextInt (std::max (1, static_cast<int> (data.getSize())));
            auto* bytes = static_cast<uint8_t*> (data.getData()); // a cut may move the data

            switch (random.nextInt (4))
            {
                case 0: bytes[at] ^= static_cast<uint8_t> (1 << random.nextInt (8)); break;
                case 1: bytes[at] = static_cast<uint8_t> (random.nextBool() ? 0xFF : 0x00); break;
                case 2: bytes[at] = static_cast<uint8_t> (random.nextInt (256)); break;
                // A cut keeps the first `at` bytes; with `at` equal to 0 the block becomes empty.
                default: data.setSize (static_cast<size_t> (at), false); break;
            }

            // An empty block ends the changes, since there is no byte left to index.
            if (data.getSize() == 0)
                break;
        }

        SCOPED_TRACE ("trial " + std::to_string (trial));
        auto record = sentinelRecord();

        if (! readBytes (data, record))
        {
            expectUnchanged (record);
            continue;
        }

        ++accepted;
        const auto& s = record.settings;
        // Whatever reads must lie inside the same ranges the edge-case table enforces: console,
        // key, unit floats, sound slots, octave, counter below 10000, width up to 8192, mode 0..2,
        // at most the maximum number of choices, and the block size limit.
        ASSERT_TRUE (s.console == 0 || s.console == 1);
        ASSERT_TRUE (s.key >= 0 && s.key <= 11);

        for (const float v : { s.echo, s.complexity, s.energy, s.masterFilter, s.masterGain })
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << v;

        for (const auto& row : s.sound)
            for (const auto slot : row)
                ASSERT_TRUE (slot >= 0 && slot < Settings::numSoundSlots);

        for (const auto& mix : s.mixer)
        {
            for (const float v : { mix.gain, mix.highPass, mix.lowPass, mix.crush })
                ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << v;

            ASSERT_TRUE (mix.octave >= -1 && mix.octave <= 1);
        }

        ASSERT_LT (s.shuffleCounter, 10000u);
        ASSERT_TRUE (s.editorWidth >= 0 && s.editorWidth <= 8192);
        ASSERT_TRUE (s.speedMode >= 0 && s.speedMode <= 2);
        ASSERT_LE (s.speedChoices.size(), Settings::maxSpeedChoices);
        ASSERT_LE (record.worldBlock.getSize(), static_cast<size_t> (StateContainer::maxBlockBytes));

        // What was accepted writes out as a container that reads back the same.
        StateRecord again;
        // An accepted record, once written, must read again and write the same bytes, so after one
        // round trip the bytes stop changing.
        ASSERT_TRUE (readBytes (written (record), again));
        EXPECT_EQ (written (again), written (record));
    }

    // Most damage is caught, but not all of it is fatal: a changed value within its range passes.
    EXPECT_GT (accepted, 100);
}
