#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plinkton
{
// The list of the twelve roots, drawn as a panel on a transparent overlay the size of its parent.
// Row i stands for root i. Any press on the overlay hides it; a press on a row then picks that
// root. The owner sets `panel`, resets `hoverRow` to -1 and shows the list; the current root and
// mode come through the two callbacks.
class KeyDropdownComponent : public juce::Component
{
public:
    KeyDropdownComponent();
    ~KeyDropdownComponent() override;

    // The row at a point of the overlay, or -1 outside every row (the 4-pixel margins of the
    // panel included).
    int rowAt (juce::Point<int> point) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<int()> getRoot;   // the current root 0..11; none when empty
    std::function<bool()> isMinor;  // the current mode; minor when empty
    std::function<void (int)> onPick;
    juce::Rectangle<int> panel;
    int hoverRow = -1;

    static constexpr int rows = 12;
    static constexpr int rowHeight = 28;
    static constexpr int margin = 4;
};
} // namespace plinkton
