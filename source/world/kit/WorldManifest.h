#pragma once

#include "world/kit/WorldTypes.h"

namespace plinkton::world
{
// Reads and checks a world kit manifest (JSON, schema 1) and resolves its frame references.
//
// On success, replaces `kit` with the new kit, fills `*atlas` with the manifest's atlas block when
// `atlas` is not null, and answers true with `error` empty. At the first problem, answers false
// with one line describing it in `error` and leaves `kit` and `*atlas` exactly as they were.
bool parseManifest (const juce::String& text, WorldKit& kit, juce::String& error, AtlasInfo* atlas = nullptr);
} // namespace plinkton::world
