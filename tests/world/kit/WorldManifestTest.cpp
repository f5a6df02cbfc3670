// The manifest reader: a valid manifest into a kit; one message for each kind of problem, the first
// problem in reading order; the kit untouched after a failure; the integer, number and null rules.

#include "ManifestEdit.h"

#include "world/kit/EmbeddedResource.h"
#include "world/kit/WorldCatalog.h"
#include "world/kit/WorldManifest.h"

#include <PlinktonWorldAssets.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

using namespace plinkton;
using namespace plinkton::world;
using test::ManifestEdit;
using test::readManifest;

namespace
{
using Edit = std::function<void (ManifestEdit&)>;

// Builds the default fixture, applies the edit and returns the JSON text; an edit that does
// nothing yields the unaltered fixture.
juce::String textOf (const Edit& edit)
{
    ManifestEdit manifest;
    edit (manifest);
    return manifest.text();
}

// A rejection must give exactly this message and leave both outputs as they were before the read:
// the kit equal to previousKit's and the atlas still previous.png at 3 by 4. The reader may
// therefore write no partial result.
void expectRejected (const test::ReadResult& result, const juce::String& message)
{
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.error, message);
    EXPECT_EQ (test::describeKit (result.kit), test::describeKit (test::previousKit()));
    EXPECT_EQ (result.atlas.file, "previous.png");
    EXPECT_EQ (result.atlas.width, 3);
    EXPECT_EQ (result.atlas.height, 4);
}

test::ReadResult readEdited (const Edit& edit)
{
    return readManifest (textOf (edit));
}

// A literal written at one key of the fixture: the value read when accepted, else the message.
template <typename Value>
struct LiteralCase
{
    // JSON text written unquoted, so literals such as 042 or 1e99999999999 reach the parser as
    // typed.
    const char* literal;
    Value value;
    // Null when the literal must be accepted and read as value; otherwise it holds the exact
    // rejection text.
    const char* message;
};

// Writes each literal at path with setRaw, in order; field picks the read value out of the kit.
template <typename Value, size_t size, typename Field>
void expectLiteralsRead (const test::Path& path, const LiteralCase<Value> (&cases)[size], Field field)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.literal);
        // The lambda captures c by reference, and readEdited runs it at once, so the reference
        // never outlives the loop step.
        const auto result = readEdited ([&] (ManifestEdit& m) { m.setRaw (path, c.literal); });

        if (c.message == nullptr)
        {
            // ASSERT leaves the helper at the first literal that should read but fails, and skips
            // the later cases.
            ASSERT_TRUE (result.ok) << result.error;
            // Floats compare exactly: the expected value is the literal as a float, so the reader
            // must round to that same float.
            EXPECT_EQ (field (result.kit), c.value);
        }
        else
        {
            expectRejected (result, c.message);
        }
    }
}
} // namespace

