/*
 * Turns an animation frame name such as "run_3" into a ChipPose and paints the hooded figure from
 * that pose with a Painter and a Swatch at a pivot point. chipPoseForFrame picks the pose from the
 * name's prefix and the number that frameNumber reads after its last underscore. drawChip then
 * derives a tunic row and a shoulder row from the pivot, bob and squat, and draws in order: legs,
 * tunic and scarf, both arms, the hood, and finally the weapon at the point handPoint gives. Each
 * later fill paints over the earlier ones, so the weapon always ends up on top.
 */
#include "world/kit/SpritePainting.h"

#include "world/kit/UnicodeClasses.h"

#include <algorithm>
#include <limits>

namespace plinkton::world
{
namespace
{
    // Where the front hand is, for the front arm's code.
    juce::Point<int> handPoint (const ChipPose& pose, int pivotX, int shoulder)
    {
        // Code 1 is the arm held straight forward, and the hand sits at the end of its 7-pixel
        // bar. Code 2 is the raised arm, with the hand at its top row. Every other code puts the
        // hand 7 rows below the shoulder, in the middle column of the 3-wide arm.
        if (pose.frontArm == 1)
            return { pivotX + 14, shoulder + 3 };

        if (pose.frontArm == 2)
            return { pivotX + 8, shoulder - 7 };

        return { pivotX + 8, shoulder + 7 };
    }

    void drawLegs (const Painter& p, const Swatch& swatch, const ChipPose& pose, int pivotX, int pivotY, int body)
    {
        if (pose.seated)
        {
            p.fill (pivotX - 4, pivotY - 2, 12, 3, swatch[6]);
            p.fill (pivotX + 6, pivotY - 3, 3, 4, swatch[3]);
        }
        else if (pose.tuck)
        {
            // The boots stay on the ground, wider apart than the tucked legs.
            p.fill (pivotX - 4, body + 1, 4, 3, swatch[6]);
            // The boots go in the rows just below the tunic, and the feet go at the pivot row.
            p.fill (pivotX + 2, body + 1, 4, 3, swatch[6]);
            p.fill (pivotX - 5, pivotY - 1, 4, 2, swatch[3]);
            p.fill (pivotX + 3, pivotY - 1, 4, 2, swatch[3]);
        }
        else
        {
            // A stride raises the back foot by one pixel. For example, with pivotY 100 and no bob
            // or squat, body is 94, the legs fill rows 95 to 100, and the boots fill rows 99 and
            // 100. A stride of 4 puts the back leg at pivotX-9 and the front leg at pivotX+5.
            const int lift = pose.stride != 0 ? 1 : 0;
            const int backX = pivotX - 5 - pose.stride;
            const int frontX = pivotX + 1 + pose.stride;
            p.fill (backX, body + 1, 4, pivotY - lift - body, swatch[6]);
            p.fill (frontX, body + 1, 4, pivotY - body, swatch[6]);
            p.fill (backX, pivotY - 1 - lift, 4, 2, swatch[3]);
            p.fill (frontX, pivotY - 1, 5, 2, swatch[3]); // the front toe points forward
        }
    }

    void drawArm (const Painter& p, juce::Colour colour, int code, int x, int shoulder)
    {
        switch (code)
        {
            case 2:  p.fill (x, shoulder - 7, 3, 8, colour); break;
            case 1:  p.fill (x, shoulder + 2, 7, 3, colour); break;
            case -1: p.fill (x, shoulder + 1, 3, 8, colour); break;
            default: p.fill (x, shoulder, 3, 7, colour); break;
        }
    }

    // A tall pointed hood that leans back towards its tip, with its hem, visor and eyes.
    void drawHead (const Painter& p, const Swatch& swatch, int cx, int body)
    {
        // The hood is 16 rows from body-26 down to body-11. Its half width grows as 1 + min(9,
        // 10i/11), so it is 1 at the tip and 10 from row 11 onward, which matches the 20-wide hem.
        // The top rows are shifted left by (11-i)/4: by 2 for rows 0 to 3, by 1 for rows 4 to 7,
        // and by 0 from row 8.
        for (int i = 0; i < 16; ++i)
        {
            const int half = 1 + std::min (9, (10 * i) / 11);
            const int shift = i < 11 ? (11 - i) / 4 : 0;
            p.fill (cx - shift - half, body - 26 + i, 2 * half, 1, swatch[0]);
        }

        p.fill (cx - 10, body - 12, 20, 2, swatch[1]); // hem
        p.fill (cx - 1, body - 26, 2, 1, swatch[1]);   // tip
        p.outline (cx - 5, body - 20, 11, 9, swatch[1]);
        p.fill (cx - 4, body - 19, 9, 7, swatch[Swatch::ink]);
        p.fill (cx - 3, body - 17, 2, 2, swatch[Swatch::light]);
        p.fill (cx + 1, body - 17, 2, 2, swatch[Swatch::light]);
    }

