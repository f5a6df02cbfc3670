#include "LabelPainter.h"

#include "PixelLettering.h"
#include "WorldArt.h"

#include "world/kit/Painter.h"
#include "world/kit/WorldCatalog.h"

#include <cstdlib>
#include <optional>

namespace plinkton::worldauthor
{
namespace
{
    using world::FrameRect;
    using world::Painter;

    // The label is drawn on a coarse grid of 4 x 4 blocks, like a sprite blown up; the grid is one
    // block row and column larger than the picture, which cuts them.
    constexpr int block = 4;
    constexpr int gridWidth = (labelWidth + block - 1) / block;   // 222
    constexpr int gridHeight = (labelHeight + block - 1) / block; // 111
    constexpr int groundLine = 95;                                 // grid row of the ground's top

    // The colour a third of the way from `a` to `b` for step 1 of 3, and so on, in whole numbers.
    juce::Colour between (juce::Colour a, juce::Colour b, int step, int steps)
    {
        const auto mix = [step, steps] (int x, int y) { return static_cast<juce::uint8> (x + (y - x) * step / steps); };
        return juce::Colour (mix (a.getRed(), b.getRed()), mix (a.getGreen(), b.getGreen()), mix (a.getBlue(), b.getBlue()));
    }

    // The sky in eight bands from its top colour to its horizon, each band joined to the next by a
    // dithered row.
    void paintSky (const Painter& p, juce::Colour top, juce::Colour horizon)
    {
        constexpr int bands = 8;
        constexpr int bandHeight = 11;

        for (int band = 0; band < bands; ++band)
        {
            const auto colour = between (top, horizon, band, bands - 1);
            const int y = band * bandHeight;
            p.fill (0, y, gridWidth, band == bands - 1 ? gridHeight - y : bandHeight, colour);

            if (band > 0)
                for (int x = 0; x < gridWidth; x += 2)
                    p.set (x + (band & 1), y, between (top, horizon, band - 1, bands - 1));
        }
    }

    // Source-over of one straight-alpha colour onto an opaque one, in whole numbers.
    juce::Colour over (juce::Colour source, juce::Colour target)
    {
        const int a = source.getAlpha();
        const auto mix = [a] (int s, int t) { return static_cast<juce::uint8> ((s * a + t * (255 - a) + 127) / 255); };
        return juce::Colour (mix (source.getRed(), target.getRed()), mix (source.getGreen(), target.getGreen()),
                             mix (source.getBlue(), target.getBlue()));
    }

    // Draws atlas frames onto the label's grid.
    class Stamp
    {
    public:
        Stamp (const world::WorldKit& kitToUse, const juce::Image& atlasToUse, juce::Image::BitmapData& gridPixels, const Painter& painter)
            : kit (kitToUse), atlas (atlasToUse, juce::Image::BitmapData::readOnly), grid (gridPixels), p (painter)
        {
        }

        // The named frame with its pivot at (x, y); `mirrored` flips it left to right about the
        // pivot. With a `haze` colour every pixel is taken half way towards it, as distance does.
        void place (const juce::String& name, int x, int y, bool mirrored = false, std::optional<juce::Colour> haze = {}) const
        {
            if (const auto* f = frameNamed (name))
                draw (*f, x, y, mirrored, haze);
        }

        // The named frame repeated side by side along a row, from the left edge across the grid.
        void tile (const juce::String& name, int y) const
        {
            if (const auto* f = frameNamed (name))
                for (int x = 0; x < gridWidth; x += f->w)
                    draw (*f, x + f->px, y + f->py, false, {});
        }

    private:
        const FrameRect* frameNamed (const juce::String& name) const
        {
            const int index = kit.findFrame (name);
            return index >= 0 ? &kit.frames[static_cast<size_t> (index)] : nullptr;
        }

