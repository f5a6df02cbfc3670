#pragma once

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"

namespace plinkton::test
{
// A small kit for hand-built worlds, with a chip 28 px high. Its frames, terrain pieces, props and
// ambient loop are addressed by the constants below.
world::WorldKit validatorKit();

// Indices into validatorKit().
namespace kit
{
    // Terrain pieces.
    inline constexpr int groundTop = 0;
    inline constexpr int bridgeDeck = 1; // its frame is 8 px high

    // Frames.
    inline constexpr int deckFrame = 1;
    inline constexpr int bushFrame = 2;
    inline constexpr int lampFrame = 3;
    inline constexpr int vineFrame = 4;
    inline constexpr int treeFrame = 5;
    inline constexpr int reedsFrame = 6;
    inline constexpr int statueFrame = 7;
    inline constexpr int tuftFrame = 8;
    inline constexpr int fallFrame = 9;
    inline constexpr int boulderFrame = 10;

    // Props.
    inline constexpr int bush = 0;    // "bush", ground, medium, 24 px wide: natural, a ground filler
    inline constexpr int lamp = 1;    // "street lamp", ground, medium, 16 x 40: man-made
    inline constexpr int vine = 2;    // "hanging vine", hanging, small, 8 x 16 from its top
    inline constexpr int pine = 3;    // "pine tree", ground, medium, 48 px wide: fit for the horizon
    inline constexpr int reeds = 4;   // "reeds", water, small, 16 x 8
    inline constexpr int statue = 5;  // "statue", ground, large, 32 x 48: man-made
    inline constexpr int tuft = 6;    // "grass tuft", ground, small, 16 x 8
    inline constexpr int cloud = 7;   // "cloud", floating, small
    inline constexpr int boulder = 8; // "boulder", ground, medium, 64 px wide

    // Ambient loops.
    inline constexpr int waterfall = 0; // water, one frame 16 x 16 hanging from its top
} // namespace kit

// A valid eight-bar world (1024 px) of validatorKit(): ground with a gap and a bridge and a back
// terrace behind the first ground; a run, a jump over the gap, an idle stop on the bridge and a reach
// for the one coin; a jump and a collect cue; props on every layer, a hanging prop under the bridge,
// a water prop and an ambient waterfall in the gap, a signature slot piece; three emitters.
//
// Segments: 0 back terrace 300..364 (top 172), 1 ground 0..400, 2 gap 400..448, 3 ground 448..560,
// 4 bridge 560..656, 5 ground 656..1024, all tops at 184; one surface for each of 1, 3, 4, 5.
// Steps: 0 run 0..384, 1 jump to 464, 2 run to 640, 3 idle, 4 run to 736, 5 reach to 768, 6 run to 1024.
// Props: 0 far pine, 1 mid bush, 2 bush at 300, 3 lamp at 520, 4 statue (slot piece) at 880, 5 vine
// at 600 under the bridge, 6 the waterfall at 410, 7 reeds at 424 on the water line, 8 fore tuft.
world::PreparedWorld validWorld();

// A valid flat world of the loop length (32 px per quarter note): one ground segment at 184 with its
// surface and one run step over the whole route; nothing else.
world::PreparedWorld flatWorld (double loopQuarters);

// A placed prop with its layer's parallax on an eight-bar route.
world::PropInstance propAt (int kitProp, world::PropLayer layer, float x, float y, uint32_t origin = 1);
} // namespace plinkton::test
