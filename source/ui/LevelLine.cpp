/*
 * Builds the level text from the world catalogue entry for worlds 1 to 20, and otherwise from the
 * print number and style name.
 */
#include "ui/LevelLine.h"

#include "world/kit/WorldCatalog.h"

namespace plinkton
{
juce::String levelLine (const generation::StoredPrint& print, int worldId, const juce::String& separator)
{
    if (worldId >= 1 && worldId <= 20)
        return "LEVEL " + juce::String (worldId).paddedLeft ('0', 2) + separator
             + juce::String (world::catalogEntry (worldId).name).toUpperCase();

    const uint64_t n = print.printNumber;
    // For example, n = 13 gives level 13 / 4 = 3, plus 1, so 4, and stage 13 mod 4 = 1, plus 1, so
    // 2: "LEVEL 4-2".
    const auto level = static_cast<int> ((n / 4) % 8) + 1;
    const auto stage = static_cast<int> (n % 4) + 1;
    return "LEVEL " + juce::String (level) + "-" + juce::String (stage) + separator + print.styleName.toUpperCase();
}
} // namespace plinkton
