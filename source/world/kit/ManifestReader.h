/*
 * Turns members of a parsed nlohmann::json manifest into WorldKit and AtlasInfo fields through
 * checked readers, plus small helpers that build the paths and messages those readers report. Each
 * ManifestReader method reads one key or block and writes its result through an out parameter. On
 * a problem it answers false after storing a message in the shared error string, so callers chain
 * readers with && and stop at the first failure. Frame names resolve only through the reader's
 * frameIndices table. Paths grow as "context.key" and "key[index]", giving messages such as
 * "layers.far.parallax must be within 0..1".
 */
#pragma once

#include "world/kit/UnicodeClasses.h"
#include "world/kit/WorldCatalog.h"
#include "world/kit/WorldManifest.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <unordered_map>

// The reader behind parseManifest: the checked readers of single values here, the readers of the
// manifest's blocks in WorldManifest.cpp.
namespace plinkton::world::detail
{
    using juce::String;
    using var = nlohmann::json;
    using VarArray = nlohmann::json; // an array
    using Object = const nlohmann::json; // an object

    // Matching against these names is exact and case-sensitive, since isKnownContactType compares
    // with String's == against each entry.
    inline constexpr const char* contactTypes[] = { "footfall", "contact", "takeoff", "landing", "collect" };

    // keyPath ("layers", "far") gives "layers.far".
    inline String keyPath (const String& context, const char* key)
    {
        return context + "." + key;
    }

    // indexed ("frames", 2) gives "frames[2]"; callers append it to a context themselves.
    inline String indexed (const char* key, int index)
    {
        return String (key) + "[" + String (index) + "]";
    }

    inline String quoted (const String& text)
    {
        return "'" + text + "'";
    }

    // Message for a text outside a fixed set: path "x.type", text "jog" and allowed "a, b" give
    // "x.type 'jog' is unknown (allowed: a, b)".
    inline String isUnknown (const String& path, const String& text, const String& allowed)
    {
        return path + " " + quoted (text) + " is unknown (allowed: " + allowed + ")";
    }

    // Joins the text of every table entry, in table order, with ", " for the allowed list of an
    // error message.
    template <size_t size>
    String allowedNames (const std::array<EnumEntry, size>& table)
    {
        juce::StringArray names;

        for (const auto& entry : table)
            names.add (entry.text);

        return names.joinIntoString (", ");
    }

    inline String allowedContactTypes()
    {
        // The count comes from the array itself, so a name added to contactTypes also appears in
        // this list.
        return juce::StringArray (contactTypes, static_cast<int> (std::size (contactTypes))).joinIntoString (", ");
    }

    inline bool isKnownContactType (const String& type)
    {
        for (const char* known : contactTypes)
            if (type == known)
                return true;

        return false;
    }

    inline bool onlyWhiteSpace (const String& text)
    {
        // Walks the text one code point at a time; the empty text answers true because the loop
        // never runs.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (! unicode::isWhiteSpace (p.getAndAdvance()))
                return false;

        return true;
    }

    // The value of `key` in `object`, or null when the key is absent.
    inline const var* member (Object& object, const char* key)
    {
        // The pointer refers into `object`, so it is valid only while the parsed json it belongs
        // to is alive and unchanged.
        const auto found = object.find (key);
        return found != object.end() ? &*found : nullptr;
    }

    // A string value's text, up to a zero character if it holds one; the caller has checked that
    // it is a string.
    inline String textOf (const var& value)
    {
        return String::fromUTF8 (value.get_ref<const std::string&>().c_str());
    }

    // One pass over a parsed manifest. Every reader answers false after writing the message of the
    // first problem it meets.
    class ManifestReader
    {
    public:
        // Keeps a reference to errorToUse, which must outlive the reader; each failure overwrites
        // it, so only the latest message survives.
        explicit ManifestReader (String& errorToUse) : error (errorToUse) {}

        // Fills kit and atlas from root; on false the error string holds the first problem met.
        bool read (Object& root, WorldKit& kit, AtlasInfo& atlas);

    private:
        String& error;
        // Frame name to frame index. findFrame answers from this table only, so readFrameRef and
        // readFrameList resolve only names entered here before they run.
        std::unordered_map<String, int32_t> frameIndices;

        // Stores the message and answers false, so a reader can end with "return fail (...)" and
        // its caller's && chain stops there.
        bool fail (const String& message)
        {
            error = message;
            return false;
        }

        bool missing (const String& context, const char* key)
        {
            return fail (context + ": missing " + quoted (key));
        }

        // Same as missing with " block" appended, used for keys whose value must be an object or
        // an array.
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

            // An absent optional key leaves `out` as it was, so the caller's default stands.
            if (value == nullptr)
                return required ? missing (context, key) : true;

            if (value->is_number_integer() || JsonDocument::isLongInteger (*value))
            {
                // An unsigned value is checked only against the upper bound, a signed one against
                // both. A value that isLongInteger accepts but that is not a stored integer has
                // neither flag, so fits is false and it is reported out of range. Example:
                // 3000000000 fails, -5 passes.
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

                // A whole float counts: 1e3 gives 1000 and 7.0 gives 7, while 7.5, NaN or infinity
                // fall through to the integer error.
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

            // Tested before the plain number test, so a long literal is converted by
            // longIntegerValue instead of get<double>. Example: 1e39 is finite as a double but
            // above the float maximum, so it fails below.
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

            // An absent optional key leaves `out` unchanged.
            if (value == nullptr)
                return required ? missing (context, key) : true;

            if (! value->is_string())
                return fail (keyPath (context, key) + " must be a string");

            out = textOf (*value);
            return true;
        }

