/*
 * Tests compareWithGolden inside a temporary folder. A golden written from a picture must match
 * that picture again. A changed picture must be reported with its first difference, both artefact
 * paths and a red-over-grey difference picture. A missing golden, a size change or a null picture
 * must each fail.
 */
#include "support/GoldenPicture.h"

#include "support/TestEnvironment.h"
#include "world/kit/PngReader.h"

#include <gtest/gtest.h>

using namespace plinkton::test;

namespace
{
struct GoldenFolder
{
    // Members initialise in declaration order, so folder exists before files names paths inside
    // it.
    GoldenFolder() : files { folder.child ("goldens/card.png"), folder.child ("artefacts/card.actual.png"), folder.child ("artefacts/card.difference.png") } {}

    juce::String compare (const juce::Image& picture) const { return compareWithGolden (picture, files); }

    juce::String write (const juce::Image& picture) const
    {
        // The variable is set only for the span of this call, so compare writes the golden and
        // returns empty.
        const ScopedVariable updating ("PLINKTON_UPDATE_GOLDENS", "1");
        return compare (picture);
    }

    TempFolder folder;
    GoldenFiles files;
    // Clears the variable for the fixture's life, so a run with PLINKTON_UPDATE_GOLDENS=1 set
    // outside cannot make plain compares write goldens.
    ScopedVariable notUpdating { "PLINKTON_UPDATE_GOLDENS", std::nullopt };
};

juce::Image card()
{
    juce::Image picture (juce::Image::ARGB, 12, 8, true);

    // Red reaches 220 and green reaches 210, both within a byte. The right half, from x 6, has
    // alpha rising from 40 at y 0 to 215 at y 7, so partly transparent premultiplied pixels go
    // through the PNG round trip.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            picture.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x * 20), static_cast<juce::uint8> (y * 30), 90,
                                                   static_cast<juce::uint8> (x < 6 ? 255 : 40 + y * 25)));

    return picture;
}

juce::Image readPng (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return plinkton::world::decodePng (bytes.getData(), bytes.getSize());
}
} // namespace

// Partly transparent pixels too: a picture always matches the golden written from it.
TEST (GoldenPicture, WrittenGoldenMatchesItsPicture)
{
    const GoldenFolder goldens;
    EXPECT_EQ (goldens.write (card()), juce::String());
    ASSERT_TRUE (goldens.files.golden.existsAsFile());
    EXPECT_EQ (goldens.compare (card()), juce::String());
    EXPECT_FALSE (goldens.files.actual.exists());
    EXPECT_FALSE (goldens.files.difference.exists());
}

TEST (GoldenPicture, DifferenceIsReportedAndPaintedRedOverGrey)
{
    const GoldenFolder goldens;
    goldens.write (card());

    auto changed = card();
    changed.setPixelAt (3, 2, juce::Colours::white);
    changed.setPixelAt (9, 7, juce::Colours::black);

    const auto failure = goldens.compare (changed);
    // Both changed pixels are counted, and 3,2 is named first because rows are scanned top down
    // and row 2 comes before row 7.
    EXPECT_TRUE (failure.contains ("in 2 pixels")) << failure;
    EXPECT_TRUE (failure.contains ("first at 3,2")) << failure;
    EXPECT_TRUE (failure.contains (goldens.files.actual.getFullPathName())) << failure;
    EXPECT_TRUE (failure.contains (goldens.files.difference.getFullPathName())) << failure;

    EXPECT_TRUE (readPng (goldens.files.actual).getPixelAt (3, 2) == juce::Colours::white);
    EXPECT_EQ (goldens.compare (card()), juce::String());
    EXPECT_FALSE (goldens.files.actual.exists()) << "a match removes the pictures of the earlier failure";

    // The earlier match deleted the artefacts, so the failing compare is repeated to write the
    // difference picture again.
    goldens.compare (changed);
    const auto difference = readPng (goldens.files.difference);
    ASSERT_EQ (difference.getBounds(), card().getBounds());

    for (int y = 0; y < difference.getHeight(); ++y)
    {
        for (int x = 0; x < difference.getWidth(); ++x)
        {
            SCOPED_TRACE (testing::Message() << x << "," << y);
            const auto pixel = difference.getPixelAt (x, y);
            const bool changedHere = (x == 3 && y == 2) || (x == 9 && y == 7);

            if (changedHere)
                EXPECT_EQ (pixel, juce::Colours::red);
            else
                EXPECT_TRUE (pixel.isOpaque() && pixel.getRed() == pixel.getGreen() && pixel.getGreen() == pixel.getBlue());
        }
    }
}

TEST (GoldenPicture, MissingGoldenOrOtherSizeFails)
{
    const GoldenFolder goldens;
    const auto missing = goldens.compare (card());
    EXPECT_TRUE (missing.startsWith ("no golden")) << missing;
    EXPECT_TRUE (goldens.files.actual.existsAsFile());

    goldens.write (card());
    // The extra row at y 8 exists only in the larger picture, so its pixels are red in the
    // difference picture.
    const auto larger = card().rescaled (12, 9, juce::Graphics::lowResamplingQuality);
    const auto failure = goldens.compare (larger);
    EXPECT_TRUE (failure.contains ("12x9 against 12x8")) << failure;
    EXPECT_EQ (readPng (goldens.files.difference).getPixelAt (0, 8), juce::Colours::red) << "a row only one picture has differs";

    EXPECT_FALSE (goldens.compare (juce::Image()).isEmpty());
}
