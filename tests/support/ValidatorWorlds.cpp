/*
 * Builds a fixed world kit and hand-made prepared worlds on world id 3, with small helpers that
 * each fill one struct. flatWorld is the base: a loop mapped at 32 units per quarter onto one
 * ground segment and one run step. validWorld starts from a 32-quarter flat world and replaces its
 * terrain, traversal, cues, collectible, props and emitters with values whose positions, times and
 * ids line up across the 0..1024 route. Frames and props are named through the constants in kit.
 */
#include "support/ValidatorWorlds.h"

namespace plinkton::test
{
using namespace world;

namespace
{
    FrameRect frameOf (int w, int h, int px, int py)
    {
        FrameRect frame;
        frame.w = w;
        frame.h = h;
        frame.px = px;
        frame.py = py;
        return frame;
    }

    KitProp kitPropOf (const char* role, Placement placement, PropSize size, int frame)
    {
        KitProp prop;
        prop.name = role;
        prop.role = role;
        prop.placement = placement;
        prop.size = size;
        prop.frame = frame;
        return prop;
    }

    TerrainSegment segmentOf (SegmentKind kind, float x, float width, int piece, uint32_t id)
    {
        TerrainSegment segment;
        segment.kind = kind;
        segment.x = x;
        segment.width = width;
        // A gap takes gapTop and no depth, and a bridge deck is 8 deep; any other segment reaches
        // down to 240, so top 184 gives depth 56.
        segment.top = kind == SegmentKind::gap ? gapTop : 184.0f;
        segment.depth = kind == SegmentKind::gap ? 0.0f : kind == SegmentKind::bridge ? 8.0f : 240.0f - segment.top;
        segment.piece = piece;
        segment.id = id;
        return segment;
    }

    TraversalStep stepOf (TraversalKind kind, double t0, double t1, float x0, float x1, int32_t cueId = 0)
    {
        TraversalStep step;
        step.kind = kind;
        step.t0 = t0;
        step.t1 = t1;
        step.x0 = x0;
        step.x1 = x1;
        // Every step stays on the 184 line; only a jump gets a height, 24.
        step.y0 = 184.0f;
        step.y1 = 184.0f;
        step.jumpHeight = kind == TraversalKind::jump ? 24.0f : 0.0f;
        step.cueId = cueId;
        return step;
    }

    ActionCue cueOf (int32_t id, VisualAction kind, double start, double time, double end)
    {
        ActionCue cue;
        cue.id = id;
        cue.kind = kind;
        cue.start = start;
        cue.time = time;
        cue.end = end;
        // x follows the 32 units per quarter used by flatWorld: time 12 gives 384.
        cue.x = static_cast<float> (32.0 * time);
        cue.y = 184.0f;
        cue.velocity = 100;
        cue.intensity = 0.9f;
        return cue;
    }

