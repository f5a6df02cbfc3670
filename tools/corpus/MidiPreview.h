#pragma once

#include "CorpusAuthor.h"

#include <juce_core/juce_core.h>

namespace plinkton::corpus
{
// Writes `perStyle` sources of every style as standard MIDI files into `folder`, for listening:
// lead, harmony and bass on tracks and channels of their own, the loop played twice at the
// style's preview tempo. Returns the files written.
juce::Array<juce::File> writePreviews (const AuthoredCorpus& authored, const juce::File& folder, int perStyle);
} // namespace plinkton::corpus
