/*
 * Draws the mixer and turns pointer input into channel settings. Every rectangle comes from
 * controlBounds, which paint, paintStrip and hitAt share, so a control is hit where it is drawn,
 * with 4 pixels added above and below for most controls. A press picks a control with hitAt.
 * Toggles and octave buttons change the mix at once, while sliders and the meter record the hit in
 * `drag`, which mouseDrag keeps passing to applyDrag until release. Each change reads the
 * channel's ChannelMix through getMix, alters one field and hands the whole mix back through
 * setMix before repainting.
 */
#include "ui/MixerScreenComponent.h"

#include "ui/Hover.h"
#include "ui/Palette.h"
#include "ui/PixelFont.h"

#include <algorithm>
#include <cmath>

namespace plinkton
{
namespace
{
    // Red serves mute, the hovered close box and the meter's top segments; yellow serves solo and
    // the meter's middle band.
    const juce::Colour muteColour { 0xffe0485au };
    const juce::Colour soloColour { 0xfff5d23au };

    juce::Colour alpha (juce::Colour colour, int a)
    {
        return colour.withAlpha (static_cast<juce::uint8> (a));
    }

    // A frame of `thickness` pixels inside the rectangle; nothing for an empty one.
    void outline (juce::Graphics& g, juce::Rectangle<int> r, int thickness, juce::Colour colour)
    {
        if (r.isEmpty())
            return;

        g.setColour (colour);
        g.drawRect (r, thickness);
    }

    void fill (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRect (r);
    }

    // Text centred on x at scale 2.
    void drawCentred (juce::Graphics& g, const juce::String& text, int centreX, int y, juce::Colour colour)
    {
        PixelFont::draw (g, text, centreX - PixelFont::width (text, 2) / 2, y, 2, colour);
    }

    // A frequency as the sliders show it: "2.0K" from 1 kHz up, else whole hertz, "200HZ".
    juce::String hzText (float hz)
    {
        // One decimal of kilohertz from 1 kHz up, so 1999 Hz shows as "2.0K"; below that, rounded
        // to whole hertz.
        if (hz >= 1000.0f)
            return juce::String (hz / 1000.0f, 1) + "K";

        return juce::String (std::lround (hz)) + "HZ";
    }

    float clamp01 (float value) noexcept
    {
        return std::clamp (value, 0.0f, 1.0f);
    }

    bool isSlider (MixerScreenComponent::Control control) noexcept
    {
        using Control = MixerScreenComponent::Control;
        return control == Control::highPass || control == Control::lowPass || control == Control::crush;
    }

