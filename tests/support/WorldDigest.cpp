/*
 * Implements the canonical byte stream of Digest and one add overload per world record, each
 * feeding that record's fields into the running hash in declaration order. Nested records reuse
 * the same overloads, and record lists go through the header's template, which writes the element
 * count before the elements. digestOf starts a fresh Digest, adds one record and returns the hash.
 * The order of the add calls is part of the definition, so moving, adding or dropping one line
 * here changes every frozen digest.
 */
#include "support/WorldDigest.h"

#include <bit>
#include <cstring>

namespace plinkton::test
{
using namespace plinkton::world;

// Each byte is XORed into the hash before the multiply; swapping the two steps would give a
// different hash. A size of zero leaves the hash as it was.
void Digest::bytes (const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < size; ++i)
    {
        hash ^= p[i];
        // Unsigned multiplication wraps modulo 2^64, so the overflow is defined and the same on
        // every platform.
        hash *= 0x100000001B3ull;
    }
}

void Digest::u32 (uint32_t value)
{
    // Shifts fix the byte order independently of the host: 0x01020304 enters as 04 03 02 01.
    const unsigned char b[4] = { static_cast<unsigned char> (value), static_cast<unsigned char> (value >> 8),
                                 static_cast<unsigned char> (value >> 16), static_cast<unsigned char> (value >> 24) };
    bytes (b, sizeof (b));
}

void Digest::u64 (uint64_t value)
{
    // The low half goes first, so a u64 is the same eight little-endian bytes as one 64-bit write.
    u32 (static_cast<uint32_t> (value));
    u32 (static_cast<uint32_t> (value >> 32));
}

// Bit patterns keep -0.0f (sign bit set) apart from 0.0f, and keep any NaN payload, where a
// numeric comparison would not.
void Digest::f32 (float value) { u32 (std::bit_cast<uint32_t> (value)); }

void Digest::f64 (double value) { u64 (std::bit_cast<uint64_t> (value)); }

void Digest::text (std::string_view value)
{
    // The length prefix keeps adjacent texts apart: "ab" then "c" differs from "a" then "bc".
    count (value.size());
    bytes (value.data(), value.size());
}

void Digest::text (const juce::String& value)
{
    // The UTF-8 bytes up to the terminator go through the string_view overload, so equal text
    // hashes the same whichever string type holds it.
    const char* utf8 = value.toRawUTF8();
    text (std::string_view (utf8, std::strlen (utf8)));
}

// Plain overloads for scalar lists: the header's template would call add on each element, and
// there is no add for a bare double, int32_t or uint64_t. Overload resolution prefers these
// non-templates.
void add (Digest& digest, const std::vector<double>& list)
{
    digest.count (list.size());

    for (const double value : list)
        digest.f64 (value);
}

void add (Digest& digest, const std::vector<int32_t>& list)
{
    digest.count (list.size());

    for (const int32_t value : list)
        digest.i32 (value);
}

void add (Digest& digest, const std::vector<uint64_t>& list)
{
    digest.count (list.size());

    for (const uint64_t value : list)
        digest.u64 (value);
}

// Reserved fields enter as well, so a change in them also shows in the digest.
void add (Digest& digest, const WorldDescriptor& d)
{
    digest.i32 (d.version);
    digest.i32 (d.reserved1);
    digest.i32 (d.reserved2);
    digest.u64 (d.printHash);
    digest.u64 (d.loopKey);
    digest.i32 (d.arrangementVariant);
    digest.u64 (d.pickCount);
    digest.i32 (d.worldId);
    digest.i32 (d.worldIdCheck);
    digest.u64 (d.seedA);
    digest.u64 (d.seedB);
    digest.i32 (d.skyVariant);
    digest.u64 (d.signature);
}

void add (Digest& digest, const MusicalEvent& e)
{
    digest.i32 (e.index);
    digest.f64 (e.start);
    digest.f64 (e.length);
    digest.u8 (e.lane);
    digest.u8 (e.pitch);
    digest.u8 (e.velocity);
    digest.u8 (e.weight);
    // The enumeration is written as one byte.
    digest.u8 (static_cast<uint8_t> (e.action));
    digest.boolean (e.hold);
}

void add (Digest& digest, const MusicalVisualPlan& plan)
{
    digest.f64 (plan.loopQuarters);
    digest.f64 (plan.tempo);
    digest.i32 (plan.bars);
    digest.f32 (plan.density);
    digest.f32 (plan.energy);
    add (digest, plan.events);
    add (digest, plan.beats);
    add (digest, plan.holdPoints);
}

