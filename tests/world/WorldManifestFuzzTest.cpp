// Random damage to a valid manifest. The reader must never crash or read out of bounds (the
// sanitizer builds run this too), and every outcome is either a kit that keeps every promise of a
// finished kit, or one message with the destination kit untouched.

#include "ManifestEdit.h"

#include "world/WorldManifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
// The first promise of a finished kit that `kit` breaks, or an empty text.
juce::String brokenInvariant (const WorldKit& kit, const AtlasInfo& atlas)
{
    // The count is taken as int32_t so that it compares directly with the signed frame indices
    // stored in the kit.
    const auto frameCount = static_cast<int32_t> (kit.frames.size());
    const auto validFrame = [frameCount] (int32_t index) { return index >= 0 && index < frameCount; };
    // -1 stands for no frame in the layer and weapon slots; any other value must index kit.frames.
    const auto validFrameOrNone = [&validFrame] (int32_t index) { return index == -1 || validFrame (index); };
    const auto validFrames = [&validFrame] (const std::vector<int32_t>& frames)
    {
        // An empty list fails even though all_of over nothing is true, so an animation with frames
        // {} counts as broken.
        return ! frames.empty() && std::all_of (frames.begin(), frames.end(), validFrame);
    };
    // The range is (0, 120]. NaN fails because every comparison with it is false.
    const auto validFps = [] (float fps) { return fps > 0.0f && fps <= 120.0f; };
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() == 255; };

    if (kit.worldId < 1 || kit.worldId > 20 || kit.boardScale < 1 || kit.boardScale > 8 || kit.chipHeight < 0)
        return "identity";

    if (atlas.width < 1 || atlas.width > 16384 || atlas.height < 1 || atlas.height > 16384 || kit.frames.empty())
        return "atlas";

    std::set<juce::String> names;

    for (const auto& f : kit.frames)
    {
        if (f.name.isEmpty() || ! names.insert (f.name).second)
            return "frame name " + f.name;

        // The sums are widened to int64_t so that a huge x plus w cannot wrap past INT32_MAX and
        // slip under the atlas width.
        if (f.w < 1 || f.h < 1 || f.x < 0 || f.y < 0 || int64_t (f.x) + f.w > atlas.width || int64_t (f.y) + f.h > atlas.height)
            return "frame rect " + f.name;

        // The pivot may sit on the far edge, so px == w and py == h are allowed.
        if (f.px < 0 || f.px > f.w || f.py < 0 || f.py > f.h)
            return "frame pivot " + f.name;
    }

    // The set is emptied so animation names are checked only against each other, and an animation
    // may share a frame's name.
    names.clear();

    for (const auto& a : kit.animations)
    {
        if (a.name.isEmpty() || ! names.insert (a.name).second || ! validFrames (a.frames) || ! validFps (a.fps))
            return "animation " + a.name;

        // A contact's frame indexes the animation's own frame list, not kit.frames, so with three
        // frames only 0 to 2 pass.
        for (const auto& c : a.contacts)
            if (c.frame < 0 || c.frame >= static_cast<int32_t> (a.frames.size())
                || ! juce::StringArray { "footfall", "contact", "takeoff", "landing", "collect" }.contains (c.type))
                return "contact of " + a.name;
    }

    for (const auto& a : kit.ambient)
        if (! validFrames (a.frames) || ! validFps (a.fps))
            return "ambient " + a.name;

    for (const auto& t : kit.terrain)
        if (! validFrame (t.frame))
            return "terrain " + t.name;

    for (const auto& p : kit.props)
        if (! validFrame (p.frame) || ! (p.weight >= 0.0f) || ! std::isfinite (p.weight))
            return "prop " + p.name;

    // The three parallax layers share one rule: a frame or -1, and a parallax in [0, 1], with NaN
    // rejected.
    for (const auto* layer : { &kit.far, &kit.mid, &kit.near })
        if (! validFrameOrNone (layer->frame) || ! (layer->parallax >= 0.0f && layer->parallax <= 1.0f))
            return "layer";

    if (! validFrameOrNone (kit.weaponFrame) || ! validFrameOrNone (kit.projectileFrame))
        return "weapon";

    const auto& s = kit.chipAnimations;
    const auto animationCount = static_cast<int32_t> (kit.animations.size());

    // With no animations every slot must be -1. Otherwise each slot must index kit.animations; for
    // example, with 4 animations the slots must lie in 0 to 3.
    for (const int32_t slot : { s.idle, s.run, s.jumpPrep, s.jumpRise, s.jumpApex, s.jumpFall, s.land, s.attack, s.crouch, s.skid,
                                s.reach, s.victory, s.rest })
        if (animationCount == 0 ? slot != -1 : (slot < 0 || slot >= animationCount))
            return "chip slots";

    // Opaque means an alpha of exactly 255; a palette colour at 254 breaks the promise.
    if (! std::all_of (kit.palette.begin(), kit.palette.end(), opaque) || ! opaque (kit.skyTop) || ! opaque (kit.skyHorizon))
        return "colours";

    for (const auto& v : kit.skyVariants)
        if (v.name.isEmpty() || ! opaque (v.top) || ! opaque (v.horizon) || ! opaque (v.tint))
            return "sky variant " + v.name;

    // The empty text is the success value that the tests compare against "".
    return {};
}

