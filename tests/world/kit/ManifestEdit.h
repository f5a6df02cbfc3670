#pragma once

#include "support/ManifestFixture.h"
#include "world/kit/WorldManifest.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace plinkton::test
{
// One step into a manifest: a key of an object or an index of an array.
struct Step
{
    Step (const char* keyToUse) : key (keyToUse) {}
    Step (int indexToUse) : index (indexToUse) {}

    const char* key = nullptr;
    int index = -1;
};

using Path = std::vector<Step>;

// The fixture manifest with edits: values set, removed, or written as raw JSON text.
class ManifestEdit
{
public:
    explicit ManifestEdit (juce::var manifest = makeManifest()) : root (std::move (manifest)) {}

    juce::var get (const Path& path) const
    {
        auto node = root;

        for (const auto& step : path)
            node = step.key != nullptr ? node.getProperty (step.key, {}) : node[step.index];

        return node;
    }

    ManifestEdit& set (const Path& path, juce::var value)
    {
        const auto [parent, last] = parentOf (path);

        if (last.key != nullptr)
            parent.getDynamicObject()->setProperty (last.key, value);
        else
            parent.getArray()->set (last.index, value);

        return *this;
    }

    // Writes `literal` into the text as it is, for values that a JSON value cannot hold.
    ManifestEdit& setRaw (const Path& path, const juce::String& literal)
    {
        const auto marker = "@raw" + juce::String (static_cast<int> (raw.size())) + "@";
        raw.emplace_back ("\"" + marker + "\"", literal);
        return set (path, marker);
    }

    ManifestEdit& remove (const Path& path)
    {
        const auto [parent, last] = parentOf (path);

        if (last.key != nullptr)
            parent.getDynamicObject()->removeProperty (last.key);
        else
            parent.getArray()->remove (last.index);

        return *this;
    }

    juce::String text() const
    {
        auto result = manifestText (root);

        for (const auto& [marker, literal] : raw)
            result = result.replace (marker, literal);

        return result;
    }

private:
    juce::var root;
    std::vector<std::pair<juce::String, juce::String>> raw;

    std::pair<juce::var, Step> parentOf (const Path& path) const
    {
        auto node = root;
        const Step* last = nullptr;

        for (const auto& step : path)
        {
            if (last != nullptr)
                node = last->key != nullptr ? node.getProperty (last->key, {}) : node[last->index];

            last = &step;
        }

        return { node, *last };
    }
};

// The outcome of reading a manifest into a kit that already holds another world.
struct ReadResult
{
    bool ok = false;
    juce::String error;
    world::WorldKit kit;
    world::AtlasInfo atlas;
};

inline const world::WorldKit& previousKit()
{
    static const auto kit = []
    {
        world::WorldKit result;
        juce::String error;
        world::parseManifest (manifestText (makeManifest (12)), result, error);
        return result;
    }();

    return kit;
}

inline ReadResult readManifest (const juce::String& text)
{
    ReadResult result;
    result.kit = previousKit();
    result.atlas = { "previous.png", 3, 4 };
    result.ok = world::parseManifest (text, result.kit, result.error, &result.atlas);
    return result;
}
} // namespace plinkton::test
