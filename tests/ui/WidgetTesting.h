#pragma once

// Drawing widgets without a display and driving them with a synthetic mouse. Their pictures are
// compared with goldens through support/GoldenPicture.h, under "ui/goldens/".

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plinkton::test
{
// The component drawn at scale 1 into an image of its own size.
juce::Image snapshotOf (juce::Component& component);

// Counts the component's repaint requests from now on, without a display: the counter sits in the
// component's cached-image hook (the component owns it), so while it is there the component paints
// nothing; take snapshots of a component without one. Only a visible component's requests count.
const int& countRepaints (juce::Component& component);

// The cursor the platform shows with the pointer over a component, as JUCE picks it on each move and
// each change of a cursor: the one the component's look and feel gives for it; the normal arrow over
// none.
juce::MouseCursor cursorShownOver (juce::Component* under);

// A mouse on JUCE's main mouse source, working on a tree of components from its root. Points are
// in the root's coordinates. Each event goes to the component the root's getComponentAt finds, so
// stacking and components that let clicks through count as they do on screen. As on screen, a
// press holds the mouse: drags and the release go to the pressed component wherever the mouse is,
// and the hover moves only once the buttons are up again.
class SyntheticMouse
{
public:
    explicit SyntheticMouse (juce::Component& root);

    // Moves without a button down: exit and enter where the component under the mouse changes,
    // then a move on the component under it. Answers that component.
    juce::Component* move (juce::Point<float> point);

    // The mouse leaves the root: an exit on the component it was over.
    void leave();

    // Presses at the point (moving there first); answers the pressed component.
    juce::Component* press (juce::Point<float> point, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier,
                            int clicks = 1);
    void drag (juce::Point<float> point);
    // Releases; the release of a second click also delivers the double click, as JUCE does.
    void release (juce::Point<float> point);

    juce::Component* click (juce::Point<float> point, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void doubleClick (juce::Point<float> point);

private:
    juce::Component* hoverOver (juce::Point<float> point); // exit and enter where the component under it changes
    juce::MouseEvent eventFor (juce::Component& target, juce::Point<float> point) const;

    juce::Component& root;
    juce::Component::SafePointer<juce::Component> hovered;
    juce::Component::SafePointer<juce::Component> pressedOn;
    juce::ModifierKeys modifiers;
    juce::Point<float> downPoint;
    juce::Time downTime;
    int clickCount = 0;
    bool dragged = false;
};

// How the pointer goes away from an overlay it rests on: out of the root across its edge, or while
// the overlay closes, on a click where the pointer rests or on Escape, to open again after.
enum class Away
{
    acrossTheEdge,
    byAClick,
    byEscape
};

// The pointer, resting on `from` over an overlay, goes away as `away` says and comes back to `back`;
// answers the component under it there. `close` hides the overlay as its owner does on Escape, and
// `open` shows it again as its owner does.
juce::Component* leaveAndComeBack (SyntheticMouse& mouse, juce::Point<float> from, Away away, juce::Point<float> back,
                                   const std::function<void()>& close, const std::function<void()>& open);
} // namespace plinkton::test