bool isOneOfTheReadersMessages (const juce::String& message)
{
    // A message is accepted if it begins with any of these prefixes, so the reader's message may
    // carry any detail after the prefix.
    for (const char* start : { "malformed JSON: ", "manifest", "unsupported manifest schema ", "worldId ", "atlas", "frames",
                               "animations[", "terrain[", "props[", "ambient[", "layers", "weapon", "palette[", "sky", "chip" })
        if (message.startsWith (start))
            return true;

    return false;
}

// One random change to the text's bytes, of the kinds that trouble a JSON reader most.
void damage (std::string& text, std::mt19937& random)
{
    static const char* const pieces[] = {
        "-", "- ", "0", "1", "-1", ".5", "e", "1e99999999999", "1e-400", "123456789012345678901234567890",
        "18446744073709551617", "99999999999999999999.5", "null", "true", "[]", "{}", "[[[[", "}}", "\"\"", "\"", "\\",
        ",", ":", "'", "#", "\xc3\xbc", "\xe3\x80\x80", "\xf0\x9f\x8e\xae", "\xff", "\xc3",
    };

    // The n == 0 guard matters because n - 1 would wrap to the largest size_t, making the
    // distribution range over every size_t.
    const auto below = [&random] (size_t n) { return n == 0 ? size_t (0) : std::uniform_int_distribution<size_t> (0, n - 1) (random); };
    // at may equal text.size(), so insertions can append and truncation can keep the whole text.
    const size_t at = below (text.size() + 1);

    // below (6) yields 0 to 5; the value 5 falls to the default case.
    switch (below (6))
    {
        case 0:
            text.resize (at);
            break;

        case 1:
            // at can be one past the end, hence the check. The drawn byte is 1 to 255, so this
            // case never writes a zero byte.
            if (at < text.size())
                text[at] = static_cast<char> (std::uniform_int_distribution<int> (1, 255) (random));
            break;

        case 2:
            text.insert (at, pieces[below (std::size (pieces))]);
            break;

        case 3:
            // std::string::erase clamps the count to what remains, so erasing up to 39 bytes near
            // the end is fine.
            text.erase (at, below (40));
            break;

        case 4:
        {
            // When the text is empty, from is 0 and substr (0, n) of an empty string yields an
            // empty string rather than throwing.
            const size_t from = below (text.size());
            text.insert (at, text.substr (from, below (200)));
            break;
        }

        default:
        {
            // Swap a number for another literal.
            const auto digit = text.find_first_of ("0123456789", at);

            if (digit != std::string::npos)
            {
                // If the number runs to the end of the text, end is npos, and replace clamps the
                // huge count so the rest of the text is replaced.
                const auto end = text.find_first_not_of ("0123456789.eE+-", digit);
                // The replacement is drawn from all pieces, so a number may become a string, a
                // bracket or a broken UTF-8 byte.
                text.replace (digit, end - digit, pieces[below (std::size (pieces))]);
            }

            break;
        }
    }
}
} // namespace

TEST (WorldManifestFuzz, ValidFixtureKeepsEveryPromise)
{
    // Checks the checker itself: the undamaged fixture must read cleanly and keep every promise.
    const auto result = test::readManifest (test::manifestText (test::makeManifest()));
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (brokenInvariant (result.kit, result.atlas), "");
}

TEST (WorldManifestFuzz, DamagedManifestsGiveAKitOrOneMessage)
{
    // The text comes from fixture 11 while previousKit comes from fixture 12, so the damaged text
    // and the preloaded kit start from different manifests.
    const auto original = test::manifestText (test::makeManifest (11));
    // The damage works on raw UTF-8 bytes, so it can cut multibyte sequences in half.
    const std::string bytes (original.toRawUTF8(), original.getNumBytesAsUTF8());
    const auto previous = test::describeKit (test::previousKit());

    // A fixed seed makes every run draw the same damage, so a failing round can be reproduced.
    std::mt19937 random (20240613);
    int accepted = 0, rejected = 0;

    for (int round = 0; round < 3000; ++round)
    {
        auto text = bytes;
        // Each round applies one to four damages, each one to the already damaged text.
        const int changes = std::uniform_int_distribution<int> (1, 4) (random);

        for (int i = 0; i < changes; ++i)
            damage (text, random);

        // The byte count is passed explicitly because damaged text may hold bytes that are not
        // valid UTF-8.
        const auto result = test::readManifest (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

        if (result.ok)
        {
            ++accepted;
            EXPECT_TRUE (result.error.isEmpty());
            // The damaged text is printed so that an accepted but broken manifest can be replayed.
            EXPECT_EQ (brokenInvariant (result.kit, result.atlas), "") << text;
        }
        else
        {
            ++rejected;
            EXPECT_TRUE (isOneOfTheReadersMessages (result.error)) << result.error;
            // On failure the kit must still describe previousKit and the atlas must keep the
            // "previous.png" that readManifest preloaded.
            EXPECT_EQ (test::describeKit (result.kit), previous) << result.error;
            EXPECT_EQ (result.atlas.file, "previous.png");
        }

        // Stops at the first failing round, so one systematic fault does not print up to 3000
        // reports.
        if (HasFailure())
            break;
    }

    // Both outcomes were explored.
    EXPECT_GT (accepted, 30);
    EXPECT_GT (rejected, 1000);
}
