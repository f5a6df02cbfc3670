/*
 * Paints a world's terrain tiles into sprites of cells, each built from a Part ramp and a shade,
 * using the world's terrain style and a seed for each tile. Each tile builder sets up a Tile
 * holding the style, seed and wrap periods, and paints its interior with fillCell through
 * paintFill. Ground-like tiles then lay a surface band over the fill with paintSurface, which
 * reports the lip row that capEnd needs to trim ledge and platform ends. The wrap periods make the
 * noise repeat at the tile's width, and also at its height for fills, so tileable tiles meet
 * themselves. terrainRamps supplies the five colour ramps the Part numbers index.
 */
#include "TerrainArt.h"

#include "WorldStyles.h"

#include "world/kit/WorldCatalog.h"

#include <algorithm>

namespace plinkton::worldauthor
{
namespace
{
    // The terrain's ramps, in the order of `terrainRamps`.
    enum Part { top = 1, body, accent, glow, ink };

    // What one tile is painted with: its style, its own noise, and the period its noise repeats
    // with across and down (0: no repeat).
    struct Tile
    {
        const TerrainStyle& style;
        uint32_t seed;
        int wrapWidth = 0;
        int wrapHeight = 0;

        // Wrap periods are in pixels, and this divides them by the cell size, so 32 with 8-pixel
        // cells repeats every 4 cells, and 0 gives 0 cells, the no-repeat case.
        int noise (int x, int y, int cell, uint32_t salt = 0) const
        {
            return valueNoise (seed ^ salt, x, y, cell, wrapWidth / cell, wrapHeight / cell);
        }

        // A hashed value 0..255 for each column, repeating with the tile.
        int column (int x, uint32_t salt) const { return valueNoise (seed ^ salt, x, 0, 1, wrapWidth); }
    };

    // Folds the remainder into 0..period-1 even for negative values, which % alone leaves
    // negative: positive (-3, 32) is 29. Planks subtract a stagger from x, which goes below zero
    // near the left edge.
    int positive (int value, int period) { return ((value % period) + period) % period; }