TEST (WorldManifest, ReadsAValidManifest)
{
    const auto result = readManifest (test::manifestText (test::makeManifest (7)));
    // Stops here on failure, because the checks below would otherwise run against the previous
    // kit.
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_TRUE (result.error.isEmpty());

    const auto& kit = result.kit;
    EXPECT_EQ (kit.worldId, 7);
    EXPECT_EQ (kit.name, "Skyline Carnival");
    EXPECT_EQ (kit.outfit, "Sky Troubadour");
    EXPECT_EQ (kit.weaponStyle, WeaponStyle::staff);
    EXPECT_EQ (kit.boardScale, 3);
    EXPECT_EQ (kit.chipHeight, 16);
    EXPECT_EQ (result.atlas.file, "07.png");
    EXPECT_EQ (result.atlas.width, 512);
    EXPECT_EQ (result.atlas.height, 512);

    ASSERT_EQ (kit.frames.size(), 79u);
    EXPECT_EQ (kit.frames[33].name, "rest_1");
    // Frames sit on a grid of 16-pixel cells, 32 to a row. Frame 33 is column 33 % 32 = 1 of row
    // 1, so x = 16 and y = 16.
    EXPECT_EQ (kit.frames[33].x, 33 % 32 * 16);
    EXPECT_EQ (kit.frames[33].y, 16);
    EXPECT_EQ (kit.frames[33].w, 14);
    EXPECT_EQ (kit.frames[33].px, 7);
    EXPECT_EQ (kit.frames[33].py, 15);

    ASSERT_EQ (kit.animations.size(), 13u);
    const auto& run = kit.animations[1];
    EXPECT_EQ (run.name, "run");
    // Frame names in an animation resolve to indices into kit.frames: run lists frames 4 to 9.
    EXPECT_EQ (run.frames, (std::vector<int32_t> { 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ (run.fps, 10.0f);
    EXPECT_TRUE (run.loop);
    ASSERT_EQ (run.contacts.size(), 2u);
    // A contact's frame is a position within the animation's own frame list, here 4 of run's 6,
    // not an atlas frame index.
    EXPECT_EQ (run.contacts[1].frame, 4);
    EXPECT_EQ (run.contacts[1].type, "footfall");
    EXPECT_FALSE (kit.animations[6].loop);

    ASSERT_EQ (kit.terrain.size(), 16u);
    EXPECT_EQ (kit.terrain[7].name, "terrain_7");
    // Terrain entries use consecutive frames from 34, so terrain[7] is frame 41; props start at
    // 50, so props[6] below is 56.
    EXPECT_EQ (kit.terrain[7].frame, 34 + 7);
    EXPECT_EQ (kit.terrain[7].role, TerrainRole::slope_down);
    // terrain[6] is tileable, with a right cap only.
    EXPECT_TRUE (kit.terrain[6].tileable && ! kit.terrain[6].capLeft && kit.terrain[6].capRight);

    ASSERT_EQ (kit.props.size(), 16u);
    const auto& prop = kit.props[6];
    // In this fixture a prop's name comes from the catalogue's prop ideas for the world.
    EXPECT_EQ (prop.name, catalogEntry (7).propIdeas[2]);
    EXPECT_EQ (prop.frame, 50 + 6);
    EXPECT_EQ (prop.role, "landmark");
    EXPECT_EQ (prop.placement, Placement::hanging);
    EXPECT_EQ (prop.size, PropSize::large);
    EXPECT_EQ (prop.weight, 0.75f);
    EXPECT_EQ (prop.cluster, "group_a");

    ASSERT_EQ (kit.ambient.size(), 2u);
    EXPECT_EQ (kit.ambient[1].frames, (std::vector<int32_t> { 70, 71, 72, 73 }));
    // Ambient frames resolve to indices too: 70 to 73.
    EXPECT_EQ (kit.ambient[1].placement, Placement::floating);
    EXPECT_EQ (kit.ambient[1].role, "sparkle");

    EXPECT_EQ (kit.far.frame, 74);
    EXPECT_EQ (kit.mid.parallax, 0.4f);
    EXPECT_EQ (kit.near.frame, 76);
    EXPECT_EQ (kit.weaponFrame, 78);
    // -1 stands for no frame, as the defaults test shows for an absent weapon or layer.
    EXPECT_EQ (kit.projectileFrame, -1);

    ASSERT_EQ (kit.palette.size(), 8u);
    // Colours come back opaque, with alpha ff above the stored rgb.
    EXPECT_EQ (kit.palette[3].getARGB(), 0xff8c4fd6u);
    EXPECT_EQ (kit.skyTop.getARGB(), 0xff6fa8ffu);
    ASSERT_EQ (kit.skyVariants.size(), 3u);
    EXPECT_EQ (kit.skyVariants[2].name, "festival_night");
    EXPECT_EQ (kit.skyVariants[2].tint.getARGB(), 0xffe0c0ffu);

    EXPECT_EQ (kit.chipAnimations, (ChipAnimations { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
}

// Removed keys (plain) and unknown added keys (extra) must both leave the kit as the full fixture
// gives it. describeKit turns a kit into text, so whole kits compare at once.
TEST (WorldManifest, IgnoresKeysItDoesNotRead)
{
    ManifestEdit plain;
    plain.remove ({ "assetVersion" }).remove ({ "report" }).remove ({ "layers", "far_strip" });
    plain.remove ({ "chip", "excluded" }).remove ({ "chip", "oneEye" });

    ManifestEdit extra;
    extra.set ({ "frames", 0, "comment" }, "drawn twice");
    extra.set ({ "animations", 2, "frames", 0 }, "jump_prep_0");
    extra.set ({ "animations", 1, "contacts", 0, "strength" }, 3);
    extra.set ({ "sky", "variants", 0, "stars" }, test::jsonArray ({ 1, 2 }));
    extra.set ({ "weapon", "grip" }, test::jsonObject ({ { "x", 1 } }));

    const auto expected = readManifest (plain.text());
    ASSERT_TRUE (expected.ok) << expected.error;
    const auto withExtra = readManifest (extra.text());
    ASSERT_TRUE (withExtra.ok) << withExtra.error;
    const auto fixture = readManifest (test::manifestText (test::makeManifest()));

    // The fixture's kit equals the stripped one's, so none of the removed keys feeds the kit.
    EXPECT_EQ (test::describeKit (fixture.kit), test::describeKit (expected.kit));
    // Extra keys change nothing, even inside objects and arrays the reader does read.
    EXPECT_EQ (test::describeKit (withExtra.kit), test::describeKit (expected.kit));
}

// One case per message, and no message may be listed twice, so every check is shown to have
// distinct text.
TEST (WorldManifest, EveryProblemHasItsOwnMessage)
{
    struct Case
    {
        Edit edit;
        juce::String message;
    };

    // Turning the comma after schema into a semicolon breaks the fixture's third line; the message
    // carries the parser's line, column and last-read text.
    const juce::String syntaxError = textOf ([] (ManifestEdit&) {}).replaceFirstOccurrenceOf ("\"schema\": 1,", "\"schema\": 1;");

    // Cases without an edit are whole-document failures, and their texts come from the map below.
    const Case cases[] = {
        // Value readers.
        { [] (ManifestEdit& m) { m.remove ({ "frames", 3, "px" }); }, "frames[3]: missing 'px'" },
        { [] (ManifestEdit& m) { m.remove ({ "sky" }); }, "manifest: missing 'sky' block" },
        { [] (ManifestEdit& m) { m.set ({ "atlas", "width" }, "512"); }, "atlas.width must be an integer" },
        { [] (ManifestEdit& m) { m.setRaw ({ "frames", 0, "x" }, "3000000000"); }, "frames[0].x is out of range" },
        { [] (ManifestEdit& m) { m.set ({ "name" }, 5); }, "manifest.name must be a string" },
        { [] (ManifestEdit& m) { m.set ({ "props", 2, "weight" }, "heavy"); }, "props[2].weight must be a number" },
        { [] (ManifestEdit& m) { m.setRaw ({ "layers", "mid", "parallax" }, "4e38"); }, "layers.mid.parallax must be finite" },
        { [] (ManifestEdit& m) { m.set ({ "terrain", 1, "tileable" }, "yes"); }, "terrain[1].tileable must be true or false" },
        { [] (ManifestEdit& m) { m.set ({ "layers" }, test::jsonArray ({})); }, "manifest.layers must be an object" },
        { [] (ManifestEdit& m) { m.set ({ "ambient" }, test::jsonObject ({})); }, "manifest.ambient must be an array" },
        { [] (ManifestEdit& m) { m.set ({ "sky", "variants", 0 }, "noon"); }, "sky.variants[0] must be an object" },
        { [] (ManifestEdit& m) { m.set ({ "ambient", 0, "frames" }, test::jsonArray ({})); }, "ambient[0].frames must list at least one frame" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 1, "frames", 2 }, 7); }, "animations[1] ('run').frames[2] must be a frame name" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 0, "frames", 0 }, "idle_9"); },
          "animations[0] ('idle').frames[0]: frame 'idle_9' does not exist" },
        { [] (ManifestEdit& m) { m.set ({ "terrain", 4, "frame" }, ""); }, "terrain[4].frame must name a frame" },
        { [] (ManifestEdit& m) { m.set ({ "weapon", "projectile" }, "bolt"); }, "weapon.projectile: frame 'bolt' does not exist" },
        { [] (ManifestEdit& m) { m.set ({ "props", 0, "placement" }, "sky"); },
          "props[0].placement 'sky' is not a placement (allowed: ground, hanging, floating, water, background)" },
        { [] (ManifestEdit& m) { m.set ({ "sky", "top" }, "blue"); }, "sky.top 'blue' is not a #rrggbb colour" },

        // Checks on values, in reading order.
        { {}, "malformed JSON: empty document" },
        { {}, "malformed JSON: parse error at line 3, column 14: syntax error while parsing object - invalid literal; last read: '1;'; expected '}'" },
        { {}, "manifest root must be a JSON object" },
        { [] (ManifestEdit& m) { m.set ({ "schema" }, 2); }, "unsupported manifest schema 2 (this build reads schema 1)" },
        { [] (ManifestEdit& m) { m.set ({ "worldId" }, 0); }, "worldId 0 is outside 1..20" },
        { [] (ManifestEdit& m) { m.set ({ "name" }, "   "); }, "manifest.name must not be empty" },
        { [] (ManifestEdit& m) { m.set ({ "weaponStyle" }, "Staff"); },
          "manifest.weaponStyle 'Staff' is unknown (allowed: sweep, thrust, heavy, throw_return, yoyo, staff)" },
        { [] (ManifestEdit& m) { m.set ({ "boardScale" }, 9); }, "manifest.boardScale must be within 1..8" },
        { [] (ManifestEdit& m) { m.set ({ "atlas", "width" }, 16385); }, "atlas size 16385x512 is not usable" },
        { [] (ManifestEdit& m) { m.set ({ "frames" }, test::jsonArray ({})); }, "frames block is empty" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 2, "name" }, ""); }, "frames[2].name must not be empty" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 5, "name" }, "idle_1"); }, "frames[5]: duplicate frame name 'idle_1'" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 1, "w" }, 0); }, "frames[1] ('idle_1'): w and h must be >= 1" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 3, "x" }, 500).set ({ "frames", 3, "y" }, 10).set ({ "frames", 3, "w" }, 20).set ({ "frames", 3, "h" }, 8); },
          "frames[3] ('idle_3'): rect 500,10 20x8 exceeds the atlas (512x512)" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 0, "px" }, 15); }, "frames[0] ('idle_0'): pivot 15,15 lies outside the 14x16 rect" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 3, "name" }, ""); }, "animations[3].name must not be empty" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 4, "name" }, "idle"); }, "animations[4]: duplicate animation name 'idle'" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 2, "fps" }, 0); }, "animations[2] ('jump_prep').fps must be within 0..120" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 1, "contacts", 0, "frame" }, 6); },
          "animations[1] ('run').contacts[0].frame 6 is outside the animation's 6 frames" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 7, "contacts", 0, "type" }, "Contact"); },
          "animations[7] ('attack').contacts[0].type 'Contact' is unknown (allowed: footfall, contact, takeoff, landing, collect)" },
        { [] (ManifestEdit& m) { m.set ({ "terrain", 2, "role" }, "cliff"); },
          "terrain[2].role 'cliff' is unknown (allowed: ground_top, ground_fill, ledge_left, ledge_right, platform, pillar, "
          "slope_up, slope_down, bridge, hanging, block)" },
        { [] (ManifestEdit& m) { m.set ({ "props", 1, "size" }, "huge"); }, "props[1].size 'huge' is unknown (allowed: small, medium, large, landmark)" },
        { [] (ManifestEdit& m) { m.set ({ "props", 3, "weight" }, -0.5); }, "props[3].weight must be >= 0" },
        { [] (ManifestEdit& m) { m.set ({ "ambient", 1, "fps" }, 121); }, "ambient[1].fps must be within 0..120" },
        { [] (ManifestEdit& m) { m.set ({ "layers", "near", "parallax" }, 1.01); }, "layers.near.parallax must be within 0..1" },
        { [] (ManifestEdit& m) { m.set ({ "palette", 5 }, "#12345"); }, "palette[5] must be a #rrggbb colour" },
        { [] (ManifestEdit& m) { m.set ({ "sky", "variants", 2, "name" }, ""); }, "sky.variants[2].name must not be empty" },
        { [] (ManifestEdit& m) { m.set ({ "chip", "height" }, -1); }, "chip.height must be >= 0" },
    };

    // The three whole-document cases have no edit of the fixture: their texts stand here.
    const std::map<juce::String, juce::String> texts {
        { "malformed JSON: empty document", "" },
        { "malformed JSON: parse error at line 3, column 14: syntax error while parsing object - invalid literal; last read: '1;'; expected '}'", syntaxError },
        { "manifest root must be a JSON object", "[ { \"schema\": 1 } ]" },
    };

    // Collects every listed message so that a duplicate is caught.
    std::set<juce::String> messages;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        // insert reports false for a message it has seen before.
        EXPECT_TRUE (messages.insert (c.message).second) << "listed twice";
        const auto found = texts.find (c.message);
        // An empty Edit tests false, so the three whole-document cases take their text from the
        // map, which holds each of them.
        expectRejected (readManifest (c.edit ? textOf (c.edit) : found->second), c.message);
    }
}