    void drawThrowingDisc (const Painter& p, const Swatch& swatch, int phase, juce::Point<int> hand)
    {
        auto centre = hand + juce::Point<int> (1, 0);

        // Phase 3 throws the disc 9 pixels forward, and phase 2 lifts it 8 pixels above the hand.
        // The two nested discs give it a rim.
        if (phase == 3)
            centre.x += 9; // thrown
        else if (phase == 2)
            centre.y -= 8;

        p.disc (centre.x, centre.y, 4, swatch[7]);
        p.disc (centre.x, centre.y, 2, swatch[5]);
    }

    void drawYoyo (const Painter& p, const Swatch& swatch, int phase, juce::Point<int> hand)
    {
        // The string runs from the hand to the yoyo. Phase 3 flings it 12 pixels straight forward,
        // phase 4 sends it 6 pixels forward and 6 down, and any other phase lets it hang 3 and 3.
        const auto offset = phase == 3 ? juce::Point<int> (12, 0) : phase == 4 ? juce::Point<int> (6, 6) : juce::Point<int> (3, 3);
        const auto end = hand + offset;
        p.line (hand.x, hand.y, end.x, end.y, swatch[5]);
        p.disc (end.x, end.y, 3, swatch[7]);
        p.set (end.x, end.y, swatch[6]);
    }

