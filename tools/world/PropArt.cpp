/*
 * Paints a world's props procedurally and packages them with placement data. paintProps reads the
 * world's catalogue row for four prop-idea names and its style for the landmark and flora looks,
 * then calls one painter per prop. Each painter builds a Sprite of a fixed size from boxes, ovals,
 * lines and seeded noise and, except the silhouettes, passes it through finished. Pixels are
 * written as cell (ramp, step) values whose ramp is a Part, so the Part numbering must match the
 * ramp list that propRamps builds from the same catalogue row. Seeds come from the world id and
 * each prop's frame name, so repeated runs paint the same art.
 */
#include "PropArt.h"

#include "WorldStyles.h"

#include "world/kit/WorldCatalog.h"

#include <algorithm>

namespace plinkton::worldauthor
{
namespace
{
    // The palette's ramps, in the order of the catalogue's colours.
    enum Part { deep = 1, bright, accent, wood, mid, pale, ink, sky };

    using world::Placement;
    using world::PropSize;

    // Outline, clean-up and light: the finish every prop gets.
    Sprite finished (Sprite s)
    {
        removeOrphans (s);
        shadeFromTopLeft (s);
        // The outline is drawn last, in the ink ramp, the same ramp the lamp posts, doors and
        // slits below are painted in.
        addSelectiveOutline (s, ink);
        return s;
    }

    // A mottled oval: the base shade with darker blotches from the noise.
    void mottledOval (Sprite& s, uint32_t seed, int x, int y, int w, int h, int ramp)
    {
        // The oval is first painted into a blank scratch sprite of the same size, and its non-zero
        // cells then serve as a mask: the shape comes from fillOval, while each covered pixel's
        // colour is chosen afresh below.
        Sprite blob (s.w, s.h);
        fillOval (blob, x, y, w, h, cell (ramp, 2));

        // Only masked pixels are written, so earlier ovals stay untouched outside this one and
        // overlapping ovals layer in call order. The noise depends only on seed and position, so
        // two ovals painted with the same seed mottle their overlap identically and show no seam.
        // A pixel gets step 1 where the noise exceeds 170 and the Bayer test passes, else step 2.
        for (int cy = 0; cy < s.h; ++cy)
            for (int cx = 0; cx < s.w; ++cx)
                if (blob.at (cx, cy) != 0)
                    s.set (cx, cy, cell (ramp, valueNoise (seed, cx, cy, 4) > 170 && bayerOn (cx, cy, 8) ? 1 : 2));
    }

    Sprite boulder (uint32_t seed, int w, int h)
    {
        Sprite s (w, h);
        // The oval starts at row 2 and is 2h - 2 tall, so its centre lies near row h and the
        // sprite shows only its upper half, a dome cut flat by the bottom edge; for 30 x 20 the
        // oval spans rows 2 to 39.
        mottledOval (s, seed, 0, 2, w, h * 2 - 2, mid);
        fillBox (s, 0, h, w, h, 0);
        // The crack runs in step 0 of the mid ramp; for 30 x 20 it goes from (10, 6) to (15, 18).
        drawLine (s, w / 3, h / 3, w / 2, h - 2, cell (mid, 0));
        return finished (std::move (s));
    }

    Sprite bush (uint32_t seed, int w, int h, int ramp, bool berries)
    {
        Sprite s (w, h);
        // The two side ovals are each just over half the width and overlap by four columns around
        // the centre (columns 9 to 12 for w = 22); a narrower third oval from the top row crowns
        // them, and all three share the seed so the mottling runs on across them.
        mottledOval (s, seed, 0, h / 3, w / 2 + 2, h - h / 3, ramp);
        mottledOval (s, seed, w / 2 - 2, h / 3, w / 2 + 2, h - h / 3, ramp);
        mottledOval (s, seed, w / 5, 0, w * 3 / 5, h - 1, ramp);

        // Four single berry pixels, placed by noise sampled at (i, 7) and (i, 9) and scaled by n /
        // 256 into the middle three fifths of the width and into the band starting at h / 4 and
        // spanning h / 2 rows.
        if (berries)
            for (int i = 0; i < 4; ++i)
                s.set (w / 5 + (valueNoise (seed, i, 7, 1) * w * 3 / 5) / 256, h / 4 + (valueNoise (seed, i, 9, 1) * h / 2) / 256, cell (accent, 3));

        return finished (std::move (s));
    }

