#pragma once

#include "world/kit/WorldTypes.h"

namespace plinkton::worldauthor
{
// Writes a kit as a manifest (JSON, schema 1) that the manifest reader turns back into the same
// kit. Every value is written out, defaults included, except what the schema can only say by
// leaving it out: a layer without a band frame, and a missing weapon or projectile frame.
//
// Answers false with a reason, writing nothing, for a kit that no manifest can describe: a
// reference to a missing frame, a layer without a frame that is not at the reader's defaults, or
// frame names that are empty or repeated.
bool writeManifest (const world::WorldKit& kit, const world::AtlasInfo& atlas, juce::String& text, juce::String& error);
} // namespace plinkton::worldauthor