    // The cell of the fill at (x, y); `depth` is how far below the ground's top the row lies.
    Cell fillCell (const Tile& t, int x, int y, int depth)
    {
        // The plain dither level is (128 - n) / 8 + depth / 5, clamped to 0..16, so lower noise
        // and deeper rows raise it. With n = 64 at depth 10 it is 8 + 2 = 10. With n = 255 at
        // depth 0 it is -15, which clamps to 0.
        const int n = t.noise (x, y, 8);
        const int level = std::clamp ((128 - n) / 8 + depth / 5, 0, 16);
        const Cell plain = cell (body, bayerOn (x, y, level) ? 1 : 2);

        switch (t.style.fill)
        {
            case Fill::soil:
                // Speckles appear where the 4-pixel noise passes 184. A speckle whose pixel above
                // is also a speckle takes shade 2; a lone or topmost one takes shade 3.
                return t.noise (x, y, 4, 0x51a7u) > 184 ? cell (accent, t.noise (x, y - 1, 4, 0x51a7u) > 184 ? 2 : 3) : plain;

            case Fill::planks:
            {
                // Long boards laid across, their joints staggered from board to board, two nails
                // beside each joint and a grain line along the middle of each board.
                const int band = positive (y, 32) / 8;
                // Boards are 8 rows tall, four to each 32-row repeat. Board b shifts its joints by
                // b * 13 mod 32, which is 0, 13, 26 and 7, so no two neighbouring boards share a
                // joint column.
                const int along = positive (x - (band * 13) % 32, 32), across = positive (y, 8);

                // Row 7 of each board is the seam under it and along 0 is the joint. Both are
                // tested before the nails and grain, so seams win where they meet.
                if (across == 7 || along == 0)
                    return cell (accent, 1);

                if (along == 2 && (across == 1 || across == 5))
                    return cell (accent, 3);

                // The grain row is row 3 of the board and shows only where the noise passes 140,
                // so it breaks up along the board.
                return across == 3 && t.noise (x, y, 4, 0x9a1du) > 140 ? cell (body, 1) : plain;
            }

            case Fill::blocks:
            {
                // Blocks are 16 wide and 8 tall. Rows 8..15 of each 16 are shifted 8 pixels, half
                // a block, which gives a running bond.
                const int offset = (positive (y, 16) / 8) * 8;

                // The bottom row and right column of each block are the accent joint, and the top
                // row and left column take body shade 3, so each block reads as bevelled.
                if (positive (y, 8) == 7 || positive (x + offset, 16) == 15)
                    return cell (accent, 1);

                return positive (y, 8) == 0 || positive (x + offset, 16) == 0 ? cell (body, 3) : plain;
            }

            case Fill::plates:
            {
                // Plates are 16 pixels square. The last row and column are the seam, four rivets
                // sit at 2 and 12 on each axis, and the first row and column take body shade 3.
                const int px = positive (x, 16), py = positive (y, 16);

                if (px == 15 || py == 15)
                    return cell (accent, 1);

                if ((px == 2 || px == 12) && (py == 2 || py == 12))
                    return cell (top, 3);

                return px == 0 || py == 0 ? cell (body, 3) : plain;
            }

            case Fill::strata:
            {
                // The noise is read at y = 0, so each 8-pixel column cell shifts its bands by one
                // fixed 0..3 rows and the layers wobble. Bands are 4 rows, eight to a 32-row
                // repeat; every fourth is accent and the rest alternate body shades.
                const int band = positive (y + t.noise (x, 0, 8, 0x7a3u) / 64, 32) / 4;

                // Glow veins appear only when the style has a glow colour, where the noise is
                // within 4 of 128, which traces thin contour lines.
                if (t.style.glow != 0 && std::abs (t.noise (x, y, 8, 0xc0ffu) - 128) < 5)
                    return cell (glow, 3);

                return band % 4 == 3 ? cell (accent, bayerOn (x, y, 8) ? 2 : 3) : cell (body, band % 2 == 0 ? 2 : 1);
            }

            case Fill::tiles:
                // Grout lies on every 8th row and column. The 8-pixel squares alternate by the
                // parity of their position in the 16-pixel cell, between body shade 3 and the
                // plain dither.
                if (positive (x, 8) == 7 || positive (y, 8) == 7)
                    return cell (accent, 1);

                return ((positive (x, 16) / 8 + positive (y, 16) / 8) % 2) == 0 ? cell (body, 3) : plain;

            case Fill::puffs:
                // Bright puffs appear where the 6-pixel noise passes 150. Elsewhere the dither
                // level is depth / 3 alone, so it changes only with depth.
                return t.noise (x, y, 6, 0x9u) > 150 ? cell (body, 3) : cell (body, bayerOn (x, y, depth / 3) ? 1 : 2);

            case Fill::circuit:
            {
                // The fill is an 8-pixel grid with a bright pad at (5, 3) in each cell. Traces run
                // along row 3 and column 5 only where their own noise passes 110 or 140, so some
                // links are missing.
                const int px = positive (x, 8), py = positive (y, 8);

                if (px == 5 && py == 3)
                    return cell (glow, 3);

                if ((py == 3 && t.noise (x, y, 8, 0x3u) > 110) || (px == 5 && t.noise (x, y, 8, 0x4u) > 140))
                    return cell (glow, 1);

                return plain;
            }
        }

        // Reached only for a Fill value that no case handles.
        return plain;
    }

    void paintFill (Sprite& s, const Tile& t, int fromRow, int toRow, int depthOffset)
    {
        // Depth is the row plus depthOffset, so fill tiles (offset 8) and hanging ceilings (offset
        // 12) dither as if that many rows lay above them.
        for (int y = fromRow; y < toRow; ++y)
            for (int x = 0; x < s.w; ++x)
                s.set (x, y, fillCell (t, x, y, y + depthOffset));
    }