    Sprite tree (uint32_t seed, int w, int h)
    {
        Sprite s (w, h);
        // A trunk five pixels wide from the middle row to the bottom; for 32 x 46 it covers
        // columns 14 to 18 and rows 23 to 45, and a two-pixel branch leaves it two thirds of the
        // way down towards the left.
        fillBox (s, w / 2 - 2, h / 2, 5, h / 2, cell (wood, 2));
        drawLine (s, w / 2, h * 2 / 3, w / 4, h / 2, cell (wood, 2), 2);
        mottledOval (s, seed, 0, h / 5, w / 2 + 4, h / 2, deep);
        mottledOval (s, seed, w / 2 - 4, h / 5, w / 2 + 4, h / 2, deep);
        // The bright crown is painted over the two deep ones with the seed XORed with 7, so its
        // blotches fall differently from theirs.
        mottledOval (s, seed ^ 7u, w / 6, 0, w * 2 / 3, h / 2, bright);
        return finished (std::move (s));
    }

    // A bare tree: a trunk forking into crooked branches and twigs.
    Sprite bareTree (uint32_t seed, int w, int h)
    {
        Sprite s (w, h);
        fillBox (s, w / 2 - 2, h / 2, 4, h / 2, cell (wood, 2));
        drawLine (s, w / 2, h / 2, w / 2 - 1, h / 5, cell (wood, 2), 2);

        for (int i = 0; i < 5; ++i)
        {
            // Branches start a tenth of the height apart going down from h / 5 and alternate left
            // for even i and right for odd i; for 32 x 46 they leave the trunk at rows 9, 13, 18,
            // 22 and 27.
            const int fromY = h / 5 + i * h / 10;
            const int side = i % 2 == 0 ? -1 : 1;
            // Reach is w / 4 plus noise times w / 4 over 256, and the tip rises 4 rows plus noise
            // times 6 over 256 above the start.
            const int reach = w / 4 + (valueNoise (seed, i, 0, 1) * (w / 4)) / 256;
            const int toX = w / 2 + side * reach, toY = fromY - 4 - (valueNoise (seed, i, 1, 1) * 6) / 256;
            // The two highest branches are two pixels thick and the rest one; each ends in a
            // step-1 twig 3 columns further out and 4 rows higher.
            drawLine (s, w / 2, fromY, toX, toY, cell (wood, 2), i < 2 ? 2 : 1);
            drawLine (s, toX, toY, toX + side * 3, toY - 4, cell (wood, 1));
        }

        return finished (std::move (s));
    }

