// The LEDs, and the shell picture over the widgets: its windows, its place above them and the
// clicks that pass through it.

#include "support/GoldenPicture.h"
#include "support/ImageCompare.h"
#include "ui/LedComponent.h"
#include "ui/Palette.h"
#include "ui/PixelButton.h"
#include "ui/ShellOverlayComponent.h"
#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

using plinkton::LedComponent;
using plinkton::ShellOverlayComponent;
using plinkton::test::SyntheticMouse;
using plinkton::test::matchesGolden;
using plinkton::test::snapshotOf;

namespace colour = plinkton::layout::colour;

TEST (LedComponent, LitAndUnlitMatchTheirGoldens)
{
    const struct
    {
        const char* name;
        juce::Colour colour;
        int width, height;
        juce::Colour unlitBody;
        int highlightColumn, highlightTop, highlightBottom; // the rows it touches, in that column
    } leds[] {
        // Highlight (6.36, 5.86, 8.28, 8.28).
        { "power", colour::green, 23, 23, juce::Colour (37, 67, 46), 10, 5, 14 },
        // Highlight (6.68, 6.18, 8.64, 10.64).
        { "activity", colour::yellow, 24, 26, juce::Colour (74, 67, 40), 11, 6, 16 },
    };

    for (const auto& led : leds)
        for (const bool lit : { false, true })
        {
            SCOPED_TRACE (juce::String (led.name) + (lit ? " lit" : " unlit"));
            LedComponent lamp (led.colour);
            EXPECT_FALSE (lamp.lit);
            lamp.setBounds (0, 0, led.width, led.height);
            lamp.lit = lit;
            const auto picture = snapshotOf (lamp);
            EXPECT_TRUE (matchesGolden (picture, juce::String ("ui/goldens/led-") + led.name + (lit ? "-lit" : "-unlit") + ".png"));

            // The body shows plain around the highlight, which covers the rows it touches.
            const auto body = (lit ? led.colour : led.unlitBody).getARGB();
            const auto at = [&] (int y) { return picture.getPixelAt (led.highlightColumn, y).getARGB(); };
            EXPECT_EQ (at (led.highlightTop - 1), body);
            EXPECT_NE (at (led.highlightTop), body);
            EXPECT_NE (at (led.highlightBottom), body);
            EXPECT_EQ (at (led.highlightBottom + 1), body);
            EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0);
        }
}

TEST (ShellOverlayComponent, TheEmbeddedPictureIsHardEdgedAndClearOnlyOverTheWidgets)
{
    const auto picture = plinkton::shellPicture();
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getWidth(), 1536);
    ASSERT_EQ (picture.getHeight(), 1024);

    // The cache hands the same picture to the next console.
    EXPECT_EQ (plinkton::shellPicture().getPixelData(), picture.getPixelData());

    // Each window is see-through from 3 pixels inside its edge (round windows measured along their
    // ellipse, rounded ones along their box), and the plastic is solid everywhere else: right up to
    // a box, so that it hides the widget's outer edge, and from 3 pixels outside a round window.
    enum class Shape { box, ellipse };

    const struct
    {
        const char* widget;
        juce::Rectangle<int> window;
        Shape shape;
    } windows[] {
        { "game screen", { 95, 162, 933, 505 }, Shape::box }, { "cartridge", { 613, 729, 366, 199 }, Shape::box },
        { "START", { 1130, 184, 317, 80 }, Shape::box },      { "root down", { 1102, 369, 65, 50 }, Shape::box },
        { "key display", { 1189, 371, 191, 48 }, Shape::box }, { "root up", { 1403, 371, 65, 48 }, Shape::box },
        { "MINOR", { 1103, 443, 174, 45 }, Shape::box },       { "MAJOR", { 1293, 444, 173, 45 }, Shape::box },
        { "8-BIT", { 1102, 550, 178, 46 }, Shape::box },       { "16-BIT", { 1292, 548, 177, 47 }, Shape::box },
        { "DRUMS", { 1103, 621, 156, 47 }, Shape::box },       { "OCT-", { 1284, 622, 87, 47 }, Shape::box },
        { "OCT+", { 1388, 623, 83, 46 }, Shape::box },         { "PREV", { 1101, 692, 170, 45 }, Shape::box },
        { "NEXT", { 1301, 693, 168, 43 }, Shape::box },        { "PLAY", { 1109, 770, 358, 55 }, Shape::box },
        { "FILTER", { 82, 770, 65, 65 }, Shape::ellipse },     { "VOLUME", { 237, 770, 65, 65 }, Shape::ellipse },
        { "ECHO", { 389, 770, 65, 65 }, Shape::ellipse },      { "power LED", { 80, 911, 21, 21 }, Shape::ellipse },
        { "activity LED", { 199, 909, 22, 24 }, Shape::ellipse },
    };

    // Whether the pixel's centre lies inside the window grown by `grow` pixels (shrunk when negative).
    const auto inside = [] (const auto& w, int x, int y, float grow)
    {
        const auto r = w.window.toFloat().expanded (grow);

        if (w.shape == Shape::box)
            return r.contains (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f);

        const float dx = (static_cast<float> (x) + 0.5f - r.getCentreX()) / (r.getWidth() / 2.0f);
        const float dy = (static_cast<float> (y) + 0.5f - r.getCentreY()) / (r.getHeight() / 2.0f);
        return dx * dx + dy * dy <= 1.0f;
    };

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    int halfClear = 0, seeThroughPlastic = 0;
    std::vector<int> covered (std::size (windows), 0);

    for (int y = 0; y < picture.getHeight(); ++y)
    {
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto alpha = pixels.getPixelColour (x, y).getAlpha();
            halfClear += alpha != 0 && alpha != 255 ? 1 : 0;
            bool nearAWindow = false;

            for (size_t i = 0; i < std::size (windows); ++i)
            {
                covered[i] += inside (windows[i], x, y, -3.0f) && alpha != 0 ? 1 : 0;
                nearAWindow = nearAWindow || inside (windows[i], x, y, windows[i].shape == Shape::box ? 0.0f : 3.0f);
            }

            seeThroughPlastic += ! nearAWindow && alpha != 255 ? 1 : 0;
        }
    }

    EXPECT_EQ (halfClear, 0) << "pixels neither clear nor solid";
    EXPECT_EQ (seeThroughPlastic, 0) << "see-through pixels away from every window";

    for (size_t i = 0; i < std::size (windows); ++i)
        EXPECT_EQ (covered[i], 0) << "covered pixels inside the " << windows[i].widget << " window";
}

