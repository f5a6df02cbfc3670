// The terrain strip: the world's whole terrain loop, with its ground-layer props, painted once into
// a transparent picture as wide as the route and as high as the world picture. Column x is route
// position x, row y is screen row y. A segment that crosses the loop's seam is painted at both ends.

#include "world/scene/RendererDetail.h"
#include "world/scene/WorldRenderer.h"

#include <algorithm>
#include <vector>

namespace plinkton::world
{
namespace
{
    using detail::pixelOf;
    using detail::validFrame;

    // Every painter fills down to this row, and a band row clamped to it means no underside at
    // all.
    constexpr int stripHeight = 240;

    // a + (b - a) x k / 256 in each of the four channels, rounded down; k in 0..256.
    uint32_t lerp (uint32_t a, uint32_t b, int k) noexcept
    {
        uint32_t result = 0;

        for (int shift = 0; shift < 32; shift += 8)
        {
            const auto ca = static_cast<int> ((a >> shift) & 0xFFu);
            const auto cb = static_cast<int> ((b >> shift) & 0xFFu);
            // The difference may be negative, and the shift then rounds toward minus infinity; k =
            // 112 from 0 to 255 gives (255 x 112) >> 8 = 111.
            result |= static_cast<uint32_t> (ca + (((cb - ca) * k) >> 8)) << shift;
        }

        return result;
    }

    // The colour with red, green and blue multiplied by f / 256 and kept within its alpha.
    uint32_t scale (uint32_t c, int f) noexcept
    {
        const auto a = alphaOf (c);
        // Capping each channel at alpha keeps a premultiplied colour valid; alpha itself is
        // unchanged. Factor 200 turns a channel of 200 into 156.
        const auto times = [a, f] (uint32_t channel) { return std::min (a, channel * static_cast<uint32_t> (f) / 256u); };
        return packArgb (a, times (redOf (c)), times (greenOf (c)), times (blueOf (c)));
    }

    uint32_t half (uint32_t c) noexcept { return scale (c, 128); }

    // Each of the four channels a quarter of the way to 255.
    uint32_t lighten (uint32_t c) noexcept
    {
        // A channel of 0 becomes 63, 200 becomes 213, and 255 stays 255.
        const auto up = [] (uint32_t channel) { return channel + (255 - channel) / 4; };
        return packArgb (up (alphaOf (c)), up (redOf (c)), up (greenOf (c)), up (blueOf (c)));
    }

    // Division rounding toward minus infinity, so that a centred tile keeps its place in every copy
    // of a segment, on either side of the seam.
    constexpr int floorHalf (int v) noexcept { return v >= 0 ? v / 2 : -((1 - v) / 2); }

    // Painting one strip: the set-up values, the per-piece caches and the painters of each kind.
    class StripPainter
    {
    public:
        StripPainter (const PreparedWorld& w, const WorldKit& k, const WorldRenderer& renderer, const PixelView& strip, const PixelView& atlas)
            : world (w), kit (k), colours (renderer.colours), waterColour (renderer.waterColour), W (renderer.stripWidth),
              dst (strip), src (atlas), pieces (k.terrain.size())
        {
            // The band row is where water or chasm fill starts under platforms, bridges and gaps.
            bandRow = std::clamp (pixelOf (world.chasmFloor), 0, stripHeight);
            shadow = half (colours.darkest);

            for (int i = 0; i < static_cast<int> (kit.terrain.size()); ++i)
                if (kit.terrain[static_cast<size_t> (i)].role == TerrainRole::ground_top && pieceFrame (i) != nullptr)
                    deckList.push_back (i);

            fillFrame = firstFrameOfRole (TerrainRole::ground_fill);
            hangingFrame = firstFrameOfRole (TerrainRole::hanging);
            leftLedge = firstFrameOfRole (TerrainRole::ledge_left);
            rightLedge = firstFrameOfRole (TerrainRole::ledge_right);

            const auto fillSource = fillFrame != nullptr ? detail::medianOpaqueColour (src, *fillFrame, colours.darkest) : colours.darkest;
            const auto high = std::max ({ redOf (fillSource), greenOf (fillSource), blueOf (fillSource) });
            // A fill is light when it is bright and either grey or low in saturation. Light fills
            // keep 200/256 of their colour and get a white accent; other fills drop to 104/256 and
            // take the median colour as accent.
            const bool lightFill = perceivedBrightness (fillSource) >= 0.62f && (high == 0 || saturation (fillSource) <= 0.3f);
            const int factor = lightFill ? 200 : 104;
            fillBody = scale (fillSource, factor);
            deepFill = scale (fillBody, lightFill ? 232 : 128);
            fillAccent = lightFill ? 0xffffffffu : colours.median;
            fillTint = Tint { factor, factor, factor, 0, 0 };

            // Water glows only when there is a water colour and some water-placed ambient loop is
            // a glowing liquid.
            glowing = waterColour != 0
                && std::any_of (kit.ambient.begin(), kit.ambient.end(), [] (const KitAmbient& ambient)
                                { return ambient.placement == Placement::water && detail::isGlowingLiquid (ambient); });
        }

