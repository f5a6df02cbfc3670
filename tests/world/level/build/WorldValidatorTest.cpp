/*
 * Runs WorldBuilder::validate over fixture worlds and kits and compares the exact problem texts it
 * reports, in order. Most tests copy fixture::validWorld and fixture::validatorKit, apply one
 * mutation and expect a given list of texts, with report.ok true exactly when that list is empty.
 * Other tests build flat worlds with chosen jumps, terrace layouts, boulder clusters or route
 * lengths to reach rules the fixture world cannot. The last tests pin the number formats, the cap
 * of 64 problems, independence from the C and C++ locales, and equal results across repeated calls
 * and threads.
 */
#include "support/ValidatorWorlds.h"
#include "world/level/build/WorldBuilder.h"
#include "world/level/build/WorldValidator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <functional>
#include <locale>
#include <string>
#include <thread>
#include <vector>

using namespace plinkton::world;
namespace fixture = plinkton::test;
namespace kit = plinkton::test::kit;

namespace
{
using Texts = std::vector<std::string>;
using Mutation = std::function<void (PreparedWorld&, WorldKit&)>;

// Converts each juce::String problem to std::string, keeping the report's order, so gtest can
// compare whole lists and print both sides when they differ.
Texts textsOf (const ValidationReport& report)
{
    Texts texts;

    for (const juce::String& problem : report.problems)
        texts.push_back (problem.toStdString());

    return texts;
}

// Returns only the texts and drops report.ok. The callers that need ok go through expectReports or
// call validate directly.
Texts problemsOf (const PreparedWorld& world, const WorldKit& kit)
{
    return textsOf (WorldBuilder::validate (world, kit));
}

bool hasText (const Texts& texts, const std::string& text)
{
    return std::find (texts.begin(), texts.end(), text) != texts.end();
}

// rfind with position 0 only tries a match at the start, which makes this a prefix test. An empty
// list gives false.
bool anyStartsWith (const Texts& texts, const std::string& prefix)
{
    return std::any_of (texts.begin(), texts.end(), [&] (const std::string& text) { return text.rfind (prefix, 0) == 0; });
}

// mutate may edit the world, the kit or both. expected is an ordered list, so a rule that fires
// twice must appear twice.
struct Case
{
    const char* what;
    Mutation mutate;
    Texts expected;
};

// Mutates the valid world and its kit and compares the report's texts, in order, with the expected.
void expectReports (const std::vector<Case>& cases)
{
    // Each case gets fresh copies of the fixture world and kit, so no mutation leaks into the next
    // case.
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        PreparedWorld world = fixture::validWorld();
        WorldKit kit = fixture::validatorKit();
        c.mutate (world, kit);
        const ValidationReport report = WorldBuilder::validate (world, kit);
        EXPECT_EQ (textsOf (report), c.expected);
        // ok must be false exactly when some text is expected; a report with texts and ok true, or
        // no texts and ok false, fails here.
        EXPECT_EQ (report.ok, c.expected.empty());
    }
}

// Places a step on flat ground at 32 px per quarter note: a jump from quarter 8 to 9 runs from x
// 256 to 288 at y 184, with both ends on the same ground. cueId defaults to 0.
TraversalStep jumpStep (double t0, double t1, int32_t cueId = 0)
{
    TraversalStep step;
    step.kind = TraversalKind::jump;
    step.t0 = t0;
    step.t1 = t1;
    step.x0 = static_cast<float> (32.0 * t0);
    step.x1 = static_cast<float> (32.0 * t1);
    step.y0 = step.y1 = 184.0f;
    step.jumpHeight = 24.0f;
    step.cueId = cueId;
    return step;
}

// Reuses the jump's timing and geometry and turns it into a grounded run of zero height.
TraversalStep runStep (double t0, double t1)
{
    TraversalStep step = jumpStep (t0, t1);
    step.kind = TraversalKind::run;
    step.jumpHeight = 0.0f;
    return step;
}

// A flat eight-bar world whose runner jumps at the given quarter notes, one quarter note long each.
PreparedWorld flatWorldWithJumps (std::initializer_list<double> jumps)
{
    // Keeps the flat world's terrain, surfaces and props and replaces only its steps.
    PreparedWorld world = fixture::flatWorld (32.0);
    world.steps.clear();
    double t = 0.0;

    // For jumps {8, 20} the steps are: run 0 to 8, jump 8 to 9, run 9 to 20, jump 20 to 21, and
    // the closing run 21 to 32, so they tile without a pause. The jump times must rise and lie at
    // least one quarter apart, or a run would end before it starts.
    for (const double jump : jumps)
    {
        world.steps.push_back (runStep (t, jump));
        world.steps.push_back (jumpStep (jump, jump + 1.0));
        t = jump + 1.0;
    }

    // The closing run ends the loop at quarter 32, x 1024.
    world.steps.push_back (runStep (t, 32.0));
    return world;
}

// Inserts before index, which shifts every later prop by one; the prop numbers in the expected
// texts count after the insertion.
void insertProp (PreparedWorld& world, size_t index, const PropInstance& prop)
{
    world.props.insert (world.props.begin() + static_cast<std::ptrdiff_t> (index), prop);
}

constexpr auto far = PropLayer::far;
constexpr auto mid = PropLayer::mid;
constexpr auto ground = PropLayer::ground;
constexpr auto fore = PropLayer::fore;
} // namespace

// Both fixture worlds must pass untouched, because every mutation test relies on each of its texts
// coming from its own mutation alone.
TEST (WorldValidator, TheFixtureWorldIsValid)
{
    const ValidationReport report = WorldBuilder::validate (fixture::validWorld(), fixture::validatorKit());
    EXPECT_TRUE (report.ok);
    EXPECT_EQ (textsOf (report), Texts {});
    EXPECT_EQ (problemsOf (fixture::flatWorld (32.0), fixture::validatorKit()), Texts {});
}