// Each case holds two problems and the one read first is reported, so these cases pin the order in
// which the reader visits keys and makes its checks.
TEST (WorldManifest, ReportsTheFirstProblemInReadingOrder)
{
    struct Case
    {
        Edit edit;
        juce::String message;
    };

    // boardScale is checked before atlas is looked up, frames is found missing before animations
    // is read, and palette is read before sky. Within a frame a duplicate name beats a bad size,
    // and a zero width is reported before a negative x would take the rect out of the atlas.
    // Within a prop, size is judged before weight's type.
    const Case cases[] = {
        { [] (ManifestEdit& m) { m.set ({ "boardScale" }, 0).remove ({ "atlas" }); }, "manifest.boardScale must be within 1..8" },
        { [] (ManifestEdit& m) { m.remove ({ "frames" }).set ({ "animations", 0, "fps" }, -1); }, "manifest: missing 'frames' block" },
        { [] (ManifestEdit& m) { m.set ({ "palette", 0 }, 7).remove ({ "sky" }); }, "palette[0] must be a #rrggbb colour" },
        // A frame's seven keys are all read before any of its checks.
        { [] (ManifestEdit& m) { m.set ({ "frames", 4, "name" }, "").remove ({ "frames", 4, "py" }); }, "frames[4]: missing 'py'" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 4, "w" }, 0).set ({ "frames", 4, "name" }, "idle_0"); }, "frames[4]: duplicate frame name 'idle_0'" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 4, "w" }, 0).set ({ "frames", 4, "x" }, -1); }, "frames[4] ('run_0'): w and h must be >= 1" },
        // Checks that wait for later keys.
        { [] (ManifestEdit& m) { m.set ({ "animations", 0, "fps" }, 500).set ({ "animations", 0, "loop" }, 1); },
          "animations[0] ('idle').loop must be true or false" },
        { [] (ManifestEdit& m) { m.set ({ "props", 0, "weight" }, -1).set ({ "props", 0, "cluster" }, 2); }, "props[0].cluster must be a string" },
        { [] (ManifestEdit& m) { m.set ({ "ambient", 0, "fps" }, 0).set ({ "ambient", 0, "role" }, false); }, "ambient[0].role must be a string" },
        { [] (ManifestEdit& m) { m.set ({ "sky", "variants", 0, "name" }, "").set ({ "sky", "variants", 0, "tint" }, "red"); },
          "sky.variants[0].tint 'red' is not a #rrggbb colour" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 1, "contacts", 0, "type" }, "x").set ({ "animations", 1, "contacts", 0, "frame" }, 9); },
          "animations[1] ('run').contacts[0].frame 9 is outside the animation's 6 frames" },
        { [] (ManifestEdit& m) { m.set ({ "atlas", "width" }, 0).remove ({ "atlas", "height" }); }, "atlas: missing 'height'" },
        { [] (ManifestEdit& m) { m.set ({ "props", 0, "size" }, "huge").set ({ "props", 0, "weight" }, "x"); },
          "props[0].size 'huge' is unknown (allowed: small, medium, large, landmark)" },
        { [] (ManifestEdit& m) { m.set ({ "layers", "far", "parallax" }, 2).set ({ "layers", "mid", "frame" }, "nope"); },
          "layers.far.parallax must be within 0..1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        expectRejected (readEdited (c.edit), c.message);
    }
}

