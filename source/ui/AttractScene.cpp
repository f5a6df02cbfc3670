/*
 * Draws the attract screen from world kit 1: a flat route with one ground segment, one idle step,
 * three rows of props and a mote emitter, with the hero running right and jumping at a fixed
 * interval. tickAttract calls buildAttract until both the kit and its atlas are available. After
 * that, every tick runs pose, then render, then dim and the title inside one BitmapData block,
 * then drawStatus and finishFrame. These steps share attractKit, attractAtlas, attractWorld,
 * attractRenderer and attractScene. Dimming comes before the title so the letters keep their full
 * colour, and the BitmapData block closes before drawStatus opens a Graphics on the same image.
 */
#include "ui/AttractScene.h"

#include "ui/GameWorldView.h"
#include "ui/PixelFont.h"
#include "world/kit/WorldAssetCache.h"
#include "world/scene/ColourMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plinkton
{
namespace attract
{
    namespace
    {
        // The camera and the hero both move by this rate times the seconds, so the hero keeps one
        // place on screen while the ground scrolls past.
        constexpr double runSpeed = 40.0;      // pixels per second
        // The run frame follows the distance covered: with 6 frames at a distance of 62, 62 mod 24
        // is 14, and floor(6 * 14 / 24) gives frame 3.
        constexpr double runCyclePixels = 24.0; // one loop of the run animation
        constexpr double jumpPeriod = 9.0;     // seconds
        // The jump fills 7.5 s to 8.25 s of each 9-second period.
        constexpr double jumpStart = 7.5;      // of each period
        constexpr double jumpLength = 0.75;
        // The lift is 72 * u2 * (1 - u2), so at u2 = 0.5 it peaks at 72 * 0.25 = 18 pixels.
        constexpr float jumpArc = 72.0f;       // 4 x the 18-pixel height

        // `value` mod `period`, taken into [0, period).
        double wrapped (double value, double period) noexcept
        {
            // fmod keeps the sign of `value`, so a negative time such as -1 with period 9 gives -1
            // here and 8 after the correction.
            const double r = std::fmod (value, period);
            return r < 0.0 ? r + period : r;
        }

        // Answers 0 for any index outside the kit's animations, including -1 when both the slot
        // and idle are unset; pose then uses frame 0.
        int frameCount (const world::WorldKit& kit, int animation) noexcept
        {
            if (animation < 0 || animation >= static_cast<int> (kit.animations.size()))
                return 0;

            return static_cast<int> (kit.animations[static_cast<size_t> (animation)].frames.size());
        }

        float brightness (juce::Colour colour) noexcept
        {
            return world::perceivedBrightness (colour.getARGB());
        }

        void drawLetter (const world::PixelView& picture, const TitleLetter& letter, int x, int y, std::uint32_t colour) noexcept
        {
            // Each '#' becomes a square of titleCell pixels; every row is read as 8 columns wide.
            for (int r = 0; r < static_cast<int> (letter.size()); ++r)
                for (int c = 0; c < 8; ++c)
                    if (letter[static_cast<size_t> (r)][c] == '#')
                        world::fillRect (picture, x + titleCell * c, y + titleCell * r, titleCell, titleCell, colour);
        }

        void drawCentredLine (juce::Graphics& g, const juce::String& line, int y)
        {
            if (line.isEmpty())
                return;

            const int n = line.length();
            // The text is taken to be 12 * n - 2 pixels wide at scale 2 and centred on x 220:
            // "PRESS START" has 11 characters, giving 130 pixels and a left edge of 155.
            PixelFont::draw (g, line, 220 - (12 * n - 2) / 2, y, 2, juce::Colours::white);
        }
    } // namespace

    // Answers the darkest palette index plus one, clamped to 255; ties keep the first index. An
    // empty palette leaves darkest at -1 and answers 0, the tint that ground-layer props carry.
    uint8_t darkTint (const world::WorldKit& kit) noexcept
    {
        int darkest = -1;
        float best = 0.0f;

        for (int i = 0; i < static_cast<int> (kit.palette.size()); ++i)
        {
            const float b = brightness (kit.palette[static_cast<size_t> (i)]);

            if (darkest < 0 || b < best)
            {
                darkest = i;
                best = b;
            }
        }

        return static_cast<uint8_t> (std::min (darkest + 1, 255));
    }

    // Depends only on `seconds`, and every call overwrites each scene field it sets, so a skipped
    // or repeated tick leaves nothing stale behind.
    void pose (world::SceneState& scene, const world::WorldKit& kit, double seconds) noexcept
    {
        const auto& slots = kit.chipAnimations;
        // A negative slot falls back to the idle animation.
        const auto orIdle = [&slots] (int slot) { return slot >= 0 ? slot : slots.idle; };

        const double dist = runSpeed * seconds;
        const double cycle = wrapped (seconds, jumpPeriod);

        int animation = orIdle (slots.run);
        const int n = frameCount (kit, animation);
        int frame = n > 0 ? static_cast<int> (std::floor (n * wrapped (dist, runCyclePixels) / runCyclePixels)) % n : 0;
        float y = groundLine;
        float lift = 0.0f;

        // Inside the window, u runs from 0 to 1. Below 0.13 is the take-off pose and 0.87 onwards
        // is landing. Between them u2 spans 0 to 1, so cycle 7.875 gives u 0.5, u2 0.5, a lift of
        // 18 and the apex animation.
        if (cycle >= jumpStart && cycle < jumpStart + jumpLength)
        {
            const double u = (cycle - jumpStart) / jumpLength;
            // Each jump pose holds its first frame.
            frame = 0;

            if (u < 0.13)
            {
                animation = orIdle (slots.jumpPrep);
            }
            else if (u < 0.87)
            {
                const double u2 = (u - 0.13) / 0.74;
                lift = static_cast<float> (jumpArc * u2 * (1.0 - u2));
                y = groundLine - lift;
                animation = orIdle (u2 < 0.4 ? slots.jumpRise : u2 < 0.6 ? slots.jumpApex : slots.jumpFall);
            }
            else
            {
                animation = orIdle (slots.land);
            }
        }

        // Beat, pulses, shake, effects and collectibles are cleared so the renderer draws a quiet,
        // non-playing scene.
        scene.beat = 0.0;
        scene.playing = false;
        scene.cameraX = static_cast<float> (dist);
        scene.heroX = heroStart + static_cast<float> (dist);
        scene.heroY = y;
        scene.animation = animation;
        scene.frame = frame;
        scene.facingRight = true;
        scene.groundY = groundLine;
        scene.airHeight = lift;
        scene.effects.clear();
        scene.collectibles.clear();
        scene.harmonyPulse = 0.0f;
        scene.shakeX = 0.0f;
        scene.shakeY = 0.0f;
        scene.drumPulse = 0.0f;
    }

    // Answers 0 for kit.skyTop and i + 1 for skyVariants[i]; only a strictly darker top replaces
    // the one chosen so far.
    int darkestSky (const world::WorldKit& kit) noexcept
    {
        int chosen = 0;
        float best = brightness (kit.skyTop);

        for (int i = 0; i < static_cast<int> (kit.skyVariants.size()); ++i)
        {
            if (const float b = brightness (kit.skyVariants[static_cast<size_t> (i)].top); b < best)
            {
                best = b;
                chosen = i + 1;
            }
        }

        return chosen;
    }

    // Keeps alpha and scales red by 100/256, green by 112/256 and blue by 176/256: a full 255
    // becomes 99 in red and 175 in blue, leaving a bluish darkening.
    void dim (const world::PixelView& picture) noexcept
    {
        if (! picture.usable())
            return;

        for (int y = 0; y < picture.height; ++y)
        {
            auto* row = picture.row (y);

            for (int x = 0; x < picture.width; ++x)
            {
                const auto p = row[x];
                row[x] = world::packArgb (world::alphaOf (p), (world::redOf (p) * 100u) >> 8, (world::greenOf (p) * 112u) >> 8,
                                          (world::blueOf (p) * 176u) >> 8);
            }
        }
    }

    // Only the title's seven letters have shapes. Any other character answers nullptr and is not
    // drawn, but drawTitle still advances past it.
    const TitleLetter* titleLetter (juce::juce_wchar ch) noexcept
    {
        // Heavy strokes two cells wide, so that each letter still reads at 4 pixels per cell.
        static constexpr TitleLetter P { "#######.", "########", "##....##", "########", "#######.", "##......", "##......" };
        static constexpr TitleLetter L { "##......", "##......", "##......", "##......", "##......", "########", "########" };
        static constexpr TitleLetter I { "########", "########", "...##...", "...##...", "...##...", "########", "########" };
        static constexpr TitleLetter N { "##....##", "###...##", "####..##", "##.##.##", "##..####", "##...###", "##....##" };
        static constexpr TitleLetter K { "##...###", "##..###.", "##.###..", "#####...", "##.###..", "##..###.", "##...###" };
        static constexpr TitleLetter T { "########", "########", "...##...", "...##...", "...##...", "...##...", "...##..." };
        static constexpr TitleLetter O { ".######.", "########", "##....##", "##....##", "##....##", "########", ".######." };

        switch (ch)
        {
            case 'P': return &P;
            case 'L': return &L;
            case 'I': return &I;
            case 'N': return &N;
            case 'K': return &K;
            case 'T': return &T;
            case 'O': return &O;
            default: return nullptr;
        }
    }

    // Every character counts, including those titleLetter has no shape for, so the width matches
    // the advances drawTitle makes.
    int titleWidth (const juce::String& title) noexcept
    {
        int width = 0;

        for (const auto ch : title)
            width += ch == ' ' ? titleSpaceAdvance : titleLetterAdvance;

        return width;
    }

    int titleLeft (const juce::String& title) noexcept
    {
        // Centres the width minus 4 on x 220.
        return 220 - (titleWidth (title) - 4) / 2;
    }

    void drawTitle (const world::PixelView& picture, const juce::String& title) noexcept
    {
        int x = titleLeft (title);

        for (const auto ch : title)
        {
            if (const auto* letter = titleLetter (ch))
            {
                // The shadow is drawn 2 pixels down and right first, so the purple letter drawn
                // next covers it wherever they overlap.
                drawLetter (picture, *letter, x + 2, titleTop + 2, titleShadow);
                drawLetter (picture, *letter, x, titleTop, titlePurple);
            }

            x += ch == ' ' ? titleSpaceAdvance : titleLetterAdvance;
        }
    }

    bool statusBlinkOn (double seconds) noexcept
    {
        // On for 0.8 s and off for 0.4 s in each 1.2 s.
        return wrapped (seconds, 1.2) < 0.8;
    }

    void drawStatus (juce::Image& picture, bool hasPrint, double seconds)
    {
        juce::Graphics g (picture);

        // While a print is present, the static loading line replaces the blinking prompt.
        if (hasPrint)
        {
            drawCentredLine (g, "LOADING WORLD", 104);
        }
        else if (statusBlinkOn (seconds))
        {
            drawCentredLine (g, "PRESS START", 104);
            drawCentredLine (g, "TO CONTINUE", 122);
        }
    }
} // namespace attract

// Builds a one-bar world at tempo 120 whose only terrain is a ground strip along the whole route
// at groundLine.
world::PreparedWorld GameWorldView::makeAttractWorld (const world::WorldKit& kit)
{
    using namespace world;

    PreparedWorld w;
    w.worldId = kit.worldId;
    w.routeLength = attract::routeLength;
    w.baseLine = attract::groundLine;
    w.chasmFloor = attract::bandLine;
    w.skyVariant = 0;
    w.signature = 0;
    w.layoutKey = "attract";
    w.plan.loopQuarters = 4.0;
    w.plan.tempo = 120.0;
    w.plan.bars = 1;
    w.plan.density = 0.0f;
    w.plan.energy = 0.5f;

    // Answers the index of the first terrain piece with that role, or -1 when the kit has none.
    const auto firstTile = [&kit] (TerrainRole role)
    {
        for (size_t i = 0; i < kit.terrain.size(); ++i)
            if (kit.terrain[i].role == role)
                return static_cast<int32_t> (i);

        return -1;
    };

    TerrainSegment ground;
    ground.kind = SegmentKind::ground;
    ground.x = 0.0f;
    ground.width = attract::routeLength;
    ground.top = attract::groundLine;
    ground.depth = 0.0f;
    ground.piece = firstTile (TerrainRole::ground_top);
    ground.supportPiece = firstTile (TerrainRole::ground_fill);

    // Without a fill piece, the first block piece supports the ground instead.
    if (ground.supportPiece < 0)
        ground.supportPiece = firstTile (TerrainRole::block);

    ground.id = 1;
    w.segments.push_back (ground);
    w.surfaces.push_back ({ 0.0f, attract::routeLength, attract::groundLine, 0 });

    // A single idle step at heroStart; the hero's actual position comes from pose on every tick.
    TraversalStep stand;
    stand.kind = TraversalKind::idle;
    stand.t0 = 0.0;
    stand.t1 = 4.0;
    stand.x0 = stand.x1 = attract::heroStart;
    stand.y0 = stand.y1 = attract::groundLine;
    w.steps.push_back (stand);

    // Three rows of props: a back row on the mid layer, tinted dark, then ground landmarks and
    // ground details, each row repeating its list across the level.
    std::vector<int> back, landmarks, details;

    // A large ground prop lands in both the back row and the landmark row, so one kit prop can
    // appear on two layers.
    for (int i = 0; i < static_cast<int> (kit.props.size()); ++i)
    {
        const auto& prop = kit.props[static_cast<size_t> (i)];
        const bool large = prop.size == PropSize::large;

        if (prop.placement == Placement::background || large)
            back.push_back (i);

        if (prop.placement == Placement::ground && (large || prop.size == PropSize::landmark))
            landmarks.push_back (i);

        if (prop.placement == Placement::ground && prop.size == PropSize::small)
            details.push_back (i);
    }

    const uint8_t tint = attract::darkTint (kit);
    // Each instance takes the next origin number in the order it is added, starting at 1000.
    uint32_t origin = 1000;

    const auto addProp = [&] (int kitProp, float x, PropLayer layer, float parallax, bool mirror)
    {
        if (kitProp < 0)
            return;

        PropInstance prop;
        prop.origin = origin++;
        prop.kitProp = kitProp;
        prop.ambient = false;
        prop.x = x;
        // Mid-layer props stand at bandLine + 4 and carry the dark tint; ground props stand on
        // groundLine with tint 0.
        prop.y = layer == PropLayer::mid ? attract::bandLine + 4.0f : attract::groundLine;
        prop.layer = layer;
        prop.parallax = parallax;
        prop.mirror = mirror;
        prop.phase = 0.0f;
        prop.tint = layer == PropLayer::mid ? tint : 0;
        w.props.push_back (prop);
    };

    const auto addRow = [&] (const std::vector<int>& list, int count, float x0, float step, PropLayer layer, float parallax,
                             bool mirrorOdd)
    {
        if (list.empty())
            return;

        // The row cycles through its list with a modulo. An instance is mirrored when (i is odd)
        // equals mirrorOdd: with true the odd ones are mirrored, with false the even ones (0, 2,
        // ...).
        for (int i = 0; i < count; ++i)
            addProp (list[static_cast<size_t> (i) % list.size()], x0 + step * static_cast<float> (i), layer, parallax,
                     (i % 2 != 0) == mirrorOdd);
    };

    // The back row holds 5 props at x 40, 168, ..., 552 with half parallax; an empty list adds
    // nothing.
    addRow (back, 5, 40.0f, 128.0f, PropLayer::mid, 0.5f, true);
    addRow (landmarks, 6, 46.0f, 218.0f, PropLayer::ground, 1.0f, true);
    addRow (details, 8, 150.0f, 164.0f, PropLayer::ground, 1.0f, false);

    AmbientEmitter motes;
    motes.kind = 1;
    motes.colour = 0;
    motes.x = 0.0f;
    motes.y = 40.0f;
    motes.width = attract::routeLength;
    motes.height = 120.0f;
    motes.intensity = 2.0f;
    motes.phase = 0.0f;
    w.emitters.push_back (motes);

    return w;
}

// Keeps the kit and the atlas once each has arrived, so a later call only asks for what is still
// missing; it answers false until both are there.
bool GameWorldView::buildAttract()
{
    auto& assets = model.getWorldAssets();

    if (attractKit == nullptr)
        attractKit = assets.getKit (1);

    if (attractAtlas.isNull())
        attractAtlas = assets.getAtlas (1);

    if (attractKit == nullptr || attractAtlas.isNull())
        return false;

    // The world is made once, and the renderer is prepared with it before attractBuilt stops later
    // ticks from rebuilding.
    attractWorld = std::make_shared<const world::PreparedWorld> (makeAttractWorld (*attractKit));
    attractRenderer.prepare (*attractWorld, *attractKit, attractAtlas);
    attractBuilt = true;
    return true;
}

void GameWorldView::tickAttract (double nowMs)
{
    // Until kit 1's atlas has arrived nothing is drawn, and the last picture stays.
    if (! attractBuilt && ! buildAttract())
        return;

    // Time since startMs drives the pose, the blink and the render.
    const double seconds = (nowMs - startMs) / 1000.0;
    attract::pose (attractScene, *attractKit, seconds);

    world::RenderOptions options;
    options.applyCrt = false;
    options.still = still;
    options.crtLevel = crtLevel;
    // The darkest sky is looked up again on every frame, from the kit.
    options.skyVariant = attract::darkestSky (*attractKit);
    attractRenderer.render (frame, attractScene, *attractWorld, *attractKit, attractAtlas, seconds, options);

    {
        // The pixel access stays inside this block, so it has ended before drawStatus draws on the
        // same image.
        const juce::Image::BitmapData bits (frame, juce::Image::BitmapData::readWrite);
        const auto picture = world::pixelViewOf (bits);
        attract::dim (picture);
        attract::drawTitle (picture, "PLINKTON");
    }

    attract::drawStatus (frame, model.getCurrentPrint() != nullptr, seconds);
    finishFrame();
    // Set only once a frame has really been drawn; ticks that return early leave it as it was.
    attractShown = true;
}
} // namespace plinkton
