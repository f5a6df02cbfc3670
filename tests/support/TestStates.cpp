/*
 * Writes plug-in state bytes for tests without the plug-in's own writer, and draws random prints,
 * world blocks and states from a caller's juce::Random. TestContainer::bytes writes field by field
 * in a fixed order; each later group is gated on the version, and the last three also on
 * optionalGroups. randomCanonicalState calls randomPrint and randomWorldBlock and ties their
 * results together, so that the print, the speed choices and the world block agree. largestState
 * does the same at every maximum with a fixed seed. All draws happen in a fixed order, so the same
 * Random sequence always gives the same bytes.
 */
#include "support/TestStates.h"

#include "generation/memory/PluginState.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <set>

namespace plinkton::test
{
namespace
{
    void writeMagic (juce::OutputStream& out, const char* text)
    {
        // Only the characters are written, with no terminating zero.
        out.write (text, std::strlen (text));
    }

    uint64_t random64 (juce::Random& random)
    {
        // Reinterprets the signed draw, so the full unsigned range comes out.
        return static_cast<uint64_t> (random.nextInt64());
    }

    float randomUnit (juce::Random& random)
    {
        // Now and then exactly one end of the range.
        const int pick = random.nextInt (10);
        // About one call in ten gives exactly 0, and one in ten exactly 1.
        return pick == 0 ? 0.0f : (pick == 1 ? 1.0f : random.nextFloat());
    }