// Plain digit strings past the int range give "out of range". A literal with a fraction or
// exponent reads only when its value is whole: 1e3 and 2147483646.0 read, while 2147483647.0 and
// 1e10 fail as not integers. A value that parses but is below 0, such as -2147483648, then fails
// the chip height's own bound. The leading-zero case fails in the parser, whose message gives the
// chip height's place in the fixture text.
TEST (WorldManifest, IntegerValues)
{
    // Each literal stands as the chip height, which takes any integer from 0 up.
    const LiteralCase<int> cases[] = {
        { "0", 0, nullptr },
        { "2147483647", 2147483647, nullptr },
        { "1.0", 1, nullptr },
        { "1e3", 1000, nullptr },
        { "-0.0", 0, nullptr },
        { "2147483646.0", 2147483646, nullptr },
        { "042", 0, /* leading zeros are not JSON */ "malformed JSON: parse error at line 1232, column 17: syntax error while parsing object - unexpected number literal; expected '}'" },
        { "-2147483648", 0, "chip.height must be >= 0" },
        { "2147483648", 0, "chip.height is out of range" },
        { "-2147483649", 0, "chip.height is out of range" },
        { "1000000000000000000", 0, "chip.height is out of range" },
        { "18446744073709551617", 0, "chip.height is out of range" }, // wraps round to 1 in 64 bits
        { "-18446744073709551617", 0, "chip.height is out of range" },
        { "123456789012345678901234567890123456789012345678901234567890", 0, "chip.height is out of range" },
        { "2147483647.0", 0, "chip.height must be an integer" },
        { "2.5", 0, "chip.height must be an integer" },
        { "1e10", 0, "chip.height must be an integer" },
        { "18446744073709551617.0", 0, "chip.height must be an integer" },
        { "1e99999999999", 0, "malformed JSON: number overflow parsing '1e99999999999'" },
        { "\"1\"", 0, "chip.height must be an integer" },
        { "true", 0, "chip.height must be an integer" },
        { "null", 0, "chip.height must be an integer" },
        { "[]", 0, "chip.height must be an integer" },
        { "{}", 0, "chip.height must be an integer" },
    };

    expectLiteralsRead ({ "chip", "height" }, cases, [] (const WorldKit& kit) { return kit.chipHeight; });

    // The document's own keys follow the same rules.
    EXPECT_TRUE (readEdited ([] (ManifestEdit& m) { m.setRaw ({ "schema" }, "1.0"); }).ok);
    // Integer keys at the top of the document use the same rules: schema 1.0 reads as 1, but a
    // quoted 1 has the wrong type.
    expectRejected (readEdited ([] (ManifestEdit& m) { m.set ({ "schema" }, "1"); }), "manifest.schema must be an integer");
    // 3000000000 does not fit an int, so the range message is given before the 1..20 world check
    // could run.
    expectRejected (readEdited ([] (ManifestEdit& m) { m.setRaw ({ "worldId" }, "3000000000"); }), "manifest.worldId is out of range");
    // A literal past 64 bits is still out of range; it is not wrapped to a small id.
    expectRejected (readEdited ([] (ManifestEdit& m) { m.setRaw ({ "worldId" }, "18446744073709551617"); }), "manifest.worldId is out of range");
    expectRejected (readEdited ([] (ManifestEdit& m) { m.setRaw ({ "worldId" }, "2.5"); }), "manifest.worldId must be an integer");
}

