/*
 * Checks how kit props are classed by the text of their role and cluster. The tests cover the
 * keyword tables, the substring matcher behind isStructuralRole and isReadableFaceRole, and
 * WorldBuilder's isNaturalProp, fillerProps and instanceClearance. Kits are built with kitOf and
 * kitProp, so each case fixes a prop's role, size, placement, cluster and frame index directly.
 * Every test walks a table of inputs and expected results under SCOPED_TRACE, so a failure names
 * its case.
 */
#include "world/level/build/WorldBuilder.h"
#include "world/level/props/PropClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

using namespace plinkton::world;
using namespace plinkton::world::detail;

namespace
{
// Reads the bytes as UTF-8, so each escaped multi-byte sequence in the role cases becomes a single
// character before it reaches the matcher.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// name holds the raw role text and role its UTF-8 reading. The default frame 0 is valid in kitOf's
// two-frame kit; the weight is left at its default.
KitProp kitProp (const char* role, PropSize size = PropSize::medium, Placement placement = Placement::ground,
                 const char* cluster = "", int frame = 0)
{
    KitProp prop;
    prop.name = role;
    prop.frame = frame;
    prop.role = utf8 (role);
    prop.placement = placement;
    prop.size = size;
    prop.cluster = utf8 (cluster);
    return prop;
}

// A kit of two atlas frames holding the given props.
WorldKit kitOf (std::vector<KitProp> props)
{
    WorldKit kit;
    // Two frames make indices 0 and 1 valid; the cases use 2, 7 and -1 as invalid frames.
    kit.frames.resize (2);
    kit.props = std::move (props);
    return kit;
}
} // namespace

// A table shorter than its array would hold empty words, which match every text; the matcher folds
// only the searched text, so every word must be lower-case ASCII.
TEST (PropClasses, KeywordTablesHoldLowerCaseWordsInSearchOrder)
{
    const std::vector<std::span<const std::string_view>> tables { kNaturalWords, kStructuralWords, kVegetationWords,
                                                                  kTreeWords, kReadableFaceWords };

    // Every word in every table must be non-empty and made only of the letters a to z.
    for (const auto table : tables)
        for (const std::string_view word : table)
        {
            SCOPED_TRACE (std::string (word));
            EXPECT_FALSE (word.empty());
            EXPECT_TRUE (std::all_of (word.begin(), word.end(), [] (char c) { return c >= 'a' && c <= 'z'; }));
        }

    // The ends of each table, and index 9 of the readable-face table, are pinned, so a change in
    // order or contents shows up here.
    EXPECT_EQ (kNaturalWords.front(), "grass");
    EXPECT_EQ (kNaturalWords.back(), "dune");
    EXPECT_EQ (kStructuralWords.back(), "arch");
    EXPECT_EQ (kVegetationWords.front(), "veget");
    EXPECT_EQ (kTreeWords.back(), "reed");
    EXPECT_EQ (kReadableFaceWords[9], "can");
    EXPECT_EQ (kReadableFaceWords.back(), "chair");
}

// Words match as substrings, ignoring the case of A-Z only: non-ASCII letters that some locale or
// Unicode folding would map onto an ASCII letter never match one.
TEST (PropClasses, RoleTestsMatchSubstringsIgnoringAsciiCase)
{
    struct Case
    {
        const char* role;
        bool structural;
        bool readableFace;
    };

    // The commented word is the table word found inside the role. "design" holds "sign", so it
    // counts as both structural and a readable face; "search" holds "arch" but no readable-face
    // word. The multi-byte cases give words that a wider case folding would turn into a match, and
    // here they stay unmatched.
    const Case cases[] = {
        { "design", true, true },         // sign
        { "search", true, false },        // arch
        { "cannon", false, true },        // can
        { "cabinet", false, true },       // bin
        { "Lamp", true, true },
        { "STREET LAMP", true, true },
        { "boulder", false, false },
        { "", false, false },
        { "Caf\xc3\xa9 SIGN", true, true },        // other characters elsewhere do not disturb a match
        { "\xc5\xbfign", false, false },           // long s: folds to s in Unicode, not here
        { "S\xc4\xb0GN", false, false },           // dotted capital I: lower-cases to i in a Turkish locale
        { "\xef\xbc\xb3IGN", false, false },       // full-width S
        { "LAMP\xc3\x89", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.role);
        EXPECT_EQ (isStructuralRole (utf8 (c.role)), c.structural);
        EXPECT_EQ (isReadableFaceRole (utf8 (c.role)), c.readableFace);
    }
}

TEST (PropClasses, NaturalPropsAndTheirExceptions)
{
    struct Case
    {
        KitProp prop;
        bool natural;
    };

    // A structural role overrides every natural signal, as "stone tower" and "lamp" in a garden
    // show. A prop named water is natural only when placed in water or given a cluster such as
    // "vegetation". A clustered crate ("Rock garden") becomes natural.
    const Case cases[] = {
        { kitProp ("boulder"), true },
        { kitProp ("Boulders"), true },
        { kitProp ("stone tower"), false },                                          // structural wins
        { kitProp ("palm tree"), true },                                             // tree table
        { kitProp ("water", PropSize::small, Placement::water), true },
        { kitProp ("Still Water", PropSize::small, Placement::water), true },
        { kitProp ("water"), false },                                                // on the ground
        { kitProp ("water", PropSize::medium, Placement::ground, "vegetation"), true },
        { kitProp ("crate"), false },
        { kitProp ("crate", PropSize::medium, Placement::ground, "Rock garden"), true },
        { kitProp ("lamp", PropSize::medium, Placement::ground, "garden"), false },  // structural wins
        { kitProp ("boulder", PropSize::medium, Placement::ground, "", -1), true },  // the frame is not read
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.prop.role + " / " + c.prop.cluster).toStdString());
        // In a one-prop kit only index 0 exists, so -1 and 1 must be false whatever the prop is.
        const WorldKit kit = kitOf ({ c.prop });
        EXPECT_EQ (WorldBuilder::isNaturalProp (kit, 0), c.natural);
        EXPECT_FALSE (WorldBuilder::isNaturalProp (kit, -1));
        EXPECT_FALSE (WorldBuilder::isNaturalProp (kit, 1));
    }
}

