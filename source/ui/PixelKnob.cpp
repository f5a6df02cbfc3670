/*
 * Turns vertical drags and double clicks into a 0..1 value and paints it as a shaded disc with a
 * white pointer. Every path goes through snapped and then take, so clamping, notches and the
 * change threshold work the same for the owner and the user. Only the user's paths call onChange.
 */
#include "ui/PixelKnob.h"

#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace plinkton
{
namespace
{
    // Changes smaller than this are not changes: they neither repaint nor report.
    constexpr float smallestChange = 0.0005f;

    // Vertical travel, in the knob's own coordinates, that sweeps the whole range.
    constexpr float travel = 160.0f;
} // namespace

PixelKnob::PixelKnob (juce::String name, float defaultValueToUse)
    : juce::Component (name), value (defaultValueToUse), defaultValue (defaultValueToUse)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

PixelKnob::~PixelKnob() = default;

float PixelKnob::snapped (float v) const noexcept
{
    // Clamping comes before snapping, so a drag past either end holds at 0 or 1. With 5 notches,
    // steps is 4 and 0.6 becomes round(2.4) / 4 = 0.5.
    v = std::clamp (v, 0.0f, 1.0f);

    if (notches < 2)
        return v;

    const auto steps = static_cast<float> (notches - 1);
    return std::round (v * steps) / steps;
}

bool PixelKnob::take (float v)
{
    // A false result lets the callers skip onChange, so a drag that stays on one notch reports
    // nothing.
    if (std::abs (v - value) < smallestChange)
        return false;

    value = v;
    repaint();
    return true;
}

void PixelKnob::setValue (float v)
{
    take (snapped (v));
}

void PixelKnob::mouseDown (const juce::MouseEvent& e)
{
    dragStartValue = value;
    dragStartY = e.position.y;
    dragging = true;

    if (onDragStateChanged)
        onDragStateChanged (true);
}

void PixelKnob::mouseDrag (const juce::MouseEvent& e)
{
    // The value is measured from the press, not from the last event. A drag 80 units upward from
    // 0.5 gives 0.5 + 80 / 160 = 1.0, and further travel is clamped.
    if (take (snapped (dragStartValue + (dragStartY - e.position.y) / travel)) && onChange)
        onChange (value);
}

void PixelKnob::mouseUp (const juce::MouseEvent&)
{
    // A release with no recorded press reports no end of drag.
    if (! dragging)
        return;

    dragging = false;

    if (onDragStateChanged)
        onDragStateChanged (false);
}

void PixelKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // The default is snapped too, so with notches it lands on the nearest notch.
    if (take (snapped (defaultValue)) && onChange)
        onChange (value);
}

void PixelKnob::paint (juce::Graphics& g)
{
    namespace colour = layout::colour;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto cx = w / 2.0f;
    const auto cy = h / 2.0f;
    const auto r = std::min (w, h) / 2.0f;

    g.setColour (colour::purpleDeep.darker (0.5f));
    g.fillEllipse (0.0f, 0.0f, w, h);

    const auto innerW = std::max (w - 6.0f, 0.0f);
    const auto innerH = std::max (h - 6.0f, 0.0f);
    g.setGradientFill (juce::ColourGradient (colour::purple.brighter (0.35f), cx, 3.0f, colour::purpleDeep, cx, 3.0f + innerH, false));
    g.fillEllipse (3.0f, 3.0f, innerW, innerH);

    // 225 degrees clockwise from straight up at 0, plus 270 degrees over the range.
    const auto angle = 3.926991f + 4.7123895f * value;
    // With y growing downward, sin and -cos measure the angle clockwise from straight up. Value 0
    // points at 225 degrees (lower left) and value 1 at 495, which is 135 degrees (lower right).
    // The pointer runs from a quarter radius to 7 units inside the rim.
    const auto dx = std::sin (angle);
    const auto dy = -std::cos (angle);
    g.setColour (juce::Colours::white);
    g.drawLine (cx + r / 4.0f * dx, cy + r / 4.0f * dy, cx + (r - 7.0f) * dx, cy + (r - 7.0f) * dy, 4.0f);
}
} // namespace plinkton