TEST (ShellOverlayComponent, LiesOverTheWidgetsAndLetsTheirClicksThrough)
{
    // A small console: a button behind a shell whose window lies 2 pixels inside the button.
    juce::Component panel;
    panel.setBounds (0, 0, 200, 100);
    panel.setVisible (true);
    plinkton::PixelButton button ("B", "B", 3, colour::faceLight, false);
    panel.addAndMakeVisible (button);
    button.setBounds (20, 20, 100, 40);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    ShellOverlayComponent shell;
    panel.addAndMakeVisible (shell);
    shell.setBounds (panel.getLocalBounds());
    shell.image = juce::Image (juce::Image::ARGB, 200, 100, true);
    shell.image.clear (shell.image.getBounds(), colour::body);
    shell.image.clear ({ 22, 22, 96, 36 });

    juce::Component child;
    shell.addAndMakeVisible (child);
    child.setBounds (shell.getLocalBounds());

    // A press on the frame over the button's edge reaches the button.
    SyntheticMouse mouse (panel);
    EXPECT_EQ (mouse.click ({ 20.0f, 30.0f }), &button);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (mouse.click ({ 10.0f, 10.0f }), &panel);
    EXPECT_EQ (clicks, 1);

    // The shell covers the button's edge; the button shows through the window.
    const auto picture = snapshotOf (panel);
    EXPECT_EQ (picture.getPixelAt (20, 30).getARGB(), colour::body.getARGB());
    EXPECT_EQ (picture.getPixelAt (121, 30).getARGB(), colour::body.getARGB());
    EXPECT_EQ (picture.getPixelAt (30, 25).getARGB(), snapshotOf (button).getPixelAt (10, 5).getARGB());

    // At its own size the shell is a copy of its picture; without a picture it draws nothing.
    EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (shell), shell.image), "");
    shell.image = {};
    EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (shell), juce::Image (juce::Image::ARGB, 200, 100, true)), "");
}

TEST (ShellOverlayComponent, FramesStartOnTheConsole)
{
    // START at its place on the console, under the embedded shell: the shell's frame covers the
    // button's outer pixels, and a press there still reaches the button.
    juce::Component console;
    console.setBounds (0, 0, 1536, 1024);
    console.setVisible (true);
    plinkton::PixelButton start ("INSERT_COIN", "START", 4, colour::faceInsertCoin, false);
    console.addAndMakeVisible (start);
    start.setBounds (1128, 182, 321, 84);
    int clicks = 0;
    start.onClick = [&] { ++clicks; };
    ShellOverlayComponent shell;
    console.addAndMakeVisible (shell);
    shell.setBounds (console.getLocalBounds());
    shell.image = plinkton::shellPicture();
    ASSERT_TRUE (shell.image.isValid());

    SyntheticMouse mouse (console);
    EXPECT_EQ (mouse.click ({ 1128.0f, 224.0f }), &start);
    EXPECT_EQ (clicks, 1);

    const auto picture = snapshotOf (console);
    EXPECT_EQ (picture.getPixelAt (1128, 224).getARGB(), shell.image.getPixelAt (1128, 224).getARGB());
    EXPECT_EQ (picture.getPixelAt (1200, 190).getARGB(), snapshotOf (start).getPixelAt (72, 8).getARGB());
}