    // Paints the top of the ground over the whole width; answers the lip row, the first solid one.
    int paintSurface (Sprite& s, const Tile& t, int fillTo)
    {
        const auto& style = t.style;

        // Each surface fills from its lip down and then overdraws the lip bands. Rows above the
        // lip get only the tufts, mounds or pebbles drawn there.
        switch (style.surface)
        {
            case Surface::tufts:
            {
                const int lip = 4;
                paintFill (s, t, lip, fillTo, 0);
                fillBox (s, 0, lip, s.w, 1, cell (top, 3));
                fillBox (s, 0, lip + 1, s.w, 2, cell (top, 2));

                for (int x = 0; x < s.w; ++x)
                {
                    if (bayerOn (x, lip + 3, 8))
                        s.set (x, lip + 3, cell (top, 1));

                    const int h = t.column (x, 0x7u);

                    if (h > 140)
                        fillBox (s, x, lip - 1 - (h - 140) / 40, 1, 1 + (h - 140) / 40, cell (top, h > 200 ? 3 : 2));

                    if (h > 250 && style.glow != 0)
                        s.set (x, lip - 4, cell (glow, 3));
                }

                return lip;
            }

            case Surface::capped:
            {
                const int lip = 3;
                paintFill (s, t, lip, fillTo, 0);
                fillBox (s, 0, lip, s.w, 1, cell (top, 3));
                fillBox (s, 0, lip + 1, s.w, 2, cell (top, 2));

                for (int x = 0; x < s.w; ++x)
                {
                    // Drips hang 0..3 rows below the cap bands, from row 6, by the column value /
                    // 64.
                    fillBox (s, x, lip + 3, 1, t.column (x, 0x11u) / 64, cell (top, 1));
                    const int mound = t.column (x, 0x12u);

                    // A mound rises one row above the lip where the column value passes 150, and
                    // two rows where it passes 215.
                    if (mound > 150)
                        s.set (x, lip - 1, cell (top, 3));

                    if (mound > 215)
                        s.set (x, lip - 2, cell (top, 3));
                }

                return lip;
            }

            case Surface::edged:
                paintFill (s, t, 0, fillTo, 0);
                fillBox (s, 0, 0, s.w, 1, cell (top, 3));
                fillBox (s, 0, 1, s.w, 2, cell (top, 2));
                // With the lip at row 0, five flat bands overdraw the top of the fill. Row 3 is a
                // glow line when the style has a glow colour.
                fillBox (s, 0, 3, s.w, 1, style.glow != 0 ? cell (glow, 2) : cell (top, 1));
                fillBox (s, 0, 4, s.w, 1, cell (accent, 1));
                return 0;

            case Surface::rough:
            {
                const int lip = 2;
                paintFill (s, t, lip, fillTo, 0);

                for (int x = 0; x < s.w; ++x)
                {
                    // A pebble stands one row above the lip where h passes 90, and two where it
                    // passes 190. The lip itself drops to shade 2 under a pebble. Row 3's dither
                    // level is the noise / 16, 0..15.
                    const int h = t.column (x, 0x21u);

                    if (h > 90)
                        s.set (x, lip - 1, cell (top, 3));

                    if (h > 190)
                        s.set (x, lip - 2, cell (top, 3));

                    s.set (x, lip, cell (top, h > 90 ? 2 : 3));
                    s.set (x, lip + 1, cell (top, bayerOn (x, lip + 1, t.noise (x, 0, 4) / 16) ? 1 : 2));
                    s.set (x, lip + 2, cell (top, bayerOn (x, lip + 2, 6) ? 1 : 2));
                }

                return lip;
            }
        }

        // Reached only for a Surface value no case handles; the lip is then row 0.
        return 0;
    }

    // Darkens the outer column of a capped end from the lip down and rounds its top corner.
    void capEnd (Sprite& s, int lip, bool left)
    {
        // Reads cells painted earlier and recolours only non-empty ones, so gaps in the tile stay
        // transparent.
        const int outer = left ? 0 : s.w - 1, inner = left ? 1 : s.w - 2;

        // Clears the tufts and mounds above the lip in the outer column, so nothing overhangs the
        // end.
        for (int y = 0; y < lip; ++y)
            s.set (outer, y, 0);

        for (int y = lip; y < s.h; ++y)
        {
            if (s.at (outer, y) != 0)
                s.set (outer, y, cell (ink, y == lip ? 1 : 0));

            if (s.at (inner, y) != 0 && y > lip)
                s.set (inner, y, cell (rampOf (s.at (inner, y)), 1));
        }

        // Comes last so it overrides the ink just set there, notching the top corner.
        s.set (outer, lip, 0);
    }

    // A tile's sprite together with the lip row that paintSurface reported, which capEnd needs.
    struct Painted
    {
        Sprite sprite;
        int lip;
    };