    // A cluster of pointed shards of two colours rising from one base.
    Sprite shards (uint32_t seed, int w, int h)
    {
        Sprite s (w, h);
        const int count = 5;

        for (int i = 0; i < count; ++i)
        {
            // Bases spread evenly from column 4 towards w - 4; for w = 32 they sit at 4, 10, 16,
            // 22 and 28.
            const int cx = 4 + i * (w - 8) / (count - 1);
            // The middle shard (i = 2) is full height and widest, with half-width 5; the others
            // are a third of the height plus noise times h / 2 over 256.
            const int height = (i == count / 2 ? h : h / 3 + (valueNoise (seed, i, 0, 1) * (h / 2)) / 256);
            // Lean runs from -4 for the first shard to 4 for the last; it applies in full at the
            // tip and fades to nothing at the base, so the outer shards splay outwards.
            const int lean = (i - count / 2) * 2;
            const int half = i == count / 2 ? 5 : 3;

            for (int y = h - height; y < h; ++y)
            {
                const int along = y - (h - height);
                // Half-width grows linearly from 0 at the tip to `half` at half the shard's height
                // and is capped at `half` below that; max (1, ...) keeps very short shards from
                // dividing by zero. For height 20 and half 3, five rows down it is 3 * 5 / 10 = 1.
                const int hw = std::max (0, half * along / std::max (1, height / 2));
                const int x = cx + lean * (height - along) / std::max (1, height);
                // Even-numbered shards are bright and odd ones pale, giving the cluster its two
                // colours.
                fillBox (s, x - std::min (hw, half), y, 2 * std::min (hw, half) + 1, 1, cell (i % 2 == 0 ? bright : pale, 2));
            }
        }

        return finished (std::move (s));
    }

    // A post with two crossbars, insulators and a lamp: the tall thing of worlds where nothing grows.
    Sprite pylon (int w, int h)
    {
        Sprite s (w, h);
        // A post 3 wide from row 6 to the bottom, standing on a 9-wide foot in the bottom three
        // rows.
        fillBox (s, w / 2 - 1, 6, 3, h - 6, cell (mid, 1));
        fillBox (s, w / 2 - 4, h - 3, 9, 3, cell (mid, 1));

        // Crossbars sit at the fixed rows 10 and 18, inset 4 from each side, each with an
        // insulator pixel above both ends.
        for (const int y : { 10, 18 })
        {
            fillBox (s, 4, y, w - 8, 2, cell (mid, 2));
            s.set (5, y - 1, cell (accent, 3));
            s.set (w - 6, y - 1, cell (accent, 3));
        }

        // The lamp is an accent oval over the top of the post with a pale highlight bar inside it.
        fillOval (s, w / 2 - 4, 0, 9, 7, cell (accent, 3));
        fillBox (s, w / 2 - 2, 2, 5, 2, cell (pale, 3));
        return finished (std::move (s));
    }

    Sprite plant (Flora look, uint32_t seed, int w, int h)
    {
        // Leafy, and any value the switch does not list, fall through to the leafy tree below.
        switch (look)
        {
            case Flora::bare: return bareTree (seed, w, h);
            case Flora::crystal: return shards (seed, w, h);
            case Flora::pylon: return pylon (w, h);
            case Flora::leafy: break;
        }

        return tree (seed, w, h);
    }

    Sprite tuft (uint32_t seed, int w, int h)
    {
        Sprite s (w, h);

        for (int x = 0; x < w; x += 2)
        {
            // Blades start every second column on the bottom row and reach a top of noise times (h
            // - 2) over 256; left-half blades lean one column left and the rest one right. Columns
            // divisible by 4 are bright and the others deep; for w = 11 there are six blades, at
            // columns 0, 2, ... 10.
            const int top = (valueNoise (seed, x, 0, 1) * (h - 2)) / 256;
            drawLine (s, x, h - 1, x + (x < w / 2 ? -1 : 1), top, cell (x % 4 == 0 ? bright : deep, 2));
        }

        return finished (std::move (s));
    }

    Sprite flower (int w, int h)
    {
        Sprite s (w, h);
        drawLine (s, w / 2, h - 1, w / 2, h / 3, cell (deep, 2));
        s.set (w / 2 - 1, h * 2 / 3, cell (bright, 2));
        fillOval (s, w / 2 - 3, 0, 7, 6, cell (accent, 2));
        fillBox (s, w / 2, 2, 1, 2, cell (pale, 3));
        return finished (std::move (s));
    }

    Sprite pebbles (int w, int h)
    {
        Sprite s (w, h);
        fillOval (s, 0, h / 3, w / 2 + 1, h - h / 3, cell (mid, 2));
        fillOval (s, w / 2, h / 2, w / 2, h - h / 2, cell (pale, 1));
        return finished (std::move (s));
    }