// Pins the two number forms that problem texts use. The rows show oneDecimal printing like %.1f:
// 23.96 becomes 24.0 and 0.04 becomes 0.0. shortForm prints like %g: six significant digits,
// trailing zeros dropped, and exponent form for 1234567 and 0.00001. The 32.8f row checks that a
// float widened to double still prints as 32.8 in both forms.
TEST (WorldValidator, NumberForms)
{
    struct Form
    {
        double value;
        const char* oneDecimal;
        const char* shortForm;
    };

    const Form forms[] = {
        { 12.0, "12.0", "12" },
        { 23.96, "24.0", "23.96" },
        { 0.04, "0.0", "0.04" },
        { -2.54, "-2.5", "-2.54" },
        { 100.0, "100.0", "100" },
        { 123.4567, "123.5", "123.457" },
        { 1234567.0, "1234567.0", "1.23457e+06" },
        { static_cast<double> (32.8f), "32.8", "32.8" },
        { 0.00001, "0.0", "1e-05" },
        { 672.5, "672.5", "672.5" },
    };

    for (const Form& form : forms)
    {
        SCOPED_TRACE (form.value);
        EXPECT_EQ (detail::oneDecimal (form.value).toStdString(), form.oneDecimal);
        EXPECT_EQ (detail::shortForm (form.value).toStdString(), form.shortForm);
    }
}

// One mutation for each problem text, from the world's identity to the walkable surfaces.
TEST (WorldValidator, TerrainTexts)
{
    // Values just past a limit print rounded through oneDecimal: a terrace 47.98 px wide reads as
    // 48.0, and a terrace top at 176.02 reads as 8.0 px above its run. A single edit can break two
    // rules and give two texts, such as the terrace at 119.98 or the plan half a quarter longer. A
    // rule broken twice repeats its text once per finding: the two piece references, or the
    // reorder 1, 0, 3, 2 with its two unsorted neighbour pairs.
    expectReports ({
        { "world id 21", [] (PreparedWorld& w, WorldKit&) { w.worldId = 21; }, { "worldId out of range" } },
        { "a plan half a quarter longer than the route",
          [] (PreparedWorld& w, WorldKit&) { w.plan.loopQuarters = 32.5; },
          { "routeLength does not match the plan", "last step does not end at loopQuarters" } },
        { "no steps", [] (PreparedWorld& w, WorldKit&) { w.steps.clear(); }, { "no steps" } },
        { "a segment of no width at the route's end",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The copy keeps the last segment's kind. Placing it at the route's end with zero
              // width gives only the width text, with no overlap, hole or coverage text.
              TerrainSegment end = w.segments.back();
              end.x = 1024.0f;
              end.width = 0.0f;
              end.id = 6;
              w.segments.push_back (end);
          },
          { "segment 6 has no width" } },
        { "a back terrace below the elevation range", [] (PreparedWorld& w, WorldKit&) { w.segments[0].top = 119.98f; },
          { "segment 0 top outside the elevation range", "back terrace 0 stands 64.0 px above its run" } },
        { "a missing ledge piece", [] (PreparedWorld& w, WorldKit&) { w.segments[1].ledgeLeft = 2; },
          { "segment 1 references a missing terrain piece" } },
        { "two bad piece references of one segment",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Each bad reference, the body piece and the right ledge, yields its own copy of the
              // same text.
              w.segments[1].piece = -2;
              w.segments[1].ledgeRight = 5;
          },
          { "segment 1 references a missing terrain piece", "segment 1 references a missing terrain piece" } },
        { "a hole before one segment only",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Segment 3 still ends at 560 but now starts at 450, leaving a hole after the gap
              // that ends at 424. Only segment 3 is named, because the segments before it are
              // untouched.
              w.segments[3].x = 450.0f;
              w.segments[3].width = 110.0f;
          },
          { "segment 3 overlaps or leaves a hole" } },
        { "a crack",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The gap shrinks to 23.96 px and segment 3 moves to keep the tiling, so only the
              // crack rule fires. EdgesThatPass accepts 23.99 px, so the cut-off lies between the
              // two widths.
              w.segments[2].width = 23.96f;
              w.segments[3].x = 423.96f;
              w.segments[3].width = 136.04f;
          },
          { "gap segment 2 is only 24.0 px wide (reads as a crack)" } },
        { "terrain short of the route", [] (PreparedWorld& w, WorldKit&) { w.segments[5].width = 360.0f; },
          { "terrain does not cover the route" } },
        { "a chasm floor above the walkable tops",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The water line follows the floor: the reeds move up and ahead of the deeper props.
              w.chasmFloor = 183.5f;
              // Raising the floor moves the reeds. Moving them from index 7 to index 5 keeps the
              // props sorted, so the only texts are the four walkable segments 1, 3, 4 and 5 whose
              // tops now lie below the floor. The terrace and the gap are not reported.
              PropInstance reeds = w.props[7];
              reeds.y = 187.5f;
              w.props.erase (w.props.begin() + 7);
              insertProp (w, 5, reeds);
          },
          { "chasm floor above the walkable surface of segment 1", "chasm floor above the walkable surface of segment 3",
            "chasm floor above the walkable surface of segment 4", "chasm floor above the walkable surface of segment 5" } },
        { "a platform slab short of the chasm floor",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The slab's bottom is its top plus its depth. The distance left to the chasm floor
              // is printed through oneDecimal.
              w.segments[3].kind = SegmentKind::platform;
              w.segments[3].depth = 20.04f;
          },
          { "platform segment 3 ends 14.0 px above the chasm floor (a slot of sky under the slab)" } },
        { "a back terrace after a walkable segment",
          [] (PreparedWorld& w, WorldKit&)
          {
              // After the swap the ground sits at index 0 and the terrace at index 1, so surface 0
              // is pointed back at the ground. The text names the terrace by its new index.
              std::swap (w.segments[0], w.segments[1]);
              w.surfaces[0].segment = 0;
          },
          { "back terrace 1 is listed after a walkable segment (it would draw in front of the run)" } },
        { "a pillar terrace", [] (PreparedWorld& w, WorldKit&) { w.segments[0].kind = SegmentKind::pillar; },
          { "back terrace 0 is not a ground segment" } },
        { "a narrow terrace", [] (PreparedWorld& w, WorldKit&) { w.segments[0].width = 47.98f; },
          { "back terrace 0 is 48.0 px wide" } },
        { "a terrace over the gap's edge", [] (PreparedWorld& w, WorldKit&) { w.segments[0].x = 380.0f; },
          { "back terrace 0 does not stand behind one ground run" } },
        { "a terrace behind the bridge", [] (PreparedWorld& w, WorldKit&) { w.segments[0].x = 580.0f; },
          { "back terrace 0 does not stand behind one ground run" } },
        { "a terrace too low over its run", [] (PreparedWorld& w, WorldKit&) { w.segments[0].top = 176.02f; },
          { "back terrace 0 stands 8.0 px above its run" } },
        { "a surface on a terrace", [] (PreparedWorld& w, WorldKit&) { w.surfaces[0].segment = 0; },
          { "back terrace 0 is a walkable surface" } },
        { "an empty surface",
          [] (PreparedWorld& w, WorldKit&) { w.surfaces.push_back ({ 1024.0f, 1024.0f, 184.0f, 5 }); },
          { "surface 4 is empty" } },
        { "surfaces out of order once", [] (PreparedWorld& w, WorldKit&) { std::swap (w.surfaces[1], w.surfaces[2]); },
          { "surfaces not sorted" } },
        { "surfaces out of order twice",
          [] (PreparedWorld& w, WorldKit&) { w.surfaces = { w.surfaces[1], w.surfaces[0], w.surfaces[3], w.surfaces[2] }; },
          { "surfaces not sorted", "surfaces not sorted" } },
        { "surfaces on a gap and on no segment",
          [] (PreparedWorld& w, WorldKit&)
          {
              // A surface on a gap and a surface on no segment at all share one text.
              w.surfaces[0].segment = 2;
              w.surfaces[3].segment = -1;
          },
          { "surface 0 references a non-walkable segment", "surface 3 references a non-walkable segment" } },
    });
}

