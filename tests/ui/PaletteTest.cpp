// The console's palette, the channel tables, and what JUCE's colour operations give on the colours
// the painters shade.

#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace colour = plinkton::layout::colour;

namespace
{
std::string hex (juce::Colour c)
{
    return juce::String::toHexString (c.getARGB()).toStdString();
}

// The colour in hue, saturation, brightness form with one component multiplied, converted back with
// channels rounded to the nearest integer, worked in double precision with the decimal multiplier
// the painters write.
juce::Colour hsbReference (juce::Colour c, double saturationFactor, double brightnessFactor)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    const int hi = std::max ({ r, g, b }), lo = std::min ({ r, g, b });
    double v = hi / 255.0;
    double s = hi > 0 ? double (hi - lo) / hi : 0.0;
    double h = 0.0;

    if (hi != lo)
    {
        const double d = hi - lo;
        h = r == hi ? (g - b) / d : g == hi ? 2.0 + (b - r) / d : 4.0 + (r - g) / d;
        h = h < 0.0 ? h + 6.0 : h;
    }

    s = std::min (1.0, s * saturationFactor);
    v = std::min (1.0, v * brightnessFactor);

    const int sector = static_cast<int> (std::floor (h)) % 6;
    const double f = h - std::floor (h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const double channels[6][3] { { v, t, p }, { q, v, p }, { p, v, t }, { p, q, v }, { t, p, v }, { v, p, q } };

    // Halves round up (the tolerance keeps a half computed a hair low a half).
    auto channel = [] (double x) { return static_cast<juce::uint8> (std::floor (x * 255.0 + 0.5 + 1e-9)); };

    return juce::Colour (channel (channels[sector][0]), channel (channels[sector][1]), channel (channels[sector][2]), c.getAlpha());
}
} // namespace

TEST (Palette, ValuesAndChannelTables)
{
    const struct
    {
        const char* name;
        juce::Colour value;
        juce::uint32 argb;
    } palette[] {
        { "body", colour::body, 0xff15121f },         { "faceInsertCoin", colour::faceInsertCoin, 0xff5132a3 },
        { "facePlay", colour::facePlay, 0xff44278f }, { "faceDark", colour::faceDark, 0xff4a2f8e },
        { "faceLight", colour::faceLight, 0xffb9b1d8 }, { "purple", colour::purple, 0xff44278f },
        { "purpleDeep", colour::purpleDeep, 0xff2f1c6b }, { "purpleEdge", colour::purpleEdge, 0xff8a6fe0 },
        { "ink", colour::ink, 0xff2c2160 },           { "keyFace", colour::keyFace, 0xff1b1826 },
        { "screenBack", colour::screenBack, 0xff1a1436 }, { "screenGrid", colour::screenGrid, 0xff3a2e6a },
        { "screenBar", colour::screenBar, 0xff4d3d8c }, { "mountainFar", colour::mountainFar, 0xff332863 },
        { "text", colour::text, 0xffe6e0ff },         { "textDim", colour::textDim, 0xff8d82bd },
        { "green", colour::green, 0xff38e06a },       { "yellow", colour::yellow, 0xfff5d23a },
        { "lead", colour::lead, 0xffffe23f },         { "harmony", colour::harmony, 0xff5fe9ff },
        { "bass", colour::bass, 0xffff7a3a },         { "drums", colour::drums, 0xffb8b4c8 },
        { "label", colour::label, 0xffcfc6f2 },       { "cartBack", colour::cartBack, 0xff151029 },
        { "cartBar", colour::cartBar, 0xff3e2c86 },
    };

    for (const auto& entry : palette)
    {
        SCOPED_TRACE (entry.name);
        EXPECT_EQ (entry.value.getARGB(), entry.argb);
    }

    EXPECT_EQ (colour::channelColours[0], colour::lead);
    EXPECT_EQ (colour::channelColours[1], colour::harmony);
    EXPECT_EQ (colour::channelColours[2], colour::bass);
    EXPECT_EQ (colour::channelColours[3], colour::drums);

    const struct
    {
        int channel;
        const char* name;
    } names[] { { 0, "LEAD" }, { 1, "HARMONY" }, { 2, "BASS" }, { 3, "DRUMS" }, { 4, "?" }, { -1, "?" }, { 1 << 30, "?" } };

    for (const auto& entry : names)
        EXPECT_STREQ (plinkton::channelNames (entry.channel), entry.name) << "channel " << entry.channel;
}

TEST (Palette, JuceColourOperationsGiveTheShadesThePaintersNeed)
{
    // brighter and darker: f = 1 / (1 + a) in single precision, results truncated.
    EXPECT_EQ (hex (colour::faceLight.brighter (0.1f)), hex (juce::Colour (191, 184, 219)));
    EXPECT_EQ (hex (colour::faceLight.darker (0.1f)), hex (juce::Colour (168, 160, 196)));

    // Perceived brightness chooses the label colour of each face: ink above 0.5, white below.
    const struct
    {
        const char* name;
        juce::Colour face;
        float brightness;
    } faces[] {
        { "faceLight", colour::faceLight, 0.7132f },
        { "faceDark", colour::faceDark, 0.2547f },
        { "facePlay", colour::facePlay, 0.2339f },
        { "faceInsertCoin", colour::faceInsertCoin, 0.2805f },
    };

    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.name);
        EXPECT_NEAR (face.face.getPerceivedBrightness(), face.brightness, 0.0001f);
    }

    // The unlit LEDs: brightness times 0.3, then saturation times 0.6.
    EXPECT_EQ (hex (colour::green.withMultipliedBrightness (0.3f).withMultipliedSaturation (0.6f)), hex (juce::Colour (37, 67, 46)));
    EXPECT_EQ (hex (colour::yellow.withMultipliedBrightness (0.3f).withMultipliedSaturation (0.6f)), hex (juce::Colour (74, 67, 40)));

    // JUCE's saturation and brightness operations against the formulas worked in double precision,
    // on the colours the painters shade with them: the dimmed faces of toggles and the unlit LEDs.
    // (On other colours a channel can fall exactly halfway, where JUCE's single-precision work
    // rounds either way; none of these does.)
    for (const auto face : { colour::faceInsertCoin, colour::facePlay, colour::faceDark, colour::faceLight })
    {
        SCOPED_TRACE (hex (face));
        const auto darkened = face.darker (0.28f);
        EXPECT_EQ (hex (darkened.withMultipliedSaturation (0.8f)), hex (hsbReference (darkened, 0.8, 1.0)));
    }

    for (const auto lamp : { colour::green, colour::yellow })
    {
        SCOPED_TRACE (hex (lamp));
        const auto dark = lamp.withMultipliedBrightness (0.3f);
        EXPECT_EQ (hex (dark), hex (hsbReference (lamp, 1.0, 0.3)));
        EXPECT_EQ (hex (dark.withMultipliedSaturation (0.6f)), hex (hsbReference (dark, 0.6, 1.0)));
    }

    // withAlpha replaces the alpha byte and keeps the channels.
    EXPECT_EQ (colour::ink.withAlpha (static_cast<juce::uint8> (89)).getARGB(), 0x592c2160u);
}
