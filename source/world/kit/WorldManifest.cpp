#include "world/kit/WorldManifest.h"

#include "world/kit/JsonDocument.h"
#include "world/kit/UnicodeClasses.h"
#include "world/kit/WorldCatalog.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace plinkton::world
{
namespace
{
    using juce::String;
    using var = nlohmann::json;
    using VarArray = nlohmann::json; // an array
    using Object = const nlohmann::json; // an object

    constexpr const char* contactTypes[] = { "footfall", "contact", "takeoff", "landing", "collect" };

    String keyPath (const String& context, const char* key)
    {
        return context + "." + key;
    }

    String indexed (const char* key, int index)
    {
        return String (key) + "[" + String (index) + "]";
    }

    String quoted (const String& text)
    {
        return "'" + text + "'";
    }

    String isUnknown (const String& path, const String& text, const String& allowed)
    {
        return path + " " + quoted (text) + " is unknown (allowed: " + allowed + ")";
    }

    template <size_t size>
    String allowedNames (const std::array<EnumEntry, size>& table)
    {
        juce::StringArray names;

        for (const auto& entry : table)
            names.add (entry.text);

        return names.joinIntoString (", ");
    }

    String allowedContactTypes()
    {
        return juce::StringArray (contactTypes, static_cast<int> (std::size (contactTypes))).joinIntoString (", ");
    }

    bool isKnownContactType (const String& type)
    {
        for (const char* known : contactTypes)
            if (type == known)
                return true;

        return false;
    }

    bool onlyWhiteSpace (const String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (! unicode::isWhiteSpace (p.getAndAdvance()))
                return false;

        return true;
    }

    // The value of `key` in `object`, or null when the key is absent.
    const var* member (Object& object, const char* key)
    {
        const auto found = object.find (key);
        return found != object.end() ? &*found : nullptr;
    }

    // A string value's text, up to a zero character if it holds one; the caller has checked that
    // it is a string.
    String textOf (const var& value)
    {
        return String::fromUTF8 (value.get_ref<const std::string&>().c_str());
    }

    // One pass over a parsed manifest. Every reader answers false after writing the message of the
    // first problem it meets.
    class ManifestReader
    {
    public:
        explicit ManifestReader (String& errorToUse) : error (errorToUse) {}

        bool read (Object& root, WorldKit& kit, AtlasInfo& atlas);

    private:
        String& error;
        std::unordered_map<String, int32_t> frameIndices;

        bool fail (const String& message)
        {
            error = message;
            return false;
        }

        bool missing (const String& context, const char* key)
        {
            return fail (context + ": missing " + quoted (key));
        }

        bool missingBlock (const String& context, const char* key)
        {
            return fail (context + ": missing " + quoted (key) + " block");
        }

        //==============================================================================
        // An integer literal must fit 32 bits, however long it is; a number with a fraction or
        // exponent counts when it is whole and below 2147483647 in magnitude.
        bool readInt (Object& object, const char* key, const String& context, int32_t& out, bool required)
        {
            const var* value = member (object, key);

            if (value == nullptr)
                return required ? missing (context, key) : true;

            if (value->is_number_integer() || JsonDocument::isLongInteger (*value))
            {
                const bool fits = value->is_number_unsigned()
                                    ? value->get<uint64_t>() <= static_cast<uint64_t> (std::numeric_limits<int32_t>::max())
                                    : value->is_number_integer() && value->get<int64_t>() >= std::numeric_limits<int32_t>::min()
                                          && value->get<int64_t>() <= std::numeric_limits<int32_t>::max();

                if (! fits)
                    return fail (keyPath (context, key) + " is out of range");

                out = static_cast<int32_t> (value->get<int64_t>());
                return true;
            }

            if (value->is_number_float())
            {
                const auto d = value->get<double>();

                if (std::isfinite (d) && d == std::trunc (d) && std::abs (d) < 2147483647.0)
                {
                    out = static_cast<int32_t> (d);
                    return true;
                }
            }

            return fail (keyPath (context, key) + " must be an integer");
        }

        // Any finite number, a long integer literal included.
        bool readFloat (Object& object, const char* key, const String& context, float& out)
        {
            const var* value = member (object, key);

            if (value == nullptr)
                return true;

            double d = 0.0;

            if (JsonDocument::isLongInteger (*value))
                d = JsonDocument::longIntegerValue (*value);
            else if (value->is_number())
                d = value->get<double>();
            else
                return fail (keyPath (context, key) + " must be a number");

            // The value is kept as a float, so a number beyond the float range is as unusable as
            // an infinite one.
            if (! std::isfinite (d) || std::abs (d) > std::numeric_limits<float>::max())
                return fail (keyPath (context, key) + " must be finite");

            out = static_cast<float> (d);
            return true;
        }

        bool readBool (Object& object, const char* key, const String& context, bool& out)
        {
            const var* value = member (object, key);

            if (value == nullptr)
                return true;

            if (! value->is_boolean())
                return fail (keyPath (context, key) + " must be true or false");

            out = value->get<bool>();
            return true;
        }

        bool readString (Object& object, const char* key, const String& context, String& out, bool required)
        {
            const var* value = member (object, key);

            if (value == nullptr)
                return required ? missing (context, key) : true;

            if (! value->is_string())
                return fail (keyPath (context, key) + " must be a string");

            out = textOf (*value);
            return true;
        }

        bool readColour (Object& object, const char* key, const String& context, juce::Colour& out, bool required)
        {
            if (member (object, key) == nullptr)
                return required ? missing (context, key) : true;

            String text;

            if (! readString (object, key, context, text, true))
                return false;

            if (! parseHexColour (text, out))
                return fail (keyPath (context, key) + " " + quoted (text) + " is not a #rrggbb colour");

            return true;
        }

        // An absent optional object leaves `out` null.
        bool readObject (Object& object, const char* key, const String& context, Object*& out, bool required)
        {
            const var* value = member (object, key);
            out = nullptr;

            if (value == nullptr)
                return required ? missingBlock (context, key) : true;

            out = value->is_object() ? value : nullptr;
            return out != nullptr ? true : fail (keyPath (context, key) + " must be an object");
        }

        // An absent optional array leaves `out` null.
        bool readArray (Object& object, const char* key, const String& context, const VarArray*& out, bool required)
        {
            const var* value = member (object, key);
            out = nullptr;

            if (value == nullptr)
                return required ? missingBlock (context, key) : true;

            if (! value->is_array())
                return fail (keyPath (context, key) + " must be an array");

            out = value;
            return true;
        }

        // Calls `readOne (entry, context, index)` for each entry of an array (none when the array is
        // null) in order, until one fails. Every entry must be an object; its context is `prefix`
        // followed by the key and the index in brackets.
        template <typename ReadOne>
        bool forEachEntry (const VarArray* entries, const String& prefix, const char* key, ReadOne&& readOne)
        {
            for (int i = 0; entries != nullptr && i < static_cast<int> (entries->size()); ++i)
            {
                const String context = prefix + indexed (key, i);
                const auto& entry = (*entries)[static_cast<size_t> (i)];

                if (! entry.is_object())
                    return fail (context + " must be an object");

                if (! readOne (entry, context, i))
                    return false;
            }

            return true;
        }

        bool findFrame (const String& name, int32_t& index) const
        {
            const auto found = frameIndices.find (name);

            if (found == frameIndices.end())
                return false;

            index = found->second;
            return true;
        }

        // A frame name into a frame index. The empty text names no frame: an error when the
        // reference is required, -1 when it is optional (as is an absent optional key).
        bool readFrameRef (Object& object, const char* key, const String& context, int32_t& out, bool required)
        {
            if (member (object, key) == nullptr)
            {
                out = -1;
                return required ? missing (context, key) : true;
            }

            String name;

            if (! readString (object, key, context, name, true))
                return false;

            if (name.isEmpty())
            {
                out = -1;
                return required ? fail (keyPath (context, key) + " must name a frame") : true;
            }

            if (! findFrame (name, out))
                return fail (keyPath (context, key) + ": frame " + quoted (name) + " does not exist");

            return true;
        }

        // The key "frames" as a non-empty list of frame names.
        bool readFrameList (Object& object, const String& context, std::vector<int32_t>& out)
        {
            const VarArray* names = nullptr;

            if (! readArray (object, "frames", context, names, true))
                return false;

            if (names->empty())
                return fail (context + ".frames must list at least one frame");

            out.clear();
            out.reserve (names->size());

            for (int i = 0; i < static_cast<int> (names->size()); ++i)
            {
                const var& name = (*names)[static_cast<size_t> (i)];
                const auto entryPath = [&] { return keyPath (context, indexed ("frames", i).toRawUTF8()); };
                int32_t index = -1;

                if (! name.is_string())
                    return fail (entryPath() + " must be a frame name");

                if (! findFrame (textOf (name), index))
                    return fail (entryPath() + ": frame " + quoted (textOf (name)) + " does not exist");

                out.push_back (index);
            }

            return true;
        }

        // The key "placement"; the empty text keeps `out`.
        bool readPlacementField (Object& object, const String& context, Placement& out)
        {
            String text;

            if (! readString (object, "placement", context, text, false))
                return false;

            if (text.isEmpty())
                return true;

            const auto* entry = detail::findTextForm (placementTable, text);

            if (entry == nullptr)
                return fail (context + ".placement " + quoted (text) + " is not a placement (allowed: "
                             + allowedNames (placementTable) + ")");

            out = static_cast<Placement> (entry->value);
            return true;
        }

        // One member of the layers block, which may be absent (null).
        bool readLayer (Object* layers, const char* key, float defaultParallax, KitLayer& out)
        {
            out = KitLayer { -1, true, defaultParallax };
            Object* layer = nullptr;

            if (layers == nullptr)
                return true;

            if (! readObject (*layers, key, "layers", layer, false))
                return false;

            if (layer == nullptr)
                return true;

            const String context = keyPath ("layers", key);

            if (! (readFrameRef (*layer, "frame", context, out.frame, true)
                   && readBool (*layer, "mirror", context, out.mirror)
                   && readFloat (*layer, "parallax", context, out.parallax)))
                return false;

            if (out.parallax < 0.0f || out.parallax > 1.0f)
                return fail (context + ".parallax must be within 0..1");

            return true;
        }

        //==============================================================================
        bool readIdentity (Object& root, WorldKit& kit);
        bool readAtlas (Object& root, AtlasInfo& atlas);
        bool readFrames (Object& root, const AtlasInfo& atlas, WorldKit& kit);
        bool readAnimations (Object& root, WorldKit& kit);
        bool readContacts (Object& entry, const String& context, KitAnimation& animation);
        bool readTerrain (Object& root, WorldKit& kit);
        bool readProps (Object& root, WorldKit& kit);
        bool readAmbient (Object& root, WorldKit& kit);
        bool readLayers (Object& root, WorldKit& kit);
        bool readWeapon (Object& root, WorldKit& kit);
        bool readPalette (Object& root, WorldKit& kit);
        bool readSky (Object& root, WorldKit& kit);
        bool readChip (Object& root, WorldKit& kit);
    };

    //==============================================================================
    bool ManifestReader::readIdentity (Object& root, WorldKit& kit)
    {
        const String context ("manifest");
        int32_t schema = 0;

        if (! readInt (root, "schema", context, schema, true))
            return false;

        if (schema != 1)
            return fail ("unsupported manifest schema " + String (schema) + " (this build reads schema 1)");

        if (! readInt (root, "worldId", context, kit.worldId, true))
            return false;

        if (kit.worldId < 1 || kit.worldId > 20)
            return fail ("worldId " + String (kit.worldId) + " is outside 1..20");

        if (! readString (root, "name", context, kit.name, true))
            return false;

        if (unicode::trimWhiteSpace (kit.name).isEmpty())
            return fail ("manifest.name must not be empty");

        const auto& row = catalogEntry (kit.worldId);
        kit.outfit = row.outfit;

        if (! readString (root, "outfit", context, kit.outfit, false))
            return false;

        kit.weaponStyle = row.weaponStyle;
        String style;

        if (! readString (root, "weaponStyle", context, style, false))
            return false;

        if (style.isNotEmpty() && ! parseWeaponStyle (style, kit.weaponStyle))
            return fail (isUnknown ("manifest.weaponStyle", style, allowedNames (weaponStyleTable)));

        kit.boardScale = 4;

        if (! readInt (root, "boardScale", context, kit.boardScale, false))
            return false;

        if (kit.boardScale < 1 || kit.boardScale > 8)
            return fail ("manifest.boardScale must be within 1..8");

        return true;
    }

    bool ManifestReader::readAtlas (Object& root, AtlasInfo& atlas)
    {
        Object* block = nullptr;
        const String context ("atlas");

        if (! (readObject (root, "atlas", "manifest", block, true)
               && readString (*block, "file", context, atlas.file, false)
               && readInt (*block, "width", context, atlas.width, true)
               && readInt (*block, "height", context, atlas.height, true)))
            return false;

        const auto usable = [] (int32_t size) { return size >= 1 && size <= 16384; };

        if (! usable (atlas.width) || ! usable (atlas.height))
            return fail ("atlas size " + String (atlas.width) + "x" + String (atlas.height) + " is not usable");

        return true;
    }

    bool ManifestReader::readFrames (Object& root, const AtlasInfo& atlas, WorldKit& kit)
    {
        const VarArray* entries = nullptr;

        if (! readArray (root, "frames", "manifest", entries, true))
            return false;

        if (entries->empty())
            return fail ("frames block is empty");

        kit.frames.reserve (static_cast<size_t> (entries->size()));
        frameIndices.reserve (static_cast<size_t> (entries->size()));

        return forEachEntry (entries, {}, "frames", [&] (Object& entry, const String& context, int i)
        {
            FrameRect frame;

            if (! (readString (entry, "name", context, frame.name, true)
                   && readInt (entry, "x", context, frame.x, true)
                   && readInt (entry, "y", context, frame.y, true)
                   && readInt (entry, "w", context, frame.w, true)
                   && readInt (entry, "h", context, frame.h, true)
                   && readInt (entry, "px", context, frame.px, true)
                   && readInt (entry, "py", context, frame.py, true)))
                return false;

            if (frame.name.isEmpty())
                return fail (context + ".name must not be empty");

            if (! frameIndices.emplace (frame.name, i).second)
                return fail (context + ": duplicate frame name " + quoted (frame.name));

            const auto named = [&] { return context + " (" + quoted (frame.name) + "): "; };

            if (frame.w < 1 || frame.h < 1)
                return fail (named() + "w and h must be >= 1");

            if (frame.x < 0 || frame.y < 0
                || static_cast<int64_t> (frame.x) + frame.w > atlas.width
                || static_cast<int64_t> (frame.y) + frame.h > atlas.height)
                return fail (named() + "rect " + String (frame.x) + "," + String (frame.y) + " " + String (frame.w) + "x"
                             + String (frame.h) + " exceeds the atlas (" + String (atlas.width) + "x"
                             + String (atlas.height) + ")");

            if (frame.px < 0 || frame.px > frame.w || frame.py < 0 || frame.py > frame.h)
                return fail (named() + "pivot " + String (frame.px) + "," + String (frame.py) + " lies outside the "
                             + String (frame.w) + "x" + String (frame.h) + " rect");

            kit.frames.push_back (std::move (frame));
            return true;
        });
    }

    bool ManifestReader::readAnimations (Object& root, WorldKit& kit)
    {
        const VarArray* entries = nullptr;

        return readArray (root, "animations", "manifest", entries, true)
            && forEachEntry (entries, {}, "animations", [&] (Object& entry, const String& unnamed, int)
        {
            KitAnimation animation;

            if (! readString (entry, "name", unnamed, animation.name, true))
                return false;

            if (animation.name.isEmpty())
                return fail (unnamed + ".name must not be empty");

            if (kit.findAnimation (animation.name) >= 0)
                return fail (unnamed + ": duplicate animation name " + quoted (animation.name));

            const String context = unnamed + " (" + quoted (animation.name) + ")";

            if (! (readFrameList (entry, context, animation.frames)
                   && readFloat (entry, "fps", context, animation.fps)
                   && readBool (entry, "loop", context, animation.loop)))
                return false;

            if (! (animation.fps > 0.0f && animation.fps <= 120.0f))
                return fail (context + ".fps must be within 0..120");

            if (! readContacts (entry, context, animation))
                return false;

            kit.animations.push_back (std::move (animation));
            return true;
        });
    }

    bool ManifestReader::readContacts (Object& entry, const String& animationContext, KitAnimation& animation)
    {
        const VarArray* contacts = nullptr;
        const auto frameCount = static_cast<int32_t> (animation.frames.size());

        return readArray (entry, "contacts", animationContext, contacts, false)
            && forEachEntry (contacts, animationContext + ".", "contacts", [&] (Object& item, const String& context, int)
        {
            KitContact contact;

            if (! (readInt (item, "frame", context, contact.frame, true)
                   && readString (item, "type", context, contact.type, true)))
                return false;

            if (contact.frame < 0 || contact.frame >= frameCount)
                return fail (context + ".frame " + String (contact.frame) + " is outside the animation's "
                             + String (frameCount) + " frames");

            if (! isKnownContactType (contact.type))
                return fail (isUnknown (context + ".type", contact.type, allowedContactTypes()));

            animation.contacts.push_back (std::move (contact));
            return true;
        });
    }

    bool ManifestReader::readTerrain (Object& root, WorldKit& kit)
    {
        const VarArray* entries = nullptr;

        return readArray (root, "terrain", "manifest", entries, true)
            && forEachEntry (entries, {}, "terrain", [&] (Object& entry, const String& context, int)
        {
            KitTerrain tile;
            String role;

            if (! readFrameRef (entry, "frame", context, tile.frame, true))
                return false;

            tile.name = kit.frames[static_cast<size_t> (tile.frame)].name;

            if (! (readString (entry, "name", context, tile.name, false)
                   && readString (entry, "role", context, role, true)))
                return false;

            if (! parseTerrainRole (role, tile.role))
                return fail (isUnknown (context + ".role", role, allowedNames (terrainRoleTable)));

            if (! (readBool (entry, "tileable", context, tile.tileable)
                   && readBool (entry, "capLeft", context, tile.capLeft)
                   && readBool (entry, "capRight", context, tile.capRight)))
                return false;

            kit.terrain.push_back (std::move (tile));
            return true;
        });
    }

    bool ManifestReader::readProps (Object& root, WorldKit& kit)
    {
        const VarArray* entries = nullptr;

        return readArray (root, "props", "manifest", entries, true)
            && forEachEntry (entries, {}, "props", [&] (Object& entry, const String& context, int)
        {
            KitProp prop;
            String size;

            if (! readFrameRef (entry, "frame", context, prop.frame, true))
                return false;

            prop.name = kit.frames[static_cast<size_t> (prop.frame)].name;
            prop.role = "decor";

            if (! (readString (entry, "name", context, prop.name, false)
                   && readString (entry, "role", context, prop.role, false)
                   && readPlacementField (entry, context, prop.placement)
                   && readString (entry, "size", context, size, false)))
                return false;

            if (size.isNotEmpty() && ! parsePropSize (size, prop.size))
                return fail (isUnknown (context + ".size", size, allowedNames (propSizeTable)));

            if (! (readFloat (entry, "weight", context, prop.weight)
                   && readString (entry, "cluster", context, prop.cluster, false)))
                return false;

            if (prop.weight < 0.0f)
                return fail (context + ".weight must be >= 0");

            kit.props.push_back (std::move (prop));
            return true;
        });
    }

    bool ManifestReader::readAmbient (Object& root, WorldKit& kit)
    {
        const VarArray* entries = nullptr;

        return readArray (root, "ambient", "manifest", entries, false)
            && forEachEntry (entries, {}, "ambient", [&] (Object& entry, const String& context, int)
        {
            KitAmbient loop;

            if (! (readString (entry, "name", context, loop.name, true)
                   && readFrameList (entry, context, loop.frames)
                   && readFloat (entry, "fps", context, loop.fps)
                   && readPlacementField (entry, context, loop.placement)
                   && readString (entry, "role", context, loop.role, false)))
                return false;

            if (! (loop.fps > 0.0f && loop.fps <= 120.0f))
                return fail (context + ".fps must be within 0..120");

            kit.ambient.push_back (std::move (loop));
            return true;
        });
    }

    bool ManifestReader::readLayers (Object& root, WorldKit& kit)
    {
        Object* layers = nullptr;

        if (! readObject (root, "layers", "manifest", layers, false))
            return false;

        for (const auto& slot : layerSlots)
            if (! readLayer (layers, slot.key, slot.defaultParallax, kit.*slot.layer))
                return false;

        return true;
    }

    bool ManifestReader::readWeapon (Object& root, WorldKit& kit)
    {
        Object* weapon = nullptr;

        if (! readObject (root, "weapon", "manifest", weapon, false))
            return false;

        return weapon == nullptr
            || (readFrameRef (*weapon, "frame", "weapon", kit.weaponFrame, false)
                && readFrameRef (*weapon, "projectile", "weapon", kit.projectileFrame, false));
    }

    bool ManifestReader::readPalette (Object& root, WorldKit& kit)
    {
        const VarArray* entries = nullptr;

        if (! readArray (root, "palette", "manifest", entries, true))
            return false;

        for (int i = 0; i < static_cast<int> (entries->size()); ++i)
        {
            const var& entry = (*entries)[static_cast<size_t> (i)];
            juce::Colour colour;

            if (! entry.is_string() || ! parseHexColour (textOf (entry), colour))
                return fail (indexed ("palette", i) + " must be a #rrggbb colour");

            kit.palette.push_back (colour);
        }

        return true;
    }

    bool ManifestReader::readSky (Object& root, WorldKit& kit)
    {
        Object* sky = nullptr;
        const VarArray* variants = nullptr;

        if (! (readObject (root, "sky", "manifest", sky, true)
               && readColour (*sky, "top", "sky", kit.skyTop, true)
               && readColour (*sky, "horizon", "sky", kit.skyHorizon, true)
               && readArray (*sky, "variants", "sky", variants, false)))
            return false;

        return forEachEntry (variants, "sky.", "variants", [&] (Object& entry, const String& context, int)
        {
            SkyVariant variant;

            if (! (readString (entry, "name", context, variant.name, true)
                   && readColour (entry, "top", context, variant.top, true)
                   && readColour (entry, "horizon", context, variant.horizon, true)
                   && readColour (entry, "tint", context, variant.tint, false)))
                return false;

            if (variant.name.isEmpty())
                return fail (context + ".name must not be empty");

            kit.skyVariants.push_back (std::move (variant));
            return true;
        });
    }

    bool ManifestReader::readChip (Object& root, WorldKit& kit)
    {
        const int idle = kit.findAnimation ("idle");
        kit.chipHeight = idle >= 0 ? kit.frames[static_cast<size_t> (kit.animations[static_cast<size_t> (idle)].frames.front())].h : 0;

        Object* chip = nullptr;

        if (! readObject (root, "chip", "manifest", chip, false))
            return false;

        if (chip == nullptr)
            return true;

        if (! readInt (*chip, "height", "chip", kit.chipHeight, false))
            return false;

        if (kit.chipHeight < 0)
            return fail ("chip.height must be >= 0");

        return true;
    }

    bool ManifestReader::read (Object& root, WorldKit& kit, AtlasInfo& atlas)
    {
        if (! (readIdentity (root, kit)
               && readAtlas (root, atlas)
               && readFrames (root, atlas, kit)
               && readAnimations (root, kit)
               && readTerrain (root, kit)
               && readProps (root, kit)
               && readAmbient (root, kit)
               && readLayers (root, kit)
               && readWeapon (root, kit)
               && readPalette (root, kit)
               && readSky (root, kit)
               && readChip (root, kit)))
            return false;

        kit.chipAnimations = resolveChipAnimations (kit);
        return true;
    }
} // namespace

bool parseManifest (const juce::String& text, WorldKit& kit, juce::String& error, AtlasInfo* atlas)
{
    error.clear();

    if (onlyWhiteSpace (text))
    {
        error = "malformed JSON: empty document";
        return false;
    }

    JsonDocument json;
    juce::String parseError;

    if (! json.parse (text, parseError))
    {
        error = "malformed JSON: " + parseError;
        return false;
    }

    if (! json.root.is_object())
    {
        error = "manifest root must be a JSON object";
        return false;
    }

    WorldKit local;
    AtlasInfo localAtlas;

    if (! ManifestReader (error).read (json.root, local, localAtlas))
        return false;

    kit = std::move (local);

    if (atlas != nullptr)
        *atlas = std::move (localAtlas);

    return true;
}
} // namespace plinkton::world
