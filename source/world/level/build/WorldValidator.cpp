/*
 * Judges a finished world against its plan and kit, collecting problems into a report rather than
 * stopping at the first. WorldBuilder::validate fills one Validation record with the world, kit,
 * report, body size and hanging-prop boxes, then runs each check in a fixed order: world basics,
 * segment tiling, chasm floor, back terraces, flat loop, surfaces, steps, cues, collectibles, then
 * props and emitters. Each check only appends through Validation::problem, so later checks still
 * run after a failure. The boxes must be filled before the steps are checked, and report.ok is set
 * last, true exactly when the problem list is empty.
 */
#include "world/level/build/WorldValidator.h"

#include "world/level/build/WorldBuilder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace plinkton::world
{
namespace detail
{
    namespace
    {
        // Formats through std::to_chars into a 64-character buffer; any conversion error, such as
        // a huge value in fixed form that needs more room, gives an empty string instead of a
        // partial one.
        juce::String charsOf (double value, std::chars_format format, int precision)
        {
            std::array<char, 64> buffer {};
            const auto [end, error] = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value, format, precision);
            return error == std::errc() ? juce::String (buffer.data(), static_cast<size_t> (end - buffer.data()))
                                        : juce::String();
        }
    } // namespace

    // Fixed with one decimal, so 23.96 reads "24.0" and 7.5 reads "7.5".
    juce::String oneDecimal (double value) { return charsOf (value, std::chars_format::fixed, 1); }

    // General form with six significant digits, so 1234.5678 reads "1234.57" and a large value
    // switches to exponent form.
    juce::String shortForm (double value) { return charsOf (value, std::chars_format::general, 6); }

    juce::String decimal (size_t value) { return juce::String (static_cast<juce::uint64> (value)); }

    juce::String decimal (int value) { return juce::String (value); }

    // Finds the first non-bridge run that holds the span [a, b] within the tolerance, also trying
    // the span moved one loop length back or forward so that a span across the seam can match.
    // Example with L 1000: the last run starts at 900 and is open on the right, so the extension
    // is 100; the first run from 0 to 200, open on the left, then reaches from -100. A span from
    // 950 to 1050, moved back by L, becomes -50 to 50 and fits it. Returns null for no runs.
    const Run* runHoldingSpan (std::span<const Run> runs, float a, float b, float L)
    {
        if (runs.empty())
            return nullptr;

        // A run open on the left reaches back by the last run's length, one open on the right on by
        // the first run's.
        const float leftExtension = runs.back().closedRight ? 0.0f : L - runs.back().x0;
        const float rightExtension = runs.front().closedLeft ? 0.0f : runs.front().x1;

        for (const Run& run : runs)
        {
            // Bridges never hold a span, so a terrace over a bridge finds no run.
            if (run.kind == SegmentKind::bridge)
                continue;

            const float lo = run.x0 - (run.closedLeft ? 0.0f : leftExtension) - positionTolerance;
            const float hi = run.x1 + (run.closedRight ? 0.0f : rightExtension) + positionTolerance;

            for (const float shift : { 0.0f, -L, L })
                if (lo <= a + shift && b + shift <= hi)
                    return &run;
        }

        return nullptr;
    }
} // namespace detail

namespace
{
    using namespace detail;

    // Ids from firstTerraceId upward mark back terraces; they lie off the runner's route.
    bool isTerrace (const TerrainSegment& segment) noexcept { return segment.id >= firstTerraceId; }

    // A segment the runner can meet: neither a gap nor a back terrace.
    bool isSolidRouteSegment (const TerrainSegment& segment) noexcept
    {
        return segment.kind != SegmentKind::gap && ! isTerrace (segment);
    }

    // Positions within positionTolerance count as equal; only a larger gap differs.
    bool differs (float a, float b) noexcept { return std::abs (a - b) > positionTolerance; }

    bool differsInTime (double a, double b) noexcept { return std::abs (a - b) > timeTolerance; }

    // The screen rectangle of one hanging prop of the ground layer.
    struct Box
    {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
    };

