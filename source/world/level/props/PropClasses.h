#pragma once

// The coarse classes of a kit prop that prop placement and the validator share: the keyword tables,
// the role tests, and the classes built on them (fillers, natural props, clearances), which the world
// builder also offers as WorldBuilder::fillerProps, isNaturalProp and instanceClearance. Internal to
// world building.
//
// Every test matches a word as a substring of the searched text and ignores the case of the ASCII
// letters A-Z only, so no host locale can change a result; every other character (kit texts are
// UTF-8) compares exactly.

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"

#include <juce_core/juce_core.h>

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace plinkton::world::detail
{
// Searched in the role; each table in its search order.
inline constexpr std::array<std::string_view, 24> kNaturalWords {
    "grass", "flower", "rock", "stone", "bush", "plant", "fern", "moss", "mushroom", "pebble", "weed", "shrub",
    "tuft", "leaf", "cloud", "mist", "fog", "waterfall", "butte", "mesa", "stalactite", "stalagmite", "boulder", "dune",
};

inline constexpr std::array<std::string_view, 12> kStructuralWords {
    "structure", "tower", "ruin", "building", "sign", "lamp", "machine", "post", "statue", "pillar", "gate", "arch",
};

// Searched in the cluster name.
inline constexpr std::array<std::string_view, 10> kVegetationWords {
    "veget", "plant", "garden", "flora", "foliage", "bush", "fern", "flower", "rock", "stone",
};

inline constexpr std::array<std::string_view, 7> kTreeWords {
    "tree", "palm", "cactus", "log", "stump", "vine", "reed",
};

inline constexpr std::array<std::string_view, 17> kReadableFaceWords {
    "sign", "lamp", "post", "clock", "bench", "seat", "fence", "rail", "bin", "can", "trash", "crate", "box",
    "barrel", "cart", "table", "chair",
};

// Whether the text contains the word (lower-case ASCII), ignoring the case of A-Z.
bool containsWord (const juce::String& text, std::string_view word) noexcept;

// Whether the text contains any of the words; the search stops at the first word found.
bool containsAnyWord (const juce::String& text, std::span<const std::string_view> words) noexcept;

// The role names a structure: a tower, a sign, a lamp...
bool isStructuralRole (const juce::String& role) noexcept;

// The role names a thing with a face the eye reads: a sign, a clock, a bench...
bool isReadableFaceRole (const juce::String& role) noexcept;

// The kit's ground fillers: the valid-framed, ground-placed medium props that read as natural,
// or that a vegetation cluster groups, as indices into the kit's props in ascending order.
std::vector<int> fillerProps (const WorldKit& kit);

// Whether the kit prop reads as natural: a plant, a rock, a tree, water on water... A structural
// role is never natural; an index outside the kit's props is not natural either.
bool isNaturalProp (const WorldKit& kit, int index);

// How much free room a placed prop needs, 0..5. The origin code of a landmark slot piece placed
// under a relaxed rule decides first (5100.. gives 4, 5200.. gives 1, 5300.. gives 0); otherwise
// the kit prop's size does: small 0, medium 3 for a filler else 4, large 2 when natural else 4,
// landmark 5, and 5 for an index outside the kit's props. An ambient instance is classed as the
// kit prop of the same index.
PropClearance instanceClearance (const WorldKit& kit, const PropInstance& prop);
} // namespace plinkton::world::detail
