/*
 * Draws three layers of a frame: the collectibles, the scene's effects and the ambient particles
 * of the world's emitters. Each entry point walks its list and hands every object to
 * forEachWorldCopy, so it is drawn at each horizontal repeat of the looping world within a margin
 * of the view. Effects dispatch on their kind to the private drawers below, which take a progress
 * clamped to [0, 1] and fade with it. Randomness is hashed, not stored: burst sparks come from the
 * effect id and spark index, ambient motes from the frame's seed words and the emitter kind.
 */
#include "world/scene/FrameDetail.h"

#include "world/level/WorldRng.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plinkton::world::detail
{
namespace
{
constexpr uint32_t white = 0xffffffffu;
// Alphas of an incoming note's trailing pieces, nearest first: piece i uses entry i - 1.
constexpr int chunkTrailAlpha[] = { 154, 90, 46 };

// The colours of the effects, fixed for one frame.
struct EffectPalette
{
    uint32_t accent = 0;
    uint32_t brightest = 0;
    uint32_t white = 0xffffffffu;
    uint32_t cream = 0xffffeca0u;
    uint32_t harmony = 0xff6cc4ffu;
    uint32_t bass = 0xffa84c28u;
    uint32_t drums = 0xffacacb4u;
};

int rint (double v) noexcept { return pixelOf (static_cast<float> (v)); }

// Clamps a fade factor to 0..256, the range scaled treats as nothing to full strength.
int fade (int a) noexcept { return std::clamp (a, 0, 256); }

// The red, green and blue of a colour times k / 256, each at most its alpha, which is kept.
uint32_t shaded (uint32_t colour, uint32_t k) noexcept
{
    // Alpha stays and each channel is capped at it, so the premultiplied rule holds; e.g. red 200
    // with k 120 gives 200 * 120 >> 8 = 93.
    const uint32_t a = alphaOf (colour);
    return packArgb (a, std::min ((redOf (colour) * k) >> 8, a), std::min ((greenOf (colour) * k) >> 8, a),
                     std::min ((blueOf (colour) * k) >> 8, a));
}

// Size 1 is a single blended pixel; larger puffs are size-by-size squares from (x - 1, y - 1), and
// a size-3 puff has its top corners plotted again with every byte, alpha included, halved by the
// shift and mask.
void drawPuff (const PixelView& view, int x, int y, int size, uint32_t colour) noexcept
{
    if (size <= 1)
    {
        plot (view, x, y, colour);
        return;
    }

    fillRect (view, x - 1, y - 1, size, size, colour);

    if (size == 3)
    {
        const uint32_t half = (colour >> 1) & 0x7F7F7F7Fu;
        plot (view, x - 1, y - 1, half);
        plot (view, x + 1, y - 1, half);
    }
}

// Six dots at 60-degree steps on radius 9q + 2 and six more at half that radius between them,
// fading linearly; e.g. progress 0.5 gives radius 6.5 and strength 128 of 256.
void drawCoinBurst (const PixelView& view, int x, int y, float progress, uint32_t colour) noexcept
{
    const float q = std::clamp (progress, 0.0f, 1.0f);
    const uint32_t c = scaled (colour, fade (256 - rint (256.0f * q)));
    const float r = 9.0f * q + 2.0f;

    for (int i = 0; i < 6; ++i)
    {
        const float theta = static_cast<float> (i) * 1.0471976f;
        plot (view, x + rint (r * std::cos (theta)), y + rint (r * std::sin (theta)), c);
        const float between = theta + 0.5235988f;
        plot (view, x + rint (0.5f * r * std::cos (between)), y + rint (0.5f * r * std::sin (between)), c);
    }
}

struct Box
{
    int x, y, w, h;
    bool detail;
};

// Kind 2 is the gem, kind 1 the square, any other kind the round shape; a nonzero blink swaps in
// the turning gem, or for both other kinds the shared edge-on shape. Boxes are filled in array
// order.
void drawCollectibleBody (const PixelView& view, int x, int y, int kind, int blink, uint32_t fill,
                          uint32_t detailColour) noexcept
{
    static constexpr Box edgeOn[] = { { -1, -3, 3, 7, false }, { 0, -2, 1, 5, true } };
    static constexpr Box square[] = { { -3, -3, 7, 7, false }, { 2, -2, 1, 5, true }, { -2, 2, 5, 1, true },
                                      { -1, -1, 3, 3, true } };
    static constexpr Box round[] = { { -1, -3, 3, 1, false }, { -2, -2, 5, 1, false }, { -3, -1, 7, 3, false },
                                     { -2, 2, 5, 1, false },  { -1, 3, 3, 1, false },   { 2, -1, 1, 3, true },
                                     { 1, 2, 2, 1, true },    { 0, 0, 1, 2, true } };
    static constexpr Box gemTurning[] = { { 0, -4, 1, 1, false }, { 0, -3, 1, 1, false }, { -1, -2, 2, 1, false },
                                          { -1, -1, 3, 1, false }, { -2, 0, 4, 1, true },  { -1, 1, 3, 1, true },
                                          { -1, 2, 2, 1, true },   { 0, 3, 1, 1, true },   { 0, 4, 1, 1, true } };
    static constexpr Box gem[] = { { 0, -4, 1, 1, false }, { -1, -3, 3, 1, false }, { -2, -2, 5, 1, false },
                                   { -3, -1, 7, 1, false }, { -4, 0, 9, 1, true },   { -3, 1, 7, 1, true },
                                   { -2, 2, 5, 1, true },  { -1, 3, 3, 1, true },   { 0, 4, 1, 1, true },
                                   { -1, 0, 3, 1, false } };

    const auto draw = [&] (const auto& boxes)
    {
        for (const Box& b : boxes)
            fillRect (view, x + b.x, y + b.y, b.w, b.h, b.detail ? detailColour : fill);
    };

    if (kind == 2)
        blink != 0 ? draw (gemTurning) : draw (gem);
    else if (blink != 0)
        draw (edgeOn);
    else
        kind == 1 ? draw (square) : draw (round);
}

// Lanes 1 to 3 have fixed colours; any other lane lifts each accent byte, alpha included, 72/256
// of the way to 255, e.g. 100 becomes 100 + (155 * 72 >> 8) = 143 while an alpha of 255 stays 255.
uint32_t laneColour (const EffectPalette& palette, uint8_t lane) noexcept
{
    switch (lane)
    {
        case 1: return palette.harmony;
        case 2: return palette.bass;
        case 3: return palette.drums;
        default: break;
    }

    const auto lift = [&] (int shift)
    {
        const uint32_t a = (palette.accent >> shift) & 0xFFu;
        return (a + (((255u - a) * 72u) >> 8)) << shift;
    };
    return lift (24) | lift (16) | lift (8) | lift (0);
}

// Every pixel of the disc of radius r around (x, y) inside the view gets the colour where `keep`
// holds for its offset.
template <typename Keep>
void disc (const PixelView& view, int x, int y, int r, uint32_t colour, Keep&& keep)
{
    // Opaque colours overwrite the pixel; others are blended over it.
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy <= r * r && x + dx >= 0 && y + dy >= 0 && x + dx < view.width && y + dy < view.height
                && keep (dx, dy))
            {
                uint32_t& pixel = view.at (x + dx, y + dy);
                pixel = alphaOf (colour) == 255 ? colour : sourceOver (colour, pixel);
            }
}

void drawIncomingNote (const PixelView& view, const EffectInstance& e, int x, int y, float c, uint32_t lane) noexcept
{
    // Side s is the effect size clamped to 4..11, or 6 when unset. The trail sits behind the
    // direction of travel, stepping left by g from the left edge when dirX > 0, else right from
    // the right edge, drawn farthest first; e.g. s 8 gives pieces 15, 10 and 5 px out with sides
    // 2, 4, 6 and alphas 46, 90, 154.
    const int s = e.size > 0.0f ? std::clamp (rint (e.size), 4, 11) : 6;
    const int half = s >> 1, left = x - half, top = y - half;
    const int pieces = s >= 7 ? 3 : 2;
    const int g = s < 6 ? 4 : s < 9 ? 5 : 6;
    const int edge = e.dirX > 0.0f ? left : left + s - 1;
    const int step = e.dirX > 0.0f ? -g : g;

    for (int i = pieces; i >= 1; --i)
    {
        const int q = std::max (1, s - 2 * i);
        const int centre = edge + i * step;
        fillRect (view, centre - (q >> 1), y - (q >> 1), q, q, scaled (lane, chunkTrailAlpha[i - 1]));
    }

    // The body: a rim darkened to 120 of 256, the lane colour inside and a white sparkle at the
    // top left, 2 px square from s 6 up.
    fillRect (view, left, top, s, s, shaded (lane, 120));
    fillRect (view, left + 1, top + 1, s - 2, s - 2, lane);
    const int sparkle = s >= 6 ? 2 : 1;
    fillRect (view, left + 1, top + 1, sparkle, sparkle, white);

    if (c > 0.85f)
    {
        // Past c 0.85 a white frame one pixel outside the note grows from strength 128 to 256 at c
        // 1; e.g. c 0.925 gives 64 + 128 = 192.
        const int b = std::min (256, std::max (-128, rint ((c - 0.85f) / (1.0f - 0.85f) * 128.0f)) + 128);
        const uint32_t rim = scaled (white, b);
        fillRect (view, left - 1, top - 1, s + 2, 1, rim);
        fillRect (view, left - 1, top + s, s + 2, 1, rim);
        fillRect (view, left - 1, top, 1, s, rim);
        fillRect (view, left + s, top, 1, s, rim);
    }
}

void drawNoteBurst (const PixelView& view, const EffectInstance& e, int x, int y, float c, uint32_t lane,
                    const EffectPalette& palette) noexcept
{
    // n = 3s sparks clamped to 8..40, plus five cream ones; s 6 gives 18 + 5 = 23. tau = 14c is
    // the elapsed time and fall, 0.025 tau squared, a drop shared by every spark.
    const int s = e.size > 0.0f ? std::clamp (rint (e.size), 4, 11) : 6;
    const int n = std::clamp (rint (3 * s), 8, 40);
    const float tau = 14.0f * c;
    const float fade0 = (1.0f - c) * 256.0f;
    const float speed = 0.15f * static_cast<float> (s) + 0.4f;
    const float fall = 0.025f * tau * tau;

    for (int j = 0; j <= n + 4; ++j)
    {
        // Each spark's hash of the effect id and j splits into four 16-bit fractions in [0, 1) for
        // direction, speed, life and, for the first n, size and colour.
        const uint64_t z = mix64 (uint64_t { e.id } * 131u + golden + static_cast<uint64_t> (j));
        const float r0 = static_cast<float> (z & 0xFFFFu) / 65536.0f;
        const float r1 = static_cast<float> ((z >> 16) & 0xFFFFu) / 65536.0f;
        const float r2 = static_cast<float> ((z >> 32) & 0xFFFFu) / 65536.0f;
        const float r3 = static_cast<float> (z >> 48) / 65536.0f;
        float vx = 0.0f, vy = 0.0f, life = 0.0f;
        int size = 1;
        uint32_t colour = palette.cream;

        if (j < n)
        {
            const float angle = 2.0f * std::numbers::pi_v<float> * r0;
            const float sp = 0.4f + r1 * speed;
            vx = std::cos (angle) * sp, vy = std::sin (angle) * sp - 0.4f;
            life = 8.0f + 12.0f * r2;
            size = r3 >= 0.5f ? 2 : 1;
            // About half the sparks are 2 px, and about an eighth are white instead of the lane
            // colour.
            colour = r3 >= 0.875f ? white : lane;
        }
        else
        {
            // The five extras drift with vx in [-0.4, 1.6), rise with vy in (-1.5, 0] and live 6
            // to 12.
            vx = 2.0f * (r0 - 0.2f), vy = -1.5f * r1;
            life = 6.0f + 6.0f * r2;
        }

        if (tau >= life)
            continue;

        // Strength is the overall fade (1 - c) * 256 times a ramp over the last 6 units of the
        // spark's life.
        const int a = std::min (256, rint (std::clamp ((life - tau) / 6.0f, 0.0f, 1.0f) * fade0));

        if (a <= 0)
            continue;

        const int px = rint (static_cast<float> (x) + vx * tau), py = rint (static_cast<float> (y) + vy * tau + fall);
        fillRect (view, px - (size - 1), py - (size - 1), size, size, scaled (colour, a));
    }
}

void drawEffect (const PixelView& view, const EffectInstance& e, int x, int y, const EffectPalette& palette,
                 const WorldKit& kit, const PixelView& atlas, bool atlasOk) noexcept
{
    // c is the progress with non-finite read as 0; d = 256 - 256c runs from full strength to 0,
    // and v is the strength clamped to [0, 2].
    const float c = std::clamp (finiteOr (e.progress), 0.0f, 1.0f);
    const int d = 256 - rint (256.0f * c);
    const float v = std::clamp (finiteOr (e.strength), 0.0f, 2.0f);

    switch (e.kind)
    {
        case EffectKind::slash:
        {
            // Fifteen points on an arc from -70 to +70 degrees in 10-degree steps, 12 px above the
            // anchor, radius growing from 9 to 13 and mirrored by the sign of dirX; each has an
            // accent pixel one step inward at half the fade.
            const int m = e.dirX >= 0.0f ? 1 : -1;
            const float R = 4.0f * c + 9.0f;
            const uint32_t A = scaled (white, fade (d)), B = scaled (palette.accent, fade (d / 2));

            for (int i = 0; i < 15; ++i)
            {
                const float theta = static_cast<float> (i * 140 / 14 - 70) * std::numbers::pi_v<float> / 180.0f;
                const int px = x + m * rint (R * std::cos (theta)), py = y - 12 + rint (R * std::sin (theta));
                plot (view, px, py, A);
                plot (view, px - m, py, B);
            }
            break;
        }

        case EffectKind::coinBurst: drawCoinBurst (view, x, y, c, palette.accent); break;

        case EffectKind::dust:
        {
            // Three puffs spreading sideways by 3c and rising by 4c, size 2 until halfway and 3
            // after, at three quarters of d.
            const uint32_t colour = scaled (palette.brightest, fade (3 * d / 4));
            const int size = c < 0.5f ? 2 : 3, u = rint (4.0f * c), k = rint (3.0f * c);
            drawPuff (view, x - k - 4, y - u - 1, size, colour);
            drawPuff (view, x, y - u - 2, size, colour);
            drawPuff (view, x + k + 4, y - u - 1, size, colour);
            break;
        }

        case EffectKind::lampGlow:
        {
            // Radius 6 + 2v, so 6 to 10. A pixel is kept when its bayer4 entry is below 16 - 16 d²
            // / R² in integer division, a limit falling from 16 at the centre to 0 at the rim, so
            // the dither thins outward.
            const int R = rint (2.0f * v) + 6;
            const uint32_t colour = scaled (palette.accent, fade (d / 2));

            if (alphaOf (colour) != 0)
                disc (view, x, y, R, colour, [&] (int dx, int dy)
                      {
                          const int threshold = bayer4[static_cast<size_t> (((y + dy) & 3) * 4 + ((x + dx) & 3))];
                          return threshold < 16 - 16 * (dx * dx + dy * dy) / (R * R);
                      });
            break;
        }

        case EffectKind::weapon:
        {
            // The tip goes out along (dirX, dirY) and back: sin(pi c) is 0 at c 0 and 1 and full
            // reach at c 0.5.
            const float s = std::sin (3.1415927f * c);
            const int tipX = x + rint (s * e.dirX), tipY = y + rint (s * e.dirY);

            if (kit.weaponStyle == WeaponStyle::yoyo)
            {
                // The string: a Bresenham line from the hand to the tip.
                const uint32_t string = scaled (white, 160);
                int px = x, py = y;
                const int dx = std::abs (tipX - x), dy = -std::abs (tipY - y);
                const int sx = x < tipX ? 1 : -1, sy = y < tipY ? 1 : -1;
                int err = dx + dy;

                // The 4096-point cap bounds the loop whatever the tip distance.
                for (int points = 0; points < 4096; ++points)
                {
                    plot (view, px, py, string);

                    if (px == tipX && py == tipY)
                        break;

                    const int e2 = 2 * err;

                    if (e2 >= dy)
                        err += dy, px += sx;

                    if (e2 <= dx)
                        err += dx, py += sy;
                }
            }

            // The projectile frame when set, else the weapon frame, blitted with its pivot on the
            // tip; for a leftward dirX the image is flipped and the pivot mirrored to w - 1 - px.
            // Without a frame or a usable atlas a small accent cross is drawn instead.
            const FrameRect* frame = validFrame (kit, kit.projectileFrame >= 0 ? kit.projectileFrame : kit.weaponFrame);

            if (frame != nullptr && atlasOk)
            {
                const bool flip = e.dirX < 0.0f;
                blit (view, atlas, frame->x, frame->y, frame->w, frame->h, tipX - (flip ? frame->w - 1 - frame->px : frame->px),
                      tipY - frame->py, flip, Tint {});
            }
            else
            {
                fillRect (view, tipX - 1, tipY - 1, 3, 3, palette.accent);
                plot (view, tipX, tipY - 2, palette.accent), plot (view, tipX, tipY + 2, palette.accent);
                plot (view, tipX - 2, tipY, palette.accent), plot (view, tipX + 2, tipY, palette.accent);
            }
            break;
        }

        case EffectKind::landingPuff:
        {
            const uint32_t colour = scaled (palette.brightest, fade (d));
            // Two puffs moving out from 3 to 9 px either side and rising 1 to 3 px, dropping from
            // size 3 to 2 at c 0.4.
            const int size = c < 0.4f ? 3 : 2, k = rint (6.0f * c) + 3, row = y - rint (2.0f * c) - 1;
            drawPuff (view, x - k, row, size, colour);
            drawPuff (view, x + k, row, size, colour);
            break;
        }

        case EffectKind::incomingNote: drawIncomingNote (view, e, x, y, c, laneColour (palette, e.lane)); break;

        case EffectKind::noteRing:
        {
            // Ten dots 36 degrees apart on radius (19.6c + 1.5)k, k being size / 8 clamped to
            // 0.5..2, or 1 when unset; e.g. c 0.5 and k 1 give 11.3. White 2 px dots for the first
            // third, then 1 px in the lane colour; the ring turns by 0.31 rad on odd steps of 14c.
            const uint32_t colour = scaled (c < 1.0f / 3.0f ? white : laneColour (palette, e.lane), fade (d));
            const float k = e.size > 0.0f ? std::clamp (e.size / 8.0f, 0.5f, 2.0f) : 1.0f;
            const float R = (14.0f * c * 1.4f + 1.5f) * k;
            const float phi = (static_cast<int> (std::floor (14.0f * c)) & 1) != 0 ? 0.31f : 0.0f;
            const int e2 = c < 1.0f / 3.0f ? 2 : 1;

            for (int i = 0; i < 10; ++i)
            {
                const float theta = phi + static_cast<float> (i) * 0.6283185f;
                fillRect (view, x - (e2 - 1) + rint (R * std::cos (theta)), y - (e2 - 1) + rint (R * std::sin (theta)), e2, e2,
                          colour);
            }

            // While c < 0.2 a white core of radius at least 2 fades from 0.7 toward 0.1 of full
            // strength.
            if (c < 0.2f)
            {
                const int a = fade (rint (std::min (1.0f, 0.7f - 3.0f * c) * 256.0f));
                disc (view, x, y, std::max (2, rint (3.0f * k)), scaled (white, a), [] (int, int) { return true; });
            }
            break;
        }

        case EffectKind::noteBurst: drawNoteBurst (view, e, x, y, c, laneColour (palette, e.lane), palette); break;
    }
}
} // namespace

