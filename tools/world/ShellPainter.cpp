#include "ShellPainter.h"

#include "PixelLettering.h"
#include "PixelShapes.h"

#include <initializer_list>

namespace plinkton::worldauthor
{
namespace
{
    using world::Painter;

    constexpr int width = 1536;
    constexpr int height = 1024;

    // The shell's own colours: purple-grey plastic that sits with the console's widget colours.
    const juce::Colour backdrop (0xff15121fu);   // behind the body's rounded corners
    const juce::Colour outlineDark (0xff0d0b14u);
    const juce::Colour plastic (0xff2b2542u);
    const juce::Colour plasticLight (0xff3b3359u);
    const juce::Colour plasticShade (0xff1f1a31u);
    const juce::Colour panel (0xff231e37u);
    const juce::Colour wellFloor (0xff120f1cu);
    const juce::Colour wellLip (0xff4a4170u);
    const juce::Colour bezel (0xff0f0d17u);
    const juce::Colour bezelLip (0xff2a2440u);
    const juce::Colour caption (0xffcfc6f2u);
    const juce::Colour captionDim (0xff8d82bdu);
    const juce::Colour logo (0xffe6e0ffu);
    const juce::Colour logoShadow (0xff44278fu);
    const juce::Colour stripes[] = { juce::Colour (0xffffe23fu), juce::Colour (0xffff7a3au), juce::Colour (0xffe0485au),
                                     juce::Colour (0xff5fe9ffu) };

    enum class Shape
    {
        box,
        rounded,
        roundedSlightly,
        ellipse
    };

    struct Window
    {
        int x, y, w, h;
        Shape shape;
    };

    // Each window lies just inside the bounds of the widget it shows.
    const Window screenWindow { 95, 162, 933, 505, Shape::rounded };
    const Window cartridgeWindow { 613, 729, 366, 199, Shape::roundedSlightly };

    const Window buttonWindows[] = {
        { 1130, 184, 317, 80, Shape::box },  // START
        { 1102, 369, 65, 50, Shape::box },   // root down
        { 1189, 371, 191, 48, Shape::box },  // key display
        { 1403, 371, 65, 48, Shape::box },   // root up
        { 1103, 443, 174, 45, Shape::box },  // MINOR
        { 1293, 444, 173, 45, Shape::box },  // MAJOR
        { 1102, 550, 178, 46, Shape::box },  // 8-BIT
        { 1292, 548, 177, 47, Shape::box },  // 16-BIT
        { 1103, 621, 156, 47, Shape::box },  // DRUMS
        { 1284, 622, 87, 47, Shape::box },   // OCT-
        { 1388, 623, 83, 46, Shape::box },   // OCT+
        { 1101, 692, 170, 45, Shape::box },  // PREV
        { 1301, 693, 168, 43, Shape::box },  // NEXT
        { 1109, 770, 358, 55, Shape::box },  // PLAY
    };

    const Window knobWindows[] = {
        { 82, 770, 65, 65, Shape::ellipse },  // FILTER
        { 237, 770, 65, 65, Shape::ellipse }, // VOLUME
        { 389, 770, 65, 65, Shape::ellipse }, // ECHO
    };

    const Window lampWindows[] = {
        { 80, 911, 21, 21, Shape::ellipse },  // power
        { 199, 909, 22, 24, Shape::ellipse }, // activity
    };

    // The knobs' ten notch positions (from turned fully left to fully right, 30 degrees apart),
    // as offsets from a knob's centre pixel at a radius of 46.
    const int notchOffsets[10][2] = { { -33, 33 }, { -44, 12 }, { -44, -12 }, { -33, -33 }, { -12, -44 },
                                      { 12, -44 }, { 33, -33 }, { 44, -12 }, { 44, 12 }, { 33, 33 } };