// One mutation for each text of the path, the cues and the coins.
TEST (WorldValidator, PathTexts)
{
    // Run distance behaves as the sum of each step's x1 − x0, so moving a start forward by d loses
    // d. Moving the first step to 0.5 gives 1023.5, and moving step 2's start to 470 gives 1018,
    // which shows it began at 464. Jump height 40.02 is out of range, and a coin's reach is broken
    // both by height, at y 180, and by distance, at x 756.5.
    expectReports ({
        { "a step without duration",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Step 4 still starts where step 3 ends, so tiling holds and the only text is step
              // 3's zero duration.
              w.steps[3].t1 = 20.0;
              w.steps[4].t0 = 20.0;
          },
          { "step 3 has no duration" } },
        { "a late first step", [] (PreparedWorld& w, WorldKit&) { w.steps[0].t0 = 0.001; },
          { "first step does not start at 0" } },
        { "an early last step", [] (PreparedWorld& w, WorldKit&) { w.steps[6].t1 = 31.9; },
          { "last step does not end at loopQuarters" } },
        { "a pause between two steps", [] (PreparedWorld& w, WorldKit&) { w.steps[4].t0 = 21.5; },
          { "step 4 does not tile with its predecessor" } },
        { "a first step off x 0", [] (PreparedWorld& w, WorldKit&) { w.steps[0].x0 = 0.5f; },
          { "first step does not start at x 0", "run distance 1023.5 != routeLength" } },
        { "a step that starts ahead", [] (PreparedWorld& w, WorldKit&) { w.steps[2].x0 = 470.0f; },
          { "step 2 x is discontinuous", "run distance 1018 != routeLength" } },
        { "a last step short of the route", [] (PreparedWorld& w, WorldKit&) { w.steps[6].x1 = 1020.0f; },
          { "last step does not end at routeLength", "run distance 1020 != routeLength" } },
        { "a run backwards",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Step 3 is turned into a run that ends left of where it started. Step 4 begins at
              // the same x, so continuity holds and only the backwards rule fires.
              w.steps[3].kind = TraversalKind::run;
              w.steps[3].x1 = 630.0f;
              w.steps[4].x0 = 630.0f;
          },
          { "step 3 moves backwards" } },
        { "an idle step that moves",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Step 3 keeps its idle kind but now moves; step 4 follows it, so the only text is
              // the idle rule.
              w.steps[3].x1 = 648.0f;
              w.steps[4].x0 = 648.0f;
          },
          { "step 3 idle moves" } },
        { "a step with a missing cue", [] (PreparedWorld& w, WorldKit&) { w.steps[0].cueId = 9; },
          { "step 0 references a missing cue" } },
        { "a jump too high", [] (PreparedWorld& w, WorldKit&) { w.steps[1].jumpHeight = 40.02f; },
          { "step 1 jump height out of range" } },
        { "a jump from mid-air", [] (PreparedWorld& w, WorldKit&) { w.steps[1].y0 = 180.0f; },
          { "step 1 takes off from nothing" } },
        { "a jump into mid-air", [] (PreparedWorld& w, WorldKit&) { w.steps[1].y1 = 180.0f; },
          { "step 1 lands on nothing" } },
        { "a jump from the loop start",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The first step becomes a jump at quarter 0; a jump this close to the loop start is
              // reported against the seam.
              w.steps[0].kind = TraversalKind::jump;
              w.steps[0].jumpHeight = 24.0f;
          },
          { "step 0 jump too close to the seam" } },
        { "a reach that drops", [] (PreparedWorld& w, WorldKit&) { w.steps[5].y1 = 183.9f; },
          { "step 5 grounded step changes height" } },
        { "a run across the gap",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The step that crossed the gap becomes a grounded run. The support check names an x
              // inside the gap, printed through shortForm.
              w.steps[1].kind = TraversalKind::run;
              w.steps[1].jumpHeight = 0.0f;
          },
          { "step 1 is not supported at x 403.048" } },
        { "a run sunk into the ground",
          [] (PreparedWorld& w, WorldKit&)
          {
              // A surface at y 190 is inserted before surface 1 so the lowered step stays
              // supported; what remains is the body sunk into terrain, reported at the step's
              // first x.
              w.steps[0].y0 = w.steps[0].y1 = 190.0f;
              w.surfaces.insert (w.surfaces.begin() + 1, Surface { 0.0f, 384.0f, 190.0f, 1 });
          },
          { "step 0 body intersects terrain at x 0" } },
        { "a vine hanging into the runner's way",
          [] (PreparedWorld& w, WorldKit& k)
          {
              // A single kit change gives three texts: the vine is drawn lower, it runs into the
              // runner's body on step 2, it starts inside the deck's art, and it reaches the
              // walkable surface at 184.
              k.frames[kit::vineFrame].py = 16;
              (void) w;
          },
          { "step 2 body intersects a hanging prop at x 590.5", "prop 5 hangs from inside the deck's art",
            "prop 5 crosses a walkable surface at y 184" } },
        { "steps that each lose 9 thousandths of a pixel",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Each of steps 1 to 6 starts 0.009 px ahead of its predecessor. That stays under
              // the per-step continuity check, yet it adds up: 1024 − 6 × 0.009 = 1023.946,
              // printed by shortForm as 1023.95.
              for (size_t n = 1; n < w.steps.size(); ++n)
                  w.steps[n].x0 += 0.009f;
          },
          { "run distance 1023.95 != routeLength" } },
        { "a cue id out of sequence",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The step and the coin that pointed at cue 1 are renumbered with it, so only the
              // sequence rule breaks and no reference goes missing.
              w.cues[1].id = 3;
              w.steps[5].cueId = 3;
              w.collectibles[0].cueId = 3;
          },
          { "cue 1 id not sequential" } },
        { "a cue past the loop end", [] (PreparedWorld& w, WorldKit&) { w.cues[0].end = 32.5; },
          { "cue 0 crosses the seam or is inverted" } },
        { "a cue that ends before its time", [] (PreparedWorld& w, WorldKit&) { w.cues[0].end = 11.9; },
          { "cue 0 crosses the seam or is inverted" } },
        { "cues out of order once",
          [] (PreparedWorld& w, WorldKit&)
          {
              w.cues[0].time = 24.6;
              w.cues[0].end = 25.0;
          },
          { "cues not sorted" } },
        { "cues out of order twice",
          [] (PreparedWorld& w, WorldKit&)
          {
              // A third cue is appended at 24.4 after the moved cue 0, and the report gives one
              // sorting text per out-of-order neighbour pair.
              w.cues[0].time = 24.6;
              w.cues[0].end = 25.0;
              ActionCue attack = w.cues[1];
              attack.id = 3;
              attack.kind = VisualAction::attack;
              attack.start = attack.time = attack.end = 24.4;
              attack.x = 100.0f;
              w.cues.push_back (attack);
          },
          { "cues not sorted", "cues not sorted" } },
        { "cues without action",
          [] (PreparedWorld& w, WorldKit&)
          {
              // VisualAction::none and the value 1 both count as no action. Cue 1 is the cue
              // collectible 0 points at (see the renumbering case), so the coin loses its collect
              // cue as well.
              w.cues[0].kind = VisualAction::none;
              w.cues[1].kind = static_cast<VisualAction> (1);
          },
          { "cue 0 has no action", "cue 1 has no action", "collectible 0 has no collect cue" } },
        { "a coin too low", [] (PreparedWorld& w, WorldKit&) { w.collectibles[0].y = 180.0f; },
          { "collectible 0 out of reach" } },
        { "a coin too far ahead", [] (PreparedWorld& w, WorldKit&) { w.collectibles[0].x = 756.5f; },
          { "collectible 0 out of reach" } },
        { "a coin on the jump cue", [] (PreparedWorld& w, WorldKit&) { w.collectibles[0].cueId = 1; },
          { "collectible 0 has no collect cue" } },
    });
}