        void paint()
        {
            // Undersides are painted for every segment first, so the terrain painted afterwards
            // covers their edges.
            for (const auto& segment : world.segments)
                if (segment.kind == SegmentKind::platform || segment.kind == SegmentKind::bridge || segment.kind == SegmentKind::gap)
                    paintSegment (segment, &StripPainter::underside);

            for (const auto& segment : world.segments)
            {
                switch (segment.kind)
                {
                    case SegmentKind::ground: paintSegment (segment, &StripPainter::ground); break;
                    case SegmentKind::platform: paintSegment (segment, &StripPainter::platform); break;
                    case SegmentKind::bridge: paintSegment (segment, &StripPainter::bridge); break;
                    case SegmentKind::pillar: paintSegment (segment, &StripPainter::pillar); break;
                    // A gap has only its underside.
                    case SegmentKind::gap: break;
                }
            }

            // Props are baked last, over the terrain, and only when the atlas can be read.
            if (src.usable())
                for (const auto& prop : world.props)
                    bakeProp (prop);
        }

    private:
        // What a painter reads of the current segment, in whole pixels.
        struct Current
        {
            const TerrainSegment* segment = nullptr;
            int x0 = 0, x1 = 0, top = 0, depth = 0;
        };

        // The analysis of one kit terrain piece, made on first use.
        struct PieceCache
        {
            // -1 means the rows have not been measured yet.
            int lipRows = -1;
            // 0 means not measured yet, so a body colour that halves to 0 is measured again on
            // each call.
            uint32_t body = 0;
        };

        using Painter = void (StripPainter::*) (int shift);

        // Runs a painter at shift 0, then again one loop to the left or right for a segment that
        // crosses the seam.
        void paintSegment (const TerrainSegment& segment, Painter painter)
        {
            current.segment = &segment;
            current.x0 = pixelOf (segment.x);
            current.x1 = pixelOf (segment.x + segment.width);
            current.top = pixelOf (segment.top);
            current.depth = pixelOf (segment.depth);

            // Segments less than one pixel wide paint nothing.
            if (current.x1 <= current.x0)
                return;

            (this->*painter) (0);

            // A segment running past the right end is painted again W to the left; one starting
            // left of 0 is painted again W to the right. With W = 1000, pixels 980 to 1030 also
            // show at -20 to 30.
            if (W < current.x1)
                (this->*painter) (-W);

            if (current.x0 < 0)
                (this->*painter) (W);
        }

        // ---- Terrain pieces ----

        const FrameRect* pieceFrame (int piece) const
        {
            // A null frame sends every painter to its flat-colour fallback.
            if (! src.usable() || piece < 0 || piece >= static_cast<int> (kit.terrain.size()))
                return nullptr;

            return validFrame (kit, kit.terrain[static_cast<size_t> (piece)].frame);
        }

        const FrameRect* firstFrameOfRole (TerrainRole role) const
        {
            for (int i = 0; i < static_cast<int> (kit.terrain.size()); ++i)
                if (kit.terrain[static_cast<size_t> (i)].role == role)
                    if (const auto* frame = pieceFrame (i))
                        return frame;

            return nullptr;
        }

