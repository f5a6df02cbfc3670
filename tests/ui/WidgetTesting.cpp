/*
 * Helpers for driving components headlessly: snapshots, a repaint counter that replaces the
 * component's cached image, the cursor JUCE would pick, and a mouse that delivers JUCE events by
 * hand. SyntheticMouse keeps two safe pointers, the hovered and the pressed component, plus the
 * modifiers, down point, down time, click count and drag flag that every event it builds carries.
 * press records the pressed component, and drag and release go to it. release clears it and only
 * then lets the hover move. leaveAndComeBack composes these calls to take the pointer off an
 * overlay and back.
 */
#include "ui/WidgetTesting.h"

namespace plinkton::test
{
juce::Image snapshotOf (juce::Component& component)
{
    // Passing true clips the image to the component's bounds, so the snapshot is exactly the
    // component's local size at scale 1.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

const int& countRepaints (juce::Component& component)
{
    // Installed as the component's cached image, it counts the invalidation calls that repaint
    // requests turn into.
    struct Counter : juce::CachedComponentImage
    {
        // Painting nothing here is why a component carrying the counter draws blank; snapshots
        // need a component without it.
        void paint (juce::Graphics&) override {}
        // The increment leaves the count at least one, so each call answers true.
        bool invalidateAll() override { return ++repaints > 0; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++repaints > 0; }
        void releaseResources() override {}

        int repaints = 0;
    };

    // The component takes ownership through setCachedComponentImage, so nothing here deletes it.
    auto* counter = new Counter();
    component.setCachedComponentImage (counter);
    counter->repaints = 0; // installing it asked for one
    // The reference points into the installed counter and stays valid only while that counter is
    // still the component's cached image.
    return counter->repaints;
}

juce::MouseCursor cursorShownOver (juce::Component* under)
{
    // A null component, meaning nothing under the pointer, gets the normal arrow.
    return under != nullptr ? under->getLookAndFeel().getMouseCursorFor (*under)
                            : juce::MouseCursor (juce::MouseCursor::NormalCursor);
}

juce::Component* leaveAndComeBack (SyntheticMouse& mouse, juce::Point<float> from, Away away, juce::Point<float> back,
                                   const std::function<void()>& close, const std::function<void()>& open)
{
    switch (away)
    {
        case Away::acrossTheEdge: mouse.leave(); break;
        case Away::byAClick:
            // The click lands where the pointer rests, and its release re-runs the hover there
            // before the overlay is reopened.
            mouse.click (from);
            open();
            break;
        case Away::byEscape:
            // JUCE moves the pointer where it is once the component under it hides.
            close();
            // Re-delivering the move at the same point replays the exit and enter that JUCE would
            // send once the overlay hides.
            mouse.move (from);
            open();
            break;
    }

    // Each of the three ways ends with the same move back, which answers the component under the
    // pointer at that point.
    return mouse.move (back);
}

SyntheticMouse::SyntheticMouse (juce::Component& rootComponent) : root (rootComponent)
{
}

juce::MouseEvent SyntheticMouse::eventFor (juce::Component& target, juce::Point<float> point) const
{
    // Both the event point and the down point are converted from root coordinates into the
    // target's own. The click count is at least one, even before any press.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), target.getLocalPoint (&root, point), modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time::getCurrentTime(),
                             target.getLocalPoint (&root, downPoint), downTime, std::max (clickCount, 1), dragged);
}

juce::Component* SyntheticMouse::hoverOver (juce::Point<float> point)
{
    auto* under = root.getComponentAt (point);

    // Exit and enter are sent only when the component under the point changes, so moves within one
    // component produce neither.
    if (under != hovered.getComponent())
    {
        if (auto* previous = hovered.getComponent())
            previous->mouseExit (eventFor (*previous, point));

        hovered = under;

        if (under != nullptr)
            under->mouseEnter (eventFor (*under, point));
    }

    return under;
}

juce::Component* SyntheticMouse::move (juce::Point<float> point)
{
    auto* under = hoverOver (point);

    if (under != nullptr)
        under->mouseMove (eventFor (*under, point));

    return under;
}

void SyntheticMouse::leave()
{
    if (auto* previous = hovered.getComponent())
        previous->mouseExit (eventFor (*previous, { -1.0f, -1.0f }));

    hovered = nullptr;
}

juce::Component* SyntheticMouse::press (juce::Point<float> point, juce::ModifierKeys buttons, int clicks)
{
    // Modifiers are cleared first so the move there is delivered without buttons held.
    modifiers = juce::ModifierKeys();
    move (point);

    modifiers = buttons;
    downPoint = point;
    downTime = juce::Time::getCurrentTime();
    clickCount = clicks;
    dragged = false;
    // The pressed component is the one the move just found under the point, or null if there is
    // none.
    pressedOn = hovered.getComponent();

    if (auto* target = pressedOn.getComponent())
        target->mouseDown (eventFor (*target, point));

    return pressedOn.getComponent();
}

void SyntheticMouse::drag (juce::Point<float> point)
{
    dragged = true;

    if (auto* target = pressedOn.getComponent())
        target->mouseDrag (eventFor (*target, point));
}

void SyntheticMouse::release (juce::Point<float> point)
{
    if (auto* target = pressedOn.getComponent())
    {
        const auto event = eventFor (*target, point);
        target->mouseUp (event);

        // The safe pointer is checked again because mouseUp may have deleted the component, and
        // then no double click is sent.
        if (clickCount >= 2 && pressedOn.getComponent() != nullptr)
            target->mouseDoubleClick (event);
    }

    // State is cleared before the hover is updated, so the exit and enter sent by hoverOver carry
    // no buttons.
    pressedOn = nullptr;
    modifiers = juce::ModifierKeys();
    dragged = false;
    hoverOver (point);
}

juce::Component* SyntheticMouse::click (juce::Point<float> point, juce::ModifierKeys buttons)
{
    auto* target = press (point, buttons);
    release (point);
    return target;
}

void SyntheticMouse::doubleClick (juce::Point<float> point)
{
    press (point);
    release (point);
    // The second press has a click count of two, so its release also delivers mouseDoubleClick.
    press (point, juce::ModifierKeys::leftButtonModifier, 2);
    release (point);
}
} // namespace plinkton::test
