/*
 * Pins how an attempt gets its randomness: the two seed words attemptSeedWords derives from a
 * descriptor, an attempt index and the template flags, and the generator streams an AttemptBuilder
 * hands out per tag and salt. It also pins the sky-variant draw and the key letters of stretches
 * and transitions. The helpers make descriptors with equal id fields and chosen seeds, kits with a
 * set number of sky variants, and an AttemptFixture holding the inputs an AttemptContext is built
 * from. Most cases compare with fixed values.
 */
#include "world/level/attempt/AttemptBuilder.h"

#include <gtest/gtest.h>

#include <set>

using namespace plinkton::world;
using namespace plinkton::world::detail;

namespace
{
WorldDescriptor descriptorWithSeeds (uint64_t seedA, uint64_t seedB)
{
    WorldDescriptor descriptor;
    descriptor.worldId = descriptor.worldIdCheck = 3;
    descriptor.seedA = seedA;
    descriptor.seedB = seedB;
    return descriptor;
}

// Only the count matters here; each sky variant stays default-constructed.
WorldKit kitWithSkies (size_t variants)
{
    WorldKit kit;
    kit.skyVariants.resize (variants);
    return kit;
}

// The inputs an attempt refers to, and one attempt on them with the given seed words.
struct AttemptFixture
{
    WorldDescriptor descriptor = descriptorWithSeeds (1, 2);
    MusicalVisualPlan plan;
    WorldKit kit;
    Timeline timeline;

    AttemptContext contextWithWords (uint64_t wordA, uint64_t wordB) const
    {
        return { descriptor, plan, kit, timeline, wordA, wordB };
    }
};

// The generator comes by value, so the caller's copy is not advanced.
uint64_t firstDraw (Rng rng) { return rng.next(); }
} // namespace

TEST (AttemptBuilder, StartsAtTheInitialValues)
{
    const AttemptFixture inputs;
    const AttemptContext context = inputs.contextWithWords (0, 0);
    const AttemptBuilder builder (context);

    // The builder keeps the context's address, so the context must outlive the builder.
    EXPECT_EQ (builder.context, &context);
    EXPECT_TRUE (builder.log.isEmpty());
    EXPECT_TRUE (builder.layoutKey.empty());
    EXPECT_FALSE (builder.landmarkWanted);
    EXPECT_EQ (builder.openAirLandmarks, 0);
    EXPECT_FALSE (builder.windowReserved);
    EXPECT_EQ (builder.windowX0, 0.0f);
    EXPECT_EQ (builder.windowX1, 0.0f);
    EXPECT_TRUE (builder.transitions.empty() && builder.stretchKinds.empty() && builder.stretchTops.empty());
    EXPECT_TRUE (builder.gapLeft.empty() && builder.gapRight.empty() && builder.landmarkSlots.empty());
    EXPECT_EQ (builder.baseLine, 184.0f);

    EXPECT_EQ (context.attempt, 0);
    EXPECT_FALSE (context.fallbackTemplate);
    EXPECT_FALSE (context.flatTemplate);
}

TEST (AttemptBuilder, KeyLettersOfStretchesAndTransitions)
{
    // Stretch letters are lower case and transition letters upper case, so "p" for a platform
    // stretch and "P" for a platform transition stay distinct.
    EXPECT_EQ (std::string ({ keyLetter (StretchKind::ground), keyLetter (StretchKind::platform),
                              keyLetter (StretchKind::island) }),
               "gpi");
    EXPECT_EQ (std::string ({ keyLetter (TransitionType::hold), keyLetter (TransitionType::step),
                              keyLetter (TransitionType::rise), keyLetter (TransitionType::drop),
                              keyLetter (TransitionType::gap), keyLetter (TransitionType::platform) }),
               "HSRDGP");
    // Pins the last enumerator of each, so inserting or reordering kinds fails here.
    EXPECT_EQ (static_cast<int> (TransitionType::platform), 5);
    EXPECT_EQ (static_cast<int> (StretchKind::island), 2);
}

// Fixed first draws of a few streams: a change to the tag hash, the salt mixing or the seeding moves
// every world.
TEST (AttemptBuilder, StreamsGiveTheFixedDraws)
{
    struct Case
    {
        uint64_t wordA, wordB;
        const char* tag;
        uint64_t salt;
        uint64_t first, second;
    };

    const Case cases[] = {
        { 0, 0, "layout.base", 0, 0xE2B799414A11D477ull, 0x5461D87A539A7C9Aull },
        { 0x1234, 0x5678, "layout.base", 0, 0x9C31A91DEF7133D9ull, 0x15B7327A60588F55ull },
        { 0x1234, 0x5678, "layout.base", 1, 0x676756B235E7CB11ull, 0xC971C634F33A3743ull },
        { 0x1234, 0x5678, "emitters", 2, 0xD582F97E81B142BEull, 0x4BBB7E9C61402DBDull },
        { 0x1234, 0x5678, "", 0, 0xB22E9E38E6D82183ull, 0x12ADB78AF5B02F8Cull },
    };

    const AttemptFixture inputs;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.tag << " salt " << c.salt);
        const AttemptContext context = inputs.contextWithWords (c.wordA, c.wordB);
        // rngFor returns the generator by value, and it stays usable after the temporary builder
        // is gone.
        auto rng = AttemptBuilder (context).rngFor (c.tag, c.salt);
        EXPECT_EQ (rng.next(), c.first);
        EXPECT_EQ (rng.next(), c.second);
    }
}