TEST (PropClasses, FillerListsByKit)
{
    struct Case
    {
        const char* what;
        std::vector<KitProp> props;
        std::vector<int> fillers;
    };

    // The notes on the first case give the reason each index drops out. Size, placement, an
    // invalid frame and a structural role each exclude a prop on their own. The palm tree at index
    // 2 is left out where the kit also holds vegetation-cluster props, yet index 8, the same role
    // with a vegetation cluster, stays in.
    const Case cases[] = {
        { "one natural prop and some vegetation props: all of them, in index order",
          { kitProp ("crate", PropSize::medium, Placement::ground, "garden"),        // 0 vegetation
            kitProp ("rock"),                                                        // 1 natural
            kitProp ("palm tree"),                                                   // 2 natural, but no vegetation cluster
            kitProp ("fern", PropSize::small),                                       // 3 small
            kitProp ("bush", PropSize::medium, Placement::ground, "", 2),            // 4 invalid frame
            kitProp ("lamp", PropSize::medium, Placement::ground, "garden"),         // 5 structural
            kitProp ("shrub", PropSize::medium, Placement::hanging),                 // 6 hanging
            kitProp ("bench", PropSize::medium, Placement::ground, "Flora"),         // 7 vegetation
            kitProp ("palm tree", PropSize::medium, Placement::ground, "vegetation") }, // 8 vegetation
          { 0, 1, 7, 8 } },
        { "two natural props: only those, the structural one included",
          { kitProp ("crate", PropSize::medium, Placement::ground, "garden"),
            kitProp ("rock"),
            kitProp ("stone tower") },
          { 1, 2 } },
        { "no vegetation: the single natural prop", { kitProp ("crate"), kitProp ("moss") }, { 1 } },
        { "vegetation only", { kitProp ("crate", PropSize::medium, Placement::ground, "foliage") }, { 0 } },
        { "nothing that fills", { kitProp ("crate"), kitProp ("rock", PropSize::large) }, {} },
        { "a negative frame is invalid", { kitProp ("rock", PropSize::medium, Placement::ground, "", -1) }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The result is compared whole, so both which indices are listed and their ascending order
        // are checked.
        EXPECT_EQ (WorldBuilder::fillerProps (kitOf (c.props)), c.fillers);
    }
}

TEST (PropClasses, InstanceClearanceBySizeClassAndOrigin)
{
    const WorldKit kit = kitOf ({
        kitProp ("pebble", PropSize::small),                           // 0
        kitProp ("rock"),                                              // 1 the only filler
        kitProp ("crate"),                                             // 2 medium, not a filler
        kitProp ("rock", PropSize::medium, Placement::ground, "", 7),  // 3 medium, invalid frame: never a filler
        kitProp ("boulder", PropSize::large),                          // 4 large, natural
        kitProp ("stone tower", PropSize::large),                      // 5 large, structural
        kitProp ("temple", PropSize::landmark),                        // 6
    });

    struct Case
    {
        const char* what;
        uint32_t origin;
        int32_t kitProp;
        bool ambient;
        PropClearance clearance;
    };

    // Without an override the class follows the prop: small 0, medium filler 3, other medium 4,
    // large natural 2, large structural 4, landmark 5, and 5 for an index outside the kit.
    // Non-ambient codes 5100-5199, 5200-5299 and 5300-5399 force 4, 1 and 0, even for index 99.
    // 5099 and 5400 lie outside those ranges, so they keep the prop's own class. For an ambient
    // instance the override does not apply: 5300 with index 6 gives the landmark's 5.
    const Case cases[] = {
        { "small", 3000, 0, false, 0 },
        { "medium filler", 3500, 1, false, 3 },
        { "medium, not a filler", 1000, 2, false, 4 },
        { "medium with an invalid frame", 2000, 3, false, 4 },
        { "large natural", 1002, 4, false, 2 },
        { "large structural", 1002, 5, false, 4 },
        { "landmark", 5000, 6, false, 5 },
        { "below the kit's props", 1000, -1, false, 5 },
        { "past the kit's props", 1000, 7, false, 5 },
        { "relaxed slot mode 1 on a small prop", 5100, 0, false, 4 },
        { "relaxed slot mode 1, last code", 5199, 6, false, 4 },
        { "relaxed slot mode 2", 5200, 6, false, 1 },
        { "relaxed slot mode 2, last code", 5299, 6, false, 1 },
        { "relaxed slot mode 3", 5300, 6, false, 0 },
        { "relaxed slot mode 3, last code", 5399, 6, false, 0 },
        { "strict slot below the relaxed codes", 5099, 0, false, 0 },
        { "code above the relaxed ones", 5400, 6, false, 5 },
        { "relaxed code outside the kit", 5200, 99, false, 1 },
        { "ambient: the kit prop of its index decides", 5300, 6, true, 5 },
        { "ambient medium filler", 4400, 1, true, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only origin, kitProp and ambient are set; every other field keeps its default.
        PropInstance instance;
        instance.origin = c.origin;
        instance.kitProp = c.kitProp;
        instance.ambient = c.ambient;
        EXPECT_EQ (WorldBuilder::instanceClearance (kit, instance), c.clearance);
    }
}