    // A post carrying a plate (a sign, a marker, a panel).
    Sprite post (int w, int h, bool plate)
    {
        Sprite s (w, h);
        fillBox (s, w / 2 - 1, 0, 3, h, cell (wood, 2));

        if (plate)
        {
            fillBox (s, 1, 3, w - 2, h / 3, cell (pale, 2));
            fillBox (s, 3, 5, w - 6, 1, cell (accent, 1));
            fillBox (s, 3, 8, w - 8, 1, cell (accent, 1));
        }
        else
        {
            fillBox (s, w / 2 - 2, 0, 5, 3, cell (accent, 2));
        }

        return finished (std::move (s));
    }

    Sprite lamp (int w, int h)
    {
        Sprite s (w, h);
        fillBox (s, w / 2 - 1, 6, 2, h - 6, cell (ink, 2));
        fillBox (s, w / 2 - 3, h - 3, 6, 3, cell (ink, 2));
        fillOval (s, 0, 0, w, 8, cell (accent, 3));
        fillBox (s, 2, 3, w - 4, 2, cell (pale, 3));
        return finished (std::move (s));
    }

    // Stone courses from row `top` down, between columns 4 and w - 5.
    void courses (Sprite& s, uint32_t seed, int top)
    {
        // Every sixth row (y % 6 == 5) is a mortar line, and within each six-row course a vertical
        // joint falls every 8 columns, shifted by 4 per course so joints stagger like laid bricks;
        // other pixels are step 2 with step-1 flecks where the noise exceeds 200. Columns 0 to 3
        // and the last four are left untouched.
        for (int y = top; y < s.h; ++y)
            for (int x = 4; x < s.w - 4; ++x)
                s.set (x, y, cell (mid, (y % 6 == 5 || (x + (y / 6) * 4) % 8 == 0) ? 1 : (valueNoise (seed, x, y, 4) > 200 ? 1 : 2)));
    }

    // Lit windows in rows from `top` down, `step` apart, and a dark door.
    void windows (Sprite& s, int top, int step, int width, int height)
    {
        // Rows continue while y < h - 14, above the 12-row door, and columns from 10 while x + 6 <
        // w - 8. For roofedTower at 48 x 72 (top 20, step 14) that gives rows 20, 34 and 48 and
        // columns 10 and 24.
        for (int y = top; y < s.h - 14; y += step)
            for (int x = 10; x + 6 < s.w - 8; x += step)
                fillBox (s, x, y, width, height, cell (accent, 3));

        // The door is 9 wide and 12 tall, centred on the bottom edge.
        fillBox (s, s.w / 2 - 4, s.h - 12, 9, 12, cell (ink, 1));
    }

    // A tower of stone courses with lit windows and a roof.
    Sprite roofedTower (uint32_t seed, int w, int h)
    {
        Sprite s (w, h);
        const int roof = h / 5;
        courses (s, seed, roof);

        // Roof rows widen from 1 pixel at row 0 to the full width at row `roof`, a triangle over
        // the courses; for w = 48 and roof = 14, row 7 spans columns 12 to 35.
        for (int i = 0; i <= roof; ++i)
            fillBox (s, w / 2 - i * (w / 2) / roof, i, std::max (1, 2 * i * (w / 2) / roof), 1, cell (wood, 2));

        windows (s, roof + 6, 14, 5, 7);
        return finished (std::move (s));
    }

    // A flat-topped block with a parapet, a grid of small windows and an antenna with a light.
    Sprite block (uint32_t seed, int w, int h)
    {
        Sprite s (w, h);
        const int top = h / 8;
        courses (s, seed, top);
        // The parapet is a two-row pale band at `top`, inset 3 each side; the antenna rises from
        // just above it to row 1 at column w - 12 and carries a 3 x 2 light, and the windows are
        // smaller and closer than the tower's, 4 x 4 every 9.
        fillBox (s, 3, top, w - 6, 2, cell (pale, 1));
        drawLine (s, w - 12, top - 1, w - 12, 1, cell (ink, 2));
        fillBox (s, w - 13, 0, 3, 2, cell (accent, 3));
        windows (s, top + 6, 9, 4, 4);
        return finished (std::move (s));
    }

