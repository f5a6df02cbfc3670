/*
 * Compares a drawn picture with a golden PNG. The picture is converted to ARGB, passed once
 * through PNG encoding and decoding, then scanned pixel by pixel against the decoded golden over
 * the larger of the two sizes. On a mismatch the actual picture and a red-over-grey difference
 * picture are written to the artefact folder; on a match both are deleted. The
 * PLINKTON_UPDATE_GOLDENS variable switches the whole path to writing the golden instead.
 */
#include "support/GoldenPicture.h"

#include "support/ImageCompare.h"
#include "world/kit/PngReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plinkton::test
{
namespace
{
    bool updatingGoldens()
    {
        const char* value = std::getenv ("PLINKTON_UPDATE_GOLDENS");
        // Only the exact value 1 turns updating on; any other value, such as true, leaves it off.
        return value != nullptr && std::strcmp (value, "1") == 0;
    }

    bool writePng (const juce::Image& picture, const juce::File& file)
    {
        const auto png = encodePng (picture);
        // The golden's folder is created first, so a new golden can be written into a folder that
        // does not exist yet.
        return file.getParentDirectory().createDirectory() && file.replaceWithData (png.getData(), png.getSize());
    }

    juce::Image readPng (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        return file.loadFileAsData (bytes) ? world::decodePng (bytes.getData(), bytes.getSize()) : juce::Image();
    }

    // Pixel (x, y) as a premultiplied 0xAARRGGBB word, or nothing when it lies outside the picture.
    struct Pixels
    {
        explicit Pixels (const juce::Image& picture) : data (picture, juce::Image::BitmapData::readOnly) {}

        // Only the upper bounds are checked; the comparison's loops start at zero.
        bool contains (int x, int y) const noexcept { return x < data.width && y < data.height; }

        juce::uint32 at (int x, int y) const noexcept
        {
            return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB();
        }

        const juce::Image::BitmapData data;
    };

    juce::String hex (juce::uint32 pixel) { return "0x" + juce::String::toHexString (static_cast<juce::int64> (pixel)).paddedLeft ('0', 8); }

    // Counts the pixels that differ over the larger of the two sizes (a pixel that only one picture
    // has differs) and paints them red over a dimmed grey copy of the actual picture.
    struct Comparison
    {
        Comparison (const juce::Image& actual, const juce::Image& golden)
            : difference (juce::Image::ARGB, std::max (actual.getWidth(), golden.getWidth()),
                          std::max (actual.getHeight(), golden.getHeight()), true)
        {
            const Pixels a (actual), g (golden);

            for (int y = 0; y < difference.getHeight(); ++y)
            {
                for (int x = 0; x < difference.getWidth(); ++x)
                {
                    const bool inBoth = a.contains (x, y) && g.contains (x, y);
                    const auto pixel = a.contains (x, y) ? a.at (x, y) : 0u;

                    // A pixel that only one picture has always falls through to red, even when its
                    // value happens to be zero.
                    if (inBoth && pixel == g.at (x, y))
                    {
                        // The grey is an eighth of the sum of the three colour bytes plus 64.
                        // White gives 765 / 8 = 95, plus 64 is 159, and black gives 64, so
                        // matching pixels stay dim greys between 64 and 159.
                        const auto level = static_cast<juce::uint8> (64 + ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 8);
                        difference.setPixelAt (x, y, juce::Colour (level, level, level));
                        continue;
                    }

                    difference.setPixelAt (x, y, juce::Colours::red);

                    // The post-increment counts every differing pixel but records a description
                    // only for the first one in scan order, row by row.
                    if (count++ == 0)
                        first = "first at " + juce::String (x) + "," + juce::String (y) + ": "
                              + (inBoth ? hex (pixel) + ", golden " + hex (g.at (x, y)) : juce::String ("outside one of them"));
                }
            }
        }

        juce::Image difference;
        int count = 0;
        juce::String first;
    };
} // namespace

GoldenFiles goldenFilesFor (const juce::String& name)
{
    const juce::File artefacts (PLINKTON_TEST_ARTEFACTS_DIR);
    // For world/goldens/crt_pass.png the stem is world/goldens/crt_pass, which gives the artefacts
    // world/goldens/crt_pass.actual.png and crt_pass.difference.png below the artefact folder.
    const auto stem = name.upToLastOccurrenceOf (".", false, false);
    return { juce::File (PLINKTON_TESTS_DIR).getChildFile (name),
             artefacts.getChildFile (stem + ".actual.png"),
             artefacts.getChildFile (stem + ".difference.png") };
}

juce::String compareWithGolden (const juce::Image& picture, const GoldenFiles& files)
{
    if (picture.isNull())
        return "the picture for " + files.golden.getFullPathName() + " is null";

    const auto argb = picture.convertedToFormat (juce::Image::ARGB);

    if (updatingGoldens())
    {
        if (! writePng (argb, files.golden))
            return "cannot write the golden " + files.golden.getFullPathName();

        std::printf ("wrote the golden %s\n", files.golden.getFullPathName().toRawUTF8());
        // Returns empty, so a run that writes the goldens passes.
        return {};
    }

    const auto hint = juce::String ("\n(PLINKTON_UPDATE_GOLDENS=1 writes the goldens anew)");
    const auto actualLine = "\n  actual:     " + files.actual.getFullPathName();

    if (! files.golden.existsAsFile())
    {
        // With no golden only the actual picture is written, so it can be inspected.
        writePng (argb, files.actual);
        return "no golden " + files.golden.getFullPathName() + actualLine + hint;
    }

    const auto golden = readPng (files.golden);

    if (golden.isNull())
        return "the golden " + files.golden.getFullPathName() + " is not a readable PNG" + hint;

    const auto encoded = encodePng (argb);
    // Comparing the round-tripped picture rather than argb lets partly transparent premultiplied
    // pixels match a golden written from the same picture.
    const auto stored = world::decodePng (encoded.getData(), encoded.getSize());
    const Comparison comparison (stored, golden);

    if (comparison.count == 0)
    {
        // Pictures of an earlier failure would only mislead.
        files.actual.deleteFile();
        files.difference.deleteFile();
        return {};
    }

    // The actual file is written from argb, the picture as drawn, not from the round-tripped copy.
    writePng (argb, files.actual);
    writePng (comparison.difference, files.difference);

    return "the picture differs from the golden " + files.golden.getFullPathName() + " in " + juce::String (comparison.count)
         + " pixels (" + juce::String (argb.getWidth()) + "x" + juce::String (argb.getHeight()) + " against "
         + juce::String (golden.getWidth()) + "x" + juce::String (golden.getHeight()) + "; " + comparison.first + ")"
         + actualLine + "\n  difference: " + files.difference.getFullPathName() + hint;
}
} // namespace plinkton::test
