/*
 * Names a world's files by its id and looks them up in the embedded asset bundle. Each file name
 * is first turned into the identifier the bundle registers it under, then the bundle is asked for
 * that identifier.
 */
#include "world/kit/EmbeddedResource.h"

#include "world/kit/UnicodeClasses.h"

#include <PlinktonWorldAssets.h>

namespace plinkton::world
{
namespace
{
    juce::String twoDigits (int worldId)
    {
        // paddedLeft only sets a minimum length, so 7 gives "07" while 123 stays "123".
        return juce::String (worldId).paddedLeft ('0', 2);
    }
} // namespace

juce::String manifestFileName (int worldId) { return twoDigits (worldId) + ".json"; }
juce::String atlasFileName (int worldId) { return twoDigits (worldId) + ".png"; }
juce::String labelFileName (int worldId) { return "cart_" + twoDigits (worldId) + ".png"; }

juce::String resourceIdentifier (const juce::String& fileName)
{
    juce::String identifier;
    // The two extra bytes leave room for the leading underscore.
    identifier.preallocateBytes (fileName.getNumBytesAsUTF8() + 2);

    for (auto p = fileName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        identifier += unicode::isLetterOrDigit (c) ? c : static_cast<juce::juce_wchar> ('_');
    }

    // For an empty name, identifier[0] is 0, which is not a digit, so no underscore is added.
    if (unicode::isDecimalDigit (identifier[0]))
        identifier = "_" + identifier;

    return identifier;
}

bool embeddedResource (const juce::String& fileName, const void*& data, size_t& size)
{
    int found = 0;
    const char* bytes = PlinktonWorldAssets::getNamedResource (resourceIdentifier (fileName).toRawUTF8(), found);

    // A null answer from the bundle means it has no resource by that identifier. In that case the
    // out parameters are left untouched.
    if (bytes == nullptr)
        return false;

    data = bytes;
    size = static_cast<size_t> (found);
    return true;
}
} // namespace plinkton::world
