/*
 * Hit-tests, tracks the hover over and paints the twelve-row root list. rowAt turns a pointer
 * position into a row, and both mouseMove's hover tracking and mouseDown's pick go through it.
 * paint marks the current root and the hovered row.
 */
#include "ui/KeyDropdownComponent.h"

#include "model/Settings.h"
#include "ui/Hover.h"
#include "ui/Palette.h"
#include "ui/PixelFont.h"

#include <algorithm>

namespace plinkton
{
KeyDropdownComponent::KeyDropdownComponent() = default;

KeyDropdownComponent::~KeyDropdownComponent() = default;

int KeyDropdownComponent::rowAt (juce::Point<int> point) const noexcept
{
    // Offsets are taken from the panel's inner corner, past the margin. For example, with a panel
    // at y = 100 and a point at y = 150, dy is 46, and 46 / 28 gives row 1.
    const int dx = point.x - (panel.getX() + margin);
    const int dy = point.y - (panel.getY() + margin);

    if (dx < 0 || point.x >= panel.getRight() - margin || dy < 0 || dy >= rows * rowHeight)
        return -1;

    return dy / rowHeight;
}

void KeyDropdownComponent::mouseMove (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());

    // A move within the same row changes nothing, so the cursor is not set again and no repaint
    // happens.
    if (row == hoverRow)
        return;

    hoverRow = row;
    setMouseCursor (row >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void KeyDropdownComponent::mouseExit (const juce::MouseEvent&) { letGoOfHover (*this, hoverRow, -1); }

void KeyDropdownComponent::mouseDown (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());
    // The list hides before onPick runs, so a press off every row just closes it.
    setVisible (false);
    repaint();

    if (row >= 0 && onPick)
        onPick (row);
}

void KeyDropdownComponent::paint (juce::Graphics& g)
{
    namespace colour = layout::colour;

    const int current = getRoot ? getRoot() : -1;
    // Without an isMinor callback, every row reads MINOR.
    const char* modeWord = (! isMinor || isMinor()) ? " MINOR" : " MAJOR";

    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (140)));
    g.fillRect (panel.translated (6, 6));
    g.setColour (colour::keyFace);
    g.fillRect (panel);
    g.setColour (colour::purpleEdge);
    g.drawRect (panel, 3);

    for (int i = 0; i < rows; ++i)
    {
        const int rowY = panel.getY() + rowHeight * i + margin;
        const bool isCurrent = i == current;
        const bool isHovered = i == hoverRow;

        if (isCurrent || isHovered)
        {
            g.setColour (isHovered ? colour::purple : colour::purpleDeep);
            // The highlight is inset 6 pixels from each side and is clamped to zero width on a
            // narrow panel.
            g.fillRect (panel.getX() + 6, rowY + 1, std::max (panel.getWidth() - 12, 0), 26);
        }

        const char* mark = isCurrent ? "*" : isHovered ? ">" : " ";
        const auto text = juce::String (mark) + " " + keyName (i) + modeWord;
        PixelFont::draw (g, text, panel.getX() + 14, rowY + 4, 3, isCurrent || isHovered ? juce::Colours::white : colour::label);
    }
}
} // namespace plinkton