        // The number of top rows of a piece's picture that are not yet solid: rows under 85% covered.
        int lipRows (int piece)
        {
            const auto* frame = pieceFrame (piece);

            if (frame == nullptr)
                return 0;

            auto& cache = pieces[static_cast<size_t> (piece)];

            if (cache.lipRows < 0)
            {
                cache.lipRows = frame->h;

                for (int r = 0; r < frame->h; ++r)
                {
                    // This is integer arithmetic for covered / w >= 85%: a 20-pixel-wide piece
                    // needs 17 covered columns. A piece with no such row counts all its rows as
                    // lip.
                    if (17 * frame->w <= 20 * coveredColumns (*frame, frame->y + r))
                    {
                        cache.lipRows = r;
                        break;
                    }
                }
            }

            return cache.lipRows;
        }

        int coveredColumns (const FrameRect& frame, int y) const
        {
            if (y < 0 || y >= src.height)
                return 0;

            int count = 0;

            // Only the part of the frame inside the atlas is counted, and a pixel counts when its
            // alpha is at least 128.
            for (int x = std::max (frame.x, 0), end = detail::endWithin (frame.x, frame.w, src.width); x < end; ++x)
                count += alphaOf (src.at (x, y)) >= 128 ? 1 : 0;

            return count;
        }

        // Half the middle colour of a piece's picture: the colour of its solid body.
        uint32_t bodyColour (int piece)
        {
            const auto* frame = pieceFrame (piece);

            // Without a picture, the body falls back to half the darkest colour.
            if (frame == nullptr)
                return shadow;

            auto& cache = pieces[static_cast<size_t> (piece)];

            if (cache.body == 0)
                cache.body = half (detail::medianOpaqueColour (src, *frame, colours.darkest));

            return cache.body;
        }

        // ---- Drawing ----

        void fill (int x, int y, int w, int h, uint32_t colour) const { fillRect (dst, x, y, w, h, colour); }

        // Rows [y, bottom) of columns [a, b).
        void fillRows (int a, int b, int y, int bottom, uint32_t colour) const { fill (a, y, b - a, bottom - y, colour); }

        void sprite (const FrameRect& frame, int x, int y, bool flip = false, const Tint& tint = {}) const
        {
            blit (dst, src, frame.x, frame.y, frame.w, frame.h, x, y, flip, tint);
        }

        // Tiles of the frame along [a, b) at row y, every second one mirrored; a mirrored tile cut
        // short shows the frame's right end, so it continues the tile before it without a seam.
        void deckRun (const FrameRect& frame, int a, int b, int y) const
        {
            // A 40-pixel run of a 16-pixel tile gives a plain tile, a mirrored tile and then the
            // left 8 columns of a plain one.
            for (int column = a, i = 0; column < b; column += frame.w, ++i)
            {
                const int tileWidth = std::min (b - column, frame.w);
                const bool mirrored = (i & 1) != 0;
                const int sx = mirrored ? frame.x + frame.w - tileWidth : frame.x;
                blit (dst, src, sx, frame.y, tileWidth, frame.h, column, y, mirrored, {});
            }
        }

        // Tiles of the frame over [a, b) x [y, bottom), mirrored in a checkerboard; cut tiles take
        // their pixels from the frame's top-left corner.
        void grid (const FrameRect& frame, int a, int b, int y, int bottom, const Tint& tint = {}) const
        {
            for (int row = y, r = 0; row < bottom; row += frame.h, ++r)
            {
                const int tileHeight = std::min (bottom - row, frame.h);

                for (int column = a, c = 0; column < b; column += frame.w, ++c)
                    blit (dst, src, frame.x, frame.y, std::min (b - column, frame.w), tileHeight, column, row, ((r + c) & 1) != 0, tint);
            }
        }

        // ---- Painters ----

