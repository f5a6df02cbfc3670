#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace plinkton::worldauthor
{
// One authored file: a manifest's text, or a picture to be written as a PNG.
struct WorldFile
{
    juce::String name;
    juce::String text;  // for ".json"
    juce::Image image;  // for ".png"
};

// Every world file, in the order of the resource sets: the twenty cartridge labels, each world's
// manifest and atlas, then the console's shell picture. Each world's kit has Chip and the terrain
// painted for the world and the props, ambient loops and bands of its synthetic kit (see
// `paintWorldKit`). Deterministic: every run
// gives the same files. Answers false with a reason when a kit cannot be written as a manifest.
bool authorWorldFiles (std::vector<WorldFile>& files, juce::String& error);

// The bytes of a file as written to disk (a PNG for pictures).
juce::MemoryBlock encodeWorldFile (const WorldFile& file);

// Writes the files into the folder, each one whole (under a temporary name, then moved into
// place), creating the folder when needed. Answers false with the first failure.
bool writeWorldFiles (const std::vector<WorldFile>& files, const juce::File& folder, juce::String& error);
} // namespace plinkton::worldauthor