void drawCollectibles (const FrameContext& f) noexcept
{
    // Blink flips six times a second from the frame time and stays 0 when still; the outline is
    // the darkest colour at 100 of 256, the detail an opaque shade of the accent.
    const int blink = f.options.still ? 0 : static_cast<int> (static_cast<int64_t> (std::floor (f.time * 6.0)) & 1);
    const uint32_t coin = f.colours.accent;
    const uint32_t coinShade = makeOpaque (shaded (coin, 180));
    const uint32_t outline = shaded (f.colours.darkest, 100);
    const auto& coins = f.world.collectibles;

    for (size_t i = 0; i < coins.size(); ++i)
    {
        const Collectible& c = coins[i];
        // Scene states match the world's collectibles by index; a collectible without one uses the
        // default state.
        const CollectibleState state = i < f.scene.collectibles.size() ? f.scene.collectibles[i] : CollectibleState {};

        if (! std::isfinite (c.x) || ! std::isfinite (c.y))
            continue;

        // A collected one shows only its burst, over 0.75 beats, then nothing; a negative
        // beatsSince starts the burst at 0.
        if (state.collected)
        {
            const float p = state.beatsSince >= 0.0f ? state.beatsSince / 0.75f : 0.0f;

            if (p < 1.0f)
                forEachWorldCopy (f, c.x, -12, f.view.width + 12,
                                  [&] (int x) { drawCoinBurst (f.view, x, pixelOf (c.y), p, coin); });

            continue;
        }

        const int cy = pixelOf (c.y + (f.options.still || ! std::isfinite (state.bob) ? 0.0f : state.bob));
        forEachWorldCopy (f, c.x, -6, f.view.width + 5, [&] (int x)
                          {
                              // Four copies shifted a pixel each way lay the outline before the
                              // body goes on top.
                              drawCollectibleBody (f.view, x - 1, cy, c.kind, blink, outline, outline);
                              drawCollectibleBody (f.view, x + 1, cy, c.kind, blink, outline, outline);
                              drawCollectibleBody (f.view, x, cy - 1, c.kind, blink, outline, outline);
                              drawCollectibleBody (f.view, x, cy + 1, c.kind, blink, outline, outline);
                              drawCollectibleBody (f.view, x, cy, c.kind, blink, coin, coinShade);
                              const auto glint = [&] (int gx, int gy)
                              {
                                  if (gx >= 0 && gy >= 0 && gx < f.view.width && gy < f.view.height)
                                      f.view.at (gx, gy) = 0xfffffff0u;
                              };

                              if (c.kind == 2)
                                  glint (x, cy - 3);
                              else if (blink == 1)
                                  glint (x - 1, cy - 2);
                              else
                                  glint (x - 2, cy - 2), glint (x - 1, cy - 2);
                          });
    }
}