    // A keep with crenels and arrow slits, its top broken away at one corner by the noise.
    Sprite keep (uint32_t seed, int w, int h)
    {
        Sprite s (w, h);
        const int top = 8;
        courses (s, seed, top);

        // Crenels 5 wide, every 8 columns from x = 4, stand in rows 2 to 7 above the courses,
        // which start at row 8.
        for (int x = 4; x < w - 4; x += 8)
            fillBox (s, x, top - 6, 5, 6, cell (mid, 2));

        // For each column right of the middle, everything above a line dropping 2 rows per 3
        // columns, plus noise / 64 rows, is cleared to 0, so the top crumbles away towards the
        // right corner; for w = 48 the cut at column 47 reaches down to row 23 plus the noise
        // term.
        for (int x = w / 2; x < w; ++x)
            for (int y = 0; y < top + (x - w / 2) * 2 / 3 + valueNoise (seed, x, 0, 3) / 64; ++y)
                s.set (x, y, 0);

        // Arrow slits, 2 x 7, on a 12-pixel grid clear of the crenels and the door.
        for (int y = top + 8; y < h - 16; y += 12)
            for (int x = 12; x < w - 10; x += 12)
                fillBox (s, x, y, 2, 7, cell (ink, 1));

        fillBox (s, w / 2 - 4, h - 12, 9, 12, cell (ink, 1));
        return finished (std::move (s));
    }

    // A spire in bands of two colours, narrowing from the ground to a pole with a pennant.
    Sprite spire (int w, int h)
    {
        Sprite s (w, h);
        const int top = h / 6;

        for (int y = top; y < h; ++y)
        {
            // Half-width grows linearly from 3 at `top` towards 3 + (w / 2 - 7) at the bottom, and
            // the colour bands switch every 8 rows. For 48 x 72, top is 12 and the last row has
            // half-width 19, so 39 pixels across.
            const int half = 3 + (w / 2 - 7) * (y - top) / (h - top);
            fillBox (s, w / 2 - half, y, 2 * half + 1, 1, cell ((y / 8) % 2 == 0 ? mid : accent, 2));
        }

        // A pole from the spire's tip to row 0, with a two-row pennant and a shorter tail beneath
        // it to its right.
        drawLine (s, w / 2, top, w / 2, 0, cell (ink, 2));
        fillBox (s, w / 2 + 1, 1, 6, 2, cell (accent, 3));
        fillBox (s, w / 2 + 1, 3, 3, 1, cell (accent, 3));

        for (int y = top + 10; y < h - 16; y += 16)
            fillBox (s, w / 2 - 1, y, 3, 5, cell (pale, 3));

        fillBox (s, w / 2 - 3, h - 10, 7, 10, cell (ink, 1));
        return finished (std::move (s));
    }

