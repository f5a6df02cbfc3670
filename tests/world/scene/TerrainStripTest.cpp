/*
 * Checks the terrain strip that a prepared renderer holds, pixel row by pixel row, for small
 * hand-made worlds. Each case hands a fresh StripWorld to a lambda that adds segments, kit pieces,
 * props or water loops. The renderer is then prepared and chosen rows are read back through a
 * colour legend and compared with expected strings. The atlas frames print as their own letters,
 * so a string shows at once which tile, mirrored or cut, landed in each column. Cases share
 * nothing, because checkStrips builds a new world for each one.
 */
#include "TinyWorld.h"

#include "world/scene/WorldRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace plinkton;
using namespace plinkton::world;
using plinkton::test::rowOf;
using plinkton::test::TinyWorld;

namespace
{
// The tiny world of the strip tests: a 32-pixel loop over a test atlas whose tiles read back as
// letters. The palette makes darkest 0xFF402000 and median 0xFF808080.
struct StripWorld : TinyWorld
{
    // Each frame sits at its own x in the test atlas and is no wider than the gap to the next one,
    // so no two frames overlap.
    int top = addFrame (0, 0, { "abcd", "efgh" });
    int fill = addFrame (8, 0, { "ij", "kl" });
    int left = addFrame (12, 0, { "LL", "LL" });
    int right = addFrame (16, 0, { "RR", "RR" });
    int hanging = addFrame (20, 0, { "HH" });
    int deck = addFrame (24, 0, { "mnop", "qrst" });
    // In GroundProps a prop placed at (5, 50) covers columns 5 to 7 on rows 49 and 50, so the
    // extra arguments put the pivot on the frame's left column and bottom row.
    int prop = addFrame (32, 0, { "uvw", "uvw" }, 0, 1);
    int water = addFrame (40, 0, { "a" });
    // In Surfaces this frame as a ground top draws only its "x" corners on row 100, and the walls
    // and body begin on row 101.
    int lipped = addFrame (48, 0, { "x...", "yyyy", "yyyy" }); // one row under 85% covered on top

    // The palette order matters: the tests name entry 0 the darkest colour and entry 1 the median,
    // and the tint case shrinks it to these two.
    StripWorld()
    {
        kit.palette = { juce::Colour (0xff402000u), juce::Colour (0xff808080u), juce::Colour (0xffc0c0c0u) };
        // Overwrites the single pixel of the water frame with waterBlue, which is the colour the
        // pond and lava legends derive from.
        setPixel (40, 0, waterBlue);
    }

    // Declared after the constructor but usable in it, since it is a static constexpr member.
    static constexpr std::uint32_t waterBlue = 0xFF2060C0;

    // Adds one water-placed ambient loop whose only frame is the blue pixel. The role text alone
    // decides the look: "pond" gives plain water and "Hot Lava" gives the glowing liquid in
    // Undersides.
    void addWaterLoop (const juce::String& role)
    {
        KitAmbient ambient;
        ambient.placement = Placement::water;
        ambient.role = role;
        ambient.frames = { water };
        kit.ambient.push_back (ambient);
    }

