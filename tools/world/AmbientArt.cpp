#include "AmbientArt.h"

#include "world/kit/WorldCatalog.h"

#include <algorithm>

namespace plinkton::worldauthor
{
namespace
{
    // The palette's ramps in the catalogue's order, then the water's.
    enum Part { deep = 1, bright, accent, wood, mid, pale, ink, sky, water };

    constexpr int frameCount = 4;

    bool containsAny (const juce::String& text, std::initializer_list<const char*> words)
    {
        for (const auto* word : words)
            if (text.contains (word))
                return true;

        return false;
    }

    // The palette's best water: the most saturated and brightest blue to cyan colour, else the
    // palette's sky colour.
    uint32_t waterColour (const world::CatalogEntry& row)
    {
        uint32_t best = row.colours[7];
        float bestScore = 0.0f;

        for (const auto rgb : row.colours)
        {
            const auto c = world::opaqueColour (rgb);
            const float hue = c.getHue() * 360.0f;
            const float score = c.getSaturation() * c.getBrightness();

            if (hue >= 165.0f && hue <= 265.0f && c.getSaturation() >= 0.3f && score > bestScore)
            {
                best = rgb;
                bestScore = score;
            }
        }

        return best;
    }

    // Blades of grass leaning with the wind: the tips move one pixel a frame and back.
    Sprite swayFrame (uint32_t seed, int frame)
    {
        Sprite s (16, 20);
        const int lean[frameCount] = { 0, 1, 2, 1 };

        for (int blade = 0; blade < 6; ++blade)
        {
            const int root = 1 + blade * 3 - (blade > 3 ? 1 : 0);
            const int top = 2 + (valueNoise (seed, blade, 0, 1) * 9) / 256;
            const int tip = root + (blade - 2) / 2 + lean[frame] * (20 - top) / 12;
            drawLine (s, root, 19, tip, top, cell (blade % 2 == 0 ? bright : deep, 2));
        }

        removeOrphans (s);
        shadeFromTopLeft (s);
        addSelectiveOutline (s, ink);
        return s;
    }

    // A beacon on a short post whose light swells and fades.
    Sprite beaconFrame (int frame)
    {
        Sprite s (12, 20);
        const int glow[frameCount] = { 1, 2, 3, 2 };
        fillBox (s, 5, 9, 2, 11, cell (ink, 2));
        fillOval (s, 6 - glow[frame] - 2, 5 - glow[frame], 4 + glow[frame] * 2, 4 + glow[frame] * 2, cell (accent, 2));
        fillOval (s, 4, 3, 4, 4, cell (pale, 3));
        addSelectiveOutline (s, ink);
        return s;
    }

    // A strip of water: bands of shade with highlights that travel a quarter of the strip a frame,
    // so the loop meets itself.
    Sprite waterFrame (uint32_t seed, int frame)
    {
        Sprite s (32, 8);

        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
            {
                const int shifted = (x + frame * 8 * (y % 2 == 0 ? 1 : -1) + 64) % 32;
                const int n = valueNoise (seed, shifted, y, 4, 8);
                const int shade = y == 0 ? 3 : (n > 190 ? 3 : (bayerOn (x, y, 4 + y * 2) ? 1 : 2));
                s.set (x, y, cell (water, shade));
            }

        return s;
    }
} // namespace

std::vector<Ramp> ambientRamps (int worldId)
{
    const auto& row = world::catalogEntry (worldId);
    std::vector<Ramp> ramps;

    for (const auto rgb : row.colours)
        ramps.push_back (makeRamp (world::opaqueColour (rgb)));

    ramps.push_back (makeRamp (world::opaqueColour (waterColour (row))));
    return ramps;
}

std::vector<AmbientArt> paintAmbientLoops (int worldId)
{
    const auto& row = world::catalogEntry (worldId);
    const juce::String groundIdea = row.ambientIdeas[0];
    juce::String waterIdea = "water_ripple";

    // The first word that one of the other ideas holds names the water.
    for (const char* word : { "water", "ripple", "puddle", "caustic", "shimmer", "glint" })
        for (int i = 1; i < 4 && waterIdea == "water_ripple"; ++i)
            if (juce::String (row.ambientIdeas[i]).contains (word))
                waterIdea = row.ambientIdeas[i];

    const bool light = containsAny (groundIdea, { "flicker", "glow", "pulse", "lamp", "light", "blink", "spark", "gleam", "flash", "sign" });
    AmbientArt ground { groundIdea, {}, light ? 6.0f : 5.0f, world::Placement::ground, light ? "beacon light" : "foliage" };
    AmbientArt surface { waterIdea, {}, 4.0f, world::Placement::water, "water surface" };

    for (int i = 0; i < frameCount; ++i)
    {
        const auto index = "_" + juce::String (i);
        ground.frames.push_back (light ? ArtFrame { "ambient_" + groundIdea + index, beaconFrame (i), 6, 19 }
                                       : ArtFrame { "ambient_" + groundIdea + index, swayFrame (assetSeed (worldId, "ambient_" + groundIdea), i), 8, 19 });
        surface.frames.push_back ({ "ambient_" + waterIdea + index, waterFrame (assetSeed (worldId, "ambient_" + waterIdea), i), 16, 0 });
    }

    return { ground, surface };
}
} // namespace plinkton::worldauthor
