#include "world/kit/SpritePainting.h"
#include "world/kit/WorldCatalog.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace plinkton::world
{
namespace
{
    // `index` is the frame's position in the kit; the patterned tiles take their seeds from it.
    void drawTerrain (const Painter& p, const Swatch& swatch, const juce::String& name, int index)
    {
        const int w = p.width();
        const int h = p.height();
        // Both seeds grow by 31 per kit position, so terrain frames at different positions start
        // their speckles at different phases; for index 0 they are 31 and 52.
        const int seedA = 31 * (index + 1);
        const int seedB = 31 * index + 52;

        if (name == "terrain_ground_top")
        {
            p.fill (0, 0, w, h, swatch[4]);
            p.fill (0, 0, w, 2, swatch[5]);
            p.fill (0, 2, w, 1, swatch[1]);

            // Since 7 and 9 share no factor, each row below the top band gets a speckle in every
            // ninth column; with seedB 52, row 4 gets its first at x = 8 (52 + 56 = 108).
            for (int y = 4; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((seedB + 13 * (y - 4) + 7 * x) % 9 == 0)
                        p.set (x, y, swatch[6]);
        }
        else if (name == "terrain_ground_fill")
        {
            p.fill (0, 0, w, h, swatch[6]);

            // 7x is a multiple of 7, so this test depends on the row alone and paints whole rows,
            // one in seven; with seedA 31 those are rows 3, 10, 17, 24 and 31 (31 + 39 = 70).
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((seedA + 13 * y + 7 * x) % 7 == 0)
                        p.set (x, y, swatch[4]);

            p.fill (2, 6, 8, 3, swatch[4]); // stones
            p.fill (18, 20, 10, 4, swatch[4]);
        }
        else if (name == "terrain_ledge_left" || name == "terrain_ledge_right")
        {
            // The right ledge is the left one mirrored.
            const bool left = name == "terrain_ledge_left";
            // j counts columns in from the open side; with w 16 the right ledge maps j 0 to column
            // 15.
            const auto edge = [left, w] (int j) { return left ? j : w - 1 - j; };

            p.fill (0, 0, w, h, swatch[4]);
            p.fill (0, 0, w, 2, swatch[5]);

            // Row y clears 6 - y pixels, six on row 0 down to one on row 5, cutting a stepped
            // triangle out of the fill.
            for (int y = 0; y <= 5; ++y)
                for (int j = 0; j <= 5 - y; ++j)
                    p.set (edge (j), y, juce::Colours::transparentBlack); // the rounded-off corner

            for (int y = 0; y <= 5; ++y)
                p.set (edge (6 - y), y, swatch[6]);

            for (int y = 6; y < h; ++y)
                p.set (edge (0), y, swatch[6]);
        }
        else if (name == "terrain_platform")
        {
            p.fill (0, 0, w, h, swatch[3]);
            p.fill (0, 0, w, 2, swatch[5]);
            p.fill (0, h - 2, w, 2, swatch[6]);
            p.fill (0, 0, 2, h, swatch[6]);
            p.fill (w - 2, 0, 2, h, swatch[6]);

            // The test keeps the seam height h - 5 at least one and leaves room for a seam; with w
            // 48 seams fall at x = 6, 14, 22, 30 and 38.
            if (w >= 13 && h >= 6)
                for (int x = 6; x < w - 6; x += 8)
                    p.fill (x, 3, 1, h - 5, swatch[6]);
        }
        else if (name == "terrain_pillar")
        {
            p.fill (0, 0, w, h, swatch[6]);

            if (w >= 7)
            {
                p.fill (3, 0, w - 6, h, swatch[3]);
                p.fill (5, 0, 2, h, swatch[5]);

                if (h >= 7)
                    for (int y = 6; y < h; y += 8)
                        p.fill (3, y, w - 6, 1, swatch[6]);
            }
        }
        else if (name == "terrain_bridge")
        {
            // Planks three pixels wide with a gap between them.
            if (h >= 3)
                for (int x = 0; x < w; x += 4)
                    p.fill (x, 1, 3, h - 2, (x / 4) % 2 == 0 ? swatch[3] : swatch[2]);

            p.fill (0, 0, w, 1, swatch[5]);
            p.fill (0, h - 1, w, 1, swatch[6]);
        }
        else if (name == "terrain_hanging")
        {
            p.fill (0, 0, w, 2, swatch[4]);

            // Drips that narrow by two pixels every three rows.
            if (h >= 3)
                for (int x0 = 0; x0 < w; x0 += 6)
                {
                    const auto colour = (x0 / 6) % 2 == 0 ? swatch[4] : swatch[6];

                    for (int y = 2; y < h; ++y)
                    {
                        // Rows 2 to 4 are 6 wide, 5 to 7 are 4, 8 to 10 are 2, and from row 11 the
                        // width is 0 and nothing is drawn; the inset keeps each run centred in its
                        // six columns.
                        const int inset = (y - 2) / 3;
                        const int width = 6 - 2 * inset;

                        if (width > 0)
                            p.fill (x0 + inset, y, width, 1, colour);
                    }
                }
        }
        else
        {
            p.fill (0, 0, w, h, swatch[4]);
            p.outline (0, 0, w, h, swatch[6]);
        }
    }

    void drawAmbient (const Painter& p, const Swatch& swatch, const juce::String& name)
    {
        const int w = p.width();
        const int h = p.height();
        // Clamping keeps the index inside the four-entry offset and radius tables whatever number
        // the name carries.
        const auto n = static_cast<size_t> (std::clamp (frameNumber (name), 0, 3));

        if (name.startsWith ("ambient_sway"))
        {
            // Three grass blades leaning left, upright, right, upright.
            static constexpr int offsets[] = { -2, 0, 2, 0 };
            const juce::Colour colours[] = { swatch[4], swatch[5], swatch[4] };

            // Blade k rises from the bottom row at x = 4 + 4k to row 2 + k; in frame 0 blade 0
            // ends at (2, 2).
            for (int k = 0; k < 3; ++k)
                p.line (4 + 4 * k, h - 1, 4 + 4 * k + offsets[n], 2 + k, colours[k]);

            if (w > 4)
                p.fill (2, h - 2, w - 4, 2, swatch[4]);
        }
        else
        {
            // A pulsing glow.
            static constexpr int radii[] = { 2, 3, 4, 3 };
            p.disc (w / 2, h / 2, radii[n], swatch[5]);
            p.disc (w / 2, h / 2, radii[n] - 1, swatch[7]);
        }
    }

    // Five rounded hills over a low base, with a ridge line and a few lit spots.
    void drawFarBand (const Painter& p, const Swatch& swatch)
    {
        struct Hill
        {
            int centre, halfWidth, rise;
        };

        static constexpr Hill hills[] = { { 20, 40, 26 }, { 70, 30, 34 }, { 120, 45, 22 }, { 165, 35, 38 }, { 205, 40, 28 } };
        const int h = p.height();

        for (int x = 0; x < p.width(); ++x)
        {
            int height = 18;

            for (const auto& hill : hills)
            {
                const int d = x - hill.centre;
                const int r2 = hill.halfWidth * hill.halfWidth;

                if (std::abs (d) < hill.halfWidth)
                    height = std::max (height, 18 + hill.rise * (r2 - d * d) / r2);
            }

            const int top = h - height;
            p.fill (x, top, 1, h - top, swatch[6]);
            p.set (x, top, swatch[0]);

            // Every seventeenth column from x = 7 gets two lit pixels at a depth set by x % 5; x =
            // 7 lights rows top + 8 and top + 9.
            if (x % 17 == 7)
            {
                p.set (x, top + 6 + x % 5, swatch[5]);
                p.set (x, top + 7 + x % 5, swatch[5]);
            }
        }
    }

    void drawWeapon (const Painter& p, const Swatch& swatch, WeaponStyle style)
    {
        const int w = p.width();
        const int h = p.height();

        if (style == WeaponStyle::throw_return || style == WeaponStyle::yoyo)
        {
            p.disc (w / 2, h / 2, 3, swatch[7]);
            p.set (w / 2, h / 2, swatch[6]);
            return;
        }

        // With w 16 and h 8 the grip covers x 0..3 on rows 3..5, the blade x 4..14 on rows 3 and
        // 4, and the tip is (15, 4).
        const int hy = h / 2;
        p.fill (0, hy - 1, 4, 3, swatch[3]); // grip

        if (w > 5)
            p.fill (4, hy - 1, w - 5, 2, swatch[7]);

        p.set (w - 1, hy, swatch[5]); // tip

        if (style == WeaponStyle::heavy)
            p.fill (w - 5, 0, 5, h, swatch[6]);
    }

    void drawProjectile (const Painter& p, const Swatch& swatch)
    {
        const int cx = p.width() / 2;
        const int cy = p.height() / 2;
        p.disc (cx, cy, 4, swatch[7]);
        p.disc (cx, cy, 2, swatch[5]);
        p.set (cx, cy, swatch[6]);
    }

    int atlasExtent (const std::vector<FrameRect>& frames, bool horizontal)
    {
        // Starting at 512 makes that the smallest atlas; each frame needs its far edge plus a
        // two-pixel margin, summed in 64 bits so a huge x + w cannot overflow before the clamp to
        // int. A frame at x 300 with w 220 asks for 522.
        int64_t extent = 512;

        for (const auto& f : frames)
            extent = std::max (extent, horizontal ? int64_t (f.x) + f.w + 2 : int64_t (f.y) + f.h + 2);

        return static_cast<int> (std::min<int64_t> (extent, std::numeric_limits<int>::max()));
    }
} // namespace

juce::Image makeSyntheticAtlas (const WorldKit& kit)
{
    // A software image, so that the pixels live in plain memory on every platform.
    juce::Image atlas (juce::Image::ARGB, atlasExtent (kit.frames, true), atlasExtent (kit.frames, false), true,
                       juce::SoftwareImageType());
    const auto swatch = makeSwatch (kit);

    {
        // One lock serves all frames, and the block ends the BitmapData before the image is
        // returned, so every write is finished when the caller gets it.
        juce::Image::BitmapData pixels (atlas, juce::Image::BitmapData::readWrite);

        for (size_t i = 0; i < kit.frames.size(); ++i)
        {
            const auto& frame = kit.frames[i];
            const auto& name = frame.name;
            Painter painter (pixels, frame);

            if (name.startsWith ("terrain_"))
                drawTerrain (painter, swatch, name, static_cast<int> (i));
            else if (name.startsWith ("prop_"))
                drawProp (painter, swatch, name);
            else if (name.startsWith ("ambient_"))
                drawAmbient (painter, swatch, name);
            else if (name == "far_band")
                drawFarBand (painter, swatch);
            else if (name == "weapon")
                drawWeapon (painter, swatch, kit.weaponStyle);
            else if (name == "projectile")
                drawProjectile (painter, swatch);
            else
                drawChip (painter, swatch, kit.weaponStyle, chipPoseForFrame (name), frame.px, frame.py);
        }
    }

    return atlas;
}
} // namespace plinkton::world