    // A lattice mast on two legs, braced crosswise, with a dish and a light at the top.
    Sprite mast (int w, int h)
    {
        Sprite s (w, h);
        const int top = h / 4;
        // The legs run two pixels thick from w / 3 either side of the centre at the bottom to 2
        // either side at `top`.
        drawLine (s, w / 2 - w / 3, h - 1, w / 2 - 2, top, cell (mid, 2), 2);
        drawLine (s, w / 2 + w / 3, h - 1, w / 2 + 2, top, cell (mid, 2), 2);

        for (int y = top + 6; y < h - 4; y += 10)
        {
            // Braces every 10 rows cross from one leg at y to the opposite leg at y + 10; `spread`
            // and `next` use the legs' linear taper at those two rows so the braces meet the legs,
            // and the lower end is clamped to the last row.
            const int spread = 2 + (w / 3 - 2) * (y - top) / (h - top);
            const int next = 2 + (w / 3 - 2) * (y + 10 - top) / (h - top);
            drawLine (s, w / 2 - spread, y, w / 2 + next, std::min (y + 10, h - 1), cell (mid, 1));
            drawLine (s, w / 2 + spread, y, w / 2 - next, std::min (y + 10, h - 1), cell (mid, 1));
        }

        // The dish is a pale oval above `top` with a smaller step-1 oval inset 3 pixels each side.
        fillOval (s, w / 2 - w / 3, 2, 2 * (w / 3), top - 2, cell (pale, 2));
        fillOval (s, w / 2 - w / 3 + 3, 4, 2 * (w / 3) - 6, top - 6, cell (pale, 1));
        drawLine (s, w / 2, top / 2, w / 2 + 4, 0, cell (ink, 2));
        fillBox (s, w / 2 + 3, 0, 3, 2, cell (accent, 3));
        return finished (std::move (s));
    }

    Sprite landmark (Landmark look, uint32_t seed, int w, int h)
    {
        // Roofed, and any value the switch does not list, fall through to the roofed tower below.
        switch (look)
        {
            case Landmark::block: return block (seed, w, h);
            case Landmark::battlement: return keep (seed, w, h);
            case Landmark::spire: return spire (w, h);
            case Landmark::mast: return mast (w, h);
            case Landmark::roofed: break;
        }

        return roofedTower (seed, w, h);
    }

    // Two pillars under a broken lintel.
    Sprite ruin (uint32_t seed, int w, int h)
    {
        Sprite s (w, h);
        // The left pillar rises from row 6 and the right only from row 14, so the lintel (rows 4
        // to 9, the left two thirds of the width) rests on the left pillar and stops short of the
        // right one; for w = 40 it ends at column 25 and the right pillar starts at 30.
        fillBox (s, 2, 6, 8, h - 6, cell (mid, 2));
        fillBox (s, w - 10, 14, 8, h - 14, cell (mid, 2));
        fillBox (s, 0, 4, w * 2 / 3, 6, cell (pale, 1));

        for (int y = 10; y < h; y += 5)
        {
            fillBox (s, 2, y, 8, 1, cell (mid, 1));
            // max (y, 14) keeps the right pillar's course lines from starting above its top.
            fillBox (s, w - 10, std::max (y, 14), 8, 1, cell (mid, 1));
        }

        // Columns where the noise exceeds 150 get a 3-row growth of the deep ramp along the
        // bottom.
        for (int x = 0; x < w; ++x)
            if (valueNoise (seed, x, 0, 2) > 150)
                fillBox (s, x, h - 3, 1, 3, cell (deep, 2));

        return finished (std::move (s));
    }

    Sprite vine (uint32_t seed, int w, int h)
    {
        Sprite s (w, h);
        // The two-row bar across the top is where paintProps pins the vine, at (6, 0), its top
        // centre.
        fillBox (s, 0, 0, w, 2, cell (wood, 1));

        for (int y = 2; y < h; ++y)
        {
            // The stem column is the centre pushed by (noise - 128) scaled to w / 2 - 2: noise 0
            // puts it at column 2 and 128 at the centre, and for w = 12 noise 255 gives column 9.
            const int x = w / 2 + (valueNoise (seed, 0, y, 6) - 128) * (w / 2 - 2) / 128;
            s.set (x, y, cell (deep, 2));

            // A 2 x 2 leaf every 5 rows, one column right of the stem on multiples of 10 and two
            // left otherwise.
            if (y % 5 == 0)
                fillBox (s, x + (y % 10 == 0 ? 1 : -2), y, 2, 2, cell (bright, 2));
        }

        return finished (std::move (s));
    }