// One mutation for each text of the props and the emitters.
TEST (WorldValidator, PropTexts)
{
    // Only the first rule a prop breaks is listed in most cases. A lamp's spacing from signature
    // slot piece 4 scales with its x: x 820 gives 36 px and x 870 gives 0 px, while x 808 in
    // EdgesThatPass gives the 48 px that pass. Emitters off the route, without light, or too low
    // share one text.
    expectReports ({
        { "a prop of no kit prop", [] (PreparedWorld& w, WorldKit&) { w.props[3].kitProp = 9; },
          { "prop 3 references a missing kit entry" } },
        { "an ambient prop of no loop", [] (PreparedWorld& w, WorldKit&) { w.props[6].kitProp = 1; },
          { "prop 6 references a missing kit entry" } },
        { "a mid prop off its parallax", [] (PreparedWorld& w, WorldKit&) { w.props[1].parallax = 0.502f; },
          { "prop 1 parallax does not match its layer" } },
        { "a far prop at its period", [] (PreparedWorld& w, WorldKit&) { w.props[0].x = 512.0f; },
          { "prop 0 outside its layer period" } },
        { "a fore prop below the canvas", [] (PreparedWorld& w, WorldKit&) { w.props[8].y = 304.01f; },
          { "prop 8 outside the canvas" } },
        { "ground props out of order", [] (PreparedWorld& w, WorldKit&) { std::swap (w.props[2], w.props[3]); },
          { "props not sorted by layer, y then x" } },
        { "props out of order twice",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Two swapped pairs give two sorting texts.
              std::swap (w.props[0], w.props[1]);
              std::swap (w.props[2], w.props[3]);
          },
          { "props not sorted by layer, y then x", "props not sorted by layer, y then x" } },
        { "a stopped prop is not compared with its predecessor, its successor is",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The missing kit entry is reported first. Prop 2's y of 300 still puts it out of
              // order against prop 3, which yields the sorting text.
              w.props[2].kitProp = 9;
              w.props[2].y = 300.0f;
          },
          { "prop 2 references a missing kit entry", "props not sorted by layer, y then x" } },
        { "a fore prop in Chip's band", [] (PreparedWorld& w, WorldKit&) { w.props[8].y = 225.0f; },
          { "prop 8 foreground prop rises into Chip's band" } },
        { "a mid prop above the chasm floor", [] (PreparedWorld& w, WorldKit&) { w.props[1].y = 217.98f; },
          { "prop 1 mid-layer prop stands above the chasm floor (its feet would show over low ground or a gap)" } },
        { "a far prop off the band", [] (PreparedWorld& w, WorldKit&) { w.props[0].y = 143.98f; },
          { "prop 0 far prop is not standing on the far band's bottom edge" } },
        { "a lamp on the horizon", [] (PreparedWorld& w, WorldKit&) { w.props[0].kitProp = kit::lamp; },
          { "prop 0 is a large or landmark ground piece standing on the horizon (the depth reads inverted)" } },
        { "a horizon tree without a frame", [] (PreparedWorld&, WorldKit& k) { k.props[kit::pine].frame = 40; },
          { "prop 0 is a large or landmark ground piece standing on the horizon (the depth reads inverted)" } },
        { "a far prop too wide", [] (PreparedWorld&, WorldKit& k) { k.frames[kit::treeFrame].w = 73; },
          { "prop 0 is 73 px wide: it would show twice on one screen (far period 512)" } },
        { "the same far prop twice",
          [] (PreparedWorld& w, WorldKit&) { insertProp (w, 1, fixture::propAt (kit::pine, far, 400.0f, 144.0f)); },
          { "prop 1 stands in the far layer twice (prop 0)" } },
        { "a vine off the bridge", [] (PreparedWorld& w, WorldKit&) { w.props[5].x = 500.0f; },
          { "prop 5 hangs where there is no bridge (nothing hangs under a platform or over ground)" } },
        { "a deck art taller than the deck", [] (PreparedWorld&, WorldKit& k) { k.frames[kit::deckFrame].h = 9; },
          { "prop 5 hangs from inside the deck's art" } },
        { "a vine across a surface",
          [] (PreparedWorld& w, WorldKit&) { w.surfaces.insert (w.surfaces.begin() + 3, Surface { 590.0f, 610.0f, 200.0f, 4 }); },
          { "prop 5 crosses a walkable surface at y 200" } },
        { "reeds off the water line", [] (PreparedWorld& w, WorldKit&) { w.props[7].y = 222.02f; },
          { "prop 7 water is off the surface line (not on it, under a deck or on a water surface prop)" } },
        { "a waterfall above the floor, away from the reeds",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The waterfall moves away from the reeds. EdgesThatPass sets the same y without
              // moving it and passes, because there the reeds hold it.
              w.props[6].x = 400.0f;
              w.props[6].y = 217.0f;
          },
          { "prop 6 water is off the surface line (not on it, under a deck or on a water surface prop)" } },
        { "reeds rising into the deck",
          [] (PreparedWorld& w, WorldKit& k)
          {
              // The reeds move under the bridge at x 600, and the raised pivot lifts their art
              // into the deck.
              w.props[7].x = 600.0f;
              k.frames[kit::reedsFrame].py = 31;
          },
          { "prop 7 water rises into the bridge deck above it" } },
        { "a statue sunk into the ground", [] (PreparedWorld& w, WorldKit&) { w.props[4].y = 184.02f; },
          { "prop 4 is not standing on a surface", "prop 4 stands at another height than its run" } },
        { "a lamp at a landing", [] (PreparedWorld& w, WorldKit&) { w.props[3].x = 480.0f; },
          { "prop 3 sits in an exclusion zone" } },
        { "a relaxed slot piece at the spawn point",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The lamp takes origin 5300 and is swapped to keep the props sorted, and its spawn
              // zone is 32.8 px. That width prints through shortForm of a float, the row
              // NumberForms pins. The plain filler below gets 16.4 px and two texts.
              w.props[3].x = 40.0f;
              w.props[3].origin = 5300;
              std::swap (w.props[2], w.props[3]);
          },
          { "prop 2 stands in the spawn zone (within 32.8 px of x = 0: behind Chip in the default frame)" } },
        { "a filler at the spawn point", [] (PreparedWorld& w, WorldKit&) { w.props[2].x = 28.0f; },
          { "prop 2 sits in an exclusion zone",
            "prop 2 stands in the spawn zone (within 16.4 px of x = 0: behind Chip in the default frame)" } },
        { "a lamp over the bridge's end", [] (PreparedWorld& w, WorldKit&) { w.props[3].x = 556.0f; },
          { "prop 3 straddles an edge, hangs over a gap or stands on a bridge" } },
        { "a lamp on the bridge", [] (PreparedWorld& w, WorldKit&) { w.props[3].x = 600.0f; },
          { "prop 3 straddles an edge, hangs over a gap or stands on a bridge" } },
        { "a lamp on a surface above its run", [] (PreparedWorld& w, WorldKit&) { w.segments[3].top = 183.98f; },
          { "prop 3 stands at another height than its run" } },
        { "a back-row bush 3.02 px above its surface",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Origin 2500 marks the back-row bush. At 3.02 px above its surface it fails both
              // standing rules; EdgesThatPass puts it 3 px above and it passes.
              w.props[2].origin = 2500;
              w.props[2].y = 180.98f;
          },
          { "prop 2 is not standing on a surface", "prop 2 stands at another height than its run" } },
        { "nine natural copies in the mid layer",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Eight bushes at x 250 to 460 join one existing natural copy in the mid layer. The
              // ninth copy, inserted at index 9, passes the cap of 8; EdgesThatPass inserts seven
              // and passes.
              for (size_t copy = 0; copy < 8; ++copy)
                  insertProp (w, 2 + copy, fixture::propAt (kit::bush, mid, 250.0f + 30.0f * static_cast<float> (copy), 224.0f));
          },
          { "prop 9 is copy 9 of a natural medium+ prop in its repeat class (cap 8)" } },
        { "four man-made copies in the fore layer",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The lamps stand 320 px apart, beyond the 256-px repeat distance, so only the count
              // rule fires. They take indices 9 to 12 after the world's nine props, and the fourth
              // one trips the cap of 3.
              for (const float x : { 0.0f, 320.0f, 640.0f, 960.0f })
                  w.props.push_back (fixture::propAt (kit::lamp, fore, x, 260.0f));
          },
          { "prop 12 is copy 4 of a man-made prop in its repeat class (cap 3)" } },
        { "a man-made prop repeated within 256 px",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Two lamps 255.5 px apart repeat; EdgesThatPass puts them at 256 px and passes.
              w.props.push_back (fixture::propAt (kit::lamp, fore, 0.0f, 260.0f));
              w.props.push_back (fixture::propAt (kit::lamp, fore, 255.5f, 260.0f));
          },
          { "prop 10 repeats a man-made prop within 255.5 px of its layer" } },
        { "a repeat measured the short way round the fore period",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The straight distance is 1170 px, while the reported 110 px is the distance round
              // the wrap. A fore period of 1280 px gives 1280 − 1170 = 110.
              w.props.push_back (fixture::propAt (kit::lamp, fore, 10.0f, 260.0f));
              w.props.push_back (fixture::propAt (kit::lamp, fore, 1180.0f, 260.0f));
          },
          { "prop 10 repeats a man-made prop within 110 px of its layer" } },
        { "a bush 200 px wide", [] (PreparedWorld&, WorldKit& k) { k.frames[kit::bushFrame].w = 200; },
          { "a cluster of medium+ props from x 200.0 to 400.0 is 200.0 px wide (no negative space)" } },
        { "a lamp close to the signature slot piece", [] (PreparedWorld& w, WorldKit&) { w.props[3].x = 820.0f; },
          { "prop 3 stands 36.0 px from signature slot piece 4 (its own negative space is 48 px)" } },
        { "a lamp overlapping the signature slot piece", [] (PreparedWorld& w, WorldKit&) { w.props[3].x = 870.0f; },
          { "prop 3 stands 0.0 px from signature slot piece 4 (its own negative space is 48 px)" } },
        { "an emitter left of the route", [] (PreparedWorld& w, WorldKit&) { w.emitters[2].x = -1.0f; },
          { "emitter 2 out of bounds" } },
        { "an emitter without light", [] (PreparedWorld& w, WorldKit&) { w.emitters[0].intensity = 0.0f; },
          { "emitter 0 out of bounds" } },
        { "an emitter below the picture", [] (PreparedWorld& w, WorldKit&) { w.emitters[1].height = 120.02f; },
          { "emitter 1 out of bounds" } },
    });
}