    void fillWindowShape (const Painter& p, const Window& w, int grow, juce::Colour colour)
    {
        const int x = w.x - grow, y = w.y - grow, bw = w.w + 2 * grow, bh = w.h + 2 * grow;

        switch (w.shape)
        {
            case Shape::box: p.fill (x, y, bw, bh, colour); break;
            case Shape::rounded: fillRoundedBox (p, x, y, bw, bh, 8 + grow, colour); break;
            case Shape::roundedSlightly: fillRoundedBox (p, x, y, bw, bh, 3 + grow, colour); break;
            case Shape::ellipse: fillEllipse (p, x, y, bw, bh, colour); break;
        }
    }

    // A recess around a window, lit from the upper left: dark rim above and left, a light lip below
    // and right, a dark floor around the opening.
    void paintWell (const Painter& p, const Window& w, int depth)
    {
        fillWindowShape (p, w, depth + 2, outlineDark);

        Window shifted = w;
        shifted.x += 1;
        shifted.y += 1;
        fillWindowShape (p, shifted, depth + 1, wellLip);
        fillWindowShape (p, w, depth, wellFloor);
    }

    void paintBody (const Painter& p)
    {
        p.fill (0, 0, width, height, backdrop);
        fillRoundedBox (p, 0, 0, width, height, 28, outlineDark);
        fillRoundedBox (p, 3, 3, width - 6, height - 6, 25, plasticLight);
        fillRoundedBox (p, 5, 5, width - 8, height - 8, 24, plasticShade);
        fillRoundedBox (p, 5, 5, width - 10, height - 10, 23, plastic);

        // The top edge catches the light; the lower edge turns away from it into a gripped band.
        fillDithered (p, 24, 8, width - 48, 4, plasticLight, plastic);
        fillDithered (p, 8, 992, width - 16, 4, plastic, plasticShade);
        p.fill (8, 996, width - 16, 20, plasticShade);

        for (int y = 1000; y <= 1012; y += 4)
            p.fill (520, y, 496, 1, outlineDark);

        // Screws in the four corners.
        for (const auto& [cx, cy] : { std::pair { 30, 30 }, std::pair { 1505, 30 }, std::pair { 30, 993 }, std::pair { 1505, 993 } })
        {
            p.disc (cx, cy, 8, outlineDark);
            p.disc (cx, cy, 6, plasticLight);
            p.disc (cx + 1, cy + 1, 5, plasticShade);
            p.disc (cx, cy, 5, captionDim);
            p.line (cx - 4, cy + 4, cx + 4, cy - 4, outlineDark);
        }
    }

    void paintHeader (const Painter& p)
    {
        drawOutlinedLettering (p, "PLINKTON", 99, 52, 8, logo, outlineDark, logoShadow);

        // Four coloured stripes run from the name to the right edge of the body.
        for (int i = 0; i < 4; ++i)
        {
            const int y = 60 + i * 11;
            p.fill (510 + i * 12, y, 1000 - i * 12, 7, stripes[i]);
            p.fill (510 + i * 12, y + 7, 1000 - i * 12, 1, outlineDark);
        }
    }

    void paintScreenBezel (const Painter& p)
    {
        fillRoundedBox (p, 68, 135, 987, 561, 22, outlineDark);
        fillRoundedBox (p, 71, 138, 981, 555, 20, bezel);
        fillRoundedBox (p, 71, 688, 981, 5, 2, bezelLip);
        fillWindowShape (p, screenWindow, 4, bezelLip);
        fillWindowShape (p, screenWindow, 2, outlineDark);

        // Four small lamps along the bezel's lower edge, in the channel colours.
        for (int i = 0; i < 4; ++i)
        {
            p.fill (96 + i * 22, 677, 14, 5, stripes[i]);
            p.fill (96 + i * 22, 682, 14, 1, outlineDark);
        }
    }

    // A plate set into the body that a group of controls sits on.
    void paintPlate (const Painter& p, int x, int y, int w, int h)
    {
        fillRoundedBox (p, x, y, w, h, 14, outlineDark);
        fillRoundedBox (p, x + 3, y + 3, w - 5, h - 5, 12, wellLip);
        fillRoundedBox (p, x + 3, y + 3, w - 7, h - 7, 12, panel);
    }

    struct Caption
    {
        const char* text;
        int x, y;
        juce::Colour colour;
    };