    Painted groundTile (const TerrainStyle& style, uint32_t seed, int w, int h, bool wraps)
    {
        Sprite s (w, h);
        // The noise repeats across only when `wraps` is set; down the tile it never repeats.
        const Tile t { style, seed, wraps ? w : 0, 0 };
        const int lip = paintSurface (s, t, h);
        return { std::move (s), lip };
    }

    Sprite fillTile (const TerrainStyle& style, uint32_t seed, int w, int h)
    {
        Sprite s (w, h);
        // The noise wraps both ways. The depth offset of 8 dithers every row as if at least 8 rows
        // lay above it.
        paintFill (s, { style, seed, w, h }, 0, h, 8);
        return s;
    }

    Sprite platformTile (const TerrainStyle& style, uint32_t seed, int w, bool capped)
    {
        // Only the uncapped span wraps its noise, since only the span is added as tileable.
        auto [s, lip] = groundTile (style, seed, w, 12, ! capped);
        // The bottom row is accent shade 0, the platform's underside.
        fillBox (s, 0, 11, w, 1, cell (accent, 0));

        if (capped)
        {
            capEnd (s, lip, true);
            capEnd (s, lip, false);
            // Clears the bottom pixel next to each inked end column, rounding the lower corners as
            // capEnd rounds the top ones.
            s.set (1, 11, 0);
            s.set (w - 2, 11, 0);
        }

        return std::move (s);
    }

    Sprite pillarTile (const TerrainStyle& style, uint32_t seed)
    {
        Sprite s = fillTile (style, seed, 16, 32);
        // A vertical bevel over the fill: body shades 3 and 2 on the left, shade 1 and ink on the
        // right.
        fillBox (s, 0, 0, 1, 32, cell (body, 3));
        fillBox (s, 1, 0, 1, 32, cell (body, 2));
        fillBox (s, 14, 0, 1, 32, cell (body, 1));
        fillBox (s, 15, 0, 1, 32, cell (ink, 0));
        return s;
    }

    Sprite bridgeTile (const TerrainStyle& style, uint32_t seed)
    {
        Sprite s (32, 8);
        const Tile t { style, seed, 32, 0 };
        // Row 0 is the rail. Rows 1..3 are the deck, with a seam every 8 columns and a dither
        // level of noise / 24 (0..10). Row 4 is the underside.
        fillBox (s, 0, 0, 32, 1, cell (top, 3));

        for (int y = 1; y < 4; ++y)
            for (int x = 0; x < 32; ++x)
                s.set (x, y, x % 8 == 7 ? cell (accent, 1) : cell (top, bayerOn (x, y, t.noise (x, y, 4) / 24) ? 1 : 2));

        fillBox (s, 0, 4, 32, 1, cell (accent, 0));

        // The posts sit 16 apart, so they stay evenly spaced when the 32-pixel tile repeats.
        for (const int post : { 3, 19 })
            fillBox (s, post, 5, 2, 3, cell (accent, 2));

        return s;
    }

    Sprite hangingTile (const TerrainStyle& style, uint32_t seed, bool vines)
    {
        Sprite s (32, 12);
        const Tile t { style, seed, 32, 0 };
        // Rock fills rows 0..5 as if 12 rows deep and row 6 is the lower edge. Rows 7..11 hold the
        // vines or spikes.
        paintFill (s, t, 0, 6, 12);
        fillBox (s, 0, 6, 32, 1, cell (accent, 1));

        for (int x = 0; x < 32; ++x)
        {
            const int h = t.column (x, 0x31u);

            if (vines)
            {
                if (h > 170)
                    fillBox (s, x, 7, 1, 1 + (h - 170) / 18, cell (style.glow != 0 ? glow : top, 2));
            }
            else
            {
                // Spikes of rock or ice: wide at the root, a pixel at the tip.
                const int length = h / 52;
                s.set (x, 7, cell (body, 1));

                // A column draws its spike from row 8 only when both neighbours have at least the
                // same length. With lengths 2, 4, 3 the middle column draws nothing; with 3, 1, 2
                // it draws one pixel.
                if (t.column (x - 1, 0x31u) / 52 >= length && t.column (x + 1, 0x31u) / 52 >= length)
                    fillBox (s, x, 8, 1, length, cell (body, 2));
            }
        }

        return s;
    }