// Worlds at the edges of the rules that pass them.
TEST (WorldValidator, EdgesThatPass)
{
    // Each case sits right at a limit that a case in the tests above just breaks, and the report
    // must be empty with ok true.
    expectReports ({
        { "a gap of 23.99 px",
          [] (PreparedWorld& w, WorldKit&)
          {
              // The gap is 0.03 px wider than the 23.96-px crack, and segment 3 still ends at 560.
              w.segments[2].width = 23.99f;
              w.segments[3].x = 423.99f;
              w.segments[3].width = 136.01f;
          },
          {} },
        { "a back terrace after another",
          [] (PreparedWorld& w, WorldKit&)
          {
              // A second terrace at x 700 with the next terrace id goes in right after the first.
              // Terraces may follow one another as long as they all come before the walkable
              // segments.
              TerrainSegment second = w.segments[0];
              second.x = 700.0f;
              second.id = firstTerraceId + 1;
              w.segments.insert (w.segments.begin() + 1, second);

              // The insertion shifts every walkable segment down by one index, so every surface's
              // segment index is shifted to match.
              for (Surface& surface : w.surfaces)
                  ++surface.segment;
          },
          {} },
        { "a back terrace past the route's end, behind the run joined across the seam",
          [] (PreparedWorld& w, WorldKit&) { w.segments[0].x = 1000.0f; }, {} },
        { "a far prop just inside its period", [] (PreparedWorld& w, WorldKit&) { w.props[0].x = 511.99f; }, {} },
        { "a far prop 72 px wide", [] (PreparedWorld&, WorldKit& k) { k.frames[kit::treeFrame].w = 72; }, {} },
        { "a fore prop at y 304", [] (PreparedWorld& w, WorldKit&) { w.props[8].y = 304.0f; }, {} },
        { "a floating mid prop at y -64",
          [] (PreparedWorld& w, WorldKit&) { insertProp (w, 1, fixture::propAt (kit::cloud, mid, 30.0f, -64.0f)); }, {} },
        { "a back-row bush 3 px above its surface",
          [] (PreparedWorld& w, WorldKit&)
          {
              // 3 px above the surface is accepted; 3.02 px fails in PropTexts.
              w.props[2].origin = 2500;
              w.props[2].y = 181.0f;
          },
          {} },
        { "a small prop at the spawn point",
          [] (PreparedWorld& w, WorldKit&) { insertProp (w, 2, fixture::propAt (kit::tuft, ground, 4.0f, 184.0f)); }, {} },
        { "a filler just outside the inner spawn zone", [] (PreparedWorld& w, WorldKit&) { w.props[2].x = 28.5f; }, {} },
        { "a chip height of 0 reads as 28",
          [] (PreparedWorld& w, WorldKit& k)
          {
              // With chipHeight 0 the filler at x 28.5 must still pass, as it does with the kit's
              // own height in the case above.
              k.chipHeight = 0;
              w.props[2].x = 28.5f;
          },
          {} },
        { "a waterfall held by the reeds",
          [] (PreparedWorld& w, WorldKit&) { w.props[6].y = 217.0f; }, {} },
        { "eight natural copies",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Seven inserted bushes plus the existing natural copy make eight, exactly the cap.
              for (size_t copy = 0; copy < 7; ++copy)
                  insertProp (w, 2 + copy, fixture::propAt (kit::bush, mid, 250.0f + 30.0f * static_cast<float> (copy), 224.0f));
          },
          {} },
        { "a man-made prop repeated 256 px away",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Lamps 256 px apart are accepted; 255.5 px fails in PropTexts.
              w.props.push_back (fixture::propAt (kit::lamp, fore, 0.0f, 260.0f));
              w.props.push_back (fixture::propAt (kit::lamp, fore, 256.0f, 260.0f));
          },
          {} },
        { "a lamp 48 px from the signature slot piece", [] (PreparedWorld& w, WorldKit&) { w.props[3].x = 808.0f; }, {} },
        { "no props and no emitters",
          [] (PreparedWorld& w, WorldKit&)
          {
              // Empty prop and emitter lists give no text; they are not a problem in themselves.
              w.props.clear();
              w.emitters.clear();
          },
          {} },
    });
}