    juce::String randomText (juce::Random& random, int maxLength)
    {
        juce::String text;
        const int length = random.nextInt (maxLength + 1);

        for (int i = 0; i < length; ++i)
            text += static_cast<juce::juce_wchar> (' ' + random.nextInt (95));

        return text;
    }
} // namespace

//==================================================================================================
juce::MemoryBlock TestContainer::bytes() const
{
    const auto& s = settings;
    juce::MemoryOutputStream out;

    // The order of the writes below is the format itself; moving one shifts every later field.
    writeMagic (out, "PKTNSTAT");
    out.writeInt (version);
    out.writeInt (s.console);
    out.writeFloat (s.echo);
    out.writeBool (s.drums);
    out.writeInt (s.key);
    out.writeBool (s.minor);
    out.writeFloat (s.complexity);
    out.writeFloat (s.energy);

    // Each group appears only from the version that has it, so a low version gives a shorter,
    // older layout.
    if (version >= 2)
        for (const auto& row : s.sound)
            for (const auto slot : row)
                out.writeInt (slot);

    if (version >= 3)
        out.writeByte (0);

    if (version >= 4)
        for (const auto& mix : s.mixer)
        {
            out.writeFloat (mix.gain);
            out.writeBool (mix.mute);
            out.writeBool (mix.solo);
            out.writeFloat (mix.highPass);
            out.writeFloat (mix.lowPass);
            out.writeFloat (mix.crush);
            out.writeInt (mix.octave);
        }

    if (version >= 5)
    {
        out.writeInt (static_cast<int> (s.shuffleSeed));
        out.writeInt (static_cast<int> (s.shuffleCounter));
    }

    if (version >= 6)
    {
        out.writeInt (static_cast<int> (worldBlock.getSize()));
        out << worldBlock;
    }

    // The presence flag is written at every version; the length and bytes follow only when a block
    // is present.
    out.writeBool (printBlock.has_value());

    if (printBlock.has_value())
    {
        out.writeInt (static_cast<int> (printBlock->getSize()));
        out << *printBlock;
    }

    // optionalGroups lets a test end a container after any of the last three groups.
    if (version >= 7 && optionalGroups >= 1)
    {
        out.writeFloat (s.masterFilter);
        out.writeFloat (s.masterGain);
    }

    if (version >= 8 && optionalGroups >= 2)
        out.writeInt (s.editorWidth);

    if (version >= 10 && optionalGroups >= 3)
    {
        out.writeByte (static_cast<char> (s.speedMode));
        // When choiceCount is set, it replaces the real count, so the count can disagree with the
        // choices that follow.
        out.writeInt (choiceCount.value_or (static_cast<int32_t> (s.speedChoices.size())));

        for (const auto& choice : s.speedChoices)
        {
            out.writeInt64 (static_cast<juce::int64> (choice.printHash));
            out.writeBool (choice.halfTime);
        }
    }

    // Bytes after the last field, for tests of oversized containers.
    out << trailing;
    return out.getMemoryBlock();
}

//==================================================================================================
juce::MemoryBlock randomWorldBlock (juce::Random& random, int descriptors, const generation::StoredPrint* print)
{
    juce::MemoryOutputStream out;
    writeMagic (out, "WCOR");
    out.writeInt (1);
    writeMagic (out, "WSEL");
    out.writeInt (1);

    // A filled bag is a permutation of 1..20; an empty one stands at 0.
    const bool filled = random.nextInt (8) != 0;
    std::array<uint8_t, 20> bag {};

    if (filled)
    {
        std::iota (bag.begin(), bag.end(), uint8_t { 1 });

        // A Fisher-Yates shuffle: each position swaps with a random one at or before it.
        for (int i = 19; i > 0; --i)
            std::swap (bag[static_cast<size_t> (i)], bag[static_cast<size_t> (random.nextInt (i + 1))]);
    }

    out.write (bag.data(), bag.size());
    // The position is 0..20 in a filled bag and always 0 in an empty one.
    out.writeInt (filled ? random.nextInt (21) : 0);
    out.writeInt (random.nextInt (21));
    out.writeInt64 (random.nextInt64() & 0xFFFFFF);
    out.writeInt64 (random.nextInt64());

    for (int world = 0; world < 20; ++world)
    {
        // Each of the twenty worlds gets two bytes, 0..16 and 0..15, then sixteen 64-bit slots.
        out.writeByte (static_cast<char> (random.nextInt (17)));
        out.writeByte (static_cast<char> (random.nextInt (16)));

        for (int slot = 0; slot < 16; ++slot)
            out.writeInt64 (random.nextInt64());
    }

    out.writeInt (descriptors);
    std::set<uint64_t> keys;

    for (int i = 0; i < descriptors; ++i)
    {
        uint64_t loopKey = print != nullptr && i == 0 ? print->printNumber : random64 (random) % 100000;

        // A key already taken is bumped until it is free, so keys stay distinct: drawn 7, 7, 8
        // become 7, 8, 9.
        while (! keys.insert (loopKey).second)
            ++loopKey;

        const int worldId = 1 + random.nextInt (20);
        writeMagic (out, "WDSC");
        out.writeInt (1);
        out.writeInt (6);
        out.writeInt (1);
        out.writeInt64 (static_cast<juce::int64> (print != nullptr && i == 0 ? print->exactHash : random64 (random)));
        out.writeInt64 (static_cast<juce::int64> (loopKey));
        out.writeInt (random.nextInt (1000));
        out.writeInt64 (random.nextInt64() & 0xFFFFFF);
        out.writeInt (worldId);
        out.writeInt (worldId);
        // Setting the low bit keeps this value non-zero.
        out.writeInt64 (random.nextInt64() | 1);
        out.writeInt64 (random.nextInt64());
        out.writeInt (random.nextInt (16));
        out.writeInt64 (random.nextInt64());
    }

    return out.getMemoryBlock();
}

generation::StoredPrint randomPrint (juce::Random& random, int maxNotes)
{
    generation::StoredPrint print;
    print.styleId = randomText (random, 24);
    print.styleName = randomText (random, 24);
    print.key = random.nextInt (12);
    print.minor = random.nextBool();
    print.bars = 1 + random.nextInt (16);
    print.complexity = random.nextFloat();
    print.energy = random.nextFloat();
    print.jitter = random.nextFloat();
    print.seed = random64 (random);
    print.shapeHash = random64 (random);
    print.exactHash = random64 (random);
    print.printNumber = 1 + random64 (random) % 1000000;
    print.contentVersion = random.nextInt (5);
    print.octaveShift = random.nextInt (3) - 1;

    const int loopTicks = print.bars * generation::ticksPerBar;
    const int count = random.nextInt (maxNotes + 1);

    for (int i = 0; i < count; ++i)
    {
        const int start = random.nextInt (loopTicks);
        // start is below loopTicks and the length is 1..loopTicks - start, so every note ends
        // inside the loop; velocity is 1..127.
        print.notes.push_back ({ start, 1 + random.nextInt (loopTicks - start), static_cast<uint8_t> (random.nextInt (128)),
                                 static_cast<uint8_t> (1 + random.nextInt (127)) });
    }

    std::sort (print.notes.begin(), print.notes.end(), generation::startThenPitch);
    return print;
}

StateRecord randomCanonicalState (juce::Random& random)
{
    StateRecord state;
    auto& s = state.settings;
    s.console = random.nextInt (2);
    s.echo = randomUnit (random);
    s.drums = random.nextBool();
    s.key = random.nextInt (12);
    s.minor = random.nextBool();
    s.complexity = randomUnit (random);
    s.energy = randomUnit (random);

    for (auto& row : s.sound)
        for (auto& slot : row)
            slot = random.nextInt (Settings::numSoundSlots);

    for (auto& mix : s.mixer)
    {
        mix.gain = randomUnit (random);
        mix.mute = random.nextBool();
        mix.solo = random.nextBool();
        mix.highPass = randomUnit (random);
        mix.lowPass = randomUnit (random);
        mix.crush = randomUnit (random);
        mix.octave = random.nextInt (3) - 1;
    }

    // One of ten steps: 0, 1/9, …, 1.
    s.masterFilter = static_cast<float> (random.nextInt (10)) / 9.0f;
    s.masterGain = randomUnit (random);
    // nextInt gives 0..0x7FFFFFFE, so the seed is never zero.
    s.shuffleSeed = 1 + static_cast<uint32_t> (random.nextInt (0x7FFFFFFF));
    s.shuffleCounter = static_cast<uint32_t> (random.nextInt (10000));
    s.editorWidth = random.nextInt (8193);
    s.speedMode = random.nextInt (3);
    s.speedChoices.resize (static_cast<size_t> (random.nextInt (65)));

    for (auto& choice : s.speedChoices)
        choice = { random64 (random), random.nextBool() };

    // Three states in four carry a print.
    if (random.nextInt (4) != 0)
    {
        state.print = randomPrint (random);

        if (s.speedMode == Settings::automatic)
        {
            // An empty list gets one default choice, so there is a choice to hold the print's
            // hash.
            if (s.speedChoices.empty())
                s.speedChoices.push_back ({});

            s.speedChoices[static_cast<size_t> (random.nextInt (static_cast<int> (s.speedChoices.size())))].printHash =
                state.print->exactHash;
        }
    }

    // The plug-in always writes its coordinator's block.
    const int descriptors = random.nextInt (65);
    // With a print there is at least one descriptor, and the first is the print's own.
    state.worldBlock = randomWorldBlock (random, std::max (descriptors, state.print.has_value() ? 1 : 0),
                                         state.print.has_value() ? &*state.print : nullptr);

    return state;
}

StateRecord largestState()
{
    // The fixed seed makes the world block the same on every call.
    juce::Random random (0x5EED);
    StateRecord state;
    auto& s = state.settings;

    for (uint64_t i = 0; i < Settings::maxSpeedChoices; ++i)
        s.speedChoices.push_back ({ 0x9E3779B97F4A7C15ull * (i + 1), i % 3 == 0 });

    generation::StoredPrint print;
    print.styleId = juce::String::repeatedString ("i", generation::PluginState::maxStringBytes);
    print.styleName = juce::String::repeatedString ("N", generation::PluginState::maxStringBytes);
    print.bars = 64;
    // The print's hash equals the last choice's, so one choice matches the print.
    print.exactHash = s.speedChoices.back().printHash;
    print.printNumber = 4096;

    // Notes 60 ticks apart and 50 long, with pitches cycling through 0..127.
    for (int i = 0; i < generation::StoredPrint::maxNotes; ++i)
        print.notes.push_back ({ i * 60, 50, static_cast<uint8_t> (i % 128), 100 });

    state.print = std::move (print);
    state.worldBlock = randomWorldBlock (random, 64, &*state.print);
    return state;
}
} // namespace plinkton::test
