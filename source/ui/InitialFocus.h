#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plinkton
{
// Takes keyboard focus for a component the first time it can have it. A request made before the
// component is in a window on screen is ignored, and a plug-in's window may be given focus by its
// host only later, so the owner calls `tick` on each of its timer ticks until the component has had
// the focus once; from then on the focus is the user's and the host's business.
class InitialFocus
{
public:
    void tick (juce::Component& component)
    {
        if (hadFocus)
            return;

        if (component.isShowing() && ! component.hasKeyboardFocus (true))
            component.grabKeyboardFocus();

        hadFocus = component.hasKeyboardFocus (true);
    }

    bool hasHadFocus() const noexcept { return hadFocus; }

private:
    bool hadFocus = false;
};
} // namespace plinkton