TEST (AttemptBuilder, StreamsAreIndependentPerTagAndSalt)
{
    const AttemptFixture inputs;
    const AttemptContext context = inputs.contextWithWords (0xABCDEF, 0x123456);
    const AttemptBuilder builder (context);

    // Two calls with the same tag and salt give equal generators, so a first call advances no
    // shared stream.
    EXPECT_EQ (builder.rngFor ("props.far", 3), builder.rngFor ("props.far", 3));

    const char* tags[] = { "layout.base", "layout.stretch", "terrain.terrace", "terrain.terrace.top", "props.far", "emitters" };
    std::set<uint64_t> draws;

    for (const char* tag : tags)
        for (uint64_t salt = 0; salt < 8; ++salt)
            draws.insert (firstDraw (builder.rngFor (tag, salt)));

    // Six tags times eight salts: all 48 first draws must differ.
    EXPECT_EQ (draws.size(), std::size (tags) * 8);

    // Each seed word of the attempt enters the stream (wordB only the last two state words, which a
    // generator's first draw does not read).
    const AttemptContext otherA = inputs.contextWithWords (0xABCDEE, 0x123456);
    const AttemptContext otherB = inputs.contextWithWords (0xABCDEF, 0x123457);
    EXPECT_NE (AttemptBuilder (otherA).rngFor ("props.far", 3), builder.rngFor ("props.far", 3));
    EXPECT_NE (AttemptBuilder (otherB).rngFor ("props.far", 3), builder.rngFor ("props.far", 3));
}

TEST (AttemptBuilder, SeedWordsOfEachKindOfAttempt)
{
    struct Case
    {
        const char* what;
        int32_t attempt;
        bool fallbackTemplate, flatTemplate;
        SeedWords words;
    };

    // The two fallback cases agree although their indices differ, so the fallback words ignore the
    // index. The last case gives the flat words without the fallback flag, so the flat flag is
    // tested first.
    const Case cases[] = {
        { "attempt 0", 0, false, false, { 0x6006BB661725FF17ull, 0xC84DA6EDECEB70D8ull } },
        { "attempt 3", 3, false, false, { 0xBFB45515B3403FE1ull, 0xEF52562238584562ull } },
        { "attempt -1, sign-extended", -1, false, false, { 0x6E016A5FA9C7B716ull, 0x105B354EA75600E2ull } },
        { "fallback template", 0, true, false, { 0x050885F346D1CE67ull, 0xB68747AAF4CB65A8ull } },
        { "fallback template, any index", 5, true, false, { 0x050885F346D1CE67ull, 0xB68747AAF4CB65A8ull } },
        { "flat safety template", 0, true, true, { 0xE6DBC1E6ACD66C74ull, 0x1FA07CBE383D081Aull } },
        { "flat flag tested first", 7, false, true, { 0xE6DBC1E6ACD66C74ull, 0x1FA07CBE383D081Aull } },
    };

    const WorldDescriptor descriptor = descriptorWithSeeds (1, 2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (attemptSeedWords (descriptor, c.attempt, c.fallbackTemplate, c.flatTemplate), c.words);
    }
}

TEST (AttemptBuilder, EachSeedWordFollowsItsOwnDescriptorWord)
{
    const WorldDescriptor one = descriptorWithSeeds (0x1111, 0x2222);
    const WorldDescriptor otherB = descriptorWithSeeds (0x1111, 0x2223);

    for (const int32_t attempt : { 0, 1, 7 })
    {
        SCOPED_TRACE (attempt);
        const SeedWords a = attemptSeedWords (one, attempt, false, false);
        const SeedWords b = attemptSeedWords (otherB, attempt, false, false);
        // A change to seedB alone leaves wordA unchanged and moves wordB. The last check keeps
        // consecutive attempts apart.
        EXPECT_EQ (a.wordA, b.wordA);
        EXPECT_NE (a.wordB, b.wordB);
        EXPECT_NE (a, attemptSeedWords (one, attempt + 1, false, false));
    }
}

TEST (AttemptBuilder, SkyVariantsOfOneDescriptor)
{
    struct Case
    {
        uint64_t seedA, seedB;
        size_t variants;
        int32_t sky;
    };

    // Zero variants give sky 0, and one variant can give sky 1, so the draw can reach the variant
    // count itself.
    const Case cases[] = {
        { 1, 2, 0, 0 },   { 1, 2, 3, 2 },   { 1, 2, 20, 15 }, { 0xDEADBEEF, 0xC0FFEE, 3, 1 },
        { 0xDEADBEEF, 0xC0FFEE, 20, 6 },    { 7, 7, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.seedA << ", " << c.seedB << ": " << c.variants << " variants");
        EXPECT_EQ (drawSkyVariant (descriptorWithSeeds (c.seedA, c.seedB), kitWithSkies (c.variants)), c.sky);
    }
}

// With 20 variants the draw lies in 0..20 and the sky is capped at 15, which six draws of 21 reach.
TEST (AttemptBuilder, SkyVariantIsCappedAt15)
{
    const WorldKit kit = kitWithSkies (20);
    int capped = 0;

    for (uint64_t seed = 0; seed < 400; ++seed)
    {
        // Setting seedB to ~seed keeps the two seed words different for every seed.
        const int32_t sky = drawSkyVariant (descriptorWithSeeds (seed, ~seed), kit);
        ASSERT_GE (sky, 0);
        ASSERT_LE (sky, 15);
        capped += sky == 15 ? 1 : 0;
    }

    // Six of the 21 draws land on 15, so about 400 * 6 / 21 ≈ 114 worlds are expected there; 60
    // leaves a wide margin.
    EXPECT_GT (capped, 60);
}