        // Water or the chasm fill from the band row down, under platforms, bridges and gaps.
        void underside (int shift)
        {
            if (bandRow >= stripHeight)
                return;

            const int a = current.x0 + shift, b = current.x1 + shift, y = bandRow;
            const auto row = [&] (int at, uint32_t colour) { fill (a, at, b - a, 1, colour); };
            const auto dithered = [&] (int at, int rows, uint32_t colour, int level)
            { fillRectDithered (dst, a, at, b - a, rows, colour, level); };

            if (waterColour == 0)
            {
                // Without water the band is deepFill, overlaid with tinted fill tiles when there
                // are any. Its top two rows are blended 112/256 and 56/256 toward the accent.
                fillRows (a, b, y, stripHeight, deepFill);

                if (fillFrame != nullptr)
                    grid (*fillFrame, a, b, y, stripHeight, fillTint);

                row (y, lerp (fillBody, fillAccent, 112));
                row (y + 1, lerp (fillBody, fillAccent, 56));
                return;
            }

            const auto w = waterColour;
            // Glowing water keeps more of its colour in the dark body (160/256 against 150/256)
            // and gets brighter surface rows.
            const auto dark = scale (w, glowing ? 160 : 150);
            fillRows (a, b, y, stripHeight, dark);

            if (glowing)
            {
                row (y, lerp (dark, w, 240));
                row (y + 1, lerp (dark, w, 200));
                dithered (y + 2, 1, lerp (dark, w, 160), 8);
                // This dithered block runs from y + 4 for 236 - y rows, which ends exactly at the
                // strip's bottom row.
                dithered (y + 4, std::max (0, 236 - y), lerp (dark, w, 80), 2);
            }
            else
            {
                row (y, lerp (dark, w, 176));
                row (y + 1, lerp (dark, w, 96));
                dithered (y + 3, 1, lerp (dark, w, 128), 4);
            }
        }

        void ground (int shift)
        {
            const auto& segment = *current.segment;
            const int x0 = current.x0 + shift, x1 = current.x1 + shift, top = current.top;
            const auto* T = pieceFrame (segment.piece);
            const auto* F = pieceFrame (segment.supportPiece);
            const auto* L = pieceFrame (segment.ledgeLeft);
            const auto* R = pieceFrame (segment.ledgeRight);

            const int topH = T != nullptr ? T->h : 4;
            // The body fill starts below the deck's lip rows, so it does not show through the
            // transparent top of the deck picture.
            const int solidTop = top + (T != nullptr ? lipRows (segment.piece) : 0);
            const auto body = bodyColour (segment.supportPiece);

            fillRows (x0, x1, solidTop, stripHeight, body);

            if (F != nullptr)
            {
                // The support tiles start under the deck, or under the 4-row flat top when there
                // is no deck, and are drawn only when at least one row is left.
                if (top + topH <= stripHeight - 1)
                    grid (*F, x0, x1, top + topH, stripHeight);
            }
            else
            {
                fillRows (x0, x1, top + topH, stripHeight, colours.darkest);
            }

            if (T != nullptr)
            {
                deckRun (*T, x0, x1, top);
            }
            else
            {
                // Without a deck piece, the ground gets a 4-row median top whose first row is
                // lightened.
                fill (x0, top, x1 - x0, 4, colours.median);
                fill (x0, top, x1 - x0, 1, lighten (colours.median));
            }

            // A step down to lower ground, a pillar or a gap shows a dark wall down to the lower top.
            const auto edge = scale (body, 176);

            // The neighbour column is taken unshifted, since lowerNeighbourTop wraps it into the
            // route itself. If the left neighbour's top is row 120 and solidTop is 100, a 2-pixel
            // wall fills rows 100 to 119.
            if (L == nullptr)
                if (const int lower = lowerNeighbourTop (current.x0 - 1); lower > solidTop)
                    fill (x0, solidTop, 2, lower - solidTop, edge);

            if (R == nullptr)
                if (const int lower = lowerNeighbourTop (current.x1); lower > solidTop)
                    fill (x1 - 2, solidTop, 2, lower - solidTop, edge);

            if (L != nullptr)
                sprite (*L, x0, top);

            if (R != nullptr)
                sprite (*R, x1 - R->w, top);
        }

        // The highest top of the ground and pillars that cover the column, taken round the loop, or
        // the band row where none does.
        int lowerNeighbourTop (int column) const
        {
            // a is the column wrapped into [0, W). Testing a + W as well catches ground that runs
            // past the right end of the route.
            const int a = ((column % W) + W) % W;
            int top = bandRow;

            for (const auto& other : world.segments)
            {
                if (other.kind != SegmentKind::ground && other.kind != SegmentKind::pillar)
                    continue;

                const int g0 = pixelOf (other.x), g1 = pixelOf (other.x + other.width);
                const auto covers = [g0, g1] (int x) { return g0 <= x && x < g1; };

                if (covers (a) || covers (a + W))
                    top = std::min (top, pixelOf (other.top));
            }

            return top;
        }