    Sprite blockTile (const TerrainStyle& style, uint32_t seed, bool marked)
    {
        Sprite s = fillTile (style, seed, 16, 16);
        // Bevel: a light top row and left column, with ink on the right column and bottom row.
        fillBox (s, 0, 0, 16, 1, cell (top, 3));
        fillBox (s, 0, 1, 1, 15, cell (body, 3));
        fillBox (s, 15, 1, 1, 15, cell (ink, 0));
        fillBox (s, 0, 15, 16, 1, cell (ink, 0));

        if (marked)
        {
            // An 8-pixel accent disc with a 4-pixel centre, in glow, or in top when the style has
            // no glow colour.
            fillOval (s, 4, 4, 8, 8, cell (accent, 2));
            fillOval (s, 6, 6, 4, 4, cell (style.glow != 0 ? glow : top, 3));
        }

        return s;
    }
} // namespace

std::vector<Ramp> terrainRamps (int worldId)
{
    const auto& style = worldStyle (worldId).terrain;
    const auto ramp = [] (uint32_t rgb) { return makeRamp (world::opaqueColour (rgb)); };
    // Five ramps in Part order, so Part p uses entry p - 1. The glow ramp repeats the accent
    // colour when the style's glow is 0, and ink takes the catalogue's colour 6.
    return { ramp (style.top), ramp (style.body), ramp (style.accent), ramp (style.glow != 0 ? style.glow : style.accent),
             ramp (world::catalogEntry (worldId).colours[6]) };
}

std::vector<TileArt> paintTerrainTiles (int worldId)
{
    using world::TerrainRole;
    const auto& style = worldStyle (worldId).terrain;
    std::vector<TileArt> tiles;

    const auto add = [&] (const juce::String& name, Sprite sprite, TerrainRole role, bool tileable, bool capLeft, bool capRight)
    {
        // The two zeros fill the frame's px and py. The three flags after the role are tileable,
        // capLeft and capRight.
        tiles.push_back ({ { "terrain_" + name, std::move (sprite), 0, 0 }, role, tileable, capLeft, capRight });
    };

    // Each seed depends on the world and the full frame name, so the numbered variants and each
    // world get their own noise.
    const auto seed = [worldId] (const juce::String& name) { return assetSeed (worldId, "terrain_" + name); };

    for (int i = 0; i < 3; ++i)
        add ("ground_top_" + juce::String (i), groundTile (style, seed ("ground_top_" + juce::String (i)), 32, 16, true).sprite,
             TerrainRole::ground_top, true, false, false);

    for (int i = 0; i < 3; ++i)
        add ("ground_fill_" + juce::String (i), fillTile (style, seed ("ground_fill_" + juce::String (i)), 32, 32),
             TerrainRole::ground_fill, true, false, false);

    // Ledges are 16-pixel ground tops that do not wrap. capEnd trims each on its own side, and
    // only that side is flagged as capped.
    for (const bool left : { true, false })
    {
        const juce::String name = left ? "ledge_left" : "ledge_right";
        auto [sprite, lip] = groundTile (style, seed (name), 16, 16, false);
        capEnd (sprite, lip, left);
        add (name, std::move (sprite), left ? TerrainRole::ledge_left : TerrainRole::ledge_right, false, left, ! left);
    }

    add ("platform", platformTile (style, seed ("platform"), 48, true), TerrainRole::platform, false, true, true);
    add ("platform_span", platformTile (style, seed ("platform_span"), 32, false), TerrainRole::platform, true, false, false);
    add ("pillar", pillarTile (style, seed ("pillar")), TerrainRole::pillar, true, false, false);
    add ("bridge", bridgeTile (style, seed ("bridge")), TerrainRole::bridge, true, false, false);
    add ("hanging", hangingTile (style, seed ("hanging"), false), TerrainRole::hanging, true, false, false);
    add ("hanging_overgrown", hangingTile (style, seed ("hanging_overgrown"), true), TerrainRole::hanging, true, false, false);
    add ("block", blockTile (style, seed ("block"), false), TerrainRole::block, false, false, false);
    add ("block_marked", blockTile (style, seed ("block_marked"), true), TerrainRole::block, false, false, false);
    return tiles;
}
} // namespace plinkton::worldauthor