// Weight is stored as a float. Long digit strings round to the nearest float and 1e-99999999999
// underflows to 0. 3e38 is within the float maximum of about 3.4e38, while 4e38 is not and fails
// as not finite. Literals beyond the double range, such as 1e999 or the 340-digit number near
// 1.2e339, fail in the parser.
TEST (WorldManifest, NumberValues)
{
    // Each literal stands as a prop's weight, which takes any number from 0 up.
    const LiteralCase<float> cases[] = {
        { "2", 2.0f, nullptr },
        { "0.25", 0.25f, nullptr },
        { "1e3", 1000.0f, nullptr },
        { "0", 0.0f, nullptr },
        { "-0.0", 0.0f, nullptr },
        { "12345678901234567890", 12345678901234567890.0f, nullptr },
        { "123456789012345678901234.5", 123456789012345678901234.5f, nullptr },
        { "1e00000000000000000003", 1000.0f, nullptr },
        { "1e-99999999999", 0.0f, nullptr },
        { "3e38", 3e38f, nullptr },
        { "-1", 0.0f, "props[0].weight must be >= 0" },
        { "-12345678901234567890", 0.0f, "props[0].weight must be >= 0" },
        { "1e999", 0.0f, "malformed JSON: number overflow parsing '1e999'" },
        { "4e38", 0.0f, "props[0].weight must be finite" }, // beyond the float range
        { "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
          "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
          "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
          "1234567890123456789012345678901234567890",
          0.0f, "malformed JSON: number overflow parsing '"
          "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
          "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
          "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
          "1234567890123456789012345678901234567890" "'" },
        { "\"1\"", 0.0f, "props[0].weight must be a number" },
        { "false", 0.0f, "props[0].weight must be a number" },
        { "null", 0.0f, "props[0].weight must be a number" },
    };

    expectLiteralsRead ({ "props", 0, "weight" }, cases, [] (const WorldKit& kit) { return kit.props[0].weight; });
}

// Null counts as a value of the wrong type, not as an absent key, so no default applies and each
// key gives its type message.
TEST (WorldManifest, NullIsAPresentValueOfTheWrongType)
{
    const std::pair<test::Path, const char*> cases[] = {
        { { "weapon" }, "manifest.weapon must be an object" },
        { { "animations", 0, "fps" }, "animations[0] ('idle').fps must be a number" },
        { { "outfit" }, "manifest.outfit must be a string" },
        { { "ambient" }, "manifest.ambient must be an array" },
        { { "animations", 0, "loop" }, "animations[0] ('idle').loop must be true or false" },
        { { "weapon", "frame" }, "weapon.frame must be a string" },
        { { "sky", "variants", 1, "tint" }, "sky.variants[1].tint must be a string" },
        { { "terrain", 0, "name" }, "terrain[0].name must be a string" },
    };

    for (const auto& [path, message] : cases)
    {
        SCOPED_TRACE (message);
        // The init-capture gives the lambda a reference to the structured binding, which C++17
        // does not allow to be captured directly.
        expectRejected (readEdited ([&path = path] (ManifestEdit& m) { m.set (path, juce::var()); }), message);
    }

    // Arrays where objects belong.
    expectRejected (readEdited ([] (ManifestEdit& m) { m.set ({ "sky" }, test::jsonArray ({})); }), "manifest.sky must be an object");
    // An array fails where an object block belongs, whether at the top of the document or nested.
    expectRejected (readEdited ([] (ManifestEdit& m) { m.set ({ "chip" }, test::jsonArray ({})); }), "manifest.chip must be an object");
    expectRejected (readEdited ([] (ManifestEdit& m) { m.set ({ "frames", 1 }, test::jsonArray ({})); }), "frames[1] must be an object");
}