    // Each call appends its own KitProp and a PropInstance that points at it by index, so
    // kit.props.back() is always the prop of the latest call. The "without a picture" case relies
    // on this when it rewrites that frame.
    void addProp (float x, float y, bool mirror, uint8_t tint = 0, PropLayer layer = PropLayer::ground, bool ambient = false)
    {
        KitProp kitProp;
        kitProp.frame = prop;
        kit.props.push_back (kitProp);

        PropInstance instance;
        instance.kitProp = static_cast<int32_t> (kit.props.size()) - 1;
        instance.x = x, instance.y = y, instance.mirror = mirror, instance.tint = tint;
        instance.layer = layer, instance.ambient = ambient;
        world.props.push_back (instance);
    }
};

// Colours the painters derive from the palette, named by one character each.
constexpr std::uint32_t shadow = 0xFF201000;     // half the darkest colour: the body without a tile
constexpr std::uint32_t edge = 0xFF160B00;       // the shadow at 176/256: side walls
constexpr std::uint32_t darkest = 0xFF402000;
constexpr std::uint32_t median = 0xFF808080;
constexpr std::uint32_t lightMedian = 0xFF9F9F9F; // the median a quarter of the way to white

// The default legend of every StripCase. A case that brings its own legend replaces it entirely
// rather than adding to it.
const std::map<std::uint32_t, char> terrainLegend { { shadow, 'S' }, { edge, 'E' }, { darkest, 'D' }, { median, 'M' }, { lightMedian, 'W' } };

// One expected run: row y, starting at column x0, with one character per pixel, so the run ends at
// x0 plus the string length.
struct ExpectedRow
{
    int y, x0;
    std::string pixels;
};

struct StripCase
{
    const char* name;
    std::function<void (StripWorld&)> arrange;
    std::vector<ExpectedRow> rows;
    std::map<std::uint32_t, char> legend = terrainLegend;
};

// Every case runs on a new StripWorld and calls prepared() only after the arrange lambda has
// finished. Each row is compared over the columns [x0, x0 + length) and labelled with its row
// number.
void checkStrips (const std::vector<StripCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StripWorld tiny;
        c.arrange (tiny);
        const auto renderer = tiny.prepared();

        for (const auto& row : c.rows)
            EXPECT_EQ (rowOf (renderer.strip, row.y, row.x0, row.x0 + static_cast<int> (row.pixels.size()), c.legend), row.pixels)
                << "row " << row.y;
    }
}
} // namespace

// Below the band row a gap, a bridge or a platform shows the chasm fill or water; above it nothing.
TEST (TerrainStrip, Undersides)
{
    // The chasm fill without a fill tile comes from the darkest colour: a body at 104/256, a lip
    // towards the median and a deep fill at half the body.
    const std::map<std::uint32_t, char> chasm { { 0xFF463F38, '1' }, { 0xFF30261C, '2' }, { 0xFF0D0600, '3' } };
    // With the fill tile "ij/kl" its median pixel "k" is the body; the tiles are darkened to 104/256.
    const std::map<std::uint32_t, char> tiled { { 0xFF383850, '1' }, { 0xFF1C1C3D, '2' }, { 0xFF00002A, 'A' }, { 0xFF00002B, 'B' } };
    // Water 0xFF2060C0 darkened to 150/256 below two light rows and one dithered row.
    const std::map<std::uint32_t, char> pond { { 0xFF123870, 'd' }, { 0xFF1B53A7, '1' }, { 0xFF17478E, '2' }, { 0xFF194C98, '3' } };
    // A glowing liquid: 160/256, three light rows and a sparse glow to the bottom.
    const std::map<std::uint32_t, char> lava { { 0xFF143C78, 'd' }, { 0xFF1F5DBB, '1' }, { 0xFF1D58B0, '2' }, { 0xFF1B52A5, '3' }, { 0xFF17478E, '4' } };

    // Arguments as these cases use them: kind, left x, width and top y, then a further number.
    // This gap covers columns 8 to 15.
    const auto gap = [] (StripWorld& t) { t.addSegment (SegmentKind::gap, 8.0f, 8.0f, 240.0f, 0.0f); };

    // With chasmFloor left as StripWorld has it, the band row is 230. Rows 230 and 231 are the lip
    // and rows 232 to 239 the deep fill. A floor of 240.4 lies past row 239, so nothing is
    // painted, while a floor of -3 moves the lip up to row 0.
    checkStrips ({
        { "a gap paints only from the band row down", gap,
          { { 0, 4, "................" }, { 229, 4, "................" }, { 230, 4, "....11111111...." },
            { 231, 4, "....22222222...." }, { 232, 4, "....33333333...." }, { 239, 4, "....33333333...." } },
          chasm },
        { "a band line of 240 or more paints no underside",
          [gap] (StripWorld& t) { gap (t), t.world.chasmFloor = 240.4f; }, { { 239, 4, "................" } }, chasm },
        { "a band line of 0 or less starts at row 0",
          [gap] (StripWorld& t) { gap (t), t.world.chasmFloor = -3.0f; },
          { { 0, 6, "..11111111.." }, { 1, 6, "..22222222.." }, { 2, 6, "..33333333.." } }, chasm },
        { "the fill tile is laid in a checkerboard of mirrored tiles below the lip rows",
          [gap] (StripWorld& t) { gap (t), t.addPiece (TerrainRole::ground_fill, t.fill); },
          { { 230, 8, "11111111" }, { 231, 8, "22222222" }, { 232, 8, "BAABBAAB" }, { 233, 8, "BBBBBBBB" }, { 234, 8, "ABBAABBA" } },
          tiled },
        { "water under a platform and a bridge",
          [] (StripWorld& t)
          {
              // The role "pond" gives the plain water look: darkened to 150/256 under two light
              // rows and one dithered row.
              t.addWaterLoop ("pond");
              // Moves the band row up one, so the lip takes rows 229 and 230 and the water begins
              // at row 231.
              t.world.chasmFloor = 229.0f;
              // The platform covers columns 0 to 3 and the bridge columns 4 to 7, so the
              // eight-column water rows show one continuous underside under both kinds.
              t.addSegment (SegmentKind::platform, 0.0f, 4.0f, 150.0f, 20.0f);
              t.addSegment (SegmentKind::bridge, 4.0f, 4.0f, 150.0f, 8.0f);
          },
          { { 228, 0, "........" }, { 229, 0, "11111111" }, { 230, 0, "22222222" }, { 231, 0, "dddddddd" },
            { 232, 0, "3d3d3d3d" }, { 233, 0, "dddddddd" }, { 239, 0, "dddddddd" } },
          pond },
        { "a glowing liquid is lighter and glows to the bottom",
          [] (StripWorld& t)
          {
              // A role other than "pond" gives the glowing look: lighter, with sparse '4' glow
              // pixels every fourth column on rows 234, 236 and 238.
              t.addWaterLoop ("Hot Lava");
              t.world.chasmFloor = 229.0f;
              t.addSegment (SegmentKind::gap, 0.0f, 8.0f, 240.0f, 0.0f);
          },
          { { 229, 0, "11111111" }, { 230, 0, "22222222" }, { 231, 0, "d3d3d3d3" }, { 232, 0, "dddddddd" },
            { 233, 0, "dddddddd" }, { 234, 0, "dd4ddd4d" }, { 236, 0, "4ddd4ddd" }, { 238, 0, "dd4ddd4d" } },
          lava },
    });
}

