/*
 * Implements a 5 x 7 bitmap font covering characters 32 to 95, with lowercase folded to uppercase
 * and everything else drawn as a hollow box. `draw` fills glyph cells straight onto the context at
 * whole device scales. At fractional device scales it draws a cached picture built in device
 * pixels by the `DeviceLines` singleton. A thread-local stack of `Log` objects can record every
 * draw's text, bounds, colour and clip, and can suppress the drawing itself. `width` and `fitted`
 * measure text and shorten it to a width using the same 6-unit advance.
 */
#include "ui/PixelFont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace plinkton
{
const PixelFont::Glyph& PixelFont::glyph (juce::juce_wchar ch) noexcept
{
    static constexpr Glyph space { ".....", ".....", ".....", ".....", ".....", ".....", "....." };
    static constexpr Glyph bang { "..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.." };
    static constexpr Glyph hash { ".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#." };
    static constexpr Glyph percent { "##..#", "##.#.", "...#.", "..#..", ".#...", ".#.##", "#..##" };
    static constexpr Glyph quote { ".##..", ".##..", "..#..", ".....", ".....", ".....", "....." };
    static constexpr Glyph lparen { "..#..", ".#...", "#....", "#....", "#....", ".#...", "..#.." };
    static constexpr Glyph rparen { "..#..", "...#.", "....#", "....#", "....#", "...#.", "..#.." };
    static constexpr Glyph asterisk { ".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....." };
    static constexpr Glyph plus { ".....", "..#..", "..#..", "#####", "..#..", "..#..", "....." };
    static constexpr Glyph comma { ".....", ".....", ".....", ".....", ".##..", "..#..", ".#..." };
    static constexpr Glyph dash { ".....", ".....", ".....", "#####", ".....", ".....", "....." };
    static constexpr Glyph dot { ".....", ".....", ".....", ".....", ".....", ".##..", ".##.." };
    static constexpr Glyph slash { "....#", "....#", "...#.", "..#..", ".#...", "#....", "#...." };
    static constexpr Glyph d0 { ".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###." };
    static constexpr Glyph d1 { "..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###." };
    static constexpr Glyph d2 { ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####" };
    static constexpr Glyph d3 { "#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###." };
    static constexpr Glyph d4 { "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#." };
    static constexpr Glyph d5 { "#####", "#....", "####.", "....#", "....#", "#...#", ".###." };
    static constexpr Glyph d6 { "..###", ".#...", "#....", "####.", "#...#", "#...#", ".###." };
    static constexpr Glyph d7 { "#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..." };
    static constexpr Glyph d8 { ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###." };
    static constexpr Glyph d9 { ".###.", "#...#", "#...#", ".####", "....#", "...#.", "###.." };
    static constexpr Glyph colon { ".....", ".##..", ".##..", ".....", ".##..", ".##..", "....." };
    static constexpr Glyph less { "...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#." };
    static constexpr Glyph equals { ".....", ".....", "#####", ".....", "#####", ".....", "....." };
    static constexpr Glyph greater { ".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..." };
    static constexpr Glyph question { ".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.." };
    static constexpr Glyph A { ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" };
    static constexpr Glyph B { "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####." };
    static constexpr Glyph C { ".####", "#....", "#....", "#....", "#....", "#....", ".####" };
    static constexpr Glyph D { "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####." };
    static constexpr Glyph E { "#####", "#....", "#....", "####.", "#....", "#....", "#####" };
    static constexpr Glyph F { "#####", "#....", "#....", "####.", "#....", "#....", "#...." };
    static constexpr Glyph G { ".####", "#....", "#....", "#.###", "#...#", "#...#", ".####" };
    static constexpr Glyph H { "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" };
    static constexpr Glyph I { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####" };
    static constexpr Glyph J { "....#", "....#", "....#", "....#", "#...#", "#...#", ".###." };
    static constexpr Glyph K { "#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#" };
    static constexpr Glyph L { "#....", "#....", "#....", "#....", "#....", "#....", "#####" };
    static constexpr Glyph M { "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#" };
    static constexpr Glyph N { "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#" };
    static constexpr Glyph O { ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." };
    static constexpr Glyph P { "####.", "#...#", "#...#", "####.", "#....", "#....", "#...." };
    static constexpr Glyph Q { ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#" };
    static constexpr Glyph R { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" };
    static constexpr Glyph S { ".####", "#....", "#....", ".###.", "....#", "....#", "####." };
    static constexpr Glyph T { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.." };
    static constexpr Glyph U { "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." };
    static constexpr Glyph V { "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.." };
    static constexpr Glyph W { "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#" };
    static constexpr Glyph X { "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#" };
    static constexpr Glyph Y { "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.." };
    static constexpr Glyph Z { "#####", "....#", "...#.", "..#..", ".#...", "#....", "#####" };
    static constexpr Glyph underscore { ".....", ".....", ".....", ".....", ".....", ".....", "#####" };
    static constexpr Glyph box { "#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####" };

    // Characters 32 (space) to 95 ('_').
    static constexpr const Glyph* table[64] {
        &space, &bang, &box, &hash, &box, &percent, &box, &quote,                  //   ! " # $ % & '
        &lparen, &rparen, &asterisk, &plus, &comma, &dash, &dot, &slash,           // ( ) * + , - . /
        &d0, &d1, &d2, &d3, &d4, &d5, &d6, &d7,                                    // 0 .. 7
        &d8, &d9, &colon, &box, &less, &equals, &greater, &question,               // 8 9 : ; < = > ?
        &box, &A, &B, &C, &D, &E, &F, &G,                                          // @ A .. G
        &H, &I, &J, &K, &L, &M, &N, &O,                                            // H .. O
        &P, &Q, &R, &S, &T, &U, &V, &W,                                            // P .. W
        &X, &Y, &Z, &box, &box, &box, &box, &underscore,                           // X Y Z [ \ ] ^ _
    };

    // Folding lowercase here lets one table serve both cases: 'a' (97) becomes 'A' (65), index 33,
    // which is `A`.
    if (ch >= 'a' && ch <= 'z')
        ch -= 'a' - 'A';

    // Widening before subtracting makes characters below 32 come out negative instead of wrapping,
    // so they fall to the box like anything past '_'.
    const auto index = static_cast<int64_t> (ch) - 32;
    return index >= 0 && index < 64 ? *table[index] : box;
}

namespace
{
    // The glyphs' lit cells as squares of `scale` pixels at (x, y), in the Graphics' own coordinates.
    void fillCells (juce::Graphics& g, const juce::String& text, int x, int y, int scale)
    {
        // Each character advances 6 cells (5 glyph columns plus a blank one), so `width` and this
        // loop agree on spacing.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto& rows = PixelFont::glyph (p.getAndAdvance());

            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 5; ++c)
                    if (rows[static_cast<size_t> (r)][c] == '#')
                        g.fillRect (x + c * scale, y + r * scale, scale, scale);

            x += 6 * scale;
        }
    }

    // Text for a context drawn at a device scale other than 1 (the console scaled with its window),
    // kept as pictures in device pixels. A cell of `scale` units spans `scale` x the device scale
    // pixels, rarely a whole number: each cell edge is put on the device pixel nearest to it, and
    // no cell is narrower than one pixel, so every font pixel stays visible and apart from its
    // neighbours while a line keeps its width to within a pixel. The picture is drawn 1:1 onto
    // device pixels, its corner on the pixel nearest to the text's place.
    //
    // Message thread only (paint routines), like the font; the pictures are remade only for text,
    // colour or size not drawn recently, and let go when JUCE shuts down (the last editor gone).
    class DeviceLines : private juce::DeletedAtShutdown
    {
    public:
        // Clearing the singleton instance on destruction lets `getInstance` create a fresh one if
        // text is drawn again after shutdown cleanup.
        ~DeviceLines() override { clearSingletonInstance(); }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DeviceLines)

        const juce::Image& lineFor (const juce::String& text, int scale, juce::Colour colour, float deviceScale)
        {
            // The key holds everything that changes the pixels, so the same text in another
            // colour, scale or device scale gets its own picture.
            const Key key { text, scale, colour.getARGB(), deviceScale };

            if (const auto found = lines.find (key); found != lines.end())
                return found->second;

            // The step is the size of one font unit in device pixels, clamped to 1 so that no cell
            // can vanish below one pixel.
            auto line = drawLine (text, colour, std::max (static_cast<float> (scale) * deviceScale, 1.0f));
            const auto pixels = static_cast<int64_t> (line.getWidth()) * line.getHeight();

            // The cache is bounded at about two million pixels by dropping every picture at once
            // rather than evicting singly. The returned reference stays valid only until the next
            // such clear.
            if (pixelsHeld + pixels > maxPixelsHeld)
            {
                lines.clear();
                pixelsHeld = 0;
            }

            pixelsHeld += pixels;
            return lines.emplace (key, std::move (line)).first->second;
        }

    private:
        struct Key
        {
            juce::String text;
            int scale;
            uint32_t argb;
            float deviceScale;

            bool operator== (const Key& other) const noexcept
            {
                // The strings are compared last, since the integer and float checks are cheaper
                // and usually decide first.
                return scale == other.scale && argb == other.argb && deviceScale == other.deviceScale && text == other.text;
            }
        };

        struct KeyHash
        {
            size_t operator() (const Key& key) const noexcept
            {
                // Equal keys hash equally because every field is mixed in; the shifts and
                // multiplier only spread the fields apart.
                return key.text.hash() ^ (std::hash<float>() (key.deviceScale) * 31u) ^ (static_cast<size_t> (key.argb) << 3u)
                     ^ static_cast<size_t> (key.scale);
            }
        };

        // Device pixel edge of cell boundary k, for cells of `step` pixels (at least 1).
        static int edge (int k, float step) noexcept
        {
            // Edges are rounded, never cell widths, so errors do not add up along a line. Because
            // step is at least 1, consecutive edges differ by at least 1. With step 1.5 the edges
            // are 0, 2, 3, 5, 6, giving cells 2, 1, 2, 1 pixels wide.
            return static_cast<int> (std::floor (static_cast<float> (k) * step + 0.5f));
        }

        static juce::Image drawLine (const juce::String& text, juce::Colour colour, float step)
        {
            const int n = text.length();
            // The last glyph's fifth column ends at unit 6n - 1, so the picture stops there with
            // no trailing gap. The max with 1 covers empty text, where edge(-1) would be negative.
            // The image starts cleared to transparent.
            juce::Image line (juce::Image::ARGB, std::max (edge (6 * n - 1, step), 1), edge (7, step), true);
            juce::Graphics g (line);
            g.setColour (colour);
            int i = 0;

            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++i)
            {
                const auto& rows = PixelFont::glyph (p.getAndAdvance());

                for (int r = 0; r < 7; ++r)
                    for (int c = 0; c < 5; ++c)
                        if (rows[static_cast<size_t> (r)][c] == '#')
                        {
                            const int left = edge (6 * i + c, step), top = edge (r, step);
                            // Each cell spans from its own edge to the next one, so neighbouring
                            // cells touch without overlapping or leaving seams.
                            g.fillRect (left, top, edge (6 * i + c + 1, step) - left, edge (r + 1, step) - top);
                        }
            }

            return line;
        }

        static constexpr int64_t maxPixelsHeld = 2 * 1024 * 1024;

        std::unordered_map<Key, juce::Image, KeyHash> lines;
        int64_t pixelsHeld = 0;
    };

    JUCE_IMPLEMENT_SINGLETON (DeviceLines)

    thread_local PixelFont::Log* currentLog = nullptr;
} // namespace

// A new log becomes current and remembers the one it hides, so logs nest. They must be destroyed
// in reverse order of creation for the chain to unwind correctly.
PixelFont::Log::Log (bool drawsTextToo) : drawsText (drawsTextToo), outer (currentLog)
{
    currentLog = this;
}

PixelFont::Log::~Log()
{
    currentLog = outer;
}

void PixelFont::draw (juce::Graphics& g, const juce::String& text, int x, int y, int scale, juce::Colour colour)
{
    // The colour is set before the log check, so it is left on the context even when a log
    // suppresses the drawing.
    g.setColour (colour);

    if (auto* log = currentLog)
    {
        // Each draw is recorded with its unit-space rectangle (the text width by 7 x scale) and
        // the clip at that moment, including empty text.
        log->texts.push_back ({ text, { x, y, width (text, scale), 7 * scale }, colour, g.getClipBounds() });

        if (! log->drawsText)
            return;
    }

    if (text.isEmpty())
        return;

    auto& context = g.getInternalContext();
    const float deviceScale = context.getPhysicalPixelScaleFactor();

    // At one device pixel per unit the cells fall on whole pixels already.
    if (deviceScale == 1.0f || ! (deviceScale > 0.0f) || context.isVectorDevice())
    {
        fillCells (g, text, x, y, scale);
        return;
    }

    const auto& line = DeviceLines::getInstance()->lineFor (text, scale, colour, deviceScale);

    // Undoing the device scale leaves a plain move, which a low-quality draw rounds to whole
    // pixels and copies without resampling.
    juce::Graphics::ScopedSaveState saved (g);
    // An opaque colour, restored afterwards by the saved state, makes the picture draw at its own
    // alpha rather than at whatever alpha the text colour had.
    g.setColour (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Scaling by 1 / deviceScale cancels the context's device scale, so each picture pixel lands
    // on one device pixel with its corner at (x, y).
    g.drawImageTransformed (line, juce::AffineTransform::scale (1.0f / deviceScale).translated (static_cast<float> (x), static_cast<float> (y)));
}

int PixelFont::width (const juce::String& text, int scale) noexcept
{
    const auto n = text.length();
    // A line of n glyphs is n advances less the trailing blank column. For example, "AB" at scale
    // 2 is 2 x 11 = 22.
    return n == 0 ? 0 : scale * (6 * n - 1);
}

juce::String PixelFont::fitted (const juce::String& text, int maxWidth, int scale)
{
    if (width (text, scale) <= maxWidth)
        return text;

    auto squeezed = text;

    // Runs of spaces are collapsed to single spaces before any cutting, since that shortens the
    // text without losing characters.
    while (squeezed.contains ("  "))
        squeezed = squeezed.replace ("  ", " ");

    if (width (squeezed, scale) <= maxWidth)
        return squeezed;

    // Characters are dropped from the end one at a time, trailing spaces are trimmed and ".." is
    // added. At scale 1 with a limit of 23, "HELLO" (29) becomes "HE.." (23). If not even one
    // character fits, an empty string is returned.
    for (int keep = squeezed.length() - 1; keep > 0; --keep)
    {
        const auto cut = squeezed.substring (0, keep).trimEnd() + "..";

        if (width (cut, scale) <= maxWidth)
            return cut;
    }

    return {};
}
} // namespace plinkton
