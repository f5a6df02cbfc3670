#pragma once

#include "world/level/WorldRecords.h"
#include "world/level/timeline/TraversalTimeline.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace plinkton::test
{
// The canonical 64-bit digest of world-building results, with which tests freeze world building.
//
// It is FNV-1a 64 (offset basis 0xCBF29CE484222325, prime 0x100000001B3) over a canonical byte
// stream: every field of a record in declaration order; integers at their own width, little-endian
// (enumerations at their underlying width); bools as one byte 0 or 1; floats and doubles by their
// bit patterns (IEEE 754, little-endian, so -0 and 0 differ); a text as its byte count (uint64) and
// its bytes (juce::String as UTF-8); a list as its element count (uint64) and its elements. Nothing
// else enters: no padding, no type tags. Changing this definition changes every frozen digest.
class Digest
{
public:
    void bytes (const void* data, size_t size);

    void u8 (uint8_t value) { bytes (&value, 1); }
    void u32 (uint32_t value);
    void u64 (uint64_t value);
    void i32 (int32_t value) { u32 (static_cast<uint32_t> (value)); }
    void f32 (float value);
    void f64 (double value);
    void boolean (bool value) { u8 (value ? 1 : 0); }
    void text (std::string_view value);
    void text (const juce::String& value);
    void count (size_t value) { u64 (static_cast<uint64_t> (value)); }

    uint64_t value() const { return hash; }

private:
    uint64_t hash = 0xCBF29CE484222325ull;
};

// The records, each field in order.
void add (Digest& digest, const world::WorldDescriptor& descriptor);
void add (Digest& digest, const world::MusicalEvent& event);
void add (Digest& digest, const world::MusicalVisualPlan& plan);
void add (Digest& digest, const world::TerrainSegment& segment);
void add (Digest& digest, const world::Surface& surface);
void add (Digest& digest, const world::TraversalStep& step);
void add (Digest& digest, const world::ActionCue& cue);
void add (Digest& digest, const world::Collectible& coin);
void add (Digest& digest, const world::PropInstance& prop);
void add (Digest& digest, const world::AmbientEmitter& emitter);
void add (Digest& digest, const world::PreparedWorld& world);
void add (Digest& digest, const world::detail::Timeline& timeline);

template <typename Element>
void add (Digest& digest, const std::vector<Element>& list)
{
    digest.count (list.size());

    for (const auto& element : list)
        add (digest, element);
}

void add (Digest& digest, const std::vector<double>& list);
void add (Digest& digest, const std::vector<int32_t>& list);
void add (Digest& digest, const std::vector<uint64_t>& list);

// The digest of one record alone.
uint64_t digestOf (const world::MusicalVisualPlan& plan);
uint64_t digestOf (const world::detail::Timeline& timeline);
uint64_t digestOf (const world::PreparedWorld& world);
} // namespace plinkton::test