// Absent keys, and for some keys empty texts, fall back to fixed or catalogue values, and the read
// still succeeds with an empty error.
TEST (WorldManifest, DefaultsForAbsentAndEmptyValues)
{
    struct Case
    {
        const char* what;
        Edit edit;
        std::function<void (const WorldKit&)> check;
    };

    // World 11's catalogue row supplies outfit and style when both are absent. An empty outfit
    // stays empty, while an empty weaponStyle falls back to staff, the catalogue style of world 7.
    // A name keeps its blanks as given.
    const Case cases[] = {
        { "no outfit or weapon style: the catalogue's", [] (ManifestEdit& m) { m.set ({ "worldId" }, 11).remove ({ "outfit" }).remove ({ "weaponStyle" }); },
          [] (const WorldKit& kit) { EXPECT_EQ (kit.outfit, "Sunstone Nomad"); EXPECT_EQ (kit.weaponStyle, WeaponStyle::throw_return); } },
        { "empty texts", [] (ManifestEdit& m) { m.set ({ "outfit" }, "").set ({ "weaponStyle" }, ""); },
          [] (const WorldKit& kit) { EXPECT_EQ (kit.outfit, ""); EXPECT_EQ (kit.weaponStyle, WeaponStyle::staff); } },
        { "a name with blanks around it", [] (ManifestEdit& m) { m.set ({ "name" }, "  Carnival \t"); },
          [] (const WorldKit& kit) { EXPECT_EQ (kit.name, "  Carnival \t"); } },
        { "no board scale", [] (ManifestEdit& m) { m.remove ({ "boardScale" }); }, [] (const WorldKit& kit) { EXPECT_EQ (kit.boardScale, 4); } },
        { "no layers", [] (ManifestEdit& m) { m.remove ({ "layers" }); },
          [] (const WorldKit& kit)
          {
              // Each absent layer has no frame, mirrors, and takes a parallax of 0.2, 0.5 or 0.75
              // from far to near.
              for (const auto& [layer, parallax] : { std::pair { kit.far, 0.2f }, { kit.mid, 0.5f }, { kit.near, 0.75f } })
              {
                  EXPECT_EQ (layer.frame, -1);
                  EXPECT_TRUE (layer.mirror);
                  EXPECT_EQ (layer.parallax, parallax);
              }
          } },
        { "only the near layer", [] (ManifestEdit& m) { m.set ({ "layers" }, test::jsonObject ({ { "near", test::jsonObject ({ { "frame", "weapon" } }) } })); },
          [] (const WorldKit& kit)
          {
              // The sibling layers keep their defaults when only near is given; near names the
              // weapon frame, 78.
              EXPECT_EQ (kit.far.frame, -1);
              EXPECT_EQ (kit.far.parallax, 0.2f);
              EXPECT_EQ (kit.mid.frame, -1);
              EXPECT_EQ (kit.mid.parallax, 0.5f);
              EXPECT_EQ (kit.near.frame, 78);
              EXPECT_EQ (kit.near.parallax, 0.75f);
          } },
        { "no weapon", [] (ManifestEdit& m) { m.remove ({ "weapon" }); }, [] (const WorldKit& kit) { EXPECT_EQ (kit.weaponFrame, -1); } },
        { "an empty weapon frame", [] (ManifestEdit& m) { m.set ({ "weapon", "frame" }, "").set ({ "weapon", "projectile" }, "weapon"); },
          [] (const WorldKit& kit) { EXPECT_EQ (kit.weaponFrame, -1); EXPECT_EQ (kit.projectileFrame, 78); } },
        { "no ambient loops", [] (ManifestEdit& m) { m.remove ({ "ambient" }); }, [] (const WorldKit& kit) { EXPECT_TRUE (kit.ambient.empty()); } },
        { "bare terrain and prop entries",
          [] (ManifestEdit& m)
          {
              // A bare terrain entry takes its name from its frame and leaves all three flags off.
              m.set ({ "terrain", 0 }, test::jsonObject ({ { "frame", "terrain_0" }, { "role", "pillar" } }));
              m.set ({ "props", 0 }, test::jsonObject ({ { "frame", "prop_0" } }));
              // On props an empty role stays empty, while an empty size or placement falls back to
              // medium or ground, the same as an absent one.
              m.set ({ "props", 1, "role" }, "").set ({ "props", 1, "size" }, "").set ({ "props", 1, "placement" }, "");
          },
          [] (const WorldKit& kit)
          {
              EXPECT_EQ (kit.terrain[0].name, "terrain_0");
              EXPECT_FALSE (kit.terrain[0].tileable || kit.terrain[0].capLeft || kit.terrain[0].capRight);
              EXPECT_EQ (kit.props[0].name, "prop_0");
              // An absent role becomes decor, and an absent weight becomes 1.
              EXPECT_EQ (kit.props[0].role, "decor");
              EXPECT_EQ (kit.props[0].placement, Placement::ground);
              EXPECT_EQ (kit.props[0].size, PropSize::medium);
              EXPECT_EQ (kit.props[0].weight, 1.0f);
              EXPECT_EQ (kit.props[1].role, "");
              EXPECT_EQ (kit.props[1].size, PropSize::medium);
              EXPECT_EQ (kit.props[1].placement, Placement::ground);
          } },
        { "bare animation and ambient entries",
          [] (ManifestEdit& m)
          {
              // A frame may repeat within an animation; absent fps, loop and contacts default to
              // 8, true and none.
              m.set ({ "animations", 0 }, test::jsonObject ({ { "name", "idle" }, { "frames", test::jsonArray ({ "idle_0", "idle_0" }) } }));
              // An ambient entry may have an empty name; its fps defaults to 6, its placement to
              // ground and its role to empty.
              m.set ({ "ambient", 0 }, test::jsonObject ({ { "name", "" }, { "frames", test::jsonArray ({ "prop_3" }) } }));
              m.set ({ "ambient", 1, "name" }, "");
          },
          [] (const WorldKit& kit)
          {
              EXPECT_EQ (kit.animations[0].frames, (std::vector<int32_t> { 0, 0 }));
              EXPECT_EQ (kit.animations[0].fps, 8.0f);
              EXPECT_TRUE (kit.animations[0].loop);
              EXPECT_TRUE (kit.animations[0].contacts.empty());
              EXPECT_EQ (kit.ambient[0].fps, 6.0f);
              EXPECT_EQ (kit.ambient[0].placement, Placement::ground);
              EXPECT_EQ (kit.ambient[0].role, "");
          } },
        { "a sky variant without tint", [] (ManifestEdit& m) { m.remove ({ "sky", "variants", 1, "tint" }).remove ({ "sky", "variants", 2 }); },
          [] (const WorldKit& kit) { ASSERT_EQ (kit.skyVariants.size(), 2u); EXPECT_EQ (kit.skyVariants[1].tint.getARGB(), 0xffffffffu); } },
        { "colours with blanks and without '#'", [] (ManifestEdit& m) { m.set ({ "palette", 0 }, " 0a0B0c ").set ({ "sky", "top" }, "\t#FFFFFF\n"); },
          [] (const WorldKit& kit) { EXPECT_EQ (kit.palette[0].getARGB(), 0xff0a0b0cu); EXPECT_EQ (kit.skyTop.getARGB(), 0xffffffffu); } },
        { "no chip block: the height of idle's first frame", [] (ManifestEdit& m) { m.remove ({ "chip" }).set ({ "frames", 0, "h" }, 37); },
          [] (const WorldKit& kit) { EXPECT_EQ (kit.chipHeight, 37); } },
        { "a chip block without height", [] (ManifestEdit& m) { m.set ({ "chip" }, test::jsonObject ({})).set ({ "animations", 0, "frames" }, test::jsonArray ({ "weapon" })); },
          [] (const WorldKit& kit) { EXPECT_EQ (kit.chipHeight, 6); } },
        { "a chip height of 0", [] (ManifestEdit& m) { m.set ({ "chip", "height" }, 0); }, [] (const WorldKit& kit) { EXPECT_EQ (kit.chipHeight, 0); } },
        { "no animations", [] (ManifestEdit& m) { m.set ({ "animations" }, test::jsonArray ({})).remove ({ "chip" }); },
          [] (const WorldKit& kit) { EXPECT_EQ (kit.chipHeight, 0); EXPECT_EQ (kit.chipAnimations, ChipAnimations {}); } },
        { "no idle animation", [] (ManifestEdit& m) { m.set ({ "animations", 0, "name" }, "wait").remove ({ "chip" }); },
          [] (const WorldKit& kit) { EXPECT_EQ (kit.chipHeight, 0); EXPECT_EQ (kit.chipAnimations.idle, 0); } },
    };

    // When the chip block or its height is absent, the chip height is the height of the idle
    // animation's first frame: 37 after the edit to frames[0], or 6 when idle starts with the
    // frame named weapon. With no animations or no idle it is 0, and an explicit 0 stays 0. A sky
    // variant without a tint is white, and a colour may carry blanks, drop the '#' and mix case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = readEdited (c.edit);
        // ASSERT ends the test at the first case that fails to read, because check would otherwise
        // run on a kit that was never filled.
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_TRUE (result.error.isEmpty());
        c.check (result.kit);
    }
}

