#pragma once

// Plug-in states for tests and benchmarks: a container writer of every version that is independent
// of the plug-in's own, random canonical states, and the largest state there is.

#include "generation/memory/StoredPrint.h"
#include "model/Settings.h"
#include "plugin/StateContainer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace plinkton::test
{
// A "PKTNSTAT" container of any version 1..10, written field by field as each version has them and
// every value as held, also when it is out of range, so that tests can make old, cut and damaged
// containers.
struct TestContainer
{
    int32_t version = 10;
    Settings settings;
    juce::MemoryBlock worldBlock;                // from version 6
    std::optional<juce::MemoryBlock> printBlock; // the print block's bytes; none writes the flag 0
    int optionalGroups = 3;                      // how many of master pair, editor width, speed settings
    std::optional<int32_t> choiceCount;          // the count written, when not that of the choices
    juce::MemoryBlock trailing;                  // bytes after the last field

    juce::MemoryBlock bytes() const;
};

// A world coordinator's block as the coordinator writes it: a full bag at a random position or an
// empty one, random rings, and `descriptors` remembered worlds (0..64) under distinct loop keys;
// the first, when `print` is given, is that print's own (its number and exact hash).
juce::MemoryBlock randomWorldBlock (juce::Random& random, int descriptors, const generation::StoredPrint* print = nullptr);

// A print that reads back as it was written: printable style strings, notes within its bars.
generation::StoredPrint randomPrint (juce::Random& random, int maxNotes = 300);

// A state that writing after reading gives back byte for byte: every setting within its range,
// sound slots 0..9, the master filter on its ninths, a non-zero shuffle seed with a counter below
// 10,000, at most 64 speed choices, a world block. With a print, the world block remembers the
// print's own world and, in the automatic speed mode, the choices hold one for the print, so that
// restoring it neither derives a world nor remembers a new choice.
StateRecord randomCanonicalState (juce::Random& random);

// The longest state: a 64-bar print of 4096 notes with the longest style strings, 64 remembered
// worlds and 64 speed choices.
StateRecord largestState();
} // namespace plinkton::test