void drawEffects (const FrameContext& f) noexcept
{
    // Only accent and brightest come from the frame; the other palette colours keep their
    // defaults.
    const EffectPalette palette { f.colours.accent, f.colours.brightest };

    for (const EffectInstance& e : f.scene.effects)
    {
        if ((e.kind == EffectKind::lampGlow && f.options.crtLevel <= 0) || ! std::isfinite (e.x) || ! std::isfinite (e.y))
            continue;

        const bool note = e.kind == EffectKind::incomingNote || e.kind == EffectKind::noteRing
                       || e.kind == EffectKind::noteBurst;
        // Note effects get a 48 px margin, others 24 px plus the reach |dirX|, so copies just off
        // screen can still draw into view.
        const int margin = note ? 48 : pixelOf (std::abs (finiteOr (e.dirX))) + 24;
        const int y = pixelOf (e.y);
        forEachWorldCopy (f, e.x, -margin, f.view.width + margin,
                          [&] (int x) { drawEffect (f.view, e, x, y, palette, f.kit, f.atlas, f.atlasOk); });
    }
}

void drawParticles (const FrameContext& f) noexcept
{
    // One budget covers all emitters in order: 48 motes at crtLevel 1, 96 otherwise.
    int budget = f.options.crtLevel == 1 ? 48 : 96;
    const uint32_t mote = scaled (f.colours.brightest, 150);

    for (const AmbientEmitter& emitter : f.world.emitters)
    {
        if (budget <= 0)
            return;

        const uint8_t style = emitter.colour;
        // T is the cycle length of the style; the count is intensity times T clamped to 1..24,
        // e.g. style 1 with intensity 4 gives 6.
        const float T = style == 1 ? 1.5f : style == 2 ? 0.8f : style == 3 ? 1.2f : style == 4 ? 4.0f : 6.0f;
        const int n = std::clamp (pixelOf (std::max (0.0f, finiteOr (emitter.intensity)) * T), 1, 24);
        const float ex = finiteOr (emitter.x), ey = finiteOr (emitter.y);
        const float w = std::max (finiteOr (emitter.width), 0.0f), h = std::max (finiteOr (emitter.height), 0.0f);

        for (int j = 0; j < n && budget > 0; ++j)
        {
            const uint64_t q = static_cast<uint64_t> (static_cast<uint32_t> (emitter.kind)) * 64u + static_cast<uint64_t> (j);
            // Each mote's generator is seeded from the frame's seed words mixed with emitter kind
            // times 64 plus j.
            Rng rng = Rng::fromWords (f.seedA ^ mix64 (q * golden + 0x9DB99E3BBBD28FE9ull),
                                      f.seedB ^ mix64 (q + 0xC37D6E4ACEB75932ull) ^ 0xD6E4ED70AAB0D697ull);
            const auto o0 = static_cast<float> (rng.nextDouble()), o1 = static_cast<float> (rng.nextDouble());
            const auto o2 = static_cast<float> (rng.nextDouble()), o3 = static_cast<float> (rng.nextDouble());
            // o0 staggers the motes within the cycle; fr in [0, 1) is the point in the current
            // cycle, and the start lies at (o1, o2) across the emitter's box.
            const float cycle = o0 + (f.t + finiteOr (emitter.phase)) / T;
            const float fr = cycle - std::floor (cycle);
            const float px = ex + o1 * w, py = ey + o2 * h;
            const float twoPi = 2.0f * std::numbers::pi_v<float>;
            float x = px, y = py;
            int size = 1;
            uint32_t colour = 0;

            switch (style)
            {
                case 1:
                    // Style 1 shows only in the first 35% of its cycle, at size 2 between 0.1 and
                    // 0.25.
                    if (fr >= 0.35f)
                        continue;

                    size = fr > 0.1f && fr < 0.25f ? 2 : 1, colour = f.colours.accent;
                    break;

                case 2:
                {
                    // Style 2 rises ever faster, sways by up to 4 px and fades from 256 to 56 of a
                    // fixed premultiplied colour.
                    x = px + 8.0f * fr * (o3 - 0.5f), y = py - 6.0f * fr - 20.0f * fr * fr;
                    const auto e = static_cast<uint32_t> (fade (256 - pixelOf (200.0f * fr)));
                    colour = packArgb ((e * 255u) >> 8, (e * 255u) >> 8, (e * 236u) >> 8, (e * 160u) >> 8);
                    break;
                }

                case 3:
                    // Style 3 falls from the box top on a squared curve over at least 8 px, hidden
                    // for the first 5% of the cycle.
                    if (fr <= 0.05f)
                        continue;

                    y = ey + fr * fr * std::max (h, 8.0f), colour = 0xffb0e0ffu;
                    break;

                case 4:
                    // Style 4 drifts sideways up to 0.4 of the width with a three-wave sine sway
                    // while falling through the box.
                    x = px + 0.4f * w * fr + 4.0f * std::sin (twoPi * (3.0f * fr + o3));
                    y = ey + fr * std::max (h, 8.0f), size = 2, colour = f.colours.median;
                    break;

                default:
                {
                    // The default style takes a fifth offset, drifts right and up, then wraps back
                    // into the box with fmod; the added 8w and 8h keep fmod's argument positive.
                    const auto o4 = static_cast<float> (rng.nextDouble());
                    x = px + 0.5f * std::max (w, 24.0f) * fr * (o4 + 0.5f) + 3.0f * std::sin (twoPi * (2.0f * fr + o3));
                    y = py - 0.3f * fr * std::max (h, 8.0f);

                    if (w > 1.0f)
                        x = std::fmod (x - ex + 8.0f * w, w) + ex;

                    if (h > 1.0f)
                        y = std::fmod (y - ey + 8.0f * h, h) + ey;

                    colour = mote;
                    break;
                }
            }

            const int row = pixelOf (y);
            // Every mote that gets here spends one unit of budget, whether or not a copy lands on
            // screen.
            forEachWorldCopy (f, x, -size, f.view.width, [&] (int sx) { drawPuff (f.view, sx, row, size, colour); });
            --budget;
        }
    }
}
} // namespace plinkton::world::detail