    // The runner's feet at the fraction u of a step; a jump lifts them on its arc.
    struct Feet
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    // Interpolates linearly between the step's ends; a jump subtracts the arc 4·h·u·(1-u), so
    // smaller y is higher. With height 32 the feet rise 24 at u 0.25 and the full 32 at u 0.5, and
    // the arc is zero at both ends.
    Feet feetAt (const TraversalStep& step, float u) noexcept
    {
        Feet feet { step.x0 + u * (step.x1 - step.x0), step.y0 + u * (step.y1 - step.y0) };

        if (step.kind == TraversalKind::jump)
            feet.y -= 4.0f * step.jumpHeight * u * (1.0f - u);

        return feet;
    }

    // Everything the checks of one validation share.
    struct Validation
    {
        const PreparedWorld& world;
        const WorldKit& kit;
        ValidationReport& report;
        // Defaults used when the kit gives no positive chipHeight; 8.4 is 0.3 of 28, the same
        // ratio validate applies to a kit height.
        float chipHeight = 28.0f; // the body's height
        float halfWidth = 8.4f;   // the body's half width
        // Empty until validate fills it, which happens just before the steps are checked, because
        // the body sweep reads these boxes.
        std::vector<Box> hangingBoxes;

        template <typename... Fragments>
        void problem (const Fragments&... fragments) const
        {
            addProblem (report, fragments...);
        }

        // True when some surface spans x, widened by the tolerance at both ends, and lies within
        // the tolerance of height y.
        bool isSupported (float x, float y) const noexcept
        {
            return std::any_of (world.surfaces.begin(), world.surfaces.end(), [&] (const Surface& surface)
            {
                return surface.x0 - positionTolerance <= x && x <= surface.x1 + positionTolerance
                       && std::abs (surface.y - y) <= positionTolerance;
            });
        }

        // Linear scan by id; checkCues separately requires the ids to run 1, 2, 3 in list order.
        bool hasCue (int32_t id) const noexcept
        {
            return std::any_of (world.cues.begin(), world.cues.end(), [&] (const ActionCue& cue) { return cue.id == id; });
        }
    };

    // Basic facts of the world; each failure is reported and the other checks still run.
    void checkWorld (const Validation& v)
    {
        const PreparedWorld& world = v.world;
        const double loopQuarters = world.plan.loopQuarters;

        if (world.worldId < 1 || world.worldId > 20)
            v.problem ("worldId out of range");

        // The route must be routeScale times the plan's length; a length that is not positive
        // fails here on its own.
        if (loopQuarters <= 0.0 || world.routeLength <= 0.0f
            || differs (world.routeLength, routeScale * static_cast<float> (loopQuarters)))
            v.problem ("routeLength does not match the plan");

        if (world.steps.empty())
            v.problem ("no steps");

        if (world.segments.empty())
            v.problem ("no terrain");
    }

    // The first pass: widths, tops, piece references and the tiling of the route by its segments.
    void checkSegmentTiling (const Validation& v)
    {
        const auto& segments = v.world.segments;
        const size_t terrainPieces = v.kit.terrain.size();
        // End of the last route segment; terraces are skipped before it moves, so they neither
        // tile the route nor break its tiling.
        float cursor = 0.0f;
        int routeSegments = 0;

        for (size_t n = 0; n < segments.size(); ++n)
        {
            const TerrainSegment& segment = segments[n];
            const juce::String label = "segment " + decimal (n);

            if (segment.width <= 0.0f)
                v.problem (label, " has no width");

            // Tops must lie from 120 to 210 with 0.01 of slack; gaps carry no surface, so their
            // top is not checked.
            if (segment.kind != SegmentKind::gap && (segment.top < 119.99f || segment.top > 210.01f))
                v.problem (label, " top outside the elevation range");

            // -1 means no piece; any other negative index or one past the kit's terrain list is
            // reported.
            for (const int32_t piece : { segment.piece, segment.supportPiece, segment.ledgeLeft, segment.ledgeRight })
                if (piece < -1 || (piece >= 0 && static_cast<size_t> (piece) >= terrainPieces))
                    v.problem (label, " references a missing terrain piece");

            if (isTerrace (segment))
                continue;

            // Each route segment must begin where the previous one ended, and the first at 0.
            if (differs (segment.x, cursor))
                v.problem (label, " overlaps or leaves a hole");

            cursor = segment.x + segment.width;
            ++routeSegments;

            // A gap narrower than 24 px is reported even when the tiling is correct.
            if (segment.kind == SegmentKind::gap && segment.width < 23.99f)
                v.problem ("gap segment ", decimal (n), " is only ", oneDecimal (segment.width),
                           " px wide (reads as a crack)");
        }

        // Coverage is only compared when some route segment exists; otherwise the check below
        // reports no walkable terrain instead.
        if (routeSegments > 0 && differs (cursor, v.world.routeLength))
            v.problem ("terrain does not cover the route");

        if (routeSegments == 0)
            v.problem ("no walkable terrain");
    }

