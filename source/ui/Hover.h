#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

namespace plinkton
{
// What a component that marks the item under the pointer does as the pointer leaves it: the hover
// becomes `none`, the cursor the normal arrow and the component repaints. The cursor goes with the
// item, since the pointer may come back where nothing can be clicked, and a move from no item onto
// no item changes nothing.
template <typename Hover>
void letGoOfHover (juce::Component& component, Hover& hover, const std::type_identity_t<Hover>& none)
{
    hover = none;
    component.setMouseCursor (juce::MouseCursor::NormalCursor);
    component.repaint();
}
} // namespace plinkton