    // Points into the caller's copy of the mix for the four continuous values. Toggles and octave
    // buttons get null, so applyDrag leaves them alone.
    float* valueOf (ChannelMix& mix, MixerScreenComponent::Control control) noexcept
    {
        using Control = MixerScreenComponent::Control;

        switch (control)
        {
            case Control::highPass: return &mix.highPass;
            case Control::lowPass: return &mix.lowPass;
            case Control::crush: return &mix.crush;
            case Control::gain: return &mix.gain;
            default: return nullptr;
        }
    }
} // namespace

MixerScreenComponent::MixerScreenComponent() = default;

MixerScreenComponent::~MixerScreenComponent() = default;

juce::Rectangle<int> MixerScreenComponent::controlBounds (int channel, Control control) const noexcept
{
    const int w = getWidth(), h = getHeight();
    // The 76 pixels are a 20-pixel margin on each side plus three 12-pixel gaps. At 936 wide, sw =
    // 215, and strip 3 has b = 681 with its panel spanning x 701..916.
    const int sw = (w - 76) / 4;
    const int b = channel * (sw + 12);
    // m splits the row under the name into MUTE and SOLO, and t splits the space right of the OCT
    // label into three buttons. At sw = 215, m = 99 and t = 51, so the buttons are 96 and 49 wide.
    const int m = (sw - 16) / 2;
    const int t = (sw - 62) / 3;

    switch (control)
    {
        case Control::close: return { w - 46, 6, 30, 26 };
        case Control::soundName: return { b + 22, 46, sw - 4, 40 };
        case Control::mute: return { b + 28, 92, m - 3, 26 };
        case Control::solo: return { b + 31 + m, 92, m - 3, 26 };
        case Control::octaveDown: return { b + 74, 126, t - 2, 24 };
        case Control::octaveZero: return { b + 74 + t, 126, t - 2, 24 };
        case Control::octaveUp: return { b + 74 + 2 * t, 126, t - 2, 24 };
        case Control::highPass: return { b + 28, 174, sw - 16, 16 };
        case Control::lowPass: return { b + 28, 210, sw - 16, 16 };
        case Control::crush: return { b + 28, 246, sw - 16, 16 };
        // The meter is 60 wide and centred in the strip (at 936, x = b + 97 with centre b + 127).
        // It runs from y 274 to 36 pixels above the bottom.
        case Control::gain: return { b + (w - 76) / 8 - 10, 274, 60, h - 310 };
        case Control::none: break;
    }

    return {};
}

MixerScreenComponent::Hit MixerScreenComponent::hitAt (juce::Point<int> point) const noexcept
{
    // The close box's position ignores the channel, so -1 stands in for it.
    if (controlBounds (-1, Control::close).contains (point))
        return { Control::close, -1 };

    for (int channel = 0; channel < 4; ++channel)
    {
        // Walks the enum from soundName to crush and relies on their declared order. Gain is
        // tested separately, without the margin.
        for (int c = static_cast<int> (Control::soundName); c <= static_cast<int> (Control::crush); ++c)
        {
            const auto control = static_cast<Control> (c);
            const auto r = controlBounds (channel, control);

            // The 4-pixel margins give the 16-pixel sliders a 24-pixel target. A width gone
            // negative on a very narrow mixer is held at 0, so that rectangle contains nothing.
            if (juce::Rectangle<int> (r.getX(), r.getY() - 4, std::max (r.getWidth(), 0), r.getHeight() + 8).contains (point))
                return { control, channel };
        }

        if (controlBounds (channel, Control::gain).contains (point))
            return { Control::gain, channel };
    }

    return {};
}

juce::String MixerScreenComponent::valueText (Control control, const ChannelMix& mix)
{
    switch (control)
    {
        case Control::highPass:
            // The position maps exponentially from 20 Hz to 2 kHz: 0.5 gives 20 * 10 = 200, shown
            // as "200HZ", and 1 gives "2.0K". At or below 0.005 it reads OFF.
            return mix.highPass <= 0.005f ? juce::String ("OFF") : hzText (20.0f * std::pow (100.0f, std::min (1.0f, mix.highPass)));

        case Control::lowPass:
            // Off at the top of the travel; below that, 300 Hz times 66.67 to the power of the
            // position. So 0 shows "300HZ" and 0.5 gives about 2449, shown as "2.4K".
            if (mix.lowPass >= 0.995f)
                return "OFF";

            return hzText (mix.lowPass < 0.0f ? 300.0f : 300.0f * std::pow (66.666664f, std::min (1.0f, mix.lowPass)));

        case Control::crush:
            // Bits fall from 16 toward 3: 0.5 gives 16 - 6.5 = 9.5, rounded away from zero to "10
            // BIT".
            return mix.crush <= 0.005f ? juce::String ("OFF")
                                       : juce::String (std::lround (16.0f - 13.0f * std::min (1.0f, mix.crush))) + " BIT";

        case Control::gain:
        {
            const float g = clamp01 (mix.gain);
            // The lower four fifths are linear up to unity at 0.8, and the last fifth adds up to
            // 10 dB. For example, 0.4 gives 0.5, shown as "-6.0 DB"; 0.9 gives "+5.0 DB"; 1 gives
            // "+10.0 DB".
            const float linear = g <= 0.8f ? g / 0.8f : std::pow (10.0f, ((g - 0.8f) / 0.2f) * 10.0f / 20.0f);

            // A gain under 0.0008 lands here, where the logarithm would head toward minus
            // infinity.
            if (linear < 0.001f)
                return "-INF";

            const float db = 20.0f * std::log10 (linear);
            return (db >= 0.0f ? "+" : "") + juce::String (db, 1) + " DB";
        }

        default:
            return {};
    }
}

void MixerScreenComponent::applyDrag (const Hit& hit, juce::Point<int> point)
{
    // Without both callbacks, or for the close box and none, there is nothing to change.
    if (hit.channel < 0 || ! getMix || ! setMix)
        return;

    auto mix = getMix (hit.channel);
    auto* value = valueOf (mix, hit.control);

    if (value == nullptr)
        return;

    const auto r = controlBounds (hit.channel, hit.control);

    // The meter counts upward from its top edge inverted, and the sliders count from their left
    // edge. The divisor is at least 2, so a collapsed control cannot divide by zero. For example,
    // 50 pixels into a 199-wide slider gives about 0.251.
    if (hit.control == Control::gain)
        *value = clamp01 (1.0f - static_cast<float> (point.y - r.getY()) / static_cast<float> (std::max (r.getHeight(), 2)));
    else
        *value = clamp01 (static_cast<float> (point.x - r.getX()) / static_cast<float> (std::max (r.getWidth(), 2)));

    setMix (hit.channel, mix);
    repaint();
}

void MixerScreenComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = hitAt (e.getPosition());