    // A plate with wells for its windows and captions beside them.
    template <size_t count>
    void paintGroup (const Painter& p, juce::Rectangle<int> plate, const Window (&windows)[count], int depth,
                     std::initializer_list<Caption> captions)
    {
        paintPlate (p, plate.getX(), plate.getY(), plate.getWidth(), plate.getHeight());

        for (const auto& w : windows)
            paintWell (p, w, depth);

        for (const auto& c : captions)
            drawLettering (p, c.text, c.x, c.y, 2, c.colour);
    }

    void paintKnobs (const Painter& p)
    {
        const char* names[] = { "FILTER", "VOLUME", "ECHO" };
        paintPlate (p, 50, 738, 436, 150);

        for (int k = 0; k < 3; ++k)
        {
            const auto& w = knobWindows[k];
            paintWell (p, w, 5);

            const int cx = w.x + w.w / 2, cy = w.y + w.h / 2;

            for (int n = 0; n < 10; ++n)
            {
                // The filter snaps to all ten notches; the other two only mark their ends.
                const bool end = n == 0 || n == 9;
                const int size = end || k == 0 ? 3 : 1;
                p.fill (cx + notchOffsets[n][0] - size / 2, cy + notchOffsets[n][1] - size / 2, size, size, end || k == 0 ? caption : captionDim);
            }

            const juce::String name (names[k]);
            drawLettering (p, name, cx - letteringWidth (name, 2) / 2, 858, 2, caption);
        }
    }

    void paintCartridgeSlot (const Painter& p)
    {
        fillWindowShape (p, cartridgeWindow, 16, outlineDark);
        fillWindowShape (p, cartridgeWindow, 13, wellLip);
        fillWindowShape (p, cartridgeWindow, 12, plasticShade);
        fillWindowShape (p, cartridgeWindow, 6, outlineDark);
        fillWindowShape (p, cartridgeWindow, 4, wellFloor);

        // Grip arrows either side of the slot, pointing out of it.
        for (const int x : { 578, 1006 })
            for (int row = 0; row < 6; ++row)
                p.fill (x + 6 - row, 810 + row * 2, 2 * row + 1, 2, captionDim);
    }

    void paintSpeaker (const Painter& p)
    {
        fillRoundedBox (p, 1100, 866, 376, 118, 12, plasticShade);

        for (int row = 0; row < 7; ++row)
        {
            const int y = 878 + row * 15;
            const int offset = (row % 2) * 8;

            for (int x = 1116 + offset; x <= 1458; x += 16)
            {
                p.disc (x, y + 1, 4, wellLip);
                p.disc (x, y, 4, outlineDark);
            }
        }
    }

    void cutWindows (const Painter& p)
    {
        const auto none = juce::Colours::transparentBlack;
        fillWindowShape (p, screenWindow, 0, none);
        fillWindowShape (p, cartridgeWindow, 0, none);

        for (const auto& w : buttonWindows)
            fillWindowShape (p, w, 0, none);

        for (const auto& w : knobWindows)
            fillWindowShape (p, w, 0, none);

        for (const auto& w : lampWindows)
            fillWindowShape (p, w, 0, none);
    }
} // namespace

juce::Image paintShell()
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const world::FrameRect whole { "shell", 0, 0, width, height, 0, 0 };
    const Painter painter (pixels, whole);

    paintBody (painter);
    paintHeader (painter);
    paintScreenBezel (painter);
    paintGroup (painter, { 1078, 160, 414, 686 }, buttonWindows, 4,
                { { "ROOT KEY", 1102, 337, caption }, { "CONSOLE", 1102, 513, caption } });
    paintKnobs (painter);
    paintGroup (painter, { 62, 896, 282, 54 }, lampWindows, 3,
                { { "POWER", 114, 915, captionDim }, { "ACTIVITY", 234, 915, captionDim } });
    paintCartridgeSlot (painter);
    paintSpeaker (painter);
    cutWindows (painter);
    return image;
}
} // namespace plinkton::worldauthor