    Sprite cloud (int w, int h)
    {
        Sprite s (w, h);
        // Three overlapping pale ovals (left, right and a tall middle one); the bottom two rows,
        // inset by 2, are then repainted in the sky ramp, flattening the cloud's base.
        fillOval (s, 0, h / 3, w / 2, h - h / 3, cell (pale, 3));
        fillOval (s, w / 2 - 2, h / 4, w / 2 + 2, h - h / 4, cell (pale, 3));
        fillOval (s, w / 4, 0, w / 2, h, cell (pale, 3));
        fillBox (s, 2, h - 2, w - 4, 2, cell (sky, 2));
        return finished (std::move (s));
    }

    Sprite buoy (int w, int h)
    {
        Sprite s (w, h);
        // A one-pixel mast on top, the body oval from row 3 and a pale band just below the middle;
        // paintProps pins it at (6, 10), three rows above the bottom.
        fillBox (s, w / 2, 0, 1, 4, cell (ink, 2));
        fillOval (s, 0, 3, w, h - 3, cell (accent, 2));
        fillBox (s, 0, h / 2 + 1, w, 2, cell (pale, 3));
        return finished (std::move (s));
    }

    // A flat silhouette in the darkest colour: hills and spires, broken into steps by the noise.
    Sprite silhouette (uint32_t seed, int w, int h, int ramp, bool spires)
    {
        Sprite s (w, h);

        for (int x = 0; x < w; ++x)
        {
            const int edge = std::min (x, w - 1 - x);
            // Hills pass 16 as the noise's last argument; the spires branch replaces that with
            // noise sampled at x / 6 and argument 1, so columns in groups of six share a height
            // and the outline steps in flat-topped blocks.
            int top = h - 4 - (valueNoise (seed, x, 0, spires ? 6 : 16) * (h - 6)) / 256;

            if (spires)
                top = h - 4 - ((valueNoise (seed, x / 6, 0, 1) * (h - 6)) / 256);

            // Tapers both ends: the top can be no higher than h - 2 - 2 * edge, so the first and
            // last columns are only 2 rows tall and the limit rises 2 rows per column inwards; for
            // h = 30, column 3 reaches no higher than row 22.
            top = std::max (top, h - 2 - edge * 2);
            fillBox (s, x, std::clamp (top, 0, h - 1), 1, h, cell (ramp, 1));
        }

        // The sprite skips `finished`, so silhouettes stay a single flat colour with no outline or
        // shading.
        return s;
    }
} // namespace

std::vector<Ramp> propRamps (int worldId)
{
    std::vector<Ramp> ramps;

    // One ramp per catalogue colour, in catalogue order, each made from the colour forced opaque;
    // the Part values above count from 1 into this list.
    for (const auto rgb : world::catalogEntry (worldId).colours)
        ramps.push_back (makeRamp (world::opaqueColour (rgb)));

    return ramps;
}

std::vector<PropArt> paintProps (int worldId)
{
    const auto& row = world::catalogEntry (worldId);
    // The first four prop ideas name the structure, the ruin, the skyline and the ground, and
    // every frame name below is built from one of them.
    const juce::String structure = row.propIdeas[0], ruinIdea = row.propIdeas[1], skyline = row.propIdeas[2], ground = row.propIdeas[3];
    const auto look = worldStyle (worldId).props;
    std::vector<PropArt> props;

    // Wraps the sprite in an ArtFrame named "prop_" + name with pivot (px, py) and appends it with
    // its role, placement, size, weight and cluster; props come out in call order.
    const auto add = [&] (const juce::String& name, Sprite sprite, int px, int py, const juce::String& role, Placement placement,
                          PropSize size, float weight, const juce::String& cluster)
    {
        props.push_back ({ { "prop_" + name, std::move (sprite), px, py }, role, placement, size, weight, cluster });
    };

    // Seeds use the same "prop_" + name as the frame together with the world id, so each prop's
    // noise is tied to its frame name and world.
    const auto seed = [worldId] (const juce::String& name) { return assetSeed (worldId, "prop_" + name); };
    const auto standing = [&] (const juce::String& name, Sprite sprite, const juce::String& role, PropSize size, float weight,
                               const juce::String& cluster)
    {
        // Ground props are pinned at their bottom centre, so a 48 x 72 landmark gets pivot (24,
        // 71); width and height are read before the sprite is moved into add.
        const int w = sprite.w, h = sprite.h;
        add (name, std::move (sprite), w / 2, h - 1, role, Placement::ground, size, weight, cluster);
    };

    // This 48 x 72 landmark and the 40 x 64 distant one at the end share the style's look but not
    // their seeds.
    standing (structure + "_landmark", landmark (look.landmark, seed (structure + "_landmark"), 48, 72), "structure tower", PropSize::landmark, 0.25f, "landmark");
    standing (ruinIdea, ruin (seed (ruinIdea), 40, 40), "ruin gate", PropSize::large, 0.75f, "structure");
    standing (ground + "_tree", plant (look.flora, seed (ground + "_tree"), 32, 46), "tree", PropSize::large, 1.0f, "flora");
    standing (ground + "_boulder", boulder (seed (ground + "_boulder"), 30, 20), "boulder", PropSize::large, 0.75f, "rubble");
    standing (structure, post (16, 24, true), "post sign", PropSize::medium, 0.75f, "structure");
    standing (structure + "_lamp", lamp (10, 30), "lamp", PropSize::medium, 0.5f, "structure");
    standing (ground + "_bush", bush (seed (ground + "_bush"), 22, 14, deep, true), "bush", PropSize::medium, 1.25f, "flora");
    // The boulder painter serves twice, for a large 30 x 20 boulder and a 16 x 11 rock named after
    // the ground idea itself; the posts likewise come as a plated sign and a plain marker.
    standing (ground, boulder (seed (ground), 16, 11), "rock", PropSize::medium, 1.0f, "rubble");
    standing (ground + "_tuft", tuft (seed (ground + "_tuft"), 11, 8), "grass tuft", PropSize::small, 1.5f, "flora");
    standing (ground + "_flower", flower (9, 12), "flower", PropSize::small, 1.25f, "flora");
    standing (ground + "_pebbles", pebbles (10, 6), "pebble", PropSize::small, 1.0f, "flora");
    standing (ground + "_marker", post (6, 14, false), "post", PropSize::small, 0.5f, "structure");

    const auto vineSprite = vine (seed (ruinIdea + "_vine"), 12, 24);
    add (ruinIdea + "_vine", vineSprite, 6, 0, "vine", Placement::hanging, PropSize::medium, 0.75f, "flora");
    // Clouds are pinned at their centre, (17, 7) for 34 x 14.
    add (skyline + "_cloud", cloud (34, 14), 17, 7, "cloud", Placement::floating, PropSize::medium, 1.0f, "sky");
    add (ruinIdea + "_buoy", buoy (12, 13), 6, 10, "water buoy", Placement::water, PropSize::small, 0.5f, "water");

    // Background silhouettes are pinned at the bottom centre like ground props, (32, 29) for 64 x
    // 30; the hill uses the deep ramp and smooth noise, the wide skyline the ink ramp and stepped
    // spires.
    add (skyline, silhouette (seed (skyline), 64, 30, deep, false), 32, 29, "hill", Placement::background, PropSize::medium, 0.75f, "skyline");
    add (skyline + "_wide", silhouette (seed (skyline + "_wide"), 120, 40, ink, true), 60, 39, "skyline", Placement::background, PropSize::large,
         0.75f, "skyline");
    add (structure + "_distant", landmark (look.landmark, seed (structure + "_distant"), 40, 64), 20, 63, "distant tower", Placement::background,
         PropSize::landmark, 0.25f, "landmark");
    return props;
}
} // namespace plinkton::worldauthor