        void platform (int shift)
        {
            const auto& segment = *current.segment;
            const int x0 = current.x0 + shift, x1 = current.x1 + shift, top = current.top;
            const int bottom = top + current.depth;
            const auto* T = pieceFrame (segment.piece);
            const auto* F = pieceFrame (segment.supportPiece);

            if (T == nullptr)
            {
                // Without a deck piece, a platform is a darkest block at least 4 rows deep with a
                // 2-row median top.
                fill (x0, top, x1 - x0, std::max (current.depth, 4), colours.darkest);
                fill (x0, top, x1 - x0, 2, colours.median);
                return;
            }

            int deckBottom = 0, c0 = x0, c1 = x1;

            // A platform wider than one and a half tiles is tiled, so a 32-pixel tile needs more
            // than 48 pixels. A narrower platform gets one centred tile, and c0 and c1 shrink its
            // support to that tile.
            if (x1 - x0 > T->w + T->w / 2)
            {
                const FrameRect* end = nullptr;

                if (deckList.empty())
                {
                    deckRun (*T, x0, x1, top);

                    if (const auto* L = pieceFrame (segment.ledgeLeft))
                        sprite (*L, x0, top);

                    end = pieceFrame (segment.ledgeRight);
                    deckBottom = top + T->h;
                }
                else
                {
                    // With ground-top decks in the kit, each platform uses one chosen by its id,
                    // with the kit's first ledge pieces at both ends. The lip rows are filled with
                    // the deck's body colour.
                    const int deck = deckList[segment.id % deckList.size()];
                    const auto& D = *pieceFrame (deck);
                    fillRows (x0, x1, top + lipRows (deck), top + D.h, bodyColour (deck));
                    deckRun (D, x0, x1, top);

                    if (leftLedge != nullptr)
                        sprite (*leftLedge, x0, top);

                    end = rightLedge;
                    deckBottom = top + D.h;
                }

                if (end != nullptr)
                    sprite (*end, x1 - end->w, top);
            }
            else
            {
                c0 = floorHalf (x0 + x1) - T->w / 2;
                c1 = c0 + T->w;
                sprite (*T, c0, top);
                deckBottom = top + T->h;
            }

            // If the deck already reaches the platform's depth, no support is drawn, only a
            // hanging piece centred under the deck.
            if (deckBottom >= bottom)
            {
                if (hangingFrame != nullptr)
                    sprite (*hangingFrame, floorHalf (x0 + x1) - hangingFrame->w / 2, deckBottom);

                return;
            }

            // Otherwise the support body fills from the deck down to the platform's bottom, with
            // support tiles over it when the support has a picture.
            fillRows (c0, c1, deckBottom, bottom, bodyColour (segment.supportPiece));

            if (F != nullptr)
                grid (*F, c0, c1, deckBottom, bottom);
        }

        void bridge (int shift)
        {
            const auto& segment = *current.segment;
            const int x0 = current.x0 + shift, x1 = current.x1 + shift, top = current.top;

            if (const auto* T = pieceFrame (segment.piece))
            {
                deckRun (*T, x0, x1, top);
            }
            else
            {
                // Without a deck piece, a bridge is 3 rows halfway between darkest and median,
                // with a median top row.
                fill (x0, top, x1 - x0, 3, lerp (colours.darkest, colours.median, 128));
                fill (x0, top, x1 - x0, 1, colours.median);
            }

            if (const auto* L = pieceFrame (segment.ledgeLeft))
                sprite (*L, x0, top);

            if (const auto* R = pieceFrame (segment.ledgeRight))
                sprite (*R, x1 - R->w, top);
        }

