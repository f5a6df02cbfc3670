#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace plinkton::world
{
// The identifier under which a file is embedded: every character that is not a letter or a digit
// becomes '_', and an identifier that would start with a digit gets a '_' in front ("07.json" is
// "_07_json"). Letters and digits are decided by Unicode, whatever the process's locale.
juce::String resourceIdentifier (const juce::String& fileName);

// The names of a world's files, the id written with two digits: its kit manifest ("07.json"), its
// sprite atlas ("07.png") and its cartridge label ("cart_07.png").
juce::String manifestFileName (int worldId);
juce::String atlasFileName (int worldId);
juce::String labelFileName (int worldId);

// Finds an embedded world file (a world's manifest, atlas or cartridge label) by its file name or
// identifier. When found, sets `data` and `size` and answers true; otherwise answers false and
// leaves both untouched. The world asset cache installs it as its loader.
bool embeddedResource (const juce::String& fileName, const void*& data, size_t& size);
} // namespace plinkton::world
