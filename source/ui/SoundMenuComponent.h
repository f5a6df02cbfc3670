#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plinkton
{
// The display name of the sound in menu slot `slot` (0..9) of a channel (0 LEAD .. 3 DRUMS) on a
// console (0 the 8-bit, above 0 the 16-bit); "?" for a channel or slot out of range. The text
// lives for the whole program.
const char* slotSoundName (int console, int channel, int slot) noexcept;

// The per-channel sound picker: a panel listing the ten sounds of the channel for the active
// console, the current one marked, drawn on a transparent overlay the size of its parent. The
// owner opens it by setting `channel`, `panel` and `hoveredItem` = -1 and showing it. Any press on
// the overlay closes it; a press on an item then reports the pick for the channel it was open for.
class SoundMenuComponent : public juce::Component
{
public:
    SoundMenuComponent();
    ~SoundMenuComponent() override;

    // The item (slot 0..9) at a point of the overlay, or -1 outside every item (title, separator
    // and margins included).
    int itemAt (juce::Point<int> point) const noexcept;

    // The rectangle of item i: two columns of five rows below the title.
    juce::Rectangle<int> itemBounds (int item) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<int()> getConsole;             // the active console; 0 when empty
    std::function<int (int)> getCurrentSlot;     // the channel's chosen slot; none (-1) when empty
    std::function<void (int, int)> onPick;       // channel, slot
    int channel = -1;                            // the channel the menu is open for; -1 = closed
    int hoveredItem = -1;
    juce::Rectangle<int> panel;

    static constexpr int items = 10;
    static constexpr int itemWidth = 196;
    static constexpr int itemHeight = 22;
};
} // namespace plinkton