    // Solid route segments must not sit lower than the chasm floor; a platform's bottom, top plus
    // depth, must reach the floor. Example: floor 240, top 150, depth 60 ends at 210 and is
    // reported as 30.0 px above the floor.
    void checkChasmFloor (const Validation& v)
    {
        const auto& segments = v.world.segments;
        const float floor = v.world.chasmFloor;

        for (size_t n = 0; n < segments.size(); ++n)
            if (isSolidRouteSegment (segments[n]) && segments[n].top > floor + positionTolerance)
                v.problem ("chasm floor above the walkable surface of segment ", decimal (n));

        for (size_t n = 0; n < segments.size(); ++n)
        {
            const TerrainSegment& segment = segments[n];

            if (segment.kind == SegmentKind::platform && segment.top + segment.depth < floor - positionTolerance)
                v.problem ("platform segment ", decimal (n), " ends ", oneDecimal (floor - segment.top - segment.depth),
                           " px above the chasm floor (a slot of sky under the slab)");
        }
    }

    // Terraces must all come before every route segment in the list, be ground, be 48 to 96 px
    // wide and stand behind one ground run.
    void checkBackTerraces (const Validation& v, std::span<const Run> runs)
    {
        const auto& segments = v.world.segments;
        bool afterRouteSegment = false;

        for (size_t n = 0; n < segments.size(); ++n)
        {
            const TerrainSegment& terrace = segments[n];

            if (! isTerrace (terrace))
            {
                // Once a route segment has been seen, every later terrace is reported as out of
                // order.
                afterRouteSegment = true;
                continue;
            }

            const juce::String label = "back terrace " + decimal (n);

            if (afterRouteSegment)
                v.problem (label, " is listed after a walkable segment (it would draw in front of the run)");

            if (terrace.kind != SegmentKind::ground)
                v.problem (label, " is not a ground segment");

            if (terrace.width < 47.99f || terrace.width > 96.01f)
                v.problem (label, " is ", oneDecimal (terrace.width), " px wide");

            // The run search wraps at the seam, so a terrace across the loop's end can still find
            // its run.
            const Run* run = runHoldingSpan (runs, terrace.x, terrace.x + terrace.width, v.world.routeLength);

            if (run == nullptr || run->kind != SegmentKind::ground)
            {
                v.problem (label, " does not stand behind one ground run");
            }
            else if (const float rise = run->y - terrace.top; rise < 7.99f || rise > 16.01f)
            {
                v.problem (label, " stands ", oneDecimal (rise), " px above its run");
            }

            // No surface may point at the terrace's index, since the runner must never stand on
            // it.
            for (const Surface& surface : v.world.surfaces)
                if (surface.segment >= 0 && static_cast<size_t> (surface.segment) == n)
                    v.problem (label, " is a walkable surface");
        }
    }

    // Two jumps or more over terrain of a single height, with nothing to vary it, read as no level.
    void checkFlatLoop (const Validation& v)
    {
        // Fewer than two jumps never counts as a flat loop.
        const auto jumps = std::count_if (v.world.steps.begin(), v.world.steps.end(),
                                          [] (const TraversalStep& step) { return step.kind == TraversalKind::jump; });

        if (jumps < 2)
            return;

        const TerrainSegment* first = nullptr;

        for (const TerrainSegment& segment : v.world.segments)
        {
            if (isTerrace (segment))
                continue;

            // Any route segment that is not ground, such as a gap or platform, varies the level
            // and ends the check without a problem.
            if (segment.kind != SegmentKind::ground)
                return;

            // Every top within the tolerance of the first is one height; any other makes a second.
            if (first == nullptr)
                first = &segment;
            else if (differs (segment.top, first->top))
                return;
        }

        v.problem ("flat for the whole loop: ", decimal (static_cast<size_t> (jumps)),
                   " jumps over one height with no gap, platform, pillar or bridge");
    }

