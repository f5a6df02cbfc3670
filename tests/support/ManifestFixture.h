/*
 * Builds JSON manifests for reader tests out of DynamicObject and array helpers. makeManifest
 * places each frame in the next cell of a 32-column grid of 16-pixel cells as soon as it is named.
 * It then refers to those names from animations, terrain, props, ambient loops, layers and the
 * weapon, and copies names and colours from the world's catalogue row. Because every section
 * appends to one shared frame list, the order in which sections are built fixes each frame's
 * position. manifestText serialises the result, and describeKit prints a parsed kit field by field
 * so that two kits compare as plain strings.
 */
#pragma once

#include "world/kit/WorldCatalog.h"
#include "world/kit/WorldTypes.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace plinkton::test
{
// A JSON object with the given members, in this order.
inline juce::var jsonObject (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    // The var constructed below holds the reference-counted object; setProperty keeps keys in
    // insertion order, and a repeated key replaces its earlier value.
    auto* object = new juce::DynamicObject();

    for (const auto& [key, value] : members)
        object->setProperty (key, value);

    return juce::var (object);
}

inline juce::var jsonArray (std::initializer_list<juce::var> items)
{
    return juce::var (juce::Array<juce::var> (items));
}

// A valid world kit manifest laid out like the embedded ones: Chip's thirteen animations, terrain
// tiles, props, two ambient loops, four layers (one of them unknown to the reader), a weapon, the
// palette and skies of the world's catalogue row, and the keys "assetVersion", "report" and the
// chip lists that the reader ignores. Every frame is a 16-pixel cell of a 512-pixel-wide atlas;
// `scale` multiplies the terrain tiles, props and ambient loops (scale 1 is about the size of an
// embedded manifest).
inline juce::var makeManifest (int worldId = 7, int scale = 1)
{
    const auto& row = world::catalogEntry (worldId);
    juce::Array<juce::var> frames;

    // Each frame takes the next cell: cell 40 sits at x = (40 % 32) × 16 = 128, y = (40 / 32) × 16
    // = 16. The pivot is at the bottom centre (py = h - 1), and smaller frames still start at the
    // cell's corner.
    const auto addFrame = [&frames] (const juce::String& name, int w = 16, int h = 16)
    {
        const int cell = frames.size();
        frames.add (jsonObject ({ { "name", name }, { "x", (cell % 32) * 16 }, { "y", (cell / 32) * 16 },
                                  { "w", w }, { "h", h }, { "px", w / 2 }, { "py", h - 1 } }));
        return name;
    };

    // Names run prefix_0, prefix_1 and so on (run_0 to run_5, for example); every such frame is 14
    // wide and 16 tall.
    const auto addFrames = [&addFrame] (const juce::String& prefix, int count)
    {
        juce::Array<juce::var> names;

        for (int i = 0; i < count; ++i)
            names.add (addFrame (prefix + "_" + juce::String (i), 14, 16));

        return juce::var (names);
    };

    const auto contact = [] (int frame, const char* type) { return jsonObject ({ { "frame", frame }, { "type", type } }); };

    struct AnimationShape
    {
        const char* name;
        int frames;
        double fps;
        bool loop;
    };

    // The thirteen shapes follow the slot order that describeKit prints, and their frame counts
    // add up to 34 cells.
    const AnimationShape shapes[] = {
        { "idle", 4, 4.0, true }, { "run", 6, 10.0, true }, { "jump_prep", 2, 8.0, false },
        { "jump_rise", 2, 8.0, false }, { "jump_apex", 1, 8.0, false }, { "jump_fall", 2, 8.0, false },
        { "land", 2, 8.0, false }, { "attack", 4, 12.0, false }, { "crouch", 1, 8.0, true },
        { "skid", 2, 8.0, false }, { "reach", 2, 8.0, false }, { "victory", 4, 8.0, false }, { "rest", 2, 8.0, true },
    };

    juce::Array<juce::var> animations;

    for (const auto& shape : shapes)
    {
        const juce::String name (shape.name);
        juce::Array<juce::var> contacts;

        // Contact frames index the animation's own frames: run's 1 and 4 lie within its 6 frames,
        // and the types used are ones brokenKitInvariant accepts.
        if (name == "run")
            contacts = { contact (1, "footfall"), contact (4, "footfall") };
        else if (name == "attack")
            contacts = { contact (2, "contact") };
        else if (name == "land")
            contacts = { contact (0, "landing") };

        animations.add (jsonObject ({ { "name", name }, { "frames", addFrames (name, shape.frames) }, { "fps", shape.fps },
                                      { "loop", shape.loop }, { "contacts", contacts } }));
    }

    juce::Array<juce::var> terrain, props, ambient;

    // Roles cycle through the role table by index. Tiles with i % 3 == 0 are tileable, and capLeft
    // (i % 4 == 1) and capRight (i % 4 == 2) are never set together.
    for (int i = 0; i < 16 * scale; ++i)
    {
        const auto role = world::terrainRoleTable[static_cast<size_t> (i) % world::terrainRoleTable.size()];
        terrain.add (jsonObject ({ { "frame", addFrame ("terrain_" + juce::String (i)) }, { "role", role.text },
                                   { "tileable", i % 3 == 0 }, { "capLeft", i % 4 == 1 }, { "capRight", i % 4 == 2 } }));
    }

    for (int i = 0; i < 16 * scale; ++i)
    {
        // Placement and size cycle through their tables and names repeat every four props. Weights
        // step 0.5, 0.75, 1.0, 1.25, 1.5 and repeat; every third prop is in group_a and the rest
        // have an empty cluster.
        const auto placement = world::placementTable[static_cast<size_t> (i) % world::placementTable.size()];
        const auto size = world::propSizeTable[static_cast<size_t> (i) % world::propSizeTable.size()];
        props.add (jsonObject ({ { "frame", addFrame ("prop_" + juce::String (i), 16, 12) },
                                 { "name", row.propIdeas[i % 4] }, { "role", i % 2 == 0 ? "landmark" : "foliage" },
                                 { "placement", placement.text }, { "size", size.text },
                                 { "weight", 0.5 + 0.25 * (i % 5) }, { "cluster", i % 3 == 0 ? "group_a" : "" } }));
    }

    // Each ambient loop takes four 14×16 frames, and placements alternate between background and
    // floating.
    for (int i = 0; i < 2 * scale; ++i)
        ambient.add (jsonObject ({ { "name", row.ambientIdeas[i % 4] }, { "frames", addFrames ("ambient_" + juce::String (i), 4) },
                                   { "fps", 6.0 }, { "placement", i % 2 == 0 ? "background" : "floating" }, { "role", "sparkle" } }));

    const auto layer = [&addFrame] (const char* name, double parallax)
    {
        return jsonObject ({ { "frame", addFrame (name, 16, 8) }, { "mirror", true }, { "parallax", parallax } });
    };

    // The far_strip entry still adds a frame, so it takes a cell even though the reader does not
    // use it.
    const auto layers = jsonObject ({ { "far", layer ("layer_far", 0.1) }, { "mid", layer ("layer_mid", 0.4) },
                                      { "near", layer ("layer_near", 0.8) }, { "far_strip", layer ("layer_strip", 0.05) } });
    const auto weapon = jsonObject ({ { "frame", addFrame ("weapon", 12, 6) } });

    // toHexString drops leading zeros, so padding to six digits keeps 0x00ff00 as #00ff00.
    const auto hex = [] (uint32_t rgb) { return "#" + juce::String::toHexString (static_cast<int> (rgb)).paddedLeft ('0', 6); };
    juce::Array<juce::var> palette, variants;

    for (const auto colour : row.colours)
        palette.add (hex (colour));

    for (int i = 0; i < row.variantCount; ++i)
    {
        const auto& variant = row.variants[i];
        variants.add (jsonObject ({ { "name", variant.name }, { "top", hex (variant.top) },
                                    { "horizon", hex (variant.horizon) }, { "tint", hex (variant.tint) } }));
    }

    // Rows needed, rounded up, times 16, but never under 512. At scale 1 the manifest has 34 + 16
    // + 16 + 8 + 4 + 1 = 79 frames, which is 3 rows or 48 pixels, so the atlas stays 512 high.
    const int atlasHeight = juce::jmax (512, (frames.size() + 31) / 32 * 16);

    // This runs after every frame is added, so report.frames holds the final count.
    return jsonObject ({
        { "assetVersion", 1 },
        { "schema", 1 },
        { "worldId", row.id },
        { "name", row.name },
        { "outfit", row.outfit },
        { "weaponStyle", world::weaponStyleTable[static_cast<size_t> (row.weaponStyle)].text },
        { "boardScale", 3 },
        { "atlas", jsonObject ({ { "file", juce::String (row.id).paddedLeft ('0', 2) + ".png" },
                                 { "width", 512 }, { "height", atlasHeight } }) },
        { "frames", frames },
        { "animations", animations },
        { "terrain", terrain },
        { "props", props },
        { "ambient", ambient },
        { "layers", layers },
        { "weapon", weapon },
        { "palette", palette },
        { "sky", jsonObject ({ { "top", hex (row.skyTop) }, { "horizon", hex (row.skyHorizon) }, { "variants", variants } }) },
        { "chip", jsonObject ({ { "height", 16 }, { "excluded", jsonArray ({ "weapon" }) }, { "oneEye", jsonArray ({ "run_2" }) } }) },
        { "report", jsonObject ({ { "frames", frames.size() }, { "remarks", jsonArray ({ "drawn at board scale 3" }) } }) },
    });
}

inline juce::String manifestText (const juce::var& manifest)
{
    return juce::JSON::toString (manifest);
}

// Every field of a kit as text, so that two kits can be compared whole.
inline juce::String describeKit (const world::WorldKit& kit)
{
    juce::String text;
    // Colours print with their alpha, so a difference in opacity shows up in the text.
    const auto colour = [] (juce::Colour c) { return c.toDisplayString (true); };
    const auto list = [] (const std::vector<int32_t>& values)
    {
        juce::StringArray items;

        for (const auto value : values)
            items.add (juce::String (value));

        return "[" + items.joinIntoString (",") + "]";
    };
    // A layer prints as its frame, mirror as 0 or 1, and parallax.
    const auto layer = [] (const world::KitLayer& l) { return juce::String (l.frame) + " " + juce::String ((int) l.mirror) + " " + juce::String (l.parallax); };

    text << "world " << kit.worldId << " '" << kit.name << "' '" << kit.outfit << "' style " << (int) kit.weaponStyle
         << " scale " << kit.boardScale << " chip " << kit.chipHeight << "\n";

    for (const auto& f : kit.frames)
        text << "frame '" << f.name << "' " << f.x << " " << f.y << " " << f.w << " " << f.h << " " << f.px << " " << f.py << "\n";

    for (const auto& a : kit.animations)
    {
        text << "animation '" << a.name << "' " << list (a.frames) << " " << a.fps << " " << (int) a.loop;

        for (const auto& c : a.contacts)
            text << " " << c.frame << ":" << c.type;

        text << "\n";
    }

    // The three flags print back to back, so a tileable tile with no caps reads 100.
    for (const auto& t : kit.terrain)
        text << "terrain '" << t.name << "' " << t.frame << " " << (int) t.role << " " << (int) t.tileable << (int) t.capLeft << (int) t.capRight << "\n";

    for (const auto& p : kit.props)
        text << "prop '" << p.name << "' " << p.frame << " '" << p.role << "' " << (int) p.placement << " " << (int) p.size
             << " " << p.weight << " '" << p.cluster << "'\n";

    for (const auto& a : kit.ambient)
        text << "ambient '" << a.name << "' " << list (a.frames) << " " << a.fps << " " << (int) a.placement << " '" << a.role << "'\n";

    text << "layers " << layer (kit.far) << " | " << layer (kit.mid) << " | " << layer (kit.near) << "\n";
    text << "weapon " << kit.weaponFrame << " " << kit.projectileFrame << "\npalette";

    for (const auto c : kit.palette)
        text << " " << colour (c);

    text << "\nsky " << colour (kit.skyTop) << " " << colour (kit.skyHorizon) << "\n";

    for (const auto& v : kit.skyVariants)
        text << "variant '" << v.name << "' " << colour (v.top) << " " << colour (v.horizon) << " " << colour (v.tint) << "\n";

    // The slots print as one list in a fixed order, so a swapped slot shows up as a changed
    // position.
    const auto& slots = kit.chipAnimations;
    text << "slots " << list ({ slots.idle, slots.run, slots.jumpPrep, slots.jumpRise, slots.jumpApex, slots.jumpFall, slots.land,
                                slots.attack, slots.crouch, slots.skid, slots.reach, slots.victory, slots.rest });
    return text;
}
} // namespace plinkton::test