        void pillar (int shift)
        {
            const auto& segment = *current.segment;
            const int x0 = current.x0 + shift, x1 = current.x1 + shift, top = current.top;
            // A depth under one pixel makes the pillar reach the strip's bottom.
            const int bottom = current.depth < 1 ? stripHeight : top + current.depth;

            int piece = segment.piece;
            const auto* Q = pieceFrame (piece);

            // The support piece stands in when the pillar's own piece has no picture.
            if (Q == nullptr)
            {
                piece = segment.supportPiece;
                Q = pieceFrame (piece);
            }

            if (Q == nullptr)
            {
                // With neither picture, the pillar is a flat colour a quarter of the way from
                // darkest to median.
                fillRows (x0, x1, top, bottom, lerp (colours.darkest, colours.median, 64));
                return;
            }

            const int solidTop = top + lipRows (piece);
            const auto body = bodyColour (piece);

            // A piece as wide as the pillar or wider is stacked as one centred, unmirrored column
            // of tiles cut at the bottom. A narrower piece is tiled across in a checkerboard.
            if (Q->w >= x1 - x0)
            {
                const int c = floorHalf (x0 + x1) - Q->w / 2;

                if (solidTop < bottom)
                    fillRows (c, c + Q->w, solidTop, bottom, body);

                for (int row = top; row < bottom; row += Q->h)
                    blit (dst, src, Q->x, Q->y, Q->w, std::min (bottom - row, Q->h), c, row, false, {});

                return;
            }

            if (solidTop < bottom)
                fillRows (x0, x1, solidTop, bottom, body);

            grid (*Q, x0, x1, top, bottom);
        }

        // A ground-layer prop baked into the strip, again at the far end when it crosses the seam.
        void bakeProp (const PropInstance& prop)
        {
            // Only non-ambient ground props with a valid kit prop are baked.
            if (prop.layer != PropLayer::ground || prop.ambient || prop.kitProp < 0 || prop.kitProp >= static_cast<int> (kit.props.size()))
                return;

            const auto* frame = validFrame (kit, kit.props[static_cast<size_t> (prop.kitProp)].frame);

            if (frame == nullptr)
                return;

            Tint tint;

            if (prop.tint != 0 && ! kit.palette.empty())
            {
                tint.mix = 52;
                // prop.tint counts from 1 and wraps round the palette: with 5 colours, tint 7
                // takes palette index 1.
                tint.colour = makeOpaque (kit.palette[static_cast<size_t> ((prop.tint - 1) % static_cast<int> (kit.palette.size()))].getARGB());
            }

            const int x = pixelOf (prop.x);
            // Mirroring keeps the anchor at x: a 16-pixel picture with px = 4 at x = 100 starts at
            // 96 unmirrored and at 89 mirrored, where the anchor's flipped column 11 lands on 100.
            const int left = prop.mirror ? x + frame->px + 1 - frame->w : x - frame->px;
            const int row = pixelOf (prop.y) - frame->py;
            sprite (*frame, left, row, prop.mirror, tint);

            if (left + frame->w > W)
                sprite (*frame, left - W, row, prop.mirror, tint);

            if (left < 0)
                sprite (*frame, left + W, row, prop.mirror, tint);
        }

        const PreparedWorld& world;
        const WorldKit& kit;
        const WorldRenderer::DerivedColours& colours;
        const uint32_t waterColour;
        // W is the strip width in pixels, one loop of the route.
        const int W;
        const PixelView dst;
        const PixelView src;

        int bandRow = stripHeight;
        uint32_t shadow = 0;
        std::vector<int> deckList; // ground_top pieces with a picture, in kit order
        const FrameRect* fillFrame = nullptr;
        const FrameRect* hangingFrame = nullptr;
        const FrameRect* leftLedge = nullptr;
        const FrameRect* rightLedge = nullptr;
        uint32_t fillBody = 0;
        uint32_t deepFill = 0;
        uint32_t fillAccent = 0;
        Tint fillTint;
        bool glowing = false;

        // This vector is sized in the constructor, so lipRows and bodyColour index it with any
        // piece that pieceFrame accepts.
        std::vector<PieceCache> pieces; // one per kit terrain piece
        // paintSegment sets this before each painter runs.
        Current current;
    };
} // namespace

void WorldRenderer::buildStrip (const PreparedWorld& world, const WorldKit& kit)
{
    const detail::ImagePixels stripPixels (strip, juce::Image::BitmapData::readWrite);
    const detail::ImagePixels atlasPixels (atlasArgb, juce::Image::BitmapData::readOnly);
    // The painter is built and run in one statement, while both pixel holders are alive.
    StripPainter (world, kit, *this, stripPixels.view(), atlasPixels.view()).paint();
}
} // namespace plinkton::world