    // Surfaces must be non-empty, listed by rising x0 and point at an existing segment that is not
    // a gap.
    void checkSurfaces (const Validation& v)
    {
        const auto& surfaces = v.world.surfaces;
        const auto& segments = v.world.segments;

        for (size_t n = 0; n < surfaces.size(); ++n)
        {
            const Surface& surface = surfaces[n];

            if (surface.x0 >= surface.x1)
                v.problem ("surface ", decimal (n), " is empty");

            if (n > 0 && surfaces[n - 1].x0 > surface.x0)
                v.problem ("surfaces not sorted");

            if (surface.segment < 0 || static_cast<size_t> (surface.segment) >= segments.size()
                || segments[static_cast<size_t> (surface.segment)].kind == SegmentKind::gap)
                v.problem ("surface ", decimal (n), " references a non-walkable segment");
        }
    }

    // Screen boxes of the non-ambient ground-layer props whose kit piece hangs and has a valid
    // frame; out-of-range kit or frame indices are skipped, not reported. The frame's pivot px, py
    // places the box: x 300, pivot 16, width 32 gives left 284 and right 316.
    std::vector<Box> hangingBoxes (const PreparedWorld& world, const WorldKit& kit)
    {
        std::vector<Box> boxes;

        for (const PropInstance& prop : world.props)
        {
            if (prop.ambient || prop.layer != PropLayer::ground || prop.kitProp < 0
                || static_cast<size_t> (prop.kitProp) >= kit.props.size())
                continue;

            const KitProp& kitProp = kit.props[static_cast<size_t> (prop.kitProp)];

            if (kitProp.placement != Placement::hanging || kitProp.frame < 0
                || static_cast<size_t> (kitProp.frame) >= kit.frames.size())
                continue;

            const FrameRect& frame = kit.frames[static_cast<size_t> (kitProp.frame)];
            const float left = prop.x - static_cast<float> (frame.px);
            const float top = prop.y - static_cast<float> (frame.py);
            boxes.push_back ({ left, top, left + static_cast<float> (frame.w), top + static_cast<float> (frame.h) });
        }

        return boxes;
    }

    // The tiling of the steps in time and along the route, their moves and their cue.
    void checkStepTiling (const Validation& v, size_t n, const juce::String& label)
    {
        const auto& steps = v.world.steps;
        const TraversalStep& step = steps[n];
        const bool first = n == 0;
        const bool last = n + 1 == steps.size();

        if (step.t0 >= step.t1)
            v.problem (label, " has no duration");

        if (first && std::abs (step.t0) > timeTolerance)
            v.problem ("first step does not start at 0");

        if (last && differsInTime (step.t1, v.world.plan.loopQuarters))
            v.problem ("last step does not end at loopQuarters");

        if (! first && differsInTime (step.t0, steps[n - 1].t1))
            v.problem (label, " does not tile with its predecessor");

        if (first && std::abs (step.x0) > positionTolerance)
            v.problem ("first step does not start at x 0");

        if (! first && differs (step.x0, steps[n - 1].x1))
            v.problem (label, " x is discontinuous");

        if (last && differs (step.x1, v.world.routeLength))
            v.problem ("last step does not end at routeLength");

        // Moving back by no more than the tolerance is allowed.
        if (step.x0 - positionTolerance > step.x1)
            v.problem (label, " moves backwards");

        if (step.kind == TraversalKind::idle && differs (step.x1, step.x0))
            v.problem (label, " idle moves");

        // Cue id 0 means the step carries no cue.
        if (step.cueId != 0 && ! v.hasCue (step.cueId))
            v.problem (label, " references a missing cue");
    }

    // Height 16 to 40 px, takeoff and landing on surfaces, and a quarter note clear of either end
    // of the loop.
    void checkJump (const Validation& v, const TraversalStep& step, const juce::String& label)
    {
        if (step.jumpHeight < 15.99f || step.jumpHeight > 40.01f)
            v.problem (label, " jump height out of range");

        if (! v.isSupported (step.x0, step.y0))
            v.problem (label, " takes off from nothing");

        if (! v.isSupported (step.x1, step.y1))
            v.problem (label, " lands on nothing");

        if (step.t0 < 0.25 - timeTolerance || step.t1 > v.world.plan.loopQuarters - 0.25 + timeTolerance)
            v.problem (label, " jump too close to the seam");
    }

