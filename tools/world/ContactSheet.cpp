/*
 * Paints a review sheet of a kit's art. Every atlas frame is drawn at three times its size on a
 * checkerboard under its name, flowed into rows. Below, each animation is a strip of its frames,
 * lifted so their pivot rows meet on one red feet line. The frame rows and the strip heights are
 * measured before the image is made. The strip pass then repeats the measuring loop, so the two
 * must stay in step.
 */
#include "ContactSheet.h"

#include <algorithm>

namespace plinkton::worldauthor
{
namespace
{
    constexpr int scale = 3, sheetWidth = 1800, gap = 10, labelHeight = 14;

    // Squares are counted from the area's corner, so the pattern starts the same in every frame.
    // Edge squares are clipped to the area.
    void checkerboard (juce::Graphics& g, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); y += 6)
            for (int x = area.getX(); x < area.getRight(); x += 6)
            {
                g.setColour (((x - area.getX()) / 6 + (y - area.getY()) / 6) % 2 == 0 ? juce::Colour (0xff9a9a9a) : juce::Colour (0xff6e6e6e));
                g.fillRect (juce::Rectangle<int> (x, y, 6, 6).getIntersection (area));
            }
    }

    void drawFrame (juce::Graphics& g, const juce::Image& atlas, const world::FrameRect& f, int x, int y)
    {
        checkerboard (g, { x, y, f.w * scale, f.h * scale });
        g.drawImage (atlas, x, y, f.w * scale, f.h * scale, f.x, f.y, f.w, f.h);
    }

    // Lays out items of the given sizes in rows; answers each item's position and the height used.
    int flow (const std::vector<juce::Point<int>>& sizes, int top, std::vector<juce::Point<int>>& positions)
    {
        int x = gap, y = top, rowHeight = 0;

        for (const auto& size : sizes)
        {
            // Wrapping needs the row to already hold an item, so an item wider than the sheet
            // still gets a row of its own.
            if (x + size.x > sheetWidth - gap && x > gap)
            {
                x = gap;
                y += rowHeight + gap;
                rowHeight = 0;
            }

            positions.push_back ({ x, y });
            x += size.x + gap;
            rowHeight = std::max (rowHeight, size.y);
        }

        // The height includes the gap under the last row. With no items it is just one gap.
        return y + rowHeight + gap - top;
    }
} // namespace

juce::Image paintContactSheet (const world::WorldKit& kit, const juce::Image& atlas)
{
    std::vector<juce::Point<int>> frameSizes, framePositions;

    for (const auto& f : kit.frames)
        frameSizes.push_back ({ std::max (f.w * scale, 90), f.h * scale + labelHeight });

    const int framesHeight = flow (frameSizes, gap + labelHeight, framePositions);
    int stripsHeight = 0;

    for (const auto& a : kit.animations)
    {
        int tallest = 0;

        for (const auto index : a.frames)
            tallest = std::max (tallest, kit.frames[static_cast<size_t> (index)].py + 1);

        stripsHeight += tallest * scale + labelHeight + gap;
    }

    juce::Image sheet (juce::Image::RGB, sheetWidth, framesHeight + stripsHeight + 2 * gap + 2 * labelHeight, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff202028));
    g.setColour (juce::Colours::white);
    g.setFont (12.0f);
    g.drawText (juce::String (kit.worldId) + " " + kit.name + " (" + kit.outfit + "): frames", gap, 0, sheetWidth, labelHeight,
                juce::Justification::left);

    for (size_t i = 0; i < kit.frames.size(); ++i)
    {
        const auto& f = kit.frames[i];
        const auto at = framePositions[i];
        g.setColour (juce::Colours::white);
        g.drawText (f.name, at.x, at.y, frameSizes[i].x, labelHeight, juce::Justification::left);
        drawFrame (g, atlas, f, at.x, at.y + labelHeight);
    }

    int y = gap + labelHeight + framesHeight;
    g.setColour (juce::Colours::white);
    g.drawText ("animations", gap, y - labelHeight, sheetWidth, labelHeight, juce::Justification::left);

    for (const auto& a : kit.animations)
    {
        int tallest = 0;

        for (const auto index : a.frames)
            tallest = std::max (tallest, kit.frames[static_cast<size_t> (index)].py + 1);

        g.setColour (juce::Colours::white);
        g.drawText (a.name + " " + juce::String (a.fps) + " fps", gap, y, sheetWidth, labelHeight, juce::Justification::left);
        int x = gap;

        for (const auto index : a.frames)
        {
            const auto& f = kit.frames[static_cast<size_t> (index)];
            // Drops each frame so its pivot row lands on the strip's shared bottom row. With
            // tallest 34 and py 30, the frame moves down 3 rows, or 9 pixels.
            drawFrame (g, atlas, f, x, y + labelHeight + (tallest - f.py - 1) * scale);
            x += f.w * scale + 4;
        }

        // The feet line.
        g.setColour (juce::Colours::red);
        // The line runs just under the pivot rows and as far as the last frame drawn.
        g.drawHorizontalLine (y + labelHeight + tallest * scale, static_cast<float> (gap), static_cast<float> (x));
        y += tallest * scale + labelHeight + gap;
    }

    return sheet;
}
} // namespace plinkton::worldauthor
