/*
 * Turns a JSON manifest into a WorldKit by running ManifestReader's steps in a fixed order, each
 * filling one part of the kit and answering false at the first problem. The order is load-bearing:
 * the atlas size must be known before frame rects are checked, frames must be read before
 * animations, terrain, props and the weapon refer to them, and animations must exist before
 * readChip looks up "idle" and resolveChipAnimations fills Chip's slots. parseManifest builds into
 * a local kit and atlas and moves them out only after every step succeeds, so a failure leaves the
 * caller's values as they were.
 */
#include "world/kit/WorldManifest.h"

#include "world/kit/JsonDocument.h"
#include "world/kit/ManifestReader.h"

namespace plinkton::world
{
namespace detail
{
    //==============================================================================
    bool ManifestReader::readIdentity (Object& root, WorldKit& kit)
    {
        const String context ("manifest");
        int32_t schema = 0;

        // The schema is required; anything but 1 is refused before any other field is read.
        if (! readInt (root, "schema", context, schema, true))
            return false;

        if (schema != 1)
            return fail ("unsupported manifest schema " + String (schema) + " (this build reads schema 1)");

        if (! readInt (root, "worldId", context, kit.worldId, true))
            return false;

        // The id is checked here, so the catalogue lookup below gets the world's own row rather
        // than a clamped neighbour.
        if (kit.worldId < 1 || kit.worldId > 20)
            return fail ("worldId " + String (kit.worldId) + " is outside 1..20");

        if (! readString (root, "name", context, kit.name, true))
            return false;

        // A name of only blanks counts as empty.
        if (unicode::trimWhiteSpace (kit.name).isEmpty())
            return fail ("manifest.name must not be empty");

        const auto& row = catalogEntry (kit.worldId);
        // The catalogue's outfit is set before the optional read, so it stays as the default when
        // the manifest leaves the key out.
        kit.outfit = row.outfit;

        if (! readString (root, "outfit", context, kit.outfit, false))
            return false;

        kit.weaponStyle = row.weaponStyle;
        String style;

        if (! readString (root, "weaponStyle", context, style, false))
            return false;

        // An empty or absent style keeps the catalogue's weapon style; otherwise the match is
        // exact and case-sensitive, so "Sweep" fails with the list of allowed names.
        if (style.isNotEmpty() && ! parseWeaponStyle (style, kit.weaponStyle))
            return fail (isUnknown ("manifest.weaponStyle", style, allowedNames (weaponStyleTable)));

        // Same default-then-optional-read pattern: boardScale is 4 unless the manifest gives one,
        // and any value outside 1..8 fails.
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

        // Each side must be 1..16384 pixels; a 0 or negative size fails here rather than making
        // every frame rect fail later.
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
        // frameIndices maps each frame name to its position, for later frame references and for
        // spotting duplicates.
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

            // The recorded index i equals the frame's position in kit.frames, because every
            // earlier entry was either pushed or ended the whole read.
            if (! frameIndices.emplace (frame.name, i).second)
                return fail (context + ": duplicate frame name " + quoted (frame.name));

            const auto named = [&] { return context + " (" + quoted (frame.name) + "): "; };

            if (frame.w < 1 || frame.h < 1)
                return fail (named() + "w and h must be >= 1");

            // The sums are formed in 64 bits so a huge x or w cannot wrap past the check. With a
            // 512-wide atlas, x 496 and w 16 reach exactly 512 and pass, while x 500 and w 16
            // reach 516 and fail.
            if (frame.x < 0 || frame.y < 0
                || static_cast<int64_t> (frame.x) + frame.w > atlas.width
                || static_cast<int64_t> (frame.y) + frame.h > atlas.height)
                return fail (named() + "rect " + String (frame.x) + "," + String (frame.y) + " " + String (frame.w) + "x"
                             + String (frame.h) + " exceeds the atlas (" + String (atlas.width) + "x"
                             + String (atlas.height) + ")");

            // The pivot may lie on the far edge: for w 16, px 16 passes and px 17 fails.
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

            // kit.animations holds only the entries already accepted, so this finds a repeat of an
            // earlier name.
            if (kit.findAnimation (animation.name) >= 0)
                return fail (unnamed + ": duplicate animation name " + quoted (animation.name));

            // From here on, messages carry the animation's name as well as its position.
            const String context = unnamed + " (" + quoted (animation.name) + ")";

            if (! (readFrameList (entry, context, animation.frames)
                   && readFloat (entry, "fps", context, animation.fps)
                   && readBool (entry, "loop", context, animation.loop)))
                return false;

            // The comparison is written negated so that a NaN fps fails as well; 0 fails and 120
            // passes.
            if (! (animation.fps > 0.0f && animation.fps <= 120.0f))
                return fail (context + ".fps must be within 0..120");

            // Contacts are read after the frame list because their frame positions are checked
            // against its length.
            if (! readContacts (entry, context, animation))
                return false;

            kit.animations.push_back (std::move (animation));
            return true;
        });
    }

    bool ManifestReader::readContacts (Object& entry, const String& animationContext, KitAnimation& animation)
    {
        const VarArray* contacts = nullptr;
        // Contact frames are positions in this animation's own list: with 4 entries, only 0..3 are
        // accepted.
        const auto frameCount = static_cast<int32_t> (animation.frames.size());

        // The contacts array is optional.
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

            // The tile's name defaults to the referenced frame's name and is only replaced when
            // the manifest gives one; this indexing relies on readFrameRef having answered an
            // index into kit.frames.
            tile.name = kit.frames[static_cast<size_t> (tile.frame)].name;

            if (! (readString (entry, "name", context, tile.name, false)
                   && readString (entry, "role", context, role, true)))
                return false;

            // The role is required and must match a text form exactly.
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
            // Props default to the frame's name and the role "decor" unless the manifest gives
            // them.
            prop.role = "decor";

            if (! (readString (entry, "name", context, prop.name, false)
                   && readString (entry, "role", context, prop.role, false)
                   && readPlacementField (entry, context, prop.placement)
                   && readString (entry, "size", context, size, false)))
                return false;

            // An empty or absent size keeps the default, medium.
            if (size.isNotEmpty() && ! parsePropSize (size, prop.size))
                return fail (isUnknown (context + ".size", size, allowedNames (propSizeTable)));

            if (! (readFloat (entry, "weight", context, prop.weight)
                   && readString (entry, "cluster", context, prop.cluster, false)))
                return false;

            // A weight of 0 is allowed; only negative weights fail.
            if (prop.weight < 0.0f)
                return fail (context + ".weight must be >= 0");

            kit.props.push_back (std::move (prop));
            return true;
        });
    }

    bool ManifestReader::readAmbient (Object& root, WorldKit& kit)
    {
        const VarArray* entries = nullptr;

        // Unlike terrain and props, the ambient block is optional.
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

            // Same fps rule as animations: above 0 and at most 120.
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

        // Each of far, mid and near is read through its member pointer with its own default
        // parallax (0.2, 0.5, 0.75); layers may be null when the block is absent.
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

        // Without a weapon block, weaponFrame and projectileFrame keep the kit's defaults of -1;
        // within the block both keys are optional.
        return weapon == nullptr
            || (readFrameRef (*weapon, "frame", "weapon", kit.weaponFrame, false)
                && readFrameRef (*weapon, "projectile", "weapon", kit.projectileFrame, false));
    }

    bool ManifestReader::readPalette (Object& root, WorldKit& kit)
    {
        const VarArray* entries = nullptr;

        if (! readArray (root, "palette", "manifest", entries, true))
            return false;

        // The palette key is required, but an empty array passes. Each entry must be a string such
        // as "#ff8800" (blanks and a missing '#' also pass); the first bad entry fails with its
        // index.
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

        // The sky block and its top and horizon colours are required; variants are optional.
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
        // The default chip height is the height of the first frame of the "idle" animation, or 0
        // when the kit has none; the optional chip block below can override it.
        kit.chipHeight = idle >= 0 ? kit.frames[static_cast<size_t> (kit.animations[static_cast<size_t> (idle)].frames.front())].h : 0;

        Object* chip = nullptr;

        if (! readObject (root, "chip", "manifest", chip, false))
            return false;

        if (chip == nullptr)
            return true;

        if (! readInt (*chip, "height", "chip", kit.chipHeight, false))
            return false;

        // A height of 0 is accepted.
        if (kit.chipHeight < 0)
            return fail ("chip.height must be >= 0");

        return true;
    }

    bool ManifestReader::read (Object& root, WorldKit& kit, AtlasInfo& atlas)
    {
        // The && chain stops at the first failing step, so later steps never see a half-read
        // block.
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

        // Slots are resolved only after every animation is known, since each slot is found by name
        // among them.
        kit.chipAnimations = resolveChipAnimations (kit);
        return true;
    }
} // namespace detail

bool parseManifest (const juce::String& text, WorldKit& kit, juce::String& error, AtlasInfo* atlas)
{
    error.clear();

    // Blank text gets its own message before the JSON parser is tried.
    if (detail::onlyWhiteSpace (text))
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

    // A valid JSON array or scalar at the root is refused here.
    if (! json.root.is_object())
    {
        error = "manifest root must be a JSON object";
        return false;
    }

    // The reader fills these locals so the caller's kit and atlas are untouched on failure.
    WorldKit local;
    AtlasInfo localAtlas;

    // The reader is constructed on the caller's error string, so the first failure's message is
    // what the caller receives.
    if (! detail::ManifestReader (error).read (json.root, local, localAtlas))
        return false;

    // Reached only on full success: the caller's kit is replaced as a whole.
    kit = std::move (local);

    if (atlas != nullptr)
        *atlas = std::move (localAtlas);

    return true;
}
} // namespace plinkton::world