    // A grounded step keeps its height and has a surface under it at every sample, one every 4 px.
    void checkGroundedStep (const Validation& v, const TraversalStep& step, const juce::String& label)
    {
        if (differs (step.y0, step.y1))
            v.problem (label, " grounded step changes height");

        const float dx = step.x1 - step.x0;
        const float quarterSteps = dx / 4.0f;
        // Truncated toward zero; a step longer than any route is held to a bounded sweep.
        const int intervals = std::max (1, quarterSteps >= 1.0f ? static_cast<int> (std::min (quarterSteps, 1.0e6f)) : 0) + 1;

        // Samples about one every 4 px, always at least three samples. Example: dx 10 gives 2.5
        // quarter steps, truncated to 2, so 3 intervals and samples at 0, 3.33, 6.67 and 10. dx 2
        // gives 0, raised to 1, so 2 intervals; the cap holds a huge step to 1,000,001 intervals.
        for (int k = 0; k <= intervals; ++k)
        {
            const float x = step.x0 + static_cast<float> (static_cast<double> (k) / static_cast<double> (intervals)) * dx;

            if (! v.isSupported (x, step.y0))
            {
                v.problem (label, " is not supported at x ", shortForm (x));
                // One report per step; the first unsupported sample ends the sweep.
                return;
            }
        }
    }

    // The runner's body along the step: terrain first, then the hanging props; the first hit ends it.
    void checkBodySweep (const Validation& v, const TraversalStep& step, const juce::String& label)
    {
        const float halfWidth = v.halfWidth;

        // 33 samples from u 0 to 1 in steps of 1/32; a step without duration samples its start
        // each time.
        for (int s = 0; s <= 32; ++s)
        {
            const float u = step.t1 > step.t0 ? static_cast<float> (s) / 32.0f : 0.0f;
            const Feet feet = feetAt (step, u);
            const float left = feet.x - halfWidth;
            const float right = feet.x + halfWidth;

            const bool hitsTerrain = std::any_of (v.world.segments.begin(), v.world.segments.end(),
                                                  [&] (const TerrainSegment& segment)
            {
                // A hit needs horizontal overlap deeper than the tolerance and feet more than half
                // a pixel below the segment top, so standing on a top never counts.
                return isSolidRouteSegment (segment) && segment.x + positionTolerance < right
                       && left < segment.x + segment.width - positionTolerance && feet.y > segment.top + 0.5f;
            });

            if (hitsTerrain)
            {
                v.problem (label, " body intersects terrain at x ", shortForm (feet.x));
                return;
            }

            const bool hitsHangingProp = std::any_of (v.hangingBoxes.begin(), v.hangingBoxes.end(), [&] (const Box& box)
            {
                // The body spans from the feet up by chipHeight; any overlap of that box with a
                // hanging box is a hit.
                return right > box.left && box.right > left && feet.y > box.top && box.bottom > feet.y - v.chipHeight;
            });

            if (hitsHangingProp)
            {
                v.problem (label, " body intersects a hanging prop at x ", shortForm (feet.x));
                return;
            }
        }
    }

    // Each step gets the tiling check, then either the jump or the grounded check, then the body
    // sweep; the summed advances must then match the route length within 0.01.
    void checkSteps (const Validation& v)
    {
        const auto& steps = v.world.steps;

        if (steps.empty())
            return;

        double runDistance = 0.0;

        for (size_t n = 0; n < steps.size(); ++n)
        {
            const TraversalStep& step = steps[n];
            const juce::String label = "step " + decimal (n);
            checkStepTiling (v, n, label);

            if (step.kind == TraversalKind::jump)
                checkJump (v, step, label);
            else
                checkGroundedStep (v, step, label);

            checkBodySweep (v, step, label);
            runDistance += static_cast<double> (step.x1 - step.x0);
        }

        if (std::abs (runDistance - static_cast<double> (v.world.routeLength)) > 0.01)
            v.problem ("run distance ", shortForm (runDistance), " != routeLength");
    }