    // Only a change of target resets the cursor and repaints, so movement within one control costs
    // nothing.
    if (hit == hover)
        return;

    hover = hit;
    setMouseCursor (hit.control == Control::gain   ? juce::MouseCursor::UpDownResizeCursor
                    : hit.control == Control::none ? juce::MouseCursor::NormalCursor
                                                   : juce::MouseCursor::PointingHandCursor);
    repaint();
}

void MixerScreenComponent::mouseExit (const juce::MouseEvent&) { letGoOfHover (*this, hover, Hit {}); }

void MixerScreenComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = hitAt (e.getPosition());
    // A new press ends any earlier drag, whatever the press lands on.
    drag = {};

    // The close box works even when no mix callbacks are set.
    if (hit.control == Control::close)
    {
        if (onClose)
            onClose();

        return;
    }

    if (hit.channel < 0 || ! getMix || ! setMix)
        return;

    if (hit.control == Control::soundName)
    {
        // The box is passed along so the menu can be placed against it.
        if (openSoundMenu)
            openSoundMenu (hit.channel, controlBounds (hit.channel, Control::soundName));

        return;
    }

    if (hit.control == Control::gain || isSlider (hit.control))
    {
        // The value jumps to the press point at once. The recorded hit keeps the drag going after
        // the pointer leaves the control.
        drag = hit;
        applyDrag (hit, e.getPosition());
        return;
    }

    auto mix = getMix (hit.channel);

    switch (hit.control)
    {
        // Mute and solo flip, while the octave buttons set an absolute octave. Pressing the
        // selected button still stores an unchanged mix.
        case Control::mute: mix.mute = ! mix.mute; break;
        case Control::solo: mix.solo = ! mix.solo; break;
        case Control::octaveDown: mix.octave = -1; break;
        case Control::octaveZero: mix.octave = 0; break;
        case Control::octaveUp: mix.octave = 1; break;
        default: return;
    }

    setMix (hit.channel, mix);
    repaint();
}

void MixerScreenComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Follows the control taken at the press, not the one now under the pointer.
    if (drag.control != Control::none)
        applyDrag (drag, e.getPosition());
}

void MixerScreenComponent::mouseUp (const juce::MouseEvent&)
{
    drag = {};
}

void MixerScreenComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = hitAt (e.getPosition());

    if (hit.channel < 0 || ! getMix || ! setMix)
        return;

    auto mix = getMix (hit.channel);

    // Returns a value to neutral: both filters and crush to OFF, and gain to 0.8, which valueText
    // shows as "+0.0 DB".
    switch (hit.control)
    {
        case Control::highPass: mix.highPass = 0.0f; break;
        case Control::lowPass: mix.lowPass = 1.0f; break;
        case Control::crush: mix.crush = 0.0f; break;
        case Control::gain: mix.gain = 0.8f; break;
        default: return;
    }

    // Leaves no control marked as dragged, so none stays drawn as active.
    drag = {};
    setMix (hit.channel, mix);
    repaint();
}

