// The prop and emitter half of the world validator: readable depth on four parallax layers, props
// that stand on something and keep clear of the runner's spawn point, jumps, coins and attacks, that
// do not repeat too often and leave negative space, and emitters inside the picture.

#include "world/level/build/WorldValidator.h"
#include "world/level/props/PropClasses.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace plinkton::world::detail
{
namespace
{
    // A negative index is rejected before the cast, so it can never wrap into a huge size_t.
    bool validIndex (int32_t index, size_t size) noexcept { return index >= 0 && static_cast<size_t> (index) < size; }

    const FrameRect* frameAt (const WorldKit& kit, int32_t index) noexcept
    {
        return validIndex (index, kit.frames.size()) ? &kit.frames[static_cast<size_t> (index)] : nullptr;
    }

    // What the kit says of a placed prop: its kit prop (none for an ambient loop), its placement and
    // its frame (none when an index is out of range or the loop lists no frames).
    struct PropEntry
    {
        const KitProp* kitProp = nullptr;
        Placement placement = Placement::ground;
        const FrameRect* frame = nullptr;
    };

    // False when the prop's kit index names no entry.
    bool findEntry (const WorldKit& kit, const PropInstance& prop, PropEntry& entry) noexcept
    {
        // An ambient loop is judged by its first frame. A loop that lists no frames yields a null
        // frame, and the checks that need a frame then skip it.
        if (prop.ambient)
        {
            if (! validIndex (prop.kitProp, kit.ambient.size()))
                return false;

            const KitAmbient& loop = kit.ambient[static_cast<size_t> (prop.kitProp)];
            entry = { nullptr, loop.placement, loop.frames.empty() ? nullptr : frameAt (kit, loop.frames.front()) };
            return true;
        }

        if (! validIndex (prop.kitProp, kit.props.size()))
            return false;

        const KitProp& kitProp = kit.props[static_cast<size_t> (prop.kitProp)];
        entry = { &kitProp, kitProp.placement, frameAt (kit, kitProp.frame) };
        return true;
    }

    // The kit prop of a non-ambient prop with a valid kit index, else null.
    const KitProp* kitPropOf (const WorldKit& kit, const PropInstance& prop) noexcept
    {
        // Ambient props always give null here, even when their index would be valid in kit.props.
        return ! prop.ambient && validIndex (prop.kitProp, kit.props.size()) ? &kit.props[static_cast<size_t> (prop.kitProp)]
                                                                             : nullptr;
    }

    float width (const FrameRect& frame) noexcept { return static_cast<float> (frame.w); }

    float spriteTop (const PropInstance& prop, const FrameRect& frame) noexcept
    {
        // Subtracts the frame's py from the prop's y. The result is the y where the sprite's top
        // edge is drawn.
        return prop.y - static_cast<float> (frame.py);
    }

    // A medium or larger ground piece of the ground layer, with a frame: what negative space is kept
    // around. Its frame, else null.
    const FrameRect* groundPieceFrame (const WorldKit& kit, const PropInstance& prop) noexcept
    {
        const KitProp* kitProp = kitPropOf (kit, prop);

        // A prop must pass all four tests to count: a valid non-ambient kit prop, on the ground
        // layer, with ground placement, and at least medium size.
        if (kitProp == nullptr || prop.layer != PropLayer::ground || kitProp->placement != Placement::ground
            || kitProp->size < PropSize::medium)
            return nullptr;

        return frameAt (kit, kitProp->frame);
    }

    // Both ends are inclusive, so first and last are in range.
    bool inRange (uint32_t code, uint32_t first, uint32_t last) noexcept { return code >= first && code <= last; }

    // The distance between two x of a layer of the period, the short way round.
    float loopDistance (float a, float b, float period) noexcept
    {
        // Both x must lie in [0, period). For example, 10 and 990 in a period of 1000 are 20
        // apart, not 980.
        const float d = std::abs (a - b);
        return std::min (d, period - d);
    }

    // The class in which copies of one kit prop are counted, -1 for none (ambient loops, floating and
    // background props of the ground layer, an invalid kit index).
    int repeatClass (const WorldKit& kit, const PropInstance& prop) noexcept
    {
        const KitProp* kitProp = kitPropOf (kit, prop);

        if (kitProp == nullptr)
            return -1;

        // Props on the far, mid and fore layers are classed by layer alone, whatever their
        // placement. Only the ground layer is split further by placement.
        switch (prop.layer)
        {
            case PropLayer::far: return 4;
            case PropLayer::mid: return 3;
            case PropLayer::fore: return 5;
            case PropLayer::ground: break;
        }

        switch (kitProp->placement)
        {
            case Placement::ground: return 0;
            case Placement::hanging: return 1;
            case Placement::water: return 2;
            case Placement::floating:
            case Placement::background: break;
        }

        return -1;
    }

    // One more than the highest class repeatClass returns (0 to 5).
    constexpr size_t repeatClasses = 6;

    // The copies of one kit prop allowed in one repeat class: so many per eight bars (1024 px) of
    // route, rounded half away from zero, and at least one.
    int copyCap (float perEightBars, float routeLength) noexcept
    {
        // With 3 per eight bars, a 2048 px route gives a cap of 6. A 300 px route gives 0.88,
        // which rounds to 1. A 100 px route gives 0, which is raised to 1. The cap at 1e9 keeps
        // the int conversion in range.
        const float cap = std::round (perEightBars * routeLength / 1024.0f);
        return cap >= 1.0f ? static_cast<int> (std::min (cap, 1.0e9f)) : 1;
    }

    class PropChecks
    {
    public:
        // The checks hold references to the world, kit, runs and report, so those must outlive the
        // object.
        PropChecks (const PreparedWorld& w, const WorldKit& k, std::span<const Run> r, ValidationReport& rep)
            : world (w), kit (k), runs (r), report (rep), L (w.routeLength), farPeriod (layerPeriod (PropLayer::far, L)),
              shifts { 0.0f, -L, L }, zones (exclusionZones (w, k))
        {
            // A kit without a chip height counts as 28. That gives a = 8.4, an inner spawn radius
            // of 16.4 and an outer one of 32.8.
            const float a = 0.3f * static_cast<float> (k.chipHeight > 0 ? k.chipHeight : 28);
            spawnInner = 8.0f + a;
            spawnOuter = (a + a) + 16.0f;

            // Collected once here because every water prop's check searches this list. Only
            // entries with a valid kit prop get in, which is what lets onWaterSurfaceProp index
            // kit.props directly.
            for (const PropInstance& prop : w.props)
                if (const KitProp* kitProp = kitPropOf (k, prop);
                    kitProp != nullptr && prop.layer == PropLayer::ground && kitProp->placement == Placement::water)
                    waterSurfaceProps.push_back (&prop);
        }

        void checkEachProp()
        {
            for (size_t n = 0; n < world.props.size(); ++n)
                checkProp (n);
        }

        void checkCopies();
        void checkClusters();
        void checkSignatureSlots();
        void checkEmitters();

    private:
        const PreparedWorld& world;
        const WorldKit& kit;
        std::span<const Run> runs;
        ValidationReport& report;
        const float L;
        const float farPeriod;
        const std::array<float, 3> shifts; // a span is tested unshifted and one route to either side
        const std::vector<Zone> zones;
        float spawnInner = 0.0f;
        float spawnOuter = 0.0f;
        std::vector<const PropInstance*> waterSurfaceProps;

        template <typename... Fragments>
        void problem (const Fragments&... fragments)
        {
            addProblem (report, fragments...);
        }

        void checkProp (size_t n);
        void checkFarProp (size_t n, const juce::String& label, const PropEntry& entry);
        void checkHangingProp (const PropInstance& prop, const juce::String& label, const PropEntry& entry);
        void checkWaterProp (const PropInstance& prop, const juce::String& label, const PropEntry& entry);
        void checkGroundProp (const PropInstance& prop, const juce::String& label, const PropEntry& entry);

        // The first bridge segment over the prop's x wrapped into the route, else null.
        const TerrainSegment* bridgeOver (const PropInstance& prop) const noexcept;

        // The bottom of a bridge's deck: its top plus the taller of its depth and its deck art.
        float deckBottom (const TerrainSegment& bridge) const noexcept;

        bool onWaterSurfaceProp (const PropInstance& prop) const noexcept;
    };

    // A prop whose kit entry is missing gets only that one problem; none of its other checks run.
    void PropChecks::checkProp (size_t n)
    {
        const PropInstance& prop = world.props[n];
        const juce::String label = "prop " + decimal (n);
        PropEntry entry;

        if (! findEntry (kit, prop, entry))
        {
            problem (label, " references a missing kit entry");
            return;
        }

        // The parallax must equal its layer's value within 0.001.
        if (std::abs (prop.parallax - layerParallax (prop.layer, L)) > 0.001f)
            problem (label, " parallax does not match its layer");

        // When the far layer has no period, that problem replaces the layer-period bounds check,
        // so such a prop is not reported twice.
        if (prop.layer == PropLayer::far && farPeriod <= 0.0f)
            problem (label, " stands in the far layer of a route too short for one");
        else if (prop.x < 0.0f || prop.x >= layerPeriod (prop.layer, L))
            problem (label, " outside its layer period");

        // The y range of -64 to 304 is inclusive at both ends.
        if (prop.y < -64.0f || prop.y > 304.0f)
            problem (label, " outside the canvas");

        if (n > 0)
        {
            const PropInstance& before = world.props[n - 1];

            // This compares with the previous prop only. The order is layer first, then y, then x,
            // and equal triples pass.
            if (before.layer > prop.layer || (before.layer == prop.layer && before.y > prop.y)
                || (before.layer == prop.layer && before.y == prop.y && before.x > prop.x))
                problem ("props not sorted by layer, y then x");
        }

        switch (prop.layer)
        {
            case PropLayer::fore:
                if (! prop.ambient && entry.frame != nullptr && spriteTop (prop, *entry.frame) < bandLine)
                    problem (label, " foreground prop rises into Chip's band");
                return;

            case PropLayer::mid:
                // A mid-layer piece that is not floating must reach down to the chasm floor,
                // within tolerance.
                if (! prop.ambient && entry.placement != Placement::floating
                    && prop.y < world.chasmFloor - positionTolerance)
                    problem (label, " mid-layer prop stands above the chasm floor (its feet would show over low ground or a gap)");
                return;

            case PropLayer::far: checkFarProp (n, label, entry); return;

            case PropLayer::ground: break;
        }

        // Only ground-layer props reach here. Their placement decides the check; ambient ground
        // loops and floating or background props get none.
        switch (entry.placement)
        {
            case Placement::hanging: checkHangingProp (prop, label, entry); return;
            case Placement::water: checkWaterProp (prop, label, entry); return;
            case Placement::ground:
                if (! prop.ambient)
                    checkGroundProp (prop, label, entry);
                return;
            case Placement::floating:
            case Placement::background: return;
        }
    }

    // The far band's bottom edge is tested whatever the period. The remaining checks need a far
    // period.
    void PropChecks::checkFarProp (size_t n, const juce::String& label, const PropEntry& entry)
    {
        const PropInstance& prop = world.props[n];

        if (! prop.ambient && std::abs (prop.y - farBandBottom (world.baseLine)) > positionTolerance)
            problem (label, " far prop is not standing on the far band's bottom edge");

        if (farPeriod <= 0.0f)
            return;

        // Only background art and medium trees or structures without a readable face keep their depth
        // on the horizon.
        if (const KitProp* kitProp = entry.kitProp)
        {
            const bool horizonPiece = kitProp->placement == Placement::background
                                      || (kitProp->placement == Placement::ground && kitProp->size == PropSize::medium
                                          && (containsWord (kitProp->role, "tree") || containsWord (kitProp->role, "palm")
                                              || isStructuralRole (kitProp->role))
                                          && ! isReadableFaceRole (kitProp->role));

            if (entry.frame == nullptr || ! horizonPiece)
                problem (label, " is a large or landmark ground piece standing on the horizon (the depth reads inverted)");
        }

        // A frame wider than the far period minus the picture width could show at both ends of one
        // screen.
        if (entry.frame != nullptr && width (*entry.frame) > farPeriod - pictureWidth + positionTolerance)
            problem (label, " is ", decimal (entry.frame->w), " px wide: it would show twice on one screen (far period ",
                     shortForm (farPeriod), ")");

        for (size_t j = 0; j < n; ++j)
        {
            const PropInstance& earlier = world.props[j];

            // A repeat is the same kit index with the same ambient flag in the far layer. Only the
            // first earlier copy is reported.
            if (earlier.layer == PropLayer::far && earlier.ambient == prop.ambient && earlier.kitProp == prop.kitProp)
            {
                problem (label, " stands in the far layer twice (prop ", decimal (j), ")");
                return;
            }
        }
    }

    const TerrainSegment* PropChecks::bridgeOver (const PropInstance& prop) const noexcept
    {
        float x = 0.0f;

        // The wrap matches wrapIntoRoute. With a zero or negative L the prop is tested at x = 0.
        if (L > 0.0f)
        {
            x = std::fmod (prop.x, L);
            x = x < 0.0f ? x + L : x;
        }

        // The tolerance widens both ends of each bridge.
        for (const TerrainSegment& segment : world.segments)
            if (segment.kind == SegmentKind::bridge && segment.x - positionTolerance <= x
                && x <= segment.x + segment.width + positionTolerance)
                return &segment;

        return nullptr;
    }

    float PropChecks::deckBottom (const TerrainSegment& bridge) const noexcept
    {
        // When the piece index or its frame is invalid, the deck counts only its depth.
        float artHeight = 0.0f;

        if (validIndex (bridge.piece, kit.terrain.size()))
            if (const FrameRect* art = frameAt (kit, kit.terrain[static_cast<size_t> (bridge.piece)].frame))
                artHeight = static_cast<float> (art->h);

        return bridge.top + std::max (artHeight, bridge.depth);
    }

    void PropChecks::checkHangingProp (const PropInstance& prop, const juce::String& label, const PropEntry& entry)
    {
        const TerrainSegment* bridge = bridgeOver (prop);

        if (bridge == nullptr)
        {
            problem (label, " hangs where there is no bridge (nothing hangs under a platform or over ground)");
            return;
        }

        if (entry.frame == nullptr)
            return;

        const float top = spriteTop (prop, *entry.frame);
        const float bottom = top + static_cast<float> (entry.frame->h);
        const float halfWidth = width (*entry.frame) / 2.0f;

        // The sprite's top may not start above the deck's bottom, beyond the tolerance.
        if (deckBottom (*bridge) - positionTolerance > top)
            problem (label, " hangs from inside the deck's art");

        // Each surface is tested at all three shifts, so a sprite overlapping a surface across the
        // loop seam is caught. Only the first crossing is reported.
        for (const Surface& surface : world.surfaces)
        {
            const bool across = std::any_of (shifts.begin(), shifts.end(), [&] (float shift)
            {
                return surface.x1 > prop.x - halfWidth + shift && prop.x + halfWidth + shift > surface.x0;
            });

            // A surface counts as crossed only when its y lies strictly inside the sprite's
            // height, with tolerance at both ends. A surface touching the top or bottom edge
            // passes.
            if (across && top + positionTolerance < surface.y && surface.y < bottom - positionTolerance)
            {
                problem (label, " crosses a walkable surface at y ", shortForm (surface.y));
                return;
            }
        }
    }

    bool PropChecks::onWaterSurfaceProp (const PropInstance& prop) const noexcept
    {
        return std::any_of (waterSurfaceProps.begin(), waterSurfaceProps.end(), [&] (const PropInstance* surfaceProp)
        {
            const FrameRect* frame = frameAt (kit, kit.props[static_cast<size_t> (surfaceProp->kitProp)].frame);
            // The reach is half the surface prop's width plus 6 px, or 14 px without a frame.
            // Vertically the two must also be within 6 px of each other.
            const float reach = frame != nullptr ? width (*frame) / 2.0f + 6.0f : 14.0f;
            return std::abs (surfaceProp->y - prop.y) <= 6.0f && loopDistance (surfaceProp->x, prop.x, L) <= reach;
        });
    }

    void PropChecks::checkWaterProp (const PropInstance& prop, const juce::String& label, const PropEntry& entry)
    {
        // An ambient water loop passes if its sprite's top is at or below the chasm floor, or if
        // it rides on a water surface prop. A placed water prop must stand at the chasm floor plus
        // 4.
        const bool onSurfaceLine =
            prop.ambient ? (entry.frame != nullptr && spriteTop (prop, *entry.frame) >= world.chasmFloor - positionTolerance)
                               || onWaterSurfaceProp (prop)
                         : std::abs (prop.y - (world.chasmFloor + 4.0f)) <= positionTolerance;

        if (! onSurfaceLine)
            problem (label, " water is off the surface line (not on it, under a deck or on a water surface prop)");

        if (entry.frame == nullptr)
            return;

        // Checked even when the surface-line test failed, so one prop may give both problems.
        if (const TerrainSegment* bridge = bridgeOver (prop);
            bridge != nullptr && deckBottom (*bridge) - positionTolerance > spriteTop (prop, *entry.frame))
            problem (label, " water rises into the bridge deck above it");
    }

    void PropChecks::checkGroundProp (const PropInstance& prop, const juce::String& label, const PropEntry& entry)
    {
        // The back row may stand up to 3 px higher than its surface.
        const float rise = inRange (prop.origin, 2500, 2999) ? 3.0f : 0.0f;

        // A prop may stand up to tolerance beyond either end of a surface. Its y may be up to rise
        // + tolerance above the surface and up to tolerance below it.
        const bool onSurface = std::any_of (world.surfaces.begin(), world.surfaces.end(), [&] (const Surface& surface)
        {
            return surface.x0 - positionTolerance <= prop.x && prop.x <= surface.x1 + positionTolerance
                   && surface.y - rise - positionTolerance <= prop.y && prop.y <= surface.y + positionTolerance;
        });

        if (! onSurface)
            problem (label, " is not standing on a surface");

        if (entry.frame == nullptr)
            return;

        // Never null here: checkGroundProp is reached only for non-ambient props, and findEntry
        // set their kit prop.
        const KitProp& kitProp = *entry.kitProp;
        // A large natural prop counts with 40% of its frame width. A 100 px frame then reaches 20
        // px each side instead of 50.
        const bool slimTrunk = kitProp.size == PropSize::large && isNaturalProp (kit, prop.kitProp);
        const float half = width (*entry.frame) * (slimTrunk ? 0.2f : 0.5f);
        const float left = prop.x - half;
        const float right = prop.x + half;
        const PropClearance clearance = instanceClearance (kit, prop);

        // A zone applies only when the prop's clearance lies within the zone's range. The overlap
        // test runs at all three shifts.
        const bool inZone = std::any_of (zones.begin(), zones.end(), [&] (const Zone& zone)
        {
            return zone.minClearance <= clearance && clearance <= zone.maxClearance
                   && std::any_of (shifts.begin(), shifts.end(), [&] (float shift)
                   { return zone.x1 > left + shift && right + shift > zone.x0; });
        });

        if (inZone)
            problem (label, " sits in an exclusion zone");

        // Small pieces skip the spawn and run checks.
        if (kitProp.size == PropSize::small)
            return;

        // Clearances 2 and 3 use the smaller radius. With chip height 28, the span must then stay
        // outside (-16.4, 16.4) at every shift.
        const float spawn = clearance == 2 || clearance == 3 ? spawnInner : spawnOuter;
        const bool inSpawn = std::any_of (shifts.begin(), shifts.end(), [&] (float shift)
        {
            return left + shift < spawn && right + shift > -spawn;
        });

        if (inSpawn)
            problem (label, " stands in the spawn zone (within ", shortForm (spawn),
                     " px of x = 0: behind Chip in the default frame)");

        // A span that no single run holds ends the check, since there is no run height to compare.
        const Run* run = runHoldingSpan (runs, left, right, L);

        if (run == nullptr)
        {
            problem (label, " straddles an edge, hangs over a gap or stands on a bridge");
            return;
        }

        // The prop may stand at most rise + tolerance above its run, and at most tolerance below
        // it.
        if (const float d = run->y - prop.y; d < -positionTolerance || d > rise + positionTolerance)
            problem (label, " stands at another height than its run");
    }

    void PropChecks::checkCopies()
    {
        // Man-made props may appear 3 times per eight bars and natural ones 8 times, both counted
        // per repeat class.
        const int capManMade = copyCap (3.0f, L);
        const int capNatural = copyCap (8.0f, L);
        std::vector<int> copies (repeatClasses * kit.props.size(), 0);
        const auto& props = world.props;

        for (size_t n = 0; n < props.size(); ++n)
        {
            const PropInstance& prop = props[n];
            const int cls = repeatClass (kit, prop);

            if (cls < 0)
                continue;

            // The index is valid here, because a class of 0 or more means kitPropOf found the
            // prop.
            const KitProp& kitProp = kit.props[static_cast<size_t> (prop.kitProp)];
            const bool natural = isNaturalProp (kit, prop.kitProp);

            if (natural && kitProp.size == PropSize::small)
                continue;

            int& count = copies[static_cast<size_t> (prop.kitProp) * repeatClasses + static_cast<size_t> (cls)];
            const int cap = natural ? capNatural : capManMade;

            // The counter is tested before it is incremented, so with a cap of 3 the fourth copy
            // is the first reported. Every later copy is reported too.
            if (count++ >= cap)
                problem ("prop ", decimal (n), " is copy ", decimal (count),
                         natural ? " of a natural medium+ prop in its repeat class (cap "
                                 : " of a man-made prop in its repeat class (cap ",
                         decimal (cap), ")");

            if (natural)
                continue;

            // A man-made prop is remembered: the same one again nearby reads as a repeat.
            const float near = kitProp.size == PropSize::small ? 159.99f : 255.99f;
            const float period = layerPeriod (prop.layer, L);

            // Only earlier props of the same kit index and class are compared, and the distance
            // wraps by this layer's period. Only the nearest-found repeat is reported.
            for (size_t j = 0; j < n; ++j)
            {
                const PropInstance& earlier = props[j];

                if (earlier.ambient || earlier.kitProp != prop.kitProp || repeatClass (kit, earlier) != cls)
                    continue;

                if (const float distance = loopDistance (earlier.x, prop.x, period); distance < near)
                {
                    problem ("prop ", decimal (n), " repeats a man-made prop within ", shortForm (distance),
                             " px of its layer");
                    break;
                }
            }
        }
    }

    void PropChecks::checkClusters()
    {
        struct Span
        {
            float left = 0.0f;
            float right = 0.0f;
        };

        std::vector<Span> spans;

        // Only medium or larger ground pieces of the ground layer form spans, using their full
        // frame width.
        for (const PropInstance& prop : world.props)
            if (const FrameRect* frame = groundPieceFrame (kit, prop))
                spans.push_back ({ prop.x - width (*frame) / 2.0f, prop.x + width (*frame) / 2.0f });

        std::stable_sort (spans.begin(), spans.end(), [] (const Span& a, const Span& b) { return a.left < b.left; });
        std::vector<Span> clusters;

        for (const Span& span : spans)
        {
            // Spans that start less than 48 px after the current cluster's right edge join it. For
            // example, [0,100] and [130,200] merge into [0,200], which at 200 px exceeds the 192
            // px limit.
            if (! clusters.empty() && span.left - clusters.back().right < 48.0f)
                clusters.back().right = std::max (clusters.back().right, span.right);
            else
                clusters.push_back (span);
        }

        // A cluster across the loop seam is one.
        if (clusters.size() >= 2 && clusters.front().left + L - clusters.back().right < 48.0f)
        {
            // The first cluster takes the last cluster's left edge moved back by one route, so its
            // left goes negative. It keeps its own right edge.
            clusters.front().left = clusters.back().left - L;
            clusters.pop_back();
        }

        for (const Span& cluster : clusters)
            if (cluster.right - cluster.left > 192.01f)
                problem ("a cluster of medium+ props from x ", oneDecimal (cluster.left), " to ", oneDecimal (cluster.right),
                         " is ", oneDecimal (cluster.right - cluster.left), " px wide (no negative space)");
    }

    void PropChecks::checkSignatureSlots()
    {
        const auto& props = world.props;

        for (size_t i = 0; i < props.size(); ++i)
        {
            const PropInstance& slot = props[i];
            const KitProp* slotKitProp = kitPropOf (kit, slot);

            // Slots are the ground-layer props whose origin lies in 5000..5399 and whose kit prop
            // has a frame.
            if (slotKitProp == nullptr || slot.layer != PropLayer::ground || ! inRange (slot.origin, 5000, 5399))
                continue;

            const FrameRect* slotFrame = frameAt (kit, slotKitProp->frame);

            if (slotFrame == nullptr)
                continue;

            for (size_t j = 0; j < props.size(); ++j)
            {
                // The slot itself is skipped. Any other medium or larger ground piece is measured,
                // including another slot.
                const FrameRect* frame = j == i ? nullptr : groundPieceFrame (kit, props[j]);

                if (frame == nullptr)
                    continue;

                // The gap is measured edge to edge. A 60 px slot and a 40 px piece with centres 90
                // apart leave 90 − 30 − 20 = 40 px, which is reported.
                const float gap = loopDistance (props[j].x, slot.x, L) - width (*slotFrame) / 2.0f - width (*frame) / 2.0f;

                if (gap < 47.99f)
                {
                    // Overlapping frames give a negative gap, which is shown as 0. Only the first
                    // offender per slot is reported.
                    problem ("prop ", decimal (j), " stands ", oneDecimal (std::max (gap, 0.0f)),
                             " px from signature slot piece ", decimal (i), " (its own negative space is ",
                             shortForm (48.0), " px)");
                    break;
                }
            }
        }
    }

    void PropChecks::checkEmitters()
    {
        const auto& emitters = world.emitters;

        for (size_t k = 0; k < emitters.size(); ++k)
        {
            const AmbientEmitter& e = emitters[k];

            // The box must lie within [0, L] by [0, picture height], with tolerance only at the
            // far edges. Its intensity, width and height must all be positive.
            if (e.intensity <= 0.0f || e.width <= 0.0f || e.height <= 0.0f || e.x < 0.0f
                || e.x + e.width > L + positionTolerance || e.y < 0.0f || e.y + e.height > pictureHeight + positionTolerance)
                problem ("emitter ", decimal (k), " out of bounds");
        }
    }
} // namespace

void validatePropsAndEmitters (const PreparedWorld& world, const WorldKit& kit, std::span<const Run> runs,
                               ValidationReport& report)
{
    // The checks run in this fixed order and each adds its own problems to the report. None stops
    // the later ones.
    PropChecks checks (world, kit, runs, report);
    checks.checkEachProp();
    checks.checkCopies();
    checks.checkClusters();
    checks.checkSignatureSlots();
    checks.checkEmitters();
}
} // namespace plinkton::world::detail