    void checkCues (const Validation& v)
    {
        const auto& cues = v.world.cues;
        const double loopQuarters = v.world.plan.loopQuarters;

        for (size_t n = 0; n < cues.size(); ++n)
        {
            const ActionCue& cue = cues[n];

            // Ids must be 1, 2, 3 in list order, so the nth cue has id n+1.
            if (cue.id < 0 || static_cast<size_t> (cue.id) != n + 1)
                v.problem ("cue ", decimal (n), " id not sequential");

            // Each cue must keep start ≤ time ≤ end inside the loop, with the time tolerance as
            // slack.
            if (cue.start < -timeTolerance || cue.end > loopQuarters + timeTolerance || cue.time > cue.end + timeTolerance
                || cue.start > cue.time + timeTolerance)
                v.problem ("cue ", decimal (n), " crosses the seam or is inverted");

            if (n > 0 && cues[n - 1].time > cue.time)
                v.problem ("cues not sorted");

            // Relies on the enum order: any action value below jump counts as none.
            if (static_cast<uint8_t> (cue.kind) < static_cast<uint8_t> (VisualAction::jump))
                v.problem ("cue ", decimal (n), " has no action");
        }
    }

    // The step under way at a time: the last whose start is not after it, else the first.
    const TraversalStep& stepAt (const std::vector<TraversalStep>& steps, double time)
    {
        // Binary search over steps sorted by start; the caller guarantees at least one step. With
        // starts 0, 2, 5 and time 3: mid 1 moves low to 1, then mid 2 moves high to 1, giving step
        // 1. A time before the first start gives step 0; rounding mid up keeps low moving.
        size_t low = 0;
        size_t high = steps.size() - 1;

        while (low < high)
        {
            const size_t mid = (low + high + 1) / 2;

            if (time >= steps[mid].t0)
                low = mid;
            else
                high = mid - 1;
        }

        return steps[low];
    }

    void checkCollectibles (const Validation& v)
    {
        const auto& steps = v.world.steps;

        if (steps.empty())
            return;

        const auto& coins = v.world.collectibles;

        for (size_t n = 0; n < coins.size(); ++n)
        {
            const Collectible& coin = coins[n];
            const TraversalStep& step = stepAt (steps, coin.time);
            // The fraction is clamped to the step, so a coin past a step's end is judged at its
            // end.
            const double u = step.t1 > step.t0 ? std::clamp ((coin.time - step.t0) / (step.t1 - step.t0), 0.0, 1.0) : 0.0;
            const Feet feet = feetAt (step, static_cast<float> (u));
            const float lift = feet.y - coin.y;

            // The coin must lie within 4 px of the feet across and between a quarter and 1.2 body
            // heights above them; with height 28 that is 7 to 33.6 px.
            if (std::abs (coin.x - feet.x) > 4.0f || lift < 0.25f * v.chipHeight || lift > 1.2f * v.chipHeight)
                v.problem ("collectible ", decimal (n), " out of reach");

            // The cue must share the coin's id and be a collect action; a cue of another kind with
            // that id does not count.
            const bool hasCollectCue = std::any_of (v.world.cues.begin(), v.world.cues.end(), [&] (const ActionCue& cue)
            {
                return cue.id == coin.cueId && cue.kind == VisualAction::collect;
            });

            if (! hasCollectCue)
                v.problem ("collectible ", decimal (n), " has no collect cue");
        }
    }
} // namespace

ValidationReport WorldBuilder::validate (const PreparedWorld& world, const WorldKit& kit)
{
    ValidationReport report;
    Validation v { world, kit, report };

    // A kit height replaces both defaults; height 30 gives a half width of 9.
    if (kit.chipHeight > 0)
    {
        v.chipHeight = static_cast<float> (kit.chipHeight);
        v.halfWidth = 0.3f * static_cast<float> (kit.chipHeight);
    }

    checkWorld (v);

    // An empty segment list was already reported by checkWorld, so the tiling pass is skipped.
    if (! world.segments.empty())
        checkSegmentTiling (v);

    checkChasmFloor (v);

    // Computed once and shared by the terrace check and the prop and emitter checks.
    const std::vector<Run> runs = walkableRuns (world);
    checkBackTerraces (v, runs);
    checkFlatLoop (v);
    checkSurfaces (v);

    v.hangingBoxes = hangingBoxes (world, kit);
    checkSteps (v);
    checkCues (v);
    checkCollectibles (v);

    validatePropsAndEmitters (world, kit, runs, report);

    // Set only after every check has run, so ok matches the final problem list.
    report.ok = report.problems.empty();
    return report;
}
} // namespace plinkton::world