TEST (WorldValidator, EmptyListsSkipTheirChecks)
{
    const WorldKit kit = fixture::validatorKit();

    {
        // Without terrain the report opens with "no terrain" and skips every segment, walkable and
        // coverage check. The flat-loop check still counts the two jumps.
        SCOPED_TRACE ("no terrain, two jumps");
        PreparedWorld world = flatWorldWithJumps ({ 8.0, 20.0 });
        world.segments.clear();
        world.surfaces.clear();
        const Texts texts = problemsOf (world, kit);
        EXPECT_EQ (texts.front(), "no terrain");
        EXPECT_TRUE (hasText (texts, "flat for the whole loop: 2 jumps over one height with no gap, platform, pillar or bridge"));
        EXPECT_FALSE (anyStartsWith (texts, "segment "));
        EXPECT_FALSE (hasText (texts, "no walkable terrain"));
        EXPECT_FALSE (hasText (texts, "terrain does not cover the route"));
    }
    {
        SCOPED_TRACE ("only a back terrace");
        PreparedWorld world = fixture::flatWorld (32.0);
        // The flat world's only segment gets the first terrace id, which makes it a 1024-px
        // terrace. It is then reported as no walkable terrain, as too wide, as not behind a run,
        // and as carrying the surface.
        world.segments[0].id = firstTerraceId;
        EXPECT_EQ (problemsOf (world, kit),
                   (Texts { "no walkable terrain", "back terrace 0 is 1024.0 px wide",
                            "back terrace 0 does not stand behind one ground run", "back terrace 0 is a walkable surface" }));
    }
    {
        SCOPED_TRACE ("no steps: no step, run distance or coin text whatever the coins hold");
        PreparedWorld world = fixture::validWorld();
        world.steps.clear();
        // The coin is made both unreachable and pointed at a missing cue; with no steps, neither
        // the coin checks nor the step checks run.
        world.collectibles[0].y = 0.0f;
        world.collectibles[0].cueId = 7;
        EXPECT_EQ (problemsOf (world, kit), Texts { "no steps" });
    }
}