        bool readColour (Object& object, const char* key, const String& context, juce::Colour& out, bool required)
        {
            // Presence is checked here so that readString below can be called as required; its
            // missing message therefore never fires.
            if (member (object, key) == nullptr)
                return required ? missing (context, key) : true;

            String text;

            if (! readString (object, key, context, text, true))
                return false;

            // parseHexColour decides which texts are accepted; any other text is reported quoted.
            if (! parseHexColour (text, out))
                return fail (keyPath (context, key) + " " + quoted (text) + " is not a #rrggbb colour");

            return true;
        }

        // An absent optional object leaves `out` null.
        bool readObject (Object& object, const char* key, const String& context, Object*& out, bool required)
        {
            const var* value = member (object, key);
            // Cleared before any return, so an absent or failed read never leaves a pointer from
            // an earlier call.
            out = nullptr;

            if (value == nullptr)
                return required ? missingBlock (context, key) : true;

            // A key present with a JSON null, array or string value counts as present, not absent,
            // and fails here.
            out = value->is_object() ? value : nullptr;
            return out != nullptr ? true : fail (keyPath (context, key) + " must be an object");
        }

        // An absent optional array leaves `out` null.
        bool readArray (Object& object, const char* key, const String& context, const VarArray*& out, bool required)
        {
            const var* value = member (object, key);
            // Cleared before any return, as in readObject; a present JSON null also fails the
            // array test.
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
            // The null test in the loop condition lets callers pass an absent optional array
            // straight through, reading nothing.
            for (int i = 0; entries != nullptr && i < static_cast<int> (entries->size()); ++i)
            {
                // With prefix "" and key "props", entry 2 gets the context "props[2]".
                const String context = prefix + indexed (key, i);
                const auto& entry = (*entries)[static_cast<size_t> (i)];

                if (! entry.is_object())
                    return fail (context + " must be an object");

                // readOne gets the entry, its context and its index, so it can report paths and
                // store results by position.
                if (! readOne (entry, context, i))
                    return false;
            }

            return true;
        }

        bool findFrame (const String& name, int32_t& index) const
        {
            const auto found = frameIndices.find (name);

            // On a miss `index` is left untouched.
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
                // Unlike readInt, an absent key still sets `out` to -1 even when the reference is
                // optional.
                out = -1;
                return required ? missing (context, key) : true;
            }

            String name;

            // Presence is already known, so required is true here only to reuse the type check.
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

            // Presence and array type are settled by readArray above; only the empty list remains
            // to be refused.
            if (names->empty())
                return fail (context + ".frames must list at least one frame");

            out.clear();
            out.reserve (names->size());

            for (int i = 0; i < static_cast<int> (names->size()); ++i)
            {
                const var& name = (*names)[static_cast<size_t> (i)];
                // The path is built only on failure: context "animations[0]" with i 1 gives
                // "animations[0].frames[1]". The raw pointer from toRawUTF8 lives until keyPath
                // has copied it.
                const auto entryPath = [&] { return keyPath (context, indexed ("frames", i).toRawUTF8()); };
                int32_t index = -1;

                if (! name.is_string())
                    return fail (entryPath() + " must be a frame name");

                if (! findFrame (textOf (name), index))
                    return fail (entryPath() + ": frame " + quoted (textOf (name)) + " does not exist");

                // Indices are kept in list order; nothing refuses a name listed twice.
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

            // An absent key or the empty text both keep the caller's placement.
            if (text.isEmpty())
                return true;

            const auto* entry = detail::findTextForm (placementTable, text);

            if (entry == nullptr)
                return fail (context + ".placement " + quoted (text) + " is not a placement (allowed: "
                             + allowedNames (placementTable) + ")");

            // The table entry's value is cast to Placement, so the table's values must be
            // Placement values.
            out = static_cast<Placement> (entry->value);
            return true;
        }

        // One member of the layers block, which may be absent (null).
        bool readLayer (Object* layers, const char* key, float defaultParallax, KitLayer& out)
        {
            // Defaults are written before any early return: no frame (-1), mirror on, and the
            // caller's parallax.
            out = KitLayer { -1, true, defaultParallax };
            Object* layer = nullptr;

            if (layers == nullptr)
                return true;

            // The context "layers" gives messages such as "layers.far must be an object".
            if (! readObject (*layers, key, "layers", layer, false))
                return false;

            if (layer == nullptr)
                return true;

            const String context = keyPath ("layers", key);

            // Once the layer object is present its frame is required; mirror and parallax keep
            // their defaults when absent.
            if (! (readFrameRef (*layer, "frame", context, out.frame, true)
                   && readBool (*layer, "mirror", context, out.mirror)
                   && readFloat (*layer, "parallax", context, out.parallax)))
                return false;

            // Checked after reading, so an absent parallax tests the default too. Example: 1.5
            // fails, 0 and 1 pass.
            if (out.parallax < 0.0f || out.parallax > 1.0f)
                return fail (context + ".parallax must be within 0..1");

            return true;
        }

        //==============================================================================
        bool readIdentity (Object& root, WorldKit& kit);
        bool readAtlas (Object& root, AtlasInfo& atlas);
        // Takes the AtlasInfo as a const input, while readAtlas is the one that fills it.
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
} // namespace plinkton::world::detail
