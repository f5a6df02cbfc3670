// The world authoring tool: authoring again gives the committed world files (the same manifest
// bytes, the same decoded pictures), the files land in a folder whole, the review frames show a
// built world, and the manifest writer refuses kits it cannot describe. The shell's windows are
// checked on the embedded picture (tests/ui/LedAndShellTest.cpp).

#include "LabelPainter.h"
#include "ManifestWriter.h"
#include "ReviewFrames.h"
#include "WorldAuthor.h"

#include "support/ImageCompare.h"
#include "support/ManifestFixture.h"
#include "support/TestEnvironment.h"
#include "world/kit/PngReader.h"
#include "world/kit/WorldCatalog.h"
#include "world/kit/WorldManifest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plinkton;
using namespace plinkton::worldauthor;

namespace
{
const std::vector<WorldFile>& authored()
{
    static const std::vector<WorldFile> files = []
    {
        std::vector<WorldFile> result;
        juce::String error;
        EXPECT_TRUE (authorWorldFiles (result, error)) << error;
        return result;
    }();

    return files;
}

juce::File committedFile (const juce::String& name)
{
    return juce::File (PLINKTON_SOURCE_DIR).getChildFile ("resources").getChildFile (name);
}

juce::Image decoded (const juce::MemoryBlock& png)
{
    return world::decodePng (png.getData(), png.getSize());
}

// The PNG colour type from the header chunk: 2 for RGB, 6 for RGBA.
int pngColourType (const juce::MemoryBlock& png)
{
    return png.getSize() > 25 ? static_cast<uint8_t> (png[25]) : -1;
}

juce::String twoDigits (int worldId)
{
    return juce::String (worldId).paddedLeft ('0', 2);
}
} // namespace

TEST (WorldAuthor, RegeneratesTheCommittedWorldFiles)
{
    const auto& files = authored();
    ASSERT_EQ (files.size(), 61u);

    // The order of the resource sets: labels, then each world's manifest and atlas, then the shell.
    for (int world = 1; world <= 20; ++world)
    {
        EXPECT_EQ (files[static_cast<size_t> (world - 1)].name, "cart_" + twoDigits (world) + ".png");
        EXPECT_EQ (files[static_cast<size_t> (18 + 2 * world)].name, twoDigits (world) + ".json");
        EXPECT_EQ (files[static_cast<size_t> (19 + 2 * world)].name, twoDigits (world) + ".png");
    }

    EXPECT_EQ (files.back().name, "PlinktonShell.png");

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.name);
        juce::MemoryBlock committed;
        ASSERT_TRUE (committedFile (file.name).loadFileAsData (committed)) << "run plinkton-world-author resources and commit the result";

        if (file.image.isNull())
        {
            EXPECT_TRUE (encodeWorldFile (file) == committed) << "run plinkton-world-author resources and commit the result";
        }
        else
        {
            EXPECT_EQ (test::firstPixelDifference (decoded (encodeWorldFile (file)), decoded (committed)), "")
                << "run plinkton-world-author resources and commit the result";
        }
    }

    // Authoring again in the same process changes nothing either.
    std::vector<WorldFile> again;
    juce::String error;
    ASSERT_TRUE (authorWorldFiles (again, error));

    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_TRUE (encodeWorldFile (again[i]) == encodeWorldFile (files[i])) << again[i].name;
}

TEST (WorldAuthor, PicturesHaveTheirSizesAndKinds)
{
    struct Kind
    {
        juce::String name;
        int width, height, colourType;
    };

    std::vector<Kind> kinds { { "PlinktonShell.png", 1536, 1024, 6 } };

    for (int world = 1; world <= 20; ++world)
    {
        kinds.push_back ({ twoDigits (world) + ".png", 512, 512, 6 });
        kinds.push_back ({ "cart_" + twoDigits (world) + ".png", 887, 443, 2 });
    }

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        juce::MemoryBlock png;
        ASSERT_TRUE (committedFile (kind.name).loadFileAsData (png));
        int width = 0, height = 0;
        ASSERT_TRUE (world::readPngSize (png.getData(), png.getSize(), width, height));
        EXPECT_EQ (width, kind.width);
        EXPECT_EQ (height, kind.height);
        EXPECT_EQ (pngColourType (png), kind.colourType);
    }
}

TEST (WorldAuthor, WritesEveryFileWholeIntoTheFolder)
{
    test::TempFolder temp;
    const auto folder = temp.child ("world files");
    juce::String error;
    ASSERT_TRUE (writeWorldFiles (authored(), folder, error)) << error;

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 61);

    for (const auto& file : authored())
    {
        juce::MemoryBlock written;
        ASSERT_TRUE (folder.getChildFile (file.name).loadFileAsData (written)) << file.name;
        EXPECT_TRUE (written == encodeWorldFile (file)) << file.name;
    }

    // A folder that cannot be made is reported, not passed over.
    const auto blocked = temp.child ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file"));
    EXPECT_FALSE (writeWorldFiles (authored(), blocked.getChildFile ("inside"), error));
    EXPECT_TRUE (error.contains ("inside")) << error;
}

