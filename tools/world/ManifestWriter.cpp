/*
 * Serialises a world kit and its atlas info as indented JSON text, building every member as a
 * string. Small helpers format the scalars: quoted escapes text, number, integer, boolean and
 * colour format values, and textForm maps an enum through its table. Object collects "key": value
 * members in insertion order and renders them on one line or as a block. writeManifest checks
 * frame names for presence and uniqueness first, then walks the kit's sections in a fixed order,
 * turning frame indices into names through FrameNames, which records the first bad index in the
 * caller's error string. The output string is assigned only after every section has been built.
 */
#include "ManifestWriter.h"

#include <charconv>
#include <set>

namespace plinkton::worldauthor
{
namespace
{
    using world::WorldKit;

    juce::String quoted (const juce::String& text)
    {
        juce::String out ("\"");

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '"' || c == '\\')
                out << "\\" << juce::String::charToString (c);
            else if (c < 0x20)
                out << "\\u" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
            else
                out << juce::String::charToString (c);
        }

        return out + "\"";
    }

    // The shortest text that reads back as the same float.
    juce::String number (float value)
    {
        char buffer[32];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
        // to_chars writes no terminating zero, so the length comes from the end pointer it
        // returns.
        return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
    }

    juce::String integer (int32_t value) { return juce::String (value); }
    juce::String boolean (bool value) { return value ? "true" : "false"; }

    juce::String colour (juce::Colour c)
    {
        // Masks off the alpha byte and writes red, green and blue as six hex digits: ARGB
        // 0xff102030 gives "#102030", and pure blue is padded from "ff" to "#0000ff".
        return quoted ("#" + juce::String::toHexString (static_cast<int> (c.getARGB() & 0xffffffu)).paddedLeft ('0', 6));
    }

    // A value outside the table is written as "?", which no reader accepts.
    template <typename Enum, size_t size>
    juce::String textForm (const std::array<world::EnumEntry, size>& table, Enum value)
    {
        // The enumerator's underlying number indexes the table directly, so each entry must sit at
        // its enumerator's value.
        const auto index = static_cast<size_t> (value);
        return quoted (index < size ? table[index].text : "?");
    }

    // A JSON object whose members keep the order in which they were added.
    class Object
    {
    public:
        Object& add (const char* key, const juce::String& value)
        {
            // Only the key is quoted here; the value goes in as given, so callers pass text
            // already in JSON form.
            members.add (quoted (key) + ": " + value);
            return *this;
        }

        bool isEmpty() const { return members.isEmpty(); }

        // On one line.
        juce::String line() const { return "{ " + members.joinIntoString (", ") + " }"; }

        // One member per line, for an object whose own line starts at `indent`.
        juce::String block (const juce::String& indent) const
        {
            // With indent "  ", members a and b give "{", "    a,", "    b", "  }": members sit
            // two spaces past indent, and the closing brace sits at indent.
            return "{\n" + indent + "  " + members.joinIntoString (",\n" + indent + "  ") + "\n" + indent + "}";
        }

    private:
        juce::StringArray members;
    };

    juce::String inlineList (const juce::StringArray& items)
    {
        return "[" + items.joinIntoString (", ") + "]";
    }

    // One item per line, for a list that is a member of an object whose members start at `indent`.
    juce::String lineList (const juce::StringArray& items, const juce::String& indent)
    {
        // Without this check, an empty list would span three lines, with a line of only spaces
        // between the brackets.
        if (items.isEmpty())
            return "[]";

        return "[\n" + indent + "  " + items.joinIntoString (",\n" + indent + "  ") + "\n" + indent + "]";
    }

    // Turns frame indices into frame names; the first index without a frame is the error.
    class FrameNames
    {
    public:
        // Holds the kit and the caller's error string by reference, so both must outlive it, and a
        // failure is reported through the caller's own string.
        FrameNames (const WorldKit& kitToUse, juce::String& errorToSet) : kit (kitToUse), error (errorToSet) {}

        bool one (int32_t index, juce::String& out)
        {
            // Every negative index fails here, so callers must filter out the -1 that means "no
            // frame" before asking for a name.
            if (index < 0 || index >= static_cast<int32_t> (kit.frames.size()))
            {
                error = "a reference to frame " + juce::String (index) + ", which does not exist";
                return false;
            }

            out = quoted (kit.frames[static_cast<size_t> (index)].name);
            return true;
        }

        bool list (const std::vector<int32_t>& indices, juce::String& out)
        {
            juce::StringArray names;

            for (const auto index : indices)
            {
                juce::String name;

                if (! one (index, name))
                    return false;

                names.add (name);
            }

            out = inlineList (names);
            return true;
        }

    private:
        const WorldKit& kit;
        juce::String& error;
    };
} // namespace