// Ground, platforms, bridges and pillars from their tiles or, without tiles, from the palette.
TEST (TerrainStrip, Surfaces)
{
    // The tile-less ground shows 2-pixel 'E' walls on each side from row 100 to row 229. At the
    // band row 230 the walls give way to darkest across the full width.
    checkStrips ({
        { "ground without tiles: a light top row, the median, darkest below and walls down to the band row",
          [] (StripWorld& t) { t.addSegment (SegmentKind::ground, 4.0f, 8.0f, 100.0f, 140.0f); },
          { { 99, 2, "............" }, { 100, 2, "..EEWWWWEE.." }, { 101, 2, "..EEMMMMEE.." }, { 104, 2, "..EEDDDDEE.." },
            { 229, 2, "..EEDDDDEE.." }, { 230, 2, "..DDDDDDDD.." } } },
        { "a ground segment over the seam is painted at both ends of the strip",
          [] (StripWorld& t)
          {
              // With routeLength set to 1024 the strip is 1024 columns wide, and x = -10 lands at
              // column 1014. That puts the walls on columns 1014, 1015, 28 and 29, with nothing in
              // between, as the check at column 500 shows.
              t.world.routeLength = 1024.0f;
              t.addSegment (SegmentKind::ground, -10.0f, 40.0f, 200.0f, 40.0f);
          },
          { { 200, 1008, "......EEWWWWWWWW" }, { 200, 0, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWEE.." }, { 200, 500, "...." },
            { 232, 1008, "......DDDDDDDDDD" }, { 232, 0, "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.." } } },
        { "a bridge reaching past the end is repeated at the left end, continuing its deck run",
          [] (StripWorld& t) { t.addSegment (SegmentKind::bridge, 28.0f, 8.0f, 100.0f, 8.0f, t.addPiece (TerrainRole::bridge, t.top)); },
          { { 100, 0, "dcba........................abcd" }, { 101, 0, "hgfe........................efgh" } } },
        { "a bridge and a pillar without tiles are painted in mixes of the darkest and the median colour",
          [] (StripWorld& t)
          {
              // The bridge covers columns 0 to 3 and the pillar columns 4 to 7. The tile-less
              // bridge has a median deck row over two 'G' rows, while the pillar is 'P' on all
              // three of its rows.
              t.addSegment (SegmentKind::bridge, 0.0f, 4.0f, 100.0f, 8.0f);
              t.addSegment (SegmentKind::pillar, 4.0f, 4.0f, 100.0f, 3.0f);
          },
          { { 100, 0, "MMMMPPPP" }, { 101, 0, "GGGGPPPP" }, { 102, 0, "GGGGPPPP" }, { 103, 0, "........" } },
          { { median, 'M' }, { 0xFF605040, 'G' }, { 0xFF503820, 'P' } } },
        { "a step down shows a 2-pixel wall as high as the step; a step up shows none",
          [] (StripWorld& t)
          {
              // Both segments share one ground_top piece. The higher one, at columns 0 to 15,
              // shows walls at both ends, because its wrapped neighbour on each side is lower.
              // They run from row 150 down to 169, the 20 rows of the step, and the lower segment
              // shows no wall at all.
              const int deckPiece = t.addPiece (TerrainRole::ground_top, t.top);
              t.addSegment (SegmentKind::ground, 0.0f, 16.0f, 150.0f, 90.0f, deckPiece);
              t.addSegment (SegmentKind::ground, 16.0f, 16.0f, 170.0f, 70.0f, deckPiece);
          },
          { { 150, 0, "EEcddcbaabcddcEE................" }, { 151, 0, "EEghhgfeefghhgEE................" },
            { 169, 0, "EEDDDDDDDDDDDDEE................" }, { 170, 0, "DDDDDDDDDDDDDDDDabcddcbaabcddcba" },
            { 172, 0, "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD" } } },
        { "the body and the walls start below the rows of a top tile that are not yet solid",
          [] (StripWorld& t) { t.addSegment (SegmentKind::ground, 4.0f, 8.0f, 100.0f, 140.0f, t.addPiece (TerrainRole::ground_top, t.lipped)); },
          { { 100, 2, "..x......x.." }, { 101, 2, "..EEyyyyEE.." }, { 103, 2, "..EEDDDDEE.." } } },
        { "ledge caps stand at the ends instead of walls",
          [] (StripWorld& t)
          {
              // Each cap replaces the 2-column wall on its side, and below the tile rows the
              // darkest body runs under the caps as well.
              auto& ground = t.addSegment (SegmentKind::ground, 4.0f, 8.0f, 100.0f, 140.0f, t.addPiece (TerrainRole::ground_top, t.top));
              ground.ledgeLeft = t.addPiece (TerrainRole::ledge_left, t.left);
              ground.ledgeRight = t.addPiece (TerrainRole::ledge_right, t.right);
          },
          { { 100, 2, "..LLcddcRR.." }, { 101, 2, "..LLghhgRR.." }, { 103, 2, "..DDDDDDDD.." } } },
        { "a platform one and a half tiles wide is one centred tile",
          [] (StripWorld& t) { t.addSegment (SegmentKind::platform, 10.0f, 6.0f, 100.0f, 2.0f, t.addPiece (TerrainRole::platform, t.top)); },
          { { 100, 8, "...abcd....." }, { 101, 8, "...efgh....." }, { 102, 8, "............" } } },
        { "one pixel wider it is a deck run whose cut mirrored tile continues without a seam",
          [] (StripWorld& t) { t.addSegment (SegmentKind::platform, 10.0f, 7.0f, 100.0f, 2.0f, t.addPiece (TerrainRole::platform, t.top)); },
          { { 100, 8, "..abcddcb..." }, { 101, 8, "..efghhgf..." } } },
        { "a long platform takes its ledges from the segment when the kit has no deck tiles",
          [] (StripWorld& t)
          {
              // Columns 4 and 5 take the left ledge, 6 to 11 the deck run and 12 and 13 the right
              // ledge.
              auto& platform = t.addSegment (SegmentKind::platform, 4.0f, 10.0f, 100.0f, 2.0f, t.addPiece (TerrainRole::platform, t.top));
              platform.ledgeLeft = t.addPiece (TerrainRole::ledge_left, t.left);
              platform.ledgeRight = t.addPiece (TerrainRole::ledge_right, t.right);
          },
          { { 100, 2, "..LLcddcbaRR.." } } },
        { "long platforms with ids 3 and 4 take deck tiles 1 and 0, and the kit's ledges",
          [] (StripWorld& t)
          {
              // Piece order sets the deck tiles: the two ground_top pieces are deck tile 0 (the
              // "abcd" frame) and deck tile 1 (the "mnop" frame). The platform's own piece uses
              // the hanging frame and is not drawn in these rows. With no ledge_left in the kit,
              // the left ends show deck pixels, not caps.
              t.addPiece (TerrainRole::ground_top, t.top);
              t.addPiece (TerrainRole::ledge_right, t.right);
              const int platformPiece = t.addPiece (TerrainRole::platform, t.hanging);
              t.addPiece (TerrainRole::ground_top, t.deck);
              // Platform 3 covers columns 0 to 7 with "mnop" and platform 4 covers 10 to 17 with
              // "abcd", leaving columns 8 and 9 empty.
              t.addSegment (SegmentKind::platform, 0.0f, 8.0f, 100.0f, 2.0f, platformPiece).id = 3;
              t.addSegment (SegmentKind::platform, 10.0f, 8.0f, 100.0f, 2.0f, platformPiece).id = 4;
          },
          { { 100, 0, "mnoppoRR..abcddcRR" }, { 101, 0, "qrsttsRR..efghhgRR" } } },
        { "a deck tile as tall as the platform shows the hanging tile under its centre",
          [] (StripWorld& t)
          {
              // The platform is 2 rows, as tall as its tile, so the hanging "HH" appears on row
              // 102 at columns 12 and 13, the middle of the tile at 11 to 14.
              t.addPiece (TerrainRole::hanging, t.hanging);
              t.addSegment (SegmentKind::platform, 10.0f, 6.0f, 100.0f, 2.0f, t.addPiece (TerrainRole::platform, t.top));
          },
          { { 101, 8, "...efgh....." }, { 102, 8, "....HH......" }, { 103, 8, "............" } } },
        { "a deeper platform shows its body below the tile instead",
          [] (StripWorld& t)
          {
              // At 4 rows the platform has two rows under its 2-row tile, and these show the
              // tile-less body shadow 'S' with no hanging tile.
              t.addPiece (TerrainRole::hanging, t.hanging);
              t.addSegment (SegmentKind::platform, 10.0f, 6.0f, 100.0f, 4.0f, t.addPiece (TerrainRole::platform, t.top));
          },
          { { 102, 8, "...SSSS....." }, { 103, 8, "...SSSS....." }, { 104, 8, "............" } } },
        { "a platform without a tile is a dark slab with a median top",
          [] (StripWorld& t) { t.addSegment (SegmentKind::platform, 4.0f, 4.0f, 100.0f, 1.0f); },
          { { 100, 2, "..MMMM.." }, { 101, 2, "..MMMM.." }, { 102, 2, "..DDDD.." }, { 103, 2, "..DDDD.." }, { 104, 2, "........" } } },
        { "a bridge is a deck run with its ledges",
          [] (StripWorld& t)
          {
              // Only the right ledge is set. Row 102 is empty, so the bridge is just its 2-row
              // deck.
              auto& bridge = t.addSegment (SegmentKind::bridge, 4.0f, 8.0f, 100.0f, 8.0f, t.addPiece (TerrainRole::bridge, t.top));
              bridge.ledgeRight = t.addPiece (TerrainRole::ledge_right, t.right);
          },
          { { 100, 2, "..abcddcRR.." }, { 102, 2, "............" } } },
        { "a pillar narrower than its tile stacks the tile, centred",
          [] (StripWorld& t) { t.addSegment (SegmentKind::pillar, 10.0f, 2.0f, 100.0f, 5.0f, t.addPiece (TerrainRole::pillar, t.top)); },
          { { 100, 8, ".abcd." }, { 103, 8, ".efgh." }, { 104, 8, ".abcd." }, { 105, 8, "......" } } },
        { "a wide pillar tiles its support piece in a checkerboard down to the bottom",
          [] (StripWorld& t) { t.addSegment (SegmentKind::pillar, 0.0f, 6.0f, 236.0f, 0.0f, -1, t.addPiece (TerrainRole::pillar, t.top)); },
          { { 235, 0, "........" }, { 236, 0, "abcdba.." }, { 237, 0, "efghfe.." }, { 238, 0, "dcbaab.." }, { 239, 0, "hgfeef.." } } },
        { "a short platform ending just past the seam leaves no stray column at the left end",
          [] (StripWorld& t) { t.addSegment (SegmentKind::platform, 28.0f, 5.0f, 100.0f, 2.0f, t.addPiece (TerrainRole::platform, t.top)); },
          { { 100, 0, "........" }, { 100, 24, "....abcd" } } },
    });
}

// Ground-layer props are baked in, tinted and mirrored, at both ends when they cross the seam.
TEST (TerrainStrip, GroundProps)
{
    // "uvw" mixed 52/256 towards palette colour 0 (0xFF402000).
    const std::map<std::uint32_t, char> tinted { { 0xFF0D065D, 'U' }, { 0xFF0D065E, 'V' } };

    checkStrips ({
        { "plain and mirrored props stand on their pivots",
          [] (StripWorld& t)
          {
              t.addProp (5.0f, 50.0f, false);
              t.addProp (20.4f, 50.0f, true);
          },
          { { 48, 0, "........................" }, { 49, 0, ".....uvw..........wvu..." }, { 50, 0, ".....uvw..........wvu..." } } },
        { "tint byte 3 over a two-colour palette mixes towards colour 0",
          [] (StripWorld& t)
          {
              t.kit.palette.resize (2);
              t.addProp (5.0f, 50.0f, false, 3);
          },
          { { 49, 4, ".UVV." } }, tinted },
        { "a prop across the seam is baked at both ends",
          [] (StripWorld& t) { t.addProp (30.0f, 50.0f, false); },
          { { 49, 0, "w.............................uv" } } },
        { "ambient loops, props of other layers and props without a picture are left to the frame",
          [] (StripWorld& t)
          {
              t.addProp (5.0f, 50.0f, false, 0, PropLayer::mid);
              t.addProp (10.0f, 50.0f, false, 0, PropLayer::ground, true);
              t.addProp (15.0f, 50.0f, false);
              t.kit.props.back().frame = 99;
          },
          { { 49, 0, "................................" } } },
    });
}

// Without an atlas no tile, fill tile or prop is drawn; the palette colours paint everything.
TEST (TerrainStrip, WithoutAnAtlasEverythingIsPaintedFromColours)
{
    // Every piece and the prop are added with the atlas still present, and the atlas is emptied
    // only afterwards.
    StripWorld tiny;
    const int deckPiece = tiny.addPiece (TerrainRole::ground_top, tiny.top);
    tiny.addSegment (SegmentKind::ground, 0.0f, 8.0f, 100.0f, 140.0f, deckPiece, tiny.addPiece (TerrainRole::ground_fill, tiny.fill));
    tiny.addProp (2.0f, 99.0f, false);
    tiny.atlas = {};
    // Row 98 stays empty though the prop at (2, 99) would cover it. Rows 100 and 110 match the
    // tile-less ground colours of Surfaces, not the top or fill tiles.
    const auto renderer = tiny.prepared();

    EXPECT_EQ (rowOf (renderer.strip, 98, 0, 10, terrainLegend), "..........");
    EXPECT_EQ (rowOf (renderer.strip, 100, 0, 10, terrainLegend), "EEWWWWEE..");
    EXPECT_EQ (rowOf (renderer.strip, 110, 0, 10, terrainLegend), "EEDDDDEE..");
}
