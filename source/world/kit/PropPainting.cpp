#include "world/kit/SpritePainting.h"

namespace plinkton::world
{
void drawProp (Painter& p, const Swatch& swatch, const juce::String& name)
{
    const int w = p.width();
    const int h = p.height();

    if (name == "prop_tree")
    {
        const int f = w / 2;
        p.fill (f - 2, h - 14, 4, 14, swatch[3]); // trunk
        p.disc (f, 16, 12, swatch[6]);            // dark crown
        p.disc (f - 3, 12, 8, swatch[4]);         // leaves
        p.disc (f + 4, 18, 7, swatch[4]);
        p.disc (f - 5, 9, 3, swatch[5]);          // highlight
    }
    else if (name == "prop_bush")
    {
        p.disc (6, 8, 5, swatch[6]);
        p.disc (13, 8, 6, swatch[4]);
        p.disc (10, 5, 4, swatch[4]);
        p.set (12, 4, swatch[5]);
    }
    else if (name == "prop_flower")
    {
        p.fill (3, 4, 2, 6, swatch[4]); // stem
        p.disc (4, 2, 2, swatch[1]);    // bloom
        p.set (4, 2, swatch[5]);
    }
    else if (name == "prop_rock")
    {
        p.disc (7, 7, 6, swatch[6]);
        p.disc (6, 6, 4, swatch[3]);

        // The rock sits on the ground line: its bottom row is cleared whatever the discs left there.
        for (int x = 0; x < w; ++x)
            p.set (x, h - 1, juce::Colours::transparentBlack);

        p.fill (2, 3, 3, 1, swatch[5]);
    }
    else if (name == "prop_sign")
    {
        p.fill (7, 8, 2, 14, swatch[3]); // post
        p.fill (0, 0, 16, 9, swatch[2]); // board
        p.outline (0, 0, 16, 9, swatch[6]);
        p.fill (3, 3, 10, 1, swatch[6]); // two lines of writing
        p.fill (3, 5, 7, 1, swatch[6]);
    }
    else if (name == "prop_post")
    {
        p.fill (2, 3, 4, 25, swatch[3]);
        p.fill (0, 0, 8, 3, swatch[6]);  // cap
        p.fill (2, 12, 4, 1, swatch[6]); // band
    }
    else if (name == "prop_landmark")
    {
        p.fill (8, 16, 40, 48, swatch[6]);
        p.fill (12, 20, 32, 44, swatch[3]);
        p.fill (16, 0, 24, 18, swatch[6]); // tower
        p.fill (18, 4, 20, 14, swatch[0]);

        for (const int y : { 26, 36, 46, 56 })
            for (const int x : { 16, 24, 32 })
                p.fill (x, y, 4, 5, swatch[5]); // windows

        p.fill (26, 0, 4, 6, swatch[1]); // spire
    }
    else if (name == "prop_lamp")
    {
        p.fill (4, 8, 2, 22, swatch[6]); // pole
        p.fill (1, 28, 8, 2, swatch[6]); // foot
        p.disc (5, 5, 4, swatch[5]);     // glow
        p.disc (5, 5, 2, swatch[7]);     // bulb
    }
    else if (name == "prop_vine")
    {
        // The vine hangs from the top row; its stem zigzags every four rows.
        for (int y = 0; y < h; ++y)
            p.set ((y & 4) != 0 ? 7 : 6, y, swatch[4]);

        for (int k = 0; 3 + 5 * k < h; ++k)
            p.fill (k % 2 == 0 ? 2 : 7, 3 + 5 * k, 4, 2, swatch[4]);

        p.set (7, h - 1, swatch[5]);
    }
    else if (name == "prop_cloud")
    {
        p.disc (8, 7, 4, swatch[7]);
        p.disc (15, 5, 5, swatch[7]);
        p.disc (23, 7, 4, swatch[7]);
        p.fill (5, 8, 22, 3, swatch[7]);
        p.fill (6, 11, 20, 1, swatch[5]); // underside
    }
    else if (name == "prop_buoy")
    {
        p.disc (6, 5, 4, swatch[1]);      // body
        p.fill (2, 5, 9, 2, swatch[7]);   // stripe
        p.fill (5, 0, 2, 3, swatch[6]);   // mast
        p.fill (2, 10, 8, 1, swatch[7]);  // waterline
    }
    else if (name == "prop_silhouette")
    {
        // Eight blocks of a skyline standing on the bottom edge, one lit window each.
        static constexpr int heights[] = { 12, 20, 28, 16, 32, 22, 14, 26 };

        for (int i = 0; i < 8; ++i)
            p.fill (8 * i, h - heights[i], 8, heights[i], swatch[6]);

        for (int i = 0; i < 8; ++i)
            p.set (8 * i + 3, h - heights[i] + 4, swatch[5]);
    }
    else
    {
        p.fill (0, 0, w, h, swatch[3]);
        p.outline (0, 0, w, h, swatch[6]);
    }
}
} // namespace plinkton::world
