#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

// Golden pictures: a drawn picture compared pixel for pixel with a PNG kept beside the tests.
//
//     EXPECT_TRUE (matchesGolden (picture, "world/goldens/crt_pass.png"));
//
// The name is a path below the tests folder of the source tree. When the picture differs, the
// actual picture and a difference picture (differing pixels red over a grey copy of the actual
// one) are written into the test-artefact folder of the build tree, at the golden's own path, and
// the failure names both files (a later match removes them again). Running the tests with PLINKTON_UPDATE_GOLDENS=1 writes every
// golden anew from the pictures drawn and passes.
//
// A PNG holds straight colours while the world picture is premultiplied, so pictures are compared
// as a PNG keeps them: the actual picture is encoded and decoded once, as writing its golden would
// do. Opaque and fully transparent pixels compare exactly; a partly transparent pixel compares at
// the precision of the PNG.
namespace plinkton::test
{
struct GoldenFiles
{
    juce::File golden;     // the PNG the picture must match
    juce::File actual;     // where a differing picture is written
    juce::File difference; // where its difference picture is written
};

// The golden of a name and its artefact files in the build tree.
GoldenFiles goldenFilesFor (const juce::String& name);

// Compares the picture with the golden (or writes the golden when asked to); empty when they match,
// else why not, naming the artefact files written.
juce::String compareWithGolden (const juce::Image& picture, const GoldenFiles& files);

inline ::testing::AssertionResult matchesGolden (const juce::Image& picture, const juce::String& name)
{
    const auto failure = compareWithGolden (picture, goldenFilesFor (name));

    if (failure.isEmpty())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << failure.toStdString();
}
} // namespace plinkton::test