bool writeManifest (const WorldKit& kit, const world::AtlasInfo& atlas, juce::String& text, juce::String& error)
{
    // Cleared first, so success never returns a stale message; on failure, text keeps whatever it
    // held before.
    error.clear();
    FrameNames names (kit, error);
    juce::StringArray frames, animations, terrain, props, ambient, palette, variants;
    // An empty name is rejected before it is inserted, so the error then quotes it as ('').
    std::set<juce::String> seen;

    for (const auto& f : kit.frames)
    {
        if (f.name.isEmpty() || ! seen.insert (f.name).second)
        {
            error = "frame names must be present and unique ('" + f.name + "')";
            return false;
        }

        frames.add (Object().add ("name", quoted (f.name)).add ("x", integer (f.x)).add ("y", integer (f.y))
                        .add ("w", integer (f.w)).add ("h", integer (f.h)).add ("px", integer (f.px)).add ("py", integer (f.py))
                        .line());
    }

    for (const auto& a : kit.animations)
    {
        juce::String list;

        if (! names.list (a.frames, list))
            return false;

        juce::StringArray contacts;

        // A contact's frame is written as the number it holds and is not resolved through
        // FrameNames.
        for (const auto& c : a.contacts)
            contacts.add (Object().add ("frame", integer (c.frame)).add ("type", quoted (c.type)).line());

        animations.add (Object().add ("name", quoted (a.name)).add ("frames", list).add ("fps", number (a.fps))
                            .add ("loop", boolean (a.loop)).add ("contacts", inlineList (contacts)).line());
    }

    for (const auto& t : kit.terrain)
    {
        juce::String frame;

        if (! names.one (t.frame, frame))
            return false;

        terrain.add (Object().add ("frame", frame).add ("name", quoted (t.name)).add ("role", textForm (world::terrainRoleTable, t.role))
                         .add ("tileable", boolean (t.tileable)).add ("capLeft", boolean (t.capLeft))
                         .add ("capRight", boolean (t.capRight)).line());
    }

    for (const auto& p : kit.props)
    {
        juce::String frame;

        if (! names.one (p.frame, frame))
            return false;

        props.add (Object().add ("frame", frame).add ("name", quoted (p.name)).add ("role", quoted (p.role))
                       .add ("placement", textForm (world::placementTable, p.placement))
                       .add ("size", textForm (world::propSizeTable, p.size))
                       .add ("weight", number (p.weight)).add ("cluster", quoted (p.cluster)).line());
    }

    for (const auto& a : kit.ambient)
    {
        juce::String list;

        if (! names.list (a.frames, list))
            return false;

        ambient.add (Object().add ("name", quoted (a.name)).add ("frames", list).add ("fps", number (a.fps))
                         .add ("placement", textForm (world::placementTable, a.placement)).add ("role", quoted (a.role)).line());
    }

    // A layer is written only with its band frame; without one it must be what the reader assumes.
    Object layers;

    // Each slot gives the JSON key, a pointer to the kit's layer member and the parallax assumed
    // when the layer is absent; kit.*member reads that layer.
    for (const auto& [key, member, defaultParallax] : world::layerSlots)
    {
        const auto& layer = kit.*member;

        // A layer without a band can be left out only if mirror is set and parallax equals the
        // slot default; with a default of 0.5, a layer with parallax 0.5 and mirror true is
        // skipped, but mirror false fails.
        if (layer.frame == -1)
        {
            if (layer.mirror && layer.parallax == defaultParallax)
                continue;

            error = juce::String ("layer '") + key + "' has no frame but values other than the defaults";
            return false;
        }

        juce::String frame;

        if (! names.one (layer.frame, frame))
            return false;

        layers.add (key, Object().add ("frame", frame).add ("mirror", boolean (layer.mirror)).add ("parallax", number (layer.parallax)).line());
    }

    Object weapon;

    // The weapon and projectile frames share one loop: -1 leaves that member out, and any other
    // index must name an existing frame.
    for (const auto& [key, index] : { std::pair<const char*, int32_t> { "frame", kit.weaponFrame }, { "projectile", kit.projectileFrame } })
    {
        if (index == -1)
            continue;

        juce::String frame;

        if (! names.one (index, frame))
            return false;

        weapon.add (key, frame);
    }

    for (const auto c : kit.palette)
        palette.add (colour (c));

    for (const auto& v : kit.skyVariants)
        variants.add (Object().add ("name", quoted (v.name)).add ("top", colour (v.top)).add ("horizon", colour (v.horizon))
                          .add ("tint", colour (v.tint)).line());

    Object root;
    // "1" is passed unquoted, so the schema is written as the JSON number 1.
    root.add ("schema", "1")
        .add ("worldId", integer (kit.worldId))
        .add ("name", quoted (kit.name))
        .add ("outfit", quoted (kit.outfit))
        .add ("weaponStyle", textForm (world::weaponStyleTable, kit.weaponStyle))
        .add ("boardScale", integer (kit.boardScale))
        .add ("atlas", Object().add ("file", quoted (atlas.file)).add ("width", integer (atlas.width)).add ("height", integer (atlas.height)).line())
        .add ("frames", lineList (frames, "  "))
        .add ("animations", lineList (animations, "  "))
        .add ("terrain", lineList (terrain, "  "))
        .add ("props", lineList (props, "  "))
        .add ("ambient", lineList (ambient, "  "));

    // An object that got no members is left out rather than written as {}.
    if (! layers.isEmpty())
        root.add ("layers", layers.block ("  "));

    if (! weapon.isEmpty())
        root.add ("weapon", weapon.line());

    // sky is a block at root's member depth, so its members start at four spaces and variants is
    // given "    " to nest under them.
    root.add ("palette", inlineList (palette))
        .add ("sky", Object().add ("top", colour (kit.skyTop)).add ("horizon", colour (kit.skyHorizon))
                         .add ("variants", lineList (variants, "    ")).block ("  "))
        .add ("chip", Object().add ("height", integer (kit.chipHeight)).line());

    // An empty indent puts root's members two spaces in, which matches the "  " passed to each
    // top-level lineList; the trailing newline ends the text.
    text = root.block ({}) + "\n";
    return true;
}
} // namespace plinkton::worldauthor