void MixerScreenComponent::paint (juce::Graphics& g)
{
    namespace colour = layout::colour;

    const int w = getWidth(), h = getHeight();
    g.fillAll (colour::screenBack);

    // The faint grid starts under the 38-pixel header and repeats every 12 rows.
    if (h >= 39)
    {
        g.setColour (alpha (colour::screenGrid, 0x40));

        for (int y = 38; y < h; y += 12)
            g.fillRect (0, y, w, 1);
    }

    fill (g, { 0, 0, w, 38 }, colour::screenBack.brighter (0.12f));
    fill (g, { 0, 36, w, 2 }, colour::screenBar);

    // Three vertical lines, each with a white block, form a small fader icon before the title.
    g.setColour (colour::label);
    g.fillRect (22, 11, 2, 16);
    g.fillRect (28, 11, 2, 16);
    g.fillRect (34, 11, 2, 16);
    g.setColour (juce::Colours::white);
    g.fillRect (21, 14, 4, 3);
    g.fillRect (27, 20, 4, 3);
    g.fillRect (33, 16, 4, 3);
    PixelFont::draw (g, "MIXER", 46, 8, 3, colour::text);
    PixelFont::draw (g, "DRAG METER: GAIN TO +10 DB  -  DOUBLE CLICK RESETS", 152, 12, 2, colour::textDim);

    const auto closeBox = controlBounds (-1, Control::close);
    const bool closeHovered = hover.control == Control::close;
    fill (g, closeBox, closeHovered ? muteColour : colour::screenGrid.brighter (0.3f));
    outline (g, closeBox, 2, closeHovered ? muteColour.brighter (0.5f) : colour::label);
    // The cross stands clear of the box's frame.
    drawCentred (g, "X", closeBox.getCentreX(), closeBox.getCentreY() - 7, juce::Colours::white);

    for (int channel = 0; channel < 4; ++channel)
        paintStrip (g, channel);

    // Drawn last, over the strips: every third row is darkened as a scanline.
    g.setColour (alpha (juce::Colours::black, 0x1f));

    for (int y = 0; y < h; y += 3)
        g.fillRect (0, y, w, 1);
}

