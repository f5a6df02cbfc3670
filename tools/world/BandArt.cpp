#include "BandArt.h"

#include "world/kit/WorldCatalog.h"

#include <algorithm>

namespace plinkton::worldauthor
{
namespace
{
    // The palette's ramps in the catalogue's order, then the horizon's.
    enum Part { deep = 1, bright, accent, wood, mid, pale, ink, sky, horizon };

    // A ridge line: `base` rows from the top plus up to `rise` rows of hashed relief (higher values
    // are lower on the picture). The relief repeats with the band's width so the band meets itself.
    int ridge (uint32_t seed, int x, int width, int cell, int base, int rise)
    {
        return base + (valueNoise (seed, x, 0, cell, width / cell) * rise) / 256;
    }

    // Fills column x from row `top` down with the ramp, its shade dithered darker towards the bottom.
    void column (Sprite& s, int x, int top, int ramp, int lightShade, int darkShade)
    {
        for (int y = std::max (top, 0); y < s.h; ++y)
        {
            const int level = std::clamp ((y - top) * 16 / std::max (1, s.h - top), 0, 16);
            s.set (x, y, cell (ramp, bayerOn (x, y, level) ? darkShade : lightShade));
        }

        if (top >= 0 && top < s.h)
            s.set (x, top, cell (ramp, std::min (lightShade + 1, 3)));
    }

    Sprite farBand (uint32_t seed)
    {
        Sprite s (220, 60);
        fillBox (s, 0, 0, s.w, s.h, cell (horizon, 2));

        for (int x = 0; x < s.w; ++x)
        {
            column (s, x, ridge (seed, x, s.w, 20, 6, 30), mid, 2, 1);
            column (s, x, ridge (seed ^ 0x5eedu, x, s.w, 10, 28, 20), deep, 2, 1);
        }

        return s;
    }

    Sprite midBand (uint32_t seed)
    {
        Sprite s (256, 48);
        fillBox (s, 0, 0, s.w, s.h, cell (deep, 1));

        for (int x = 0; x < s.w; ++x)
        {
            column (s, x, ridge (seed, x, s.w, 16, 4, 20), ink, 1, 0);

            // Crowns or roofs standing out of the hills now and then.
            const int crown = ridge (seed ^ 0xc0u, x, s.w, 4, 0, 256);

            if (crown > 200)
                column (s, x, ridge (seed, x, s.w, 16, 4, 20) - (crown - 200) / 6, ink, 1, 0);
        }

        return s;
    }

    Sprite nearBand (uint32_t seed)
    {
        Sprite s (192, 24);
        fillBox (s, 0, 0, s.w, s.h, cell (ink, 0));

        for (int x = 0; x < s.w; ++x)
            column (s, x, ridge (seed, x, s.w, 4, 2, 14), ink, 1, 0);

        for (int x = 0; x < s.w; ++x)
            if (valueNoise (seed ^ 0xf1u, x, 0, 1, s.w) > 236)
                s.set (x, ridge (seed, x, s.w, 4, 2, 14) + 2, cell (accent, 1));

        return s;
    }
} // namespace

std::vector<Ramp> bandRamps (int worldId)
{
    const auto& row = world::catalogEntry (worldId);
    std::vector<Ramp> ramps;

    for (const auto rgb : row.colours)
        ramps.push_back (makeRamp (world::opaqueColour (rgb)));

    // The hills grow darker towards the viewer: where the palette's first colour is the lighter of
    // the two the bands are painted in (a white or mint lead colour), the two trade places, so that
    // no pale slab lies between the far mountains and the dark silhouettes.
    const auto brightness = [&ramps] (int part) { return ramps[static_cast<size_t> (part - 1)][2].getPerceivedBrightness(); };

    if (brightness (deep) > brightness (mid))
        std::swap (ramps[deep - 1], ramps[mid - 1]);

    ramps.push_back (makeRamp (world::opaqueColour (row.skyHorizon)));
    return ramps;
}

std::vector<BandArt> paintBands (int worldId)
{
    const auto seed = [worldId] (const char* name) { return assetSeed (worldId, name); };
    return { { { "far_band", farBand (seed ("far_band")), 0, 0 }, &world::WorldKit::far, 0.25f },
             { { "mid_band", midBand (seed ("mid_band")), 0, 0 }, &world::WorldKit::mid, 0.5f },
             { { "near_band", nearBand (seed ("near_band")), 0, 0 }, &world::WorldKit::near, 0.75f } };
}
} // namespace plinkton::worldauthor
