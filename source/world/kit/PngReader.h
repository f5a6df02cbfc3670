#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace plinkton::world
{
// Reads the width and height from a PNG's header chunk without decoding the picture. Answers false,
// leaving both untouched, when the bytes do not begin with a readable PNG header.
bool readPngSize (const void* data, size_t size, int& width, int& height);

// Decodes a PNG into an ARGB image (premultiplied, as JUCE keeps it; opaque when the PNG has no
// alpha); a null image when the bytes are not a complete, readable PNG. Malformed input is only
// ever rejected: JUCE 7's own PNG loader, built against the system libpng, jumps into a dead stack
// frame on the first libpng error, so embedded pictures are read here instead.
juce::Image decodePng (const void* data, size_t size);
} // namespace plinkton::world