TEST (WorldAuthor, LabelsShowTheNameAndChipWhereTheCartridgeCutsAndShrinksThem)
{
    // The cartridge shows the top rows of a label scaled to its width; the border takes 8 pixels.
    const auto shown = juce::Rectangle<int> (labelWidth, labelShownRows).reduced (8);

    for (int worldId = 1; worldId <= 20; ++worldId)
    {
        SCOPED_TRACE (worldId);
        world::WorldKit kit;
        juce::String error;
        ASSERT_TRUE (world::parseManifest (authored()[static_cast<size_t> (18 + 2 * worldId)].text, kit, error)) << error;
        const auto layout = labelLayout (kit);

        // A cell of the lettering stays at least three pixels wide on the cartridge.
        EXPECT_GE (layout.letterCell * cartridgeWidth, 3 * labelWidth);

        ASSERT_FALSE (layout.title.empty());
        ASSERT_FALSE (layout.chip.isEmpty());
        EXPECT_TRUE (shown.contains (layout.chip)) << layout.chip.toString();

        for (const auto& line : layout.title)
        {
            EXPECT_TRUE (shown.contains (line)) << line.toString();
            EXPECT_FALSE (line.intersects (layout.chip)) << line.toString();
        }
    }
}

TEST (WorldAuthor, ReviewFramesShowABuiltWorldAtFourMoments)
{
    // World 6 as it ships: its manifest read back, its atlas as authored.
    world::WorldKit kit;
    juce::String error;
    ASSERT_TRUE (world::parseManifest (authored()[30].text, kit, error)) << error;
    ASSERT_EQ (kit.worldId, 6);
    const auto& atlas = authored()[31].image;

    const auto frames = renderReviewFrames (kit, atlas, error);
    const auto again = renderReviewFrames (kit, atlas, error);
    ASSERT_EQ (frames.size(), 4u) << error;
    ASSERT_EQ (again.size(), 4u);

    for (size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_EQ (frames[i].getWidth(), 440);
        ASSERT_EQ (frames[i].getHeight(), 240);

        // Every moment differs from the one before it, and a second run draws the same.
        if (i > 0)
        {
            EXPECT_NE (test::firstPixelDifference (frames[i], frames[i - 1]), "");
        }

        EXPECT_EQ (test::firstPixelDifference (frames[i], again[i]), "");
    }

    // A kit of no world builds nothing: no frames, and the reason.
    kit.worldId = 0;
    EXPECT_TRUE (renderReviewFrames (kit, atlas, error).empty());
    EXPECT_TRUE (error.startsWith ("world 0 was not built")) << error;
}

TEST (WorldAuthor, ManifestWriterRoundTripsAKitBeyondTheSyntheticOnes)
{
    // Layers with frames, no weapon, a fraction that only a float holds, text that needs escaping.
    auto kit = world::makeSyntheticKit (3);
    kit.name = "Quote \" and \\ back";
    kit.mid = { 1, false, 0.1f };
    kit.near = { 2, true, 1.0f };
    kit.weaponFrame = -1;
    kit.animations[0].fps = 7.3f;
    kit.props[0].weight = 0.0f;
    kit.chipHeight = 0;

    juce::String text, error;
    ASSERT_TRUE (writeManifest (kit, { "03.png", 512, 512 }, text, error)) << error;

    world::WorldKit read;
    ASSERT_TRUE (world::parseManifest (text, read, error)) << error;
    EXPECT_EQ (test::describeKit (read), test::describeKit (kit));
}

TEST (WorldAuthor, ManifestWriterRefusesKitsNoManifestCanDescribe)
{
    struct Case
    {
        const char* name;
        std::function<void (world::WorldKit&)> breakIt;
        const char* message;
    };

    const Case cases[] = {
        { "animation frame missing", [] (world::WorldKit& k) { k.animations[1].frames[2] = 999; }, "a reference to frame 999, which does not exist" },
        { "prop without frame", [] (world::WorldKit& k) { k.props[3].frame = -1; }, "a reference to frame -1, which does not exist" },
        { "far layer frame missing", [] (world::WorldKit& k) { k.far.frame = 70; }, "a reference to frame 70, which does not exist" },
        { "mid layer off its default", [] (world::WorldKit& k) { k.mid.parallax = 0.3f; }, "layer 'mid' has no frame but values other than the defaults" },
        { "near layer not mirrored", [] (world::WorldKit& k) { k.near.mirror = false; }, "layer 'near' has no frame but values other than the defaults" },
        { "two frames of one name", [] (world::WorldKit& k) { k.frames[5].name = k.frames[4].name; }, "frame names must be present and unique ('idle_4')" },
        { "frame without a name", [] (world::WorldKit& k) { k.frames[0].name = {}; }, "frame names must be present and unique ('')" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto kit = world::makeSyntheticKit (5);
        c.breakIt (kit);

        juce::String text ("untouched"), error;
        EXPECT_FALSE (writeManifest (kit, { "05.png", 512, 512 }, text, error));
        EXPECT_EQ (error, c.message);
        EXPECT_EQ (text, "untouched");
    }
}