    // A blade (or the staff) held in the hand, pointing by the weapon phase.
    void drawHeldWeapon (const Painter& p, const Swatch& swatch, WeaponStyle style, int phase, juce::Point<int> hand)
    {
        const int length = style == WeaponStyle::staff ? 20 : style == WeaponStyle::heavy ? 10 : 12;
        const int hx = hand.x;
        const int hy = hand.y;
        juce::Point<int> end;

        // Phase 1 points straight up, phase 2 up and forward, and phase 3 straight forward. Any
        // other phase points down and forward; for example, a 12-long blade ends at (hx+8, hy+6).
        switch (phase)
        {
            case 1:  end = { hx, hy - length }; break;
            case 2:  end = { hx + length / 2, hy - length }; break;
            case 3:  end = { hx + length, hy }; break;
            default: end = { hx + (2 * length) / 3, hy + length / 2 }; break;
        }

        p.line (hx, hy, end.x, end.y, swatch[7]);

        // Blades are two pixels thick; the staff stays thin.
        if (style != WeaponStyle::staff)
            p.line (hx, hy - 1, end.x, end.y - 1, swatch[7]);

        p.fill (hx - 1, hy - 1, 3, 3, swatch[3]); // the hand

        if (style == WeaponStyle::heavy)
            p.fill (end.x - 2, end.y - 2, 5, 4, swatch[6]);

        // A strike leaves a quarter ring above and in front of the hand; a thrust does not swing.
        if (phase == 3 && style != WeaponStyle::thrust)
        {
            // Only pixels whose squared distance from the hand lies between (length+1)² and
            // (length+3)² are set. For a 12-long blade that is 169 to 225, a ring 13 to 15 pixels
            // out.
            const int inner = (length + 1) * (length + 1);
            const int outer = (length + 3) * (length + 3);

            for (int dy = -(length + 3); dy <= 0; ++dy)
                for (int dx = 0; dx <= length + 3; ++dx)
                    if (const int d2 = dx * dx + dy * dy; d2 >= inner && d2 <= outer)
                        p.set (hx + dx, hy + dy, swatch[5]);
        }
    }
} // namespace

// The number is read from after the last underscore, or from the whole name if there is none.
// Leading white space and one sign are allowed, and reading stops at the first non-digit, so
// "run_3a" gives 3 and "idle" gives 0. The running value is capped at INT_MAX+1 so the 64-bit sum
// cannot overflow, and that cap lets "-2147483648" come out exactly. After that, the result is
// clamped to the int range.
int frameNumber (const juce::String& frameName)
{
    const int underscore = frameName.lastIndexOfChar ('_');
    const auto text = underscore >= 0 ? frameName.substring (underscore + 1) : frameName;
    auto p = text.getCharPointer();

    while (unicode::isWhiteSpace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    int64_t value = 0;

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        value = std::min<int64_t> (value * 10 + (*p - '0'), int64_t (std::numeric_limits<int>::max()) + 1);

    value = negative ? -value : value;
    return static_cast<int> (std::clamp<int64_t> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

ChipPose chipPoseForFrame (const juce::String& name)
{
    const int n = frameNumber (name);

    // Prefixes are tested in this order with startsWith. A name that matches none of them gets a
    // default-constructed pose.
    if (name.startsWith ("idle"))
    {
        // A slow breath: down a pixel on the middle frames, the weapon arm drooping on the last.
        ChipPose pose { .weaponPhase = 1 };
        pose.bob = (n == 2 || n == 3) ? 1 : 0;
        pose.frontArm = n == 5 ? -1 : 0;
        return pose;
    }

    if (name.startsWith ("run"))
    {
        static constexpr int strides[] = { 4, 2, -2, -4, -2, 2 };
        static constexpr int arms[] = { 1, 0, -1, -1, 0, 1 };
        // Only the table index is clamped, so an out-of-range frame repeats the first or last
        // stride. The bob still comes from the raw number; for example, "run_3" gives stride -4,
        // front arm -1 and back arm 1.
        const auto k = static_cast<size_t> (std::clamp (n, 0, 5));
        return { .bob = (n == 1 || n == 4) ? -1 : 0, .stride = strides[k], .frontArm = arms[k], .backArm = -arms[k], .weaponPhase = 1 };
    }

    if (name.startsWith ("jump"))
    {
        // Numbers past 4, and negative numbers, fall through to the landing pose.
        switch (n)
        {
            case 0:  return { .squat = 4, .frontArm = -1, .backArm = -1, .weaponPhase = 1 };
            case 1:  return { .tuck = true, .frontArm = 2, .backArm = 1, .weaponPhase = 2 };
            case 2:  return { .tuck = true, .frontArm = 2, .backArm = 2, .weaponPhase = 2 };
            case 3:  return { .stride = 3, .frontArm = 2, .backArm = 2, .weaponPhase = 2 };
            case 4:  return { .frontArm = 2, .backArm = -1, .weaponPhase = 1 };
            default: return { .squat = 3, .frontArm = -1, .backArm = -1, .weaponPhase = 1 }; // landing
        }
    }

    if (name.startsWith ("attack"))
    {
        switch (n)
        {
            case 0:  return { .frontArm = 2, .weaponPhase = 2 };
            case 1:  return { .lean = 1, .frontArm = 2, .weaponPhase = 2 };
            case 2:  return { .lean = 2, .stride = 3, .frontArm = 1, .weaponPhase = 3 };
            case 3:  return { .lean = 1, .stride = 3, .frontArm = 1, .weaponPhase = 4 };
            default: return { .weaponPhase = 1 }; // recovered
        }
    }

    if (name.startsWith ("crouch"))
        return { .squat = 6, .frontArm = -1, .backArm = -1, .weaponPhase = 1 };

    if (name.startsWith ("skid"))
        return { .lean = -3, .stride = 5, .frontArm = 1, .backArm = 1, .weaponPhase = 1 };

    if (name.startsWith ("reach"))
        return { .bob = -2, .frontArm = 2, .backArm = -1 };

    if (name.startsWith ("victory"))
        return { .bob = -1, .frontArm = 2, .backArm = 2, .weaponPhase = 2 };

    if (name.startsWith ("rest"))
        return { .squat = 4, .seated = true, .frontArm = -1, .backArm = -1 };

    return {};
}

void drawChip (Painter& p, const Swatch& swatch, WeaponStyle style, const ChipPose& pose, int pivotX, int pivotY)
{
    // Bob and squat push the whole body down while the feet stay on pivotY. For example, pivotY
    // 100 with "idle_2" (bob 1) gives body 95 and shoulder 87.
    const int body = pivotY + pose.bob + pose.squat - 6; // lowest row of the tunic
    const int shoulder = body - 8;

    drawLegs (p, swatch, pose, pivotX, pivotY, body);

    p.fill (pivotX - 7, body - 9, 14, 10, swatch[3]);  // tunic
    p.fill (pivotX - 8, body - 10, 16, 2, swatch[2]);  // scarf
    p.fill (pivotX - 10, body - 9, 3, 1, swatch[2]);   // its tail

    drawArm (p, swatch[0], pose.backArm, pivotX - 10, shoulder);
    drawArm (p, swatch[0], pose.frontArm, pivotX + 7, shoulder);

    // Lean moves only the hood, not the tunic or the arms.
    drawHead (p, swatch, pivotX + pose.lean, body);

    if (pose.weaponPhase == 0)
        return;

    // The hand point is derived from the front-arm code.
    const auto hand = handPoint (pose, pivotX, shoulder);

    switch (style)
    {
        case WeaponStyle::throw_return: drawThrowingDisc (p, swatch, pose.weaponPhase, hand); break;
        case WeaponStyle::yoyo:         drawYoyo (p, swatch, pose.weaponPhase, hand); break;
        case WeaponStyle::sweep:
        case WeaponStyle::thrust:
        case WeaponStyle::heavy:
        case WeaponStyle::staff:        drawHeldWeapon (p, swatch, style, pose.weaponPhase, hand); break;
        // Any style not listed here is drawn as a sweep blade.
        default:                        drawHeldWeapon (p, swatch, WeaponStyle::sweep, pose.weaponPhase, hand); break;
    }
}
} // namespace plinkton::world