void MixerScreenComponent::paintStrip (juce::Graphics& g, int channel)
{
    namespace colour = layout::colour;

    // channelColours is indexed by channel, so only 0..3 are drawn.
    if (channel < 0 || channel > 3)
        return;

    const int w = getWidth(), h = getHeight();
    const int sw = (w - 76) / 4;
    const int b = channel * (sw + 12);
    const int x0 = b + 20;
    const auto accent = colour::channelColours[static_cast<size_t> (channel)];
    // Missing callbacks draw a default mix, a silent meter and an empty sound name.
    const auto mix = getMix ? getMix (channel) : ChannelMix {};
    const float level = getLevel ? clamp01 (getLevel (channel)) : 0.0f;
    const auto isHovered = [&] (Control control) { return hover == Hit { control, channel }; };
    // Active also covers the control being dragged, so a thumb stays lit while the pointer strays
    // off it.
    const auto isActive = [&] (Control control) { return isHovered (control) || drag == Hit { control, channel }; };

    // The panel.
    const juce::Rectangle<int> panel (x0, 44, sw, h - 54);
    fill (g, panel, colour::screenBack.brighter (0.06f));
    outline (g, panel, 2, alpha (accent, 0x8c));

    // The sound-name box.
    const auto nameBox = controlBounds (channel, Control::soundName);
    const bool nameHovered = isHovered (Control::soundName);
    fill (g, nameBox, alpha (accent, nameHovered ? 0x66 : 0x40));
    fill (g, { b + 30, 54, 10, 10 }, accent);
    PixelFont::draw (g, channelNames (channel), b + 46, 52, 2, nameHovered ? juce::Colours::white : accent);
    PixelFont::draw (g, getSoundName ? getSoundName (channel) : juce::String(), b + 30, 70, 2,
                     nameHovered ? juce::Colours::white : colour::text);
    // A downward triangle 14 pixels in from the name box's right edge marks the box as a menu.
    const auto cx = static_cast<float> (nameBox.getRight() - 14);
    juce::Path arrow;
    arrow.addTriangle (cx - 5.0f, 56.0f, cx + 5.0f, 56.0f, cx, 63.0f);
    g.setColour (alpha (accent, 0xe6));
    g.fillPath (arrow);

    // MUTE and SOLO.
    const auto toggle = [&] (Control control, bool on, juce::Colour onColour, const char* text)
    {
        const auto r = controlBounds (channel, control);
        // A lit toggle fills with its own colour and prints its label in the background colour.
        fill (g, r, on ? onColour : isHovered (control) ? colour::screenGrid.brighter (0.35f) : colour::screenGrid);
        outline (g, r, 2, on ? onColour.brighter (0.4f) : colour::screenBar);
        drawCentred (g, text, r.getCentreX(), r.getY() + r.getHeight() / 2 - 7, on ? colour::screenBack : colour::label);
    };
    toggle (Control::mute, mix.mute, muteColour, "MUTE");
    toggle (Control::solo, mix.solo, soloColour, "SOLO");

    // The octave selector.
    PixelFont::draw (g, "OCT", b + 28, 131, 2, colour::label);
    const auto octaveButton = [&] (Control control, int octave, const char* text)
    {
        const auto r = controlBounds (channel, control);
        // Selected means the mix's octave equals this button's value of -1, 0 or +1.
        const bool selected = mix.octave == octave;
        fill (g, r, selected ? alpha (accent, 0xd9) : isHovered (control) ? colour::screenGrid.brighter (0.35f) : colour::screenGrid);
        outline (g, r, 2, selected ? accent : colour::screenBar);
        drawCentred (g, text, r.getCentreX(), 131, selected ? colour::screenBack : colour::label);
    };
    octaveButton (Control::octaveDown, -1, "-1");
    octaveButton (Control::octaveZero, 0, "0");
    octaveButton (Control::octaveUp, 1, "+1");

    // The sliders.
    const auto slider = [&] (Control control, float value, const char* text)
    {
        const auto r = controlBounds (channel, control);
        const auto valueString = valueText (control, mix);
        // The texts stand 3 pixels clear of the thumb below them and of the slider above.
        PixelFont::draw (g, text, r.getX(), r.getY() - 17, 2, colour::label);
        PixelFont::draw (g, valueString, r.getRight() - PixelFont::width (valueString, 2), r.getY() - 17, 2, accent);
        fill (g, r, colour::screenGrid);

        const int filled = static_cast<int> (std::lround (clamp01 (value) * static_cast<float> (r.getWidth())));
        fill (g, r.withWidth (filled), alpha (accent, 0x8c));

        // The 8-pixel thumb is centred on the end of the fill but kept inside the track. In a
        // 199-wide track, 0 puts it at the left edge and 0.5 fills 100 and sets it 96 in. At 1 it
        // would sit at 195 and is held to 191.
        const int thumbX = r.getX() + filled - 4 < r.getX() ? r.getX() : std::min (r.getX() + filled - 4, r.getRight() - 8);
        fill (g, { thumbX, r.getY(), 8, r.getHeight() }, isActive (control) ? juce::Colours::white : colour::text);
    };
    slider (Control::highPass, mix.highPass, "HP");
    slider (Control::lowPass, mix.lowPass, "LP");
    slider (Control::crush, mix.crush, "CRUSH");

    // The level meter and its gain handle.
    const auto meter = controlBounds (channel, Control::gain);
    const int mx = meter.getX();
    const int span = h - 318;
    fill (g, meter, alpha (juce::Colours::black, 0x73));
    outline (g, meter, 2, colour::screenBar);

    // Segments need a span of at least 8 pixels. Each is 6 tall on an 8-pixel pitch, counted
    // upward from 46 pixels above the bottom.
    if (h >= 326)
    {
        const int segments = span / 8;
        // The lit count is rounded: a level of 0.5 over 23 segments lights 12.
        const auto lit = std::lround (level * static_cast<float> (segments));

        for (int i = 0; i < segments; ++i)
        {
            const float position = static_cast<float> (i) / static_cast<float> (segments);
            // Colour goes by height. At h = 509 the span is 191, giving 23 segments: 14 green, 6
            // yellow and the top 3 red.
            const auto segmentColour = position < 0.6f ? colour::green : position < 0.85f ? soloColour : muteColour;
            fill (g, { mx + 6, h - 46 - 8 * i, 48, 6 }, i < lit ? segmentColour : alpha (segmentColour, 0x1f));
        }
    }

    g.setColour (colour::textDim);

    // Ticks left of the meter mark the top, the quarters and the bottom of the handle's travel.
    for (const int y : { 278, 278 + span / 4, 278 + span / 2, 278 + 3 * span / 4, h - 40 })
        g.fillRect (mx - 6, y, 4, 1);

    // The longer mark sits at gain 0.8, or unity, in the middle of where the 4-pixel handle lies
    // at that gain.
    fill (g, { mx - 8, 277 + static_cast<int> (std::lround (0.2f * static_cast<float> (span))), 6, 2 }, colour::text);

    // The handle runs from y 276 at gain 1 down to 276 + span at gain 0, with accent caps at both
    // ends.
    const int handleY = 276 + static_cast<int> (std::lround ((1.0f - clamp01 (mix.gain)) * static_cast<float> (span)));
    fill (g, { mx - 2, handleY, 64, 4 }, isActive (Control::gain) ? juce::Colours::white : colour::text);
    fill (g, { mx - 2, handleY, 6, 4 }, accent);
    fill (g, { mx + 56, handleY, 6, 4 }, accent);

    // The gain in decibels.
    drawCentred (g, valueText (Control::gain, mix), x0 + (w - 76) / 8, h - 30, mix.mute ? muteColour : colour::label);
}
} // namespace plinkton