// A flat loop is reported only from two jumps on: one jump over one height passes, two do not.
TEST (WorldValidator, FlatLoop)
{
    const WorldKit kit = fixture::validatorKit();
    const std::string flat = "flat for the whole loop: 2 jumps over one height with no gap, platform, pillar or bridge";

    EXPECT_EQ (problemsOf (flatWorldWithJumps ({ 8.0 }), kit), Texts {});
    EXPECT_EQ (problemsOf (flatWorldWithJumps ({ 8.0, 20.0 }), kit), Texts { flat });

    // Two ground segments whose tops lie within the tolerance are one height.
    PreparedWorld split = flatWorldWithJumps ({ 8.0, 20.0 });
    // The ground is split at x 512 into two segments whose tops differ by 0.005 px, with a surface
    // for each half. They still count as one height.
    TerrainSegment second = split.segments[0];
    split.segments[0].width = 512.0f;
    split.surfaces[0].x1 = 512.0f;
    second.x = 512.0f;
    second.width = 512.0f;
    second.top = 184.005f;
    second.id = 2;
    split.segments.push_back (second);
    split.surfaces.push_back ({ 512.0f, 1024.0f, 184.0f, 1 });
    EXPECT_EQ (problemsOf (split, kit), Texts { flat });

    // A platform or a second height varies the loop.
    PreparedWorld withPlatform = split;
    // Turning the second half into a 34-px-deep platform is enough to vary the loop.
    withPlatform.segments[1].kind = SegmentKind::platform;
    withPlatform.segments[1].depth = 34.0f;
    EXPECT_EQ (problemsOf (withPlatform, kit), Texts {});

    PreparedWorld twoHeights = split;
    // A top 0.02 px lower makes two heights, so the tolerance lies between 0.005 and 0.02 px.
    twoHeights.segments[1].top = 184.02f;
    EXPECT_EQ (problemsOf (twoHeights, kit), Texts {});
}

TEST (WorldValidator, BackTerraceOrderAndSeam)
{
    const WorldKit kit = fixture::validatorKit();

    // A terrace listed after a gap draws in front of the run.
    PreparedWorld afterGap = fixture::validWorld();
    // A second terrace inserted at index 3 lands after ground 1 and gap 2. The surfaces that
    // pointed at segments 3 to 5 move to 4 to 6, so the order rule is the only one that fires.
    TerrainSegment terrace = afterGap.segments[0];
    terrace.x = 700.0f;
    terrace.id = firstTerraceId + 1;
    afterGap.segments.insert (afterGap.segments.begin() + 3, terrace);
    afterGap.surfaces[1].segment = 4;
    afterGap.surfaces[2].segment = 5;
    afterGap.surfaces[3].segment = 6;
    EXPECT_EQ (problemsOf (afterGap, kit),
               Texts { "back terrace 3 is listed after a walkable segment (it would draw in front of the run)" });

    // Without the seam join, a terrace past the route's end stands behind nothing.
    PreparedWorld unjoined = fixture::validWorld();
    // The terrace moves past the route's end as in EdgesThatPass, but segment 5 now stops 1 px
    // short. A 1-px copy of gap segment 2 at x 1023 ends the route, so the ground no longer joins
    // across the seam and the terrace stands behind nothing.
    unjoined.segments[0].x = 1000.0f;
    unjoined.segments[5].width = 367.0f;
    unjoined.segments.push_back (unjoined.segments[2]);
    unjoined.segments.back().x = 1023.0f;
    unjoined.segments.back().width = 1.0f;
    unjoined.segments.back().id = 7;
    const Texts texts = problemsOf (unjoined, kit);
    EXPECT_TRUE (hasText (texts, "back terrace 0 does not stand behind one ground run"));
}

TEST (WorldValidator, BodySweepTestsTerrainBeforeHangingProps)
{
    WorldKit kit = fixture::validatorKit();
    // The lambda builds a flat world with a vine hanging at x 54 and raises the ground to top 176
    // from terrainFrom on. It keeps only step 0's body texts, which shows which obstacle the sweep
    // reports first.
    const auto bodyTexts = [&] (float terrainFrom)
    {
        // The runner's body meets the vine's box from sample 2 (x 64) on.
        PreparedWorld world = fixture::flatWorld (32.0);
        world.props = { fixture::propAt (kit::vine, ground, 54.0f, 170.0f) };
        TerrainSegment higher = world.segments[0];
        world.segments[0].width = terrainFrom;
        higher.x = terrainFrom;
        higher.width = 1024.0f - terrainFrom;
        higher.top = 176.0f;
        higher.id = 2;
        world.segments.push_back (higher);

        Texts texts;

        for (const std::string& text : problemsOf (world, kit))
            if (text.rfind ("step 0 body", 0) == 0)
                texts.push_back (text);

        return texts;
    };

    // Higher terrain from x 150 is met at sample 5, after the vine; from x 60 at sample 2 with it.
    EXPECT_EQ (bodyTexts (150.0f), Texts { "step 0 body intersects a hanging prop at x 64" });
    // When terrain and the vine are both met at the same sample, only the terrain is reported, so
    // the sweep gives one body text per step and tests terrain first.
    EXPECT_EQ (bodyTexts (60.0f), Texts { "step 0 body intersects terrain at x 64" });
}