void add (Digest& digest, const TerrainSegment& s)
{
    digest.u8 (static_cast<uint8_t> (s.kind));
    digest.f32 (s.x);
    digest.f32 (s.width);
    digest.f32 (s.top);
    digest.f32 (s.depth);
    digest.i32 (s.piece);
    digest.i32 (s.supportPiece);
    digest.i32 (s.ledgeLeft);
    digest.i32 (s.ledgeRight);
    digest.u32 (s.id);
}

void add (Digest& digest, const Surface& s)
{
    digest.f32 (s.x0);
    digest.f32 (s.x1);
    digest.f32 (s.y);
    digest.i32 (s.segment);
}

void add (Digest& digest, const TraversalStep& s)
{
    digest.u8 (static_cast<uint8_t> (s.kind));
    digest.f64 (s.t0);
    digest.f64 (s.t1);
    digest.f32 (s.x0);
    digest.f32 (s.x1);
    digest.f32 (s.y0);
    digest.f32 (s.y1);
    digest.f32 (s.jumpHeight);
    digest.i32 (s.cueId);
}

void add (Digest& digest, const ActionCue& c)
{
    digest.i32 (c.id);
    digest.u8 (static_cast<uint8_t> (c.kind));
    digest.f64 (c.start);
    digest.f64 (c.time);
    digest.f64 (c.end);
    digest.f32 (c.x);
    digest.f32 (c.y);
    digest.u8 (c.velocity);
    digest.i32 (c.event);
    digest.f32 (c.intensity);
}

void add (Digest& digest, const Collectible& c)
{
    digest.i32 (c.id);
    digest.f32 (c.x);
    digest.f32 (c.y);
    digest.f64 (c.time);
    digest.i32 (c.cueId);
    digest.u8 (c.kind);
}

void add (Digest& digest, const PropInstance& p)
{
    digest.u32 (p.origin);
    digest.i32 (p.kitProp);
    digest.boolean (p.ambient);
    digest.f32 (p.x);
    digest.f32 (p.y);
    digest.u8 (static_cast<uint8_t> (p.layer));
    digest.f32 (p.parallax);
    digest.boolean (p.mirror);
    digest.f32 (p.phase);
    digest.u8 (p.tint);
}

void add (Digest& digest, const AmbientEmitter& e)
{
    digest.i32 (e.kind);
    digest.u8 (e.colour);
    digest.f32 (e.x);
    digest.f32 (e.y);
    digest.f32 (e.width);
    digest.f32 (e.height);
    digest.f32 (e.intensity);
    digest.f32 (e.phase);
}

void add (Digest& digest, const PreparedWorld& w)
{
    // The descriptor goes first; worldId, skyVariant and signature then enter a second time from
    // the world itself, so a world whose copies disagree with its descriptor digests differently.
    add (digest, w.descriptor);
    digest.i32 (w.worldId);
    digest.f32 (w.routeLength);
    digest.f32 (w.baseLine);
    digest.f32 (w.chasmFloor);
    digest.i32 (w.skyVariant);
    digest.u64 (w.signature);
    digest.text (std::string_view (w.layoutKey));
    add (digest, w.segments);
    add (digest, w.surfaces);
    add (digest, w.steps);
    add (digest, w.cues);
    add (digest, w.collectibles);
    add (digest, w.props);
    add (digest, w.emitters);
    // The plan comes last, after every list.
    add (digest, w.plan);
}

void add (Digest& digest, const detail::Timeline& t)
{
    digest.f64 (t.loopQuarters);
    digest.f32 (t.routeLength);
    add (digest, t.steps);
    add (digest, t.stepEvents);
    add (digest, t.cues);
    add (digest, t.collectibles);
    add (digest, t.jumpSteps);
    add (digest, t.segmentBounds);
    // The counters close the timeline, after its lists.
    digest.i32 (t.demoted);
    digest.i32 (t.promoted);
}

uint64_t digestOf (const MusicalVisualPlan& plan)
{
    // A fresh Digest starts from the offset basis, so the result never depends on earlier digests.
    Digest digest;
    add (digest, plan);
    return digest.value();
}

uint64_t digestOf (const detail::Timeline& timeline)
{
    Digest digest;
    add (digest, timeline);
    return digest.value();
}

uint64_t digestOf (const PreparedWorld& world)
{
    Digest digest;
    add (digest, world);
    return digest.value();
}
} // namespace plinkton::test