// The range checks accept the values exactly at their edges and fail just past them.
TEST (WorldManifest, AcceptsValuesAtTheEdgesOfTheirRanges)
{
    // A frame at y 496 with height 16 ends exactly at 512, and a 14 by 16 rect takes pivots from
    // 0,0 through 14,16. Frame names compare case-sensitively and are not trimmed, unlike
    // manifest.name, so a blank name is a valid frame name.
    const std::pair<const char*, Edit> accepted[] = {
        { "board scale 1", [] (ManifestEdit& m) { m.set ({ "boardScale" }, 1); } },
        { "board scale 8", [] (ManifestEdit& m) { m.set ({ "boardScale" }, 8); } },
        { "atlas 16384 square", [] (ManifestEdit& m) { m.set ({ "atlas", "width" }, 16384).set ({ "atlas", "height" }, 16384); } },
        { "a frame filling the atlas", [] (ManifestEdit& m) { m.set ({ "frames", 2, "x" }, 0).set ({ "frames", 2, "w" }, 512).set ({ "frames", 2, "y" }, 496); } },
        { "a pivot on the far corner", [] (ManifestEdit& m) { m.set ({ "frames", 2, "px" }, 14).set ({ "frames", 2, "py" }, 16); } },
        { "a pivot on the near corner", [] (ManifestEdit& m) { m.set ({ "frames", 2, "px" }, 0).set ({ "frames", 2, "py" }, 0); } },
        { "frame names differing in case", [] (ManifestEdit& m) { m.set ({ "frames", 1, "name" }, "IDLE_0"); m.set ({ "animations", 0, "frames", 1 }, "IDLE_0"); } },
        { "a blank frame name", [] (ManifestEdit& m) { m.set ({ "frames", 1, "name" }, " "); m.set ({ "animations", 0, "frames", 1 }, " "); } },
        { "parallax 0 and 1", [] (ManifestEdit& m) { m.set ({ "layers", "far", "parallax" }, 0).set ({ "layers", "near", "parallax" }, 1); } },
        { "fps 120", [] (ManifestEdit& m) { m.set ({ "animations", 0, "fps" }, 120).set ({ "ambient", 0, "fps" }, 120); } },
        { "a contact on the last frame", [] (ManifestEdit& m) { m.set ({ "animations", 1, "contacts", 0, "frame" }, 5); } },
        { "a weight of 0", [] (ManifestEdit& m) { m.set ({ "props", 0, "weight" }, 0); } },
        { "an empty palette", [] (ManifestEdit& m) { m.set ({ "palette" }, test::jsonArray ({})); } },
        { "empty terrain and props", [] (ManifestEdit& m) { m.set ({ "terrain" }, test::jsonArray ({})).set ({ "props" }, test::jsonArray ({})); } },
        { "world 20", [] (ManifestEdit& m) { m.set ({ "worldId" }, 20); } },
    };

    // A failing accepted edge reports its name and the reader's error.
    for (const auto& [what, edit] : accepted)
    {
        const auto result = readEdited (edit);
        EXPECT_TRUE (result.ok) << what << ": " << result.error;
    }

    // One step past each edge fails: x 1 with width 512 ends at 513, and px 15 exceeds the width
    // of 14. An x at the int maximum must still fail as leaving the atlas, so x plus w may not
    // wrap round into range. A palette colour given as a number, not a string, is rejected.
    const std::pair<Edit, const char*> rejected[] = {
        { [] (ManifestEdit& m) { m.set ({ "boardScale" }, 0); }, "manifest.boardScale must be within 1..8" },
        { [] (ManifestEdit& m) { m.set ({ "atlas", "height" }, 0); }, "atlas size 512x0 is not usable" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 2, "x" }, 1).set ({ "frames", 2, "w" }, 512); }, "frames[2] ('idle_2'): rect 1,0 512x16 exceeds the atlas (512x512)" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 2, "x" }, -1); }, "frames[2] ('idle_2'): rect -1,0 14x16 exceeds the atlas (512x512)" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 2, "x" }, 2147483647); }, "frames[2] ('idle_2'): rect 2147483647,0 14x16 exceeds the atlas (512x512)" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 2, "px" }, 15).set ({ "frames", 2, "py" }, 0); }, "frames[2] ('idle_2'): pivot 15,0 lies outside the 14x16 rect" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 2, "px" }, -1).set ({ "frames", 2, "py" }, 0); }, "frames[2] ('idle_2'): pivot -1,0 lies outside the 14x16 rect" },
        { [] (ManifestEdit& m) { m.set ({ "frames", 1, "name" }, "idle_0"); }, "frames[1]: duplicate frame name 'idle_0'" },
        { [] (ManifestEdit& m) { m.set ({ "layers", "far", "parallax" }, -0.01); }, "layers.far.parallax must be within 0..1" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 0, "fps" }, 120.01); }, "animations[0] ('idle').fps must be within 0..120" },
        { [] (ManifestEdit& m) { m.set ({ "ambient", 0, "fps" }, -6); }, "ambient[0].fps must be within 0..120" },
        { [] (ManifestEdit& m) { m.set ({ "worldId" }, 21); }, "worldId 21 is outside 1..20" },
        { [] (ManifestEdit& m) { m.set ({ "worldId" }, -3); }, "worldId -3 is outside 1..20" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 1, "contacts", 0, "frame" }, -1); }, "animations[1] ('run').contacts[0].frame -1 is outside the animation's 6 frames" },
        { [] (ManifestEdit& m) { m.set ({ "animations", 1, "frames", 0 }, ""); }, "animations[1] ('run').frames[0]: frame '' does not exist" },
        { [] (ManifestEdit& m) { m.set ({ "palette", 1 }, 0x123456); }, "palette[1] must be a #rrggbb colour" },
    };

    for (const auto& [edit, message] : rejected)
    {
        SCOPED_TRACE (message);
        expectRejected (readEdited (edit), message);
    }
}