TEST (WorldValidator, FarLayerByRouteLength)
{
    const WorldKit kit = fixture::validatorKit();

    // Seven bars: no far layer. Every far prop is out of place, and the horizon checks do not run.
    PreparedWorld shortRoute = fixture::flatWorld (28.0);
    // On a 28-quarter route the lamp's far layer itself is the problem; the single expected text
    // shows that the lamp's other far and horizon rules stay quiet.
    PropInstance lamp = fixture::propAt (kit::lamp, far, 100.0f, 144.0f);
    lamp.parallax = 0.0f;
    shortRoute.props = { lamp };
    EXPECT_EQ (problemsOf (shortRoute, kit), Texts { "prop 0 stands in the far layer of a route too short for one" });

    // 1008 px: two far periods of 504 px; a 64-px far prop fits one screen.
    PreparedWorld longEnough = fixture::flatWorld (31.5);
    // At 31.5 quarters the route is 1008 px and the far period 504 px; a 64-px tree passes and 65
    // px fails with that period in the text.
    PropInstance wide = fixture::propAt (kit::pine, far, 100.0f, 144.0f);
    longEnough.props = { wide };
    WorldKit wideKit = kit;
    wideKit.frames[kit::treeFrame].w = 64;
    EXPECT_EQ (problemsOf (longEnough, wideKit), Texts {});
    wideKit.frames[kit::treeFrame].w = 65;
    EXPECT_EQ (problemsOf (longEnough, wideKit),
               Texts { "prop 0 is 65 px wide: it would show twice on one screen (far period 504)" });
}

TEST (WorldValidator, ClustersOfMediumProps)
{
    const WorldKit kit = fixture::validatorKit();
    // The lambda puts 64-px boulders on the ground of a flat 1024-px route, each box centred on
    // its x: 132 spans 100 to 164, so three boulders 104 px apart span 100 to 372. Across the
    // seam, 880 and 968 span 848 to 1000, and 52 spans 20 to 84, which is 1044 to 1108 one period
    // on. The 44-px gap joins them into one cluster from 848 − 1024 = −176 to 84, 260 px wide.
    const auto clusterTexts = [&] (std::initializer_list<float> xs)
    {
        PreparedWorld world = fixture::flatWorld (32.0);

        for (const float x : xs)
            world.props.push_back (fixture::propAt (kit::boulder, ground, x, 184.0f));

        return problemsOf (world, kit);
    };

    // Three 64-px boulders with 40-px gaps make one cluster of 272 px; with 48-px gaps, three.
    EXPECT_EQ (clusterTexts ({ 132.0f, 236.0f, 340.0f }),
               Texts { "a cluster of medium+ props from x 100.0 to 372.0 is 272.0 px wide (no negative space)" });
    // Centres 112 px apart leave 48-px gaps, enough to split the boulders into three clusters,
    // each narrower than the limit.
    EXPECT_EQ (clusterTexts ({ 132.0f, 244.0f, 356.0f }), Texts {});

    // One boulder at the route's start and two at its end, 44 px apart across the seam: one cluster.
    EXPECT_EQ (clusterTexts ({ 52.0f, 880.0f, 968.0f }),
               Texts { "a cluster of medium+ props from x -176.0 to 84.0 is 260.0 px wide (no negative space)" });
}

TEST (WorldValidator, ReportKeepsTheFirst64Problems)
{
    PreparedWorld world = fixture::validWorld();

    // The fixture world has surfaces 0 to 3, so these seventy empty surfaces are numbered 4 to 73;
    // the report keeps 4 to 67.
    for (int n = 0; n < 70; ++n)
        world.surfaces.push_back ({ 1024.0f, 1024.0f, 184.0f, 5 });

    const ValidationReport report = WorldBuilder::validate (world, fixture::validatorKit());
    EXPECT_FALSE (report.ok);
    ASSERT_EQ (report.problems.size(), 64u);
    EXPECT_EQ (report.problems.front(), "surface 4 is empty");
    EXPECT_EQ (report.problems.back(), "surface 67 is empty");

    // A problem found past the cap is dropped, yet the report still fails.
    world.worldId = 0;
    world.emitters[0].x = -1.0f;
    const ValidationReport capped = WorldBuilder::validate (world, fixture::validatorKit());
    EXPECT_EQ (capped.problems.front(), "worldId out of range");
    EXPECT_EQ (capped.problems.size(), 64u);
    EXPECT_EQ (capped.problems.back(), "surface 66 is empty");
}

namespace
{
// A numpunct with a comma decimal point, a dot thousands separator and groups of three. Number
// output that followed the C++ global locale would then show 1234.6 as 1.234,6.
struct CommaPoint : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

TEST (WorldValidator, TextsIgnoreTheLocale)
{
    PreparedWorld world = fixture::validWorld();
    world.steps[0].x0 = 0.5f;
    world.segments[0].width = 1234.56f;
    const WorldKit kit = fixture::validatorKit();
    const Texts expected = problemsOf (world, kit);
    ASSERT_TRUE (hasText (expected, "run distance 1023.5 != routeLength"));
    ASSERT_TRUE (hasText (expected, "back terrace 0 is 1234.6 px wide"));

    // std::locale::global returns the previous global locale, which is kept for the restore below.
    const std::locale previous = std::locale::global (std::locale (std::locale::classic(), new CommaPoint));
    // The string setlocale returns may be overwritten by the next setlocale call, so it is copied
    // before any change.
    const std::string previousC = std::setlocale (LC_ALL, nullptr);
    // Tries a comma locale for the C library, German first and French second. Where neither is
    // installed only the C++ locale changes, and commaC records that.
    const bool commaC = std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale (LC_ALL, "fr_FR.UTF-8") != nullptr;
    const Texts underComma = problemsOf (world, kit);
    // Both locales are restored before any expectation runs, so a failure here cannot leave later
    // tests under the comma locale.
    std::setlocale (LC_ALL, previousC.c_str());
    std::locale::global (previous);

    EXPECT_EQ (underComma, expected);
    if (! commaC)
        SUCCEED() << "no comma locale installed for the C library; only the C++ global locale was changed";
}

TEST (WorldValidator, PureAcrossCallsAndThreads)
{
    // Two mutations that give two texts each in the single-case tests, the filler at the spawn
    // point and the step that starts ahead, make four texts in all.
    PreparedWorld world = fixture::validWorld();
    world.props[2].x = 28.0f;
    world.steps[2].x0 = 470.0f;
    const WorldKit kit = fixture::validatorKit();
    const Texts first = problemsOf (world, kit);
    ASSERT_EQ (first.size(), 4u);
    EXPECT_EQ (problemsOf (world, kit), first);

    std::vector<Texts> results (4);
    std::vector<std::thread> threads;

    // Each thread writes only its own element of results; world and kit are captured by reference
    // and only read. The threads are joined before any result is compared.
    for (Texts& result : results)
        threads.emplace_back ([&] { result = problemsOf (world, kit); });

    for (std::thread& thread : threads)
        thread.join();

    for (const Texts& result : results)
        EXPECT_EQ (result, first);
}
