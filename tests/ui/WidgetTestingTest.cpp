// The golden-picture check itself: a difference fails the test and leaves pictures to look at.

#include "support/GoldenPicture.h"
#include "ui/LedComponent.h"
#include "ui/Palette.h"
#include "ui/WidgetTesting.h"
#include "world/kit/PngReader.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// An unreadable or missing file gives an invalid Image, which the test's isValid checks catch.
juce::Image readPicture (const juce::String& path)
{
    juce::MemoryBlock bytes;
    return juce::File (path).loadFileAsData (bytes) ? plinkton::world::decodePng (bytes.getData(), bytes.getSize()) : juce::Image();
}

// Takes the rest of the line after the label, trimmed. For example, "actual: /tmp/a.png\n" with
// "actual:" gives "/tmp/a.png".
juce::String pathAfter (const juce::String& message, const juce::String& label)
{
    return message.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
}
} // namespace

TEST (GoldenPictures, ADifferenceFailsAndWritesTheActualAndADifferencePicture)
{
    // With this variable set, matchesGolden is run to write goldens, so a deliberate difference
    // cannot be checked.
    if (std::getenv ("PLINKTON_UPDATE_GOLDENS") != nullptr)
        GTEST_SKIP() << "writing goldens";

    plinkton::LedComponent lamp (plinkton::layout::colour::green);
    lamp.setBounds (0, 0, 23, 23);
    lamp.lit = true;
    auto picture = plinkton::test::snapshotOf (lamp);
    // One pixel changed to blue, so the picture differs from the golden at exactly 3,4.
    picture.setPixelAt (3, 4, juce::Colours::blue);

    const auto result = plinkton::test::matchesGolden (picture, "ui/goldens/led-power-lit.png");
    ASSERT_FALSE (result);
    const juce::String message (result.message());
    EXPECT_TRUE (message.contains ("first at 3,4")) << message;

    const auto actual = readPicture (pathAfter (message, "actual:"));
    ASSERT_TRUE (actual.isValid()) << message;
    // The written actual picture keeps the changed pixel as opaque blue.
    EXPECT_EQ (actual.getPixelAt (3, 4).getARGB(), 0xff0000ffu);

    const auto difference = readPicture (pathAfter (message, "difference:"));
    ASSERT_TRUE (difference.isValid()) << message;
    // In the difference picture the changed pixel is opaque red, while an unchanged pixel such as
    // 11,11 is grey, with red equal to blue.
    EXPECT_EQ (difference.getPixelAt (3, 4).getARGB(), 0xffff0000u);
    EXPECT_NE (difference.getPixelAt (11, 11).getARGB(), 0xffff0000u);
    EXPECT_EQ (difference.getPixelAt (11, 11).getRed(), difference.getPixelAt (11, 11).getBlue()); // grey

    // The same picture as the golden passes.
    EXPECT_TRUE (plinkton::test::matchesGolden (plinkton::test::snapshotOf (lamp), "ui/goldens/led-power-lit.png"));
}