// Whitespace alone, including the two non-ASCII characters here, counts as an empty document; a
// root that parses but is not an object fails after parsing.
TEST (WorldManifest, MalformedDocuments)
{
    // Nesting stops at 128 levels: exactly 128 arrays parse and then fail only as a non-object
    // root, while 100000 open brackets or 201 nested objects give the depth message.
    const std::pair<juce::String, juce::String> cases[] = {
        { "", "malformed JSON: empty document" },
        { " \n\t\r\n  ", "malformed JSON: empty document" },
        { juce::String::fromUTF8 ("\u3000\u00a0"), "malformed JSON: empty document" },
        { "[]", "manifest root must be a JSON object" },
        { "42", "manifest root must be a JSON object" },
        { "{\"schema\": 1,\n \"worldId\": }",
          "malformed JSON: parse error at line 2, column 13: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal" },
        { "{\"schema\": 1", "malformed JSON: parse error at line 1, column 13: syntax error while parsing object - unexpected end of input; expected '}'" },
        // A minus sign must have its digits right after it.
        { "{\"schema\": -", "malformed JSON: parse error at line 1, column 13: syntax error while parsing value - invalid number; expected digit after '-'; last read: '-'" },
        { "{\"schema\": -x}", "malformed JSON: parse error at line 1, column 13: syntax error while parsing value - invalid number; expected digit after '-'; last read: '-x'" },
        { "{\"schema\": - 1}", "malformed JSON: parse error at line 1, column 13: syntax error while parsing value - invalid number; expected digit after '-'; last read: '- '" },
        // Nesting is bounded.
        { juce::String::repeatedString ("[", 100000), "malformed JSON: nesting deeper than 128 levels" },
        { "{\"a\":" + juce::String::repeatedString ("{\"a\":", 200), "malformed JSON: nesting deeper than 128 levels" },
        { juce::String::repeatedString ("[", 128) + juce::String::repeatedString ("]", 128), "manifest root must be a JSON object" },
    };

    for (const auto& [text, message] : cases)
    {
        // Only the first 40 characters are traced, because some texts are 100000 long.
        SCOPED_TRACE (text.substring (0, 40));

        expectRejected (readManifest (text), message);
    }

    // What follows the root object is never read.
    const auto valid = test::manifestText (test::makeManifest());
    // Trailing text after the complete root, even a lone minus that would be a malformed number,
    // causes no rejection.
    EXPECT_TRUE (readManifest (valid + " trailing ] words").ok);
    EXPECT_TRUE (readManifest (valid + " -").ok);
}

// Called directly, parseManifest returns true on success, clears the error text that was set to
// stale before the call, and fills the kit.
TEST (WorldManifest, AtlasBlockIsOptionalOutput)
{
    WorldKit kit;
    juce::String error = "stale";
    ASSERT_TRUE (parseManifest (test::manifestText (test::makeManifest (3)), kit, error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (kit.worldId, 3);

    // The error text is cleared on entry, and a failure without an atlas block to fill is fine.
    EXPECT_FALSE (parseManifest ("[]", kit, error, nullptr));
    // The failure writes only the message; the kit still holds world 3 from the earlier read.
    EXPECT_EQ (error, "manifest root must be a JSON object");
    EXPECT_EQ (kit.worldId, 3);
}

// Manifests are embedded under the names 01.json to 20.json. Absent ones are skipped, and when
// there are none the test is skipped rather than passed.
TEST (WorldManifest, EveryEmbeddedManifestReads)
{
    int manifests = 0;

    for (int world = 1; world <= 20; ++world)
    {
        // paddedLeft gives two digits, so world 7 becomes 07.json, matching the 07.png atlas name
        // read for world 7 above.
        const auto fileName = juce::String (world).paddedLeft ('0', 2) + ".json";
        const void* data = nullptr;
        size_t size = 0;

        if (! embeddedResource (fileName, data, size))
            continue;

        ++manifests;
        WorldKit kit;
        juce::String error;
        // The explicit size bounds the UTF-8 read to the resource's bytes, so no terminating zero
        // is needed.
        EXPECT_TRUE (parseManifest (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)), kit, error))
            << fileName << ": " << error;
        // Each file must declare the world that its name gives.
        EXPECT_EQ (kit.worldId, world);
    }

    if (manifests == 0)
        GTEST_SKIP() << "no world manifests are embedded yet";
}