    AmbientEmitter emitterOf (int32_t kind, float x, float y, float width, float height)
    {
        AmbientEmitter emitter;
        emitter.kind = kind;
        emitter.x = x;
        emitter.y = y;
        emitter.width = width;
        emitter.height = height;
        emitter.intensity = 0.5f;
        return emitter;
    }
} // namespace

WorldKit validatorKit()
{
    WorldKit kit;
    kit.worldId = 3;
    kit.chipHeight = 28;
    // Each frame gives width, height and a pivot; the hanging ones pivot at their top edge.
    kit.frames = {
        frameOf (32, 32, 0, 0),   // ground
        frameOf (32, 8, 0, 0),    // bridge deck
        frameOf (24, 16, 12, 16), // bush
        frameOf (16, 40, 8, 40),  // lamp
        frameOf (8, 16, 4, 0),    // vine, hanging from its top
        frameOf (48, 64, 24, 64), // pine
        frameOf (16, 8, 8, 8),    // reeds
        frameOf (32, 48, 16, 48), // statue
        frameOf (16, 8, 8, 8),    // tuft
        frameOf (16, 16, 8, 0),   // waterfall, hanging from its top
        frameOf (64, 32, 32, 32), // boulder
    };

    KitTerrain groundTop;
    groundTop.role = TerrainRole::ground_top;
    groundTop.frame = 0;
    KitTerrain deck;
    deck.role = TerrainRole::bridge;
    deck.frame = kit::deckFrame;
    kit.terrain = { groundTop, deck };

    kit.props = {
        kitPropOf ("bush", Placement::ground, PropSize::medium, kit::bushFrame),
        kitPropOf ("street lamp", Placement::ground, PropSize::medium, kit::lampFrame),
        kitPropOf ("hanging vine", Placement::hanging, PropSize::small, kit::vineFrame),
        kitPropOf ("pine tree", Placement::ground, PropSize::medium, kit::treeFrame),
        kitPropOf ("reeds", Placement::water, PropSize::small, kit::reedsFrame),
        kitPropOf ("statue", Placement::ground, PropSize::large, kit::statueFrame),
        kitPropOf ("grass tuft", Placement::ground, PropSize::small, kit::tuftFrame),
        kitPropOf ("cloud", Placement::floating, PropSize::small, kit::tuftFrame),
        kitPropOf ("boulder", Placement::ground, PropSize::medium, kit::boulderFrame),
    };

    KitAmbient waterfall;
    waterfall.name = "waterfall";
    waterfall.frames = { kit::fallFrame };
    waterfall.placement = Placement::water;
    waterfall.role = "waterfall";
    kit.ambient = { waterfall };
    return kit;
}

PropInstance propAt (int kitProp, PropLayer layer, float x, float y, uint32_t origin)
{
    PropInstance prop;
    prop.origin = origin;
    prop.kitProp = kitProp;
    prop.layer = layer;
    // Parallax comes from layerParallax, given the layer and a width of 1024.
    prop.parallax = layerParallax (layer, 1024.0f);
    prop.x = x;
    prop.y = y;
    return prop;
}

PreparedWorld validWorld()
{
    // 32 quarters give a 1024-unit route in 8 bars.
    PreparedWorld world = flatWorld (32.0);

    // A raised terrace whose top 172 plus depth 68 reaches the same bottom, 240, as the ground.
    TerrainSegment terrace = segmentOf (SegmentKind::ground, 300.0f, 64.0f, kit::groundTop, firstTerraceId);
    terrace.top = 172.0f;
    terrace.depth = 68.0f;
    // After the terrace, the segments tile the route without overlap: 0..400, a gap to 448, ground
    // to 560, a bridge to 656, then ground to 1024.
    world.segments = {
        terrace,
        segmentOf (SegmentKind::ground, 0.0f, 400.0f, kit::groundTop, 1),
        segmentOf (SegmentKind::gap, 400.0f, 48.0f, -1, 2),
        segmentOf (SegmentKind::ground, 448.0f, 112.0f, kit::groundTop, 3),
        segmentOf (SegmentKind::bridge, 560.0f, 96.0f, kit::bridgeDeck, 4),
        segmentOf (SegmentKind::ground, 656.0f, 368.0f, kit::groundTop, 5),
    };
    // One surface for each non-gap segment, with the same span and id, at height 184.
    world.surfaces = { { 0.0f, 400.0f, 184.0f, 1 },
                       { 448.0f, 560.0f, 184.0f, 3 },
                       { 560.0f, 656.0f, 184.0f, 4 },
                       { 656.0f, 1024.0f, 184.0f, 5 } };

    // The steps run end to end over time 0..32 and over x; runs move 32 units per quarter, and the
    // jump from 384 to 464 spans the gap at 400..448.
    world.steps = {
        stepOf (TraversalKind::run, 0.0, 12.0, 0.0f, 384.0f),
        stepOf (TraversalKind::jump, 12.0, 14.5, 384.0f, 464.0f, 1),
        stepOf (TraversalKind::run, 14.5, 20.0, 464.0f, 640.0f),
        stepOf (TraversalKind::idle, 20.0, 21.0, 640.0f, 640.0f),
        stepOf (TraversalKind::run, 21.0, 24.0, 640.0f, 736.0f),
        stepOf (TraversalKind::reach, 24.0, 25.0, 736.0f, 768.0f, 2),
        stepOf (TraversalKind::run, 25.0, 32.0, 768.0f, 1024.0f),
    };
    // Cue ids match the steps' cueId: 1 is the jump and 2 is the reach.
    world.cues = { cueOf (1, VisualAction::jump, 12.0, 12.0, 14.5), cueOf (2, VisualAction::collect, 24.0, 24.5, 25.0) };

    Collectible coin;
    coin.id = 1;
    coin.x = 752.0f;
    // 0.6 of the kit's chip height, 28, above the ground line: 184 − 16.8 = 167.2.
    coin.y = 184.0f - 0.6f * 28.0f;
    // Time and cue id match the reach step and cue 2.
    coin.time = 24.5;
    coin.cueId = 2;
    coin.kind = 2;
    world.collectibles = { coin };

    // Placed over the gap at 410 and flagged as ambient.
    PropInstance waterfall = propAt (kit::waterfall, PropLayer::ground, 410.0f, 220.0f);
    waterfall.ambient = true;
    world.props = {
        propAt (kit::pine, PropLayer::far, 100.0f, 144.0f),
        propAt (kit::bush, PropLayer::mid, 200.0f, 224.0f),
        propAt (kit::bush, PropLayer::ground, 300.0f, 184.0f),
        propAt (kit::lamp, PropLayer::ground, 520.0f, 184.0f),
        propAt (kit::statue, PropLayer::ground, 880.0f, 184.0f, 5000),
        propAt (kit::vine, PropLayer::ground, 600.0f, 192.0f),
        waterfall,
        propAt (kit::reeds, PropLayer::ground, 424.0f, 222.0f),
        propAt (kit::tuft, PropLayer::fore, 640.0f, 232.0f),
    };

    // Two full-width bands stacked over 0..120 and 120..180, and one over the bridge span
    // 560..656.
    world.emitters = { emitterOf (1, 0.0f, 0.0f, 1024.0f, 120.0f), emitterOf (2, 0.0f, 120.0f, 1024.0f, 60.0f),
                       emitterOf (3, 560.0f, 192.0f, 96.0f, 26.0f) };
    return world;
}

PreparedWorld flatWorld (double loopQuarters)
{
    PreparedWorld world;
    world.worldId = 3;
    world.descriptor.worldId = 3;
    world.descriptor.worldIdCheck = 3;
    world.plan.loopQuarters = loopQuarters;
    // Bars truncate: 32 quarters give 8, and 6 quarters give 1.
    world.plan.bars = static_cast<int32_t> (loopQuarters / 4.0);
    world.routeLength = static_cast<float> (32.0 * loopQuarters);
    world.segments = { segmentOf (SegmentKind::ground, 0.0f, world.routeLength, kit::groundTop, 1) };
    world.surfaces = { { 0.0f, world.routeLength, 184.0f, 0 } };
    world.steps = { stepOf (TraversalKind::run, 0.0, loopQuarters, 0.0f, world.routeLength) };
    return world;
}
} // namespace plinkton::test