        void draw (const FrameRect& f, int x, int y, bool mirrored, std::optional<juce::Colour> haze) const
        {
            for (int row = 0; row < f.h; ++row)
            {
                for (int column = 0; column < f.w; ++column)
                {
                    auto colour = atlas.getPixelColour (f.x + column, f.y + row);

                    if (haze.has_value())
                        colour = between (colour, *haze, 1, 2).withAlpha (colour.getAlpha());

                    if (colour.getAlpha() == 0)
                        continue;

                    const int gx = mirrored ? x + f.px - column : x - f.px + column;
                    const int gy = y - f.py + row;

                    if (gx >= 0 && gx < gridWidth && gy >= 0 && gy < gridHeight)
                        p.set (gx, gy, over (colour, grid.getPixelColour (gx, gy)));
                }
            }
        }

        const world::WorldKit& kit;
        const juce::Image::BitmapData atlas;
        juce::Image::BitmapData& grid;
        const Painter& p;
    };

    // A sun in a light sky; in a dark one a crescent moon among stars.
    void paintSkyLights (const Painter& p, juce::Colour skyTop, const world::Swatch& swatch)
    {
        const auto light = swatch[world::Swatch::light];
        const int brightness = (skyTop.getRed() * 299 + skyTop.getGreen() * 587 + skyTop.getBlue() * 114) / 1000;

        if (brightness >= 80)
        {
            p.disc (190, 20, 11, swatch[5]);
            p.disc (190, 20, 9, light);
            return;
        }

        for (int i = 0; i < 28; ++i)
        {
            const int x = 3 + (i * 53 + 17) % 216;
            const int y = 3 + (i * 29 + 11) % 44;
            p.set (x, y, light);

            if (i % 5 == 0)
                for (const auto& [dx, dy] : { std::pair { -1, 0 }, std::pair { 1, 0 }, std::pair { 0, -1 }, std::pair { 0, 1 } })
                    p.set (x + dx, y + dy, swatch[5]);
        }

        p.disc (190, 20, 10, light);
        p.disc (195, 17, 9, skyTop);
    }

    // The name in one or two lines: split at the blank nearest the middle.
    juce::StringArray titleLines (const juce::String& name)
    {
        const auto upper = name.toUpperCase();
        int best = -1;

        for (int i = 0; i < upper.length(); ++i)
            if (upper[i] == ' ' && (best < 0 || std::abs (2 * i - upper.length()) < std::abs (2 * best - upper.length())))
                best = i;

        if (best < 0)
            return { upper };

        return { upper.substring (0, best), upper.substring (best + 1) };
    }

    // Where on the grid each line of the title starts: centred, one line a little lower than two.
    constexpr int titleScale = 2;

    std::vector<juce::Point<int>> titleOrigins (const juce::StringArray& lines)
    {
        std::vector<juce::Point<int>> origins;
        int y = lines.size() == 1 ? 12 : 5;

        for (const auto& line : lines)
        {
            origins.push_back ({ (gridWidth - letteringWidth (line, titleScale)) / 2, y });
            y += 17;
        }

        return origins;
    }

    void paintTitle (const Painter& p, const juce::String& name, const world::Swatch& swatch)
    {
        const auto lines = titleLines (name);
        const auto origins = titleOrigins (lines);

        for (int i = 0; i < lines.size(); ++i)
            drawOutlinedLettering (p, lines[i], origins[static_cast<size_t> (i)].x, origins[static_cast<size_t> (i)].y, titleScale,
                                   swatch[world::Swatch::light], swatch[world::Swatch::ink], swatch[0]);
    }

    // Chip, celebrating, stands on the ground line here.
    const juce::Point<int> chipFeet { 118, groundLine };
    const char* const chipPose = "victory_0";

