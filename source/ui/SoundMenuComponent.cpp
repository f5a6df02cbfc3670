/*
 * Lays out and paints the ten-slot sound picker and turns hover and presses into a picked slot.
 * itemBounds fixes the grid that both itemAt and paint use, so a press always hits the item drawn
 * under it. paint asks the owner's callbacks for the console and the current slot at each repaint
 * instead of keeping them.
 */
#include "ui/SoundMenuComponent.h"

#include "chip/SoundSet.h"
#include "ui/Hover.h"
#include "ui/Palette.h"
#include "ui/PixelFont.h"

namespace plinkton
{
const char* slotSoundName (int console, int channel, int slot) noexcept
{
    if (channel < 0 || channel > 3 || slot < 0 || slot >= SoundMenuComponent::items)
        return "?";

    const int c = console > 0 ? 1 : 0;
    return engineSoundName (c, channel, detail::liteSounds[c][channel][slot]);
}

SoundMenuComponent::SoundMenuComponent() = default;

SoundMenuComponent::~SoundMenuComponent() = default;

juce::Rectangle<int> SoundMenuComponent::itemBounds (int item) const noexcept
{
    // Items 0..4 fill the left column and 5..9 the right. For item 7, column is 1 and row is 2, so
    // the box starts at panel x + 8 + 196 and panel y + 36 + 44.
    const int column = item >= 5 ? 1 : 0;
    const int row = item - 5 * column;
    return { panel.getX() + 8 + itemWidth * column, panel.getY() + 36 + itemHeight * row, itemWidth, itemHeight };
}

int SoundMenuComponent::itemAt (juce::Point<int> point) const noexcept
{
    // Items do not overlap, so the first match is the only one.
    for (int i = 0; i < items; ++i)
        if (itemBounds (i).contains (point))
            return i;

    return -1;
}

void SoundMenuComponent::mouseMove (const juce::MouseEvent& e)
{
    const int item = itemAt (e.getPosition());

    // An unchanged hover causes no cursor change and no repaint.
    if (item == hoveredItem)
        return;

    hoveredItem = item;
    setMouseCursor (item >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void SoundMenuComponent::mouseExit (const juce::MouseEvent&) { letGoOfHover (*this, hoveredItem, -1); }

void SoundMenuComponent::mouseDown (const juce::MouseEvent& e)
{
    // The menu is closed before the pick is reported, so the pick goes to the channel it was open for.
    const int openFor = channel;
    const int item = itemAt (e.getPosition());
    // The overlay is hidden and reset even when the press misses every item, so any press closes
    // it.
    setVisible (false);
    channel = -1;
    repaint();

    if (item >= 0 && onPick)
        onPick (openFor, item);
}

void SoundMenuComponent::paint (juce::Graphics& g)
{
    namespace colour = layout::colour;

    if (channel < 0)
        return;

    // A channel above 3 has no channel colour and takes the label colour.
    const auto accent = channel < 4 ? colour::channelColours[static_cast<size_t> (channel)] : colour::label;
    const int console = getConsole && getConsole() > 0 ? 1 : 0;
    const int current = getCurrentSlot ? getCurrentSlot (channel) : -1;
    const int px = panel.getX(), py = panel.getY(), pw = panel.getWidth();

    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x8c)));
    g.fillRect (panel.translated (5, 5));
    g.setColour (colour::screenBack.brighter (0.1f));
    g.fillRect (panel);
    g.setColour (accent);
    g.drawRect (panel, 3);

    PixelFont::draw (g, juce::String (channelNames (channel)) + " SOUND", px + 12, py + 10, 2, accent);
    const juce::String consoleText (console == 1 ? "16-BIT  ESC" : "8-BIT  ESC");
    // The console text is right-aligned by subtracting its pixel width from the panel's inner
    // right edge.
    PixelFont::draw (g, consoleText, px + pw - 12 - PixelFont::width (consoleText, 2), py + 10, 2, colour::textDim);

    g.setColour (accent.withAlpha (static_cast<juce::uint8> (0x66)));
    g.fillRect (px + 8, py + 30, pw - 16, 1);

    for (int i = 0; i < items; ++i)
    {
        const auto item = itemBounds (i);
        const bool isHovered = i == hoveredItem;
        const bool isCurrent = i == current;

        if (isHovered || isCurrent)
        {
            g.setColour (accent.withAlpha (static_cast<juce::uint8> (isHovered ? 0x59 : 0x26)));
            // The fill is 192 x 20, inset within the 196 x 22 item. Hover gets the stronger alpha.
            g.fillRect (item.getX() + 2, item.getY() + 1, 192, 20);
        }

        // The current slot's mark wins over the hover mark, giving text such as "* 03 name" for
        // slot 2.
        const char* mark = isCurrent ? "*" : isHovered ? ">" : " ";
        const auto text = juce::String (mark) + " " + juce::String (i + 1).paddedLeft ('0', 2) + " " + slotSoundName (console, channel, i);
        PixelFont::draw (g, text, item.getX() + 8, item.getY() + 4, 2, isHovered || isCurrent ? juce::Colours::white : colour::text);
    }
}
} // namespace plinkton
