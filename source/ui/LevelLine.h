#pragma once

#include "generation/memory/StoredPrint.h"

#include <juce_core/juce_core.h>

namespace plinkton
{
// Which level a loop plays in, as the game screen's top bar and the cartridge's label show it:
// "LEVEL 07" + separator + "SKYLINE CARNIVAL" for a loop in world 7 (ids 1..20), else the
// print-number form "LEVEL a-b" + separator + the upper-cased style name, where
// a = (n / 4) mod 8 + 1 and b = n mod 4 + 1 for print number n. The print number is taken as
// the unsigned 64-bit count it is, so the levels stay 1-1 .. 8-4 however many loops were made.
juce::String levelLine (const generation::StoredPrint& print, int worldId, const juce::String& separator);
} // namespace plinkton