TEST (ShellOverlayComponent, LeavingItsWindowsOutChangesNoPixel)
{
    const auto picture = plinkton::shellPicture();
    ASSERT_TRUE (picture.isValid());

    // The windows are found, the screen's the largest, and each lies clear of every drawn pixel.
    const auto clear = ShellOverlayComponent::clearAreasOf (picture);
    ASSERT_FALSE (clear.isEmpty());
    const auto screenWindow = juce::Rectangle<int> (93, 160, 936, 509).reduced (24);
    EXPECT_TRUE (clear.containsRectangle (screenWindow));

    for (const auto& area : clear)
        for (int y = std::max (0, area.getY() - 2); y < std::min (picture.getHeight(), area.getBottom() + 2); ++y)
            for (int x = std::max (0, area.getX() - 2); x < std::min (picture.getWidth(), area.getRight() + 2); ++x)
                ASSERT_EQ (picture.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    // Over any background, at the design size, the default editor's scale and a high-density
    // display's, the shell paints what the whole picture stretched over it gives: exactly at the
    // design size; scaled, within the one step by which JUCE's sampling differs wherever a clip
    // starts a span of pixels (as it does for any partial repaint).
    for (const float scale : { 1.0f, 0.6f, 0.45f, 1.5f })
    {
        SCOPED_TRACE (scale);
        ShellOverlayComponent shell;
        shell.image = picture;
        shell.setBounds (0, 0, 1536, 1024);

        auto draw = [&] (bool whole)
        {
            juce::Image canvas (juce::Image::ARGB, static_cast<int> (1536 * scale), static_cast<int> (1024 * scale), false);
            canvas.clear (canvas.getBounds(), juce::Colour (0xff3a7f20));
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (scale));

            if (whole)
                g.drawImageTransformed (picture, {});
            else
                shell.paint (g);

            return canvas;
        };

        const auto painted = draw (false), whole = draw (true);

        if (scale == 1.0f)
        {
            EXPECT_EQ (plinkton::test::firstPixelDifference (painted, whole), "");
            continue;
        }

        int largest = 0;

        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                const auto a = painted.getPixelAt (x, y), b = whole.getPixelAt (x, y);
                largest = std::max ({ largest, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()) });
            }

        EXPECT_LE (largest, 1);
    }
}

TEST (ShellOverlayComponent, ShownScaledARepaintOfAnyPartGivesThePixelsOfARepaintOfTheWhole)
{
    const auto picture = plinkton::shellPicture();
    ASSERT_TRUE (picture.isValid());
    const juce::Colour background (0xff3a7f20);

    // The editor's smallest and default widths, one between them and the design size and one
    // above it, at the scale the editor gives the console; repaints of the game screen (as every
    // frame asks for), of an LED and of the whole console, one after another on the same shell,
    // which keeps its picture of the device's pixels between them, against a whole repaint by
    // another shell.
    for (const int width : { 768, 921, 1152, 2048 })
    {
        SCOPED_TRACE (width);
        const float scale = static_cast<float> (width) / 1536.0f;
        const int height = width * 2 / 3;

        auto canvas = [&]
        {
            juce::Image image (juce::Image::ARGB, width, height, false);
            image.clear (image.getBounds(), background);
            return image;
        };

        auto repaint = [&] (ShellOverlayComponent& shell, juce::Image& image, juce::Rectangle<int> device)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (device);
            g.addTransform (juce::AffineTransform::scale (scale));
            shell.paint (g);
        };

        ShellOverlayComponent first, shell;

        for (auto* s : { &first, &shell })
        {
            s->image = picture;
            s->setBounds (0, 0, 1536, 1024);
        }

        auto whole = canvas();
        repaint (first, whole, whole.getBounds());

        for (const auto& area : { juce::Rectangle<int> (93, 160, 936, 509), juce::Rectangle<int> (198, 908, 24, 26),
                                  juce::Rectangle<int> (0, 0, 1536, 1024) })
        {
            SCOPED_TRACE (area.toString());
            auto painted = canvas();
            const auto device = area.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
            repaint (shell, painted, device);

            int differing = 0;

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const auto expected = device.contains (x, y) ? whole.getPixelAt (x, y) : background;
                    differing += painted.getPixelAt (x, y) != expected ? 1 : 0;
                }

            EXPECT_EQ (differing, 0);
        }
    }
}