    void paintBorder (const Painter& p, const world::Swatch& swatch)
    {
        p.outline (0, 0, gridWidth - 1, gridHeight - 1, swatch[world::Swatch::ink]);
        p.outline (1, 1, gridWidth - 3, gridHeight - 3, swatch[5]);

        // Rounded corners.
        for (const auto& [x, y] : { std::pair { 1, 1 }, std::pair { gridWidth - 3, 1 }, std::pair { 1, gridHeight - 3 },
                                    std::pair { gridWidth - 3, gridHeight - 3 } })
            p.set (x, y, swatch[world::Swatch::ink]);
    }
} // namespace

LabelLayout labelLayout (const world::WorldKit& kit)
{
    LabelLayout layout;
    layout.letterCell = titleScale * block;
    const auto lines = titleLines (kit.name);
    const auto origins = titleOrigins (lines);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto at = origins[static_cast<size_t> (i)];
        layout.title.push_back (outlinedLetteringBounds (lines[i], at.x, at.y, titleScale) * block);
    }

    if (const int index = kit.findFrame (chipPose); index >= 0)
    {
        const auto& f = kit.frames[static_cast<size_t> (index)];
        layout.chip = juce::Rectangle<int> (chipFeet.x - f.px, chipFeet.y - f.py, f.w, f.h) * block;
    }

    return layout;
}

juce::Image paintCartridgeLabel (int worldId)
{
    world::WorldKit kit;
    juce::Image atlas;
    juce::String error;

    // The world's own kit; should it not fit its atlas, the synthetic one stands in.
    if (! paintWorldKit (worldId, kit, atlas, error))
    {
        kit = world::makeSyntheticKit (worldId);
        atlas = world::makeSyntheticAtlas (kit);
    }

    const auto& row = world::catalogEntry (worldId);
    const auto prop = [&row] (int idea, const char* suffix) { return "prop_" + juce::String (row.propIdeas[idea]) + suffix; };
    const auto swatch = world::makeSwatch (kit);

    // The scene on the coarse grid.
    juce::Image grid (juce::Image::RGB, gridWidth, gridHeight, true);
    {
        juce::Image::BitmapData pixels (grid, juce::Image::BitmapData::readWrite);
        const FrameRect whole { "grid", 0, 0, gridWidth, gridHeight, 0, 0 };
        const Painter p (pixels, whole);
        const Stamp stamp (kit, atlas, pixels, p);

        paintSky (p, kit.skyTop, kit.skyHorizon);
        paintSkyLights (p, kit.skyTop, swatch);
        stamp.place (prop (2, "_cloud"), 24, 46);
        stamp.place (prop (2, "_cloud"), 150, 40, true);
        stamp.place ("far_band", 1, groundLine - 60, false, kit.skyHorizon);
        stamp.place ("mid_band", 1, groundLine - 22);
        stamp.tile ("terrain_ground_top_0", groundLine);
        stamp.place (prop (0, "_landmark"), 36, groundLine);
        stamp.place (prop (3, "_bush"), 82, groundLine);
        stamp.place (prop (3, "_flower"), 96, groundLine);
        stamp.place (chipPose, chipFeet.x, chipFeet.y);
        stamp.place (prop (3, ""), 146, groundLine);
        stamp.place (prop (3, "_tree"), 172, groundLine);
        stamp.place (prop (3, "_flower"), 194, groundLine, true);
        stamp.place (prop (0, "_lamp"), 208, groundLine);
        paintTitle (p, kit.name, swatch);
        paintBorder (p, swatch);
    }

    // Blown up block by block to the label's size.
    juce::Image label (juce::Image::RGB, labelWidth, labelHeight, true);
    {
        const juce::Image::BitmapData source (grid, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData pixels (label, juce::Image::BitmapData::readWrite);
        const FrameRect whole { "label", 0, 0, labelWidth, labelHeight, 0, 0 };
        const Painter p (pixels, whole);

        for (int y = 0; y < gridHeight; ++y)
            for (int x = 0; x < gridWidth; ++x)
                p.fill (x * block, y * block, block, block, source.getPixelColour (x, y));
    }

    return label;
}
} // namespace plinkton::worldauthor
