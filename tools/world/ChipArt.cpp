/*
 * Paints Chip's sprite frames for one world. chipPoses lists every named pose in layout order,
 * paintChip draws each one on a 44 by 42 sprite from back to front, and paintChipFrames gathers
 * them with the same pivot, then adds a cropped weapon frame and, for throw_return weapons only, a
 * projectile frame. chipRamps returns twelve ramps whose order matches the 1-based Part values the
 * drawing code uses. chipAnimationSpecs groups frame names into animations, so every name it lists
 * has to match a name that chipPoses produces.
 */
#include "ChipArt.h"

#include "WorldStyles.h"

#include "world/kit/WorldCatalog.h"

#include <algorithm>

namespace plinkton::worldauthor
{
namespace
{
    // Chip's ramps, in the order of `chipRamps`.
    enum Part { skin = 1, hood, trim, tunic, boots, scarf, cape, detail, blade, grip, weaponTrim, ink };

    // Every Chip frame is this size, with the pivot between his feet on the bottom row.
    constexpr int frameWidth = 44, frameHeight = 42, pivotX = 18, feetY = frameHeight - 1;

    // Where the hand ends relative to the shoulder; drawArm holds the offset for each value.
    enum class Arm { down, forward, up, back, out };

    // A default Pose is a standing figure: feet three pixels either side of the pivot, both arms
    // down, and the weapon pointing up-right (directions[1]).
    struct Pose
    {
        int bob = 0;             // body down (positive) or up
        int lean = 0;            // head and body to the right
        // paintChip adds these to pivotX; for a seated pose drawLeg uses only half of the
        // resulting x.
        int frontFoot = 3, backFoot = -3;  // foot centres from the pivot
        // Rows the ankle is raised; drawLeg ignores them when seated.
        int frontLift = 0, backLift = 0;
        // Sinks the body a further 7 rows in paintChip, shortens the cape by 4 rows and bends the
        // legs forward.
        bool seated = false;
        Arm frontArm = Arm::down, backArm = Arm::down;
        // Index into directions, which lists six entries (0 to 5).
        int weapon = 1;          // a direction of `directions`, or -1 for an empty hand
        // Read only by the yoyo shape, which adds it to the string's length.
        int reach = 0;           // how far a yo-yo flies out
        bool eyesClosed = false;
        // Raises the scarf's loose end; cape rows below row 30 also shift left by half of it. A
        // negative value drops the scarf.
        int scarfLift = 0;
    };

    struct Direction
    {
        // Each of dx and dy is -1, 0 or 1, so a Direction is a step to a neighbouring pixel.
        int dx, dy;
    };

    // Up, up-right, right, down-right, up-left, left.
    constexpr Direction directions[] = { { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { -1, -1 }, { -1, 0 } };

    struct Point
    {
        int x, y;
    };

    // `length` pixels along a direction (diagonals shortened so that all reach about as far).
    Point along (Point from, Direction d, int length)
    {
        // Diagonal steps cover both axes, so they are scaled by 0.7. Length 10 gives 7 steps on
        // each axis, about 9.9 pixels in a straight line.
        const int steps = d.dx != 0 && d.dy != 0 ? length * 7 / 10 : length;
        return { from.x + d.dx * steps, from.y + d.dy * steps };
    }

    // Offsets perpendicular to d. For d pointing right (1, 0), an amount of 2 gives (x, y + 2),
    // which is below the line. Negative amounts go to the other side.
    Point across (Point from, Direction d, int amount) { return { from.x - d.dy * amount, from.y + d.dx * amount }; }

    void line (Sprite& s, Point a, Point b, Cell c, int thickness = 1) { drawLine (s, a.x, a.y, b.x, b.y, c, thickness); }

    // The box starts half the size up and left of the centre, so odd sizes centre exactly and even
    // sizes sit half a pixel up-left.
    void disc (Sprite& s, Point centre, int size, Cell c) { fillOval (s, centre.x - size / 2, centre.y - size / 2, size, size, c); }

    // The middle shade of a ramp; eyes and boots use other shades where they need to stand apart.
    Cell base (Part part) { return cell (part, 2); }

    // The weapon held at `hand`, pointing along `d`.
    void drawWeapon (Sprite& s, const WeaponLook& look, Point hand, Direction d, int reach)
    {
        const auto bladeCell = base (blade), gripCell = base (grip), trimCell = base (weaponTrim);
        // The blade starts two pixels beyond the hand, so the grip stays visible between them.
        const auto bladedFrom = along (hand, d, 2);

        switch (look.shape)
        {
            case WeaponShape::leaf_sword:
            case WeaponShape::cutlass:
            case WeaponShape::energy_blade:
            case WeaponShape::machete:
            case WeaponShape::katana:
            case WeaponShape::stepped_blade:
            {
                // A katana is 14 pixels long and every other sword is 12; the tip follows from
                // this.
                const int length = look.shape == WeaponShape::katana ? 14 : 12;
                auto tip = along (hand, d, length);

                // Moves the cutlass tip two pixels to the negative side of the blade (upwards for
                // a blade pointing right), which curves it.
                if (look.shape == WeaponShape::cutlass)
                    tip = across (tip, d, -2);

                // The grip runs from two pixels behind the hand up to the hand.
                line (s, along (hand, d, -2), hand, gripCell);

                if (look.shape == WeaponShape::stepped_blade)
                {
                    // A stepped blade is a row of 2 by 2 boxes every two pixels, from 2 up to the
                    // length: six boxes for length 12.
                    for (int step = 2; step <= length; step += 2)
                        fillBox (s, along (hand, d, step).x - 1, along (hand, d, step).y - 1, 2, 2, bladeCell);
                }
                else
                {
                    // A katana blade is one pixel thick; the other blades are two.
                    line (s, bladedFrom, tip, bladeCell, look.shape == WeaponShape::katana ? 1 : 2);
                }

                // A bulge of size 4 at two thirds of the length, at 8 pixels for length 12.
                if (look.shape == WeaponShape::leaf_sword || look.shape == WeaponShape::machete)
                    disc (s, along (hand, d, length * 2 / 3), 4, bladeCell);

                // A trim-coloured core from three pixels out to one pixel short of the tip.
                if (look.shape == WeaponShape::energy_blade)
                    line (s, along (hand, d, 3), along (tip, d, -1), trimCell);

                // A crossguard five pixels wide, one pixel out from the hand. On the energy blade
                // it takes the grip colour so it stands apart from the trim core.
                line (s, across (along (hand, d, 1), d, -2), across (along (hand, d, 1), d, 2), look.shape == WeaponShape::energy_blade ? gripCell : trimCell);
                return;
            }

            case WeaponShape::axe:
            case WeaponShape::hatchet:
            case WeaponShape::pickaxe:
            case WeaponShape::wrench:
            case WeaponShape::maul:
            case WeaponShape::sickle:
            {
                // Every hafted tool puts its head ten pixels out, with the haft starting two
                // pixels behind the hand. The maul's haft is two pixels thick.
                const auto head = along (hand, d, 10);
                line (s, along (hand, d, -2), head, gripCell, look.shape == WeaponShape::maul ? 2 : 1);

                if (look.shape == WeaponShape::axe || look.shape == WeaponShape::hatchet)
                {
                    const int size = look.shape == WeaponShape::axe ? 7 : 5;
                    // An axe or hatchet head is a disc (7 or 5 wide) set two pixels to the
                    // negative side. The trim line that follows runs along its outer edge.
                    disc (s, across (head, d, -2), size, bladeCell);
                    line (s, across (head, d, -size / 2 - 1), across (along (head, d, 1), d, -size / 2 - 1), trimCell);
                }
                else if (look.shape == WeaponShape::pickaxe)
                {
                    // The pickaxe head is an 11-pixel crossbar, two pixels thick, one pixel behind
                    // the head point. A single trim pixel marks one end.
                    line (s, across (along (head, d, -1), d, -5), across (along (head, d, -1), d, 5), bladeCell, 2);
                    s.set (across (head, d, -6).x, across (head, d, -6).y, base (weaponTrim));
                }
                else if (look.shape == WeaponShape::wrench)
                {
                    disc (s, head, 7, bladeCell);
                    // Cell 0 is what cropped counts as unpainted, so this small disc cuts an
                    // opening into the wrench's jaw.
                    disc (s, along (head, d, 2), 3, 0);
                }
                else if (look.shape == WeaponShape::maul)
                {
                    // The maul head is a 9 by 7 block centred on the head point. The block and its
                    // two trim diagonals use screen axes, so they do not turn with d.
                    fillBox (s, head.x - 4, head.y - 3, 9, 7, bladeCell);
                    line (s, { head.x - 3, head.y + 3 }, { head.x + 1, head.y - 3 }, trimCell, 2);
                    line (s, { head.x + 1, head.y + 3 }, { head.x + 4, head.y - 2 }, trimCell, 1);
                }
                else
                {
                    // The sickle hook bends two pixels past the head and three to the negative
                    // side, then sweeps back to seven pixels across, one pixel behind the head.
                    const auto bend = across (along (head, d, 2), d, -3);
                    line (s, head, bend, bladeCell, 2);
                    line (s, bend, across (along (head, d, -1), d, -7), bladeCell, 2);
                }

                return;
            }

            case WeaponShape::trident:
            case WeaponShape::lance:
            case WeaponShape::pinwheel_staff:
            {
                // Polearms reach twelve pixels out, and the shaft extends six pixels behind the
                // hand.
                const auto end = along (hand, d, 12);
                line (s, along (hand, d, -6), end, gripCell);

                if (look.shape == WeaponShape::trident)
                {
                    // A crossbar six pixels wide, with three tines four pixels long at offsets -3,
                    // 0 and 3.
                    line (s, across (end, d, -3), across (end, d, 3), trimCell);

                    for (const int offset : { -3, 0, 3 })
                        line (s, across (end, d, offset), across (along (end, d, 4), d, offset), bladeCell);
                }
                else if (look.shape == WeaponShape::lance)
                {
                    // Widths 3 down to 0 at 0 to 3 pixels past the end build a narrowing
                    // spearhead; the line after it extends the point to seven pixels.
                    for (int width = 3; width >= 0; --width)
                        line (s, across (along (end, d, 3 - width), d, -width), across (along (end, d, 3 - width), d, width), bladeCell);

                    line (s, along (end, d, 4), along (end, d, 7), bladeCell);

                    // Three trim pixels behind the head, alternating two and three pixels to the
                    // side, for a pennant.
                    for (int i = 0; i < 3; ++i)
                        s.set (across (along (end, d, -2 - i), d, 2 + (i & 1)).x, across (along (end, d, -2 - i), d, 2 + (i & 1)).y, trimCell);
                }
                else
                {
                    // Four 3 by 3 vanes around the end point in screen axes, blade and trim on
                    // opposite diagonals, with a grip-coloured hub.
                    fillBox (s, end.x - 3, end.y - 3, 3, 3, bladeCell);
                    fillBox (s, end.x + 1, end.y + 1, 3, 3, bladeCell);
                    fillBox (s, end.x + 1, end.y - 3, 3, 3, trimCell);
                    fillBox (s, end.x - 3, end.y + 1, 3, 3, trimCell);
                    s.set (end.x, end.y, base (grip));
                }

                return;
            }

            case WeaponShape::sun_disc:
                // An 8-pixel disc with a 4-pixel trim centre, three pixels out from the hand.
                disc (s, along (hand, d, 3), 8, bladeCell);
                disc (s, along (hand, d, 3), 4, trimCell);
                return;

            case WeaponShape::yoyo:
            {
                // The string length follows the pose's reach: 2 + reach pixels, so the attack's
                // reaches 2, 7, 13 and 5 send the toy out and back.
                const auto toy = along (hand, d, 2 + reach);
                line (s, hand, toy, gripCell);
                disc (s, toy, 6, bladeCell);
                disc (s, toy, 2, trimCell);
                return;
            }
        }
    }

    // The hand at the end of an arm from the shoulder; draws the sleeve and the hand.
    Point drawArm (Sprite& s, Point shoulder, Arm arm, Cell sleeve)
    {
        // Every Arm value reassigns this; the initial value only covers the switch.
        Point hand = shoulder;

        switch (arm)
        {
            case Arm::down: hand = { shoulder.x + 1, shoulder.y + 6 }; break;
            case Arm::forward: hand = { shoulder.x + 7, shoulder.y + 2 }; break;
            case Arm::up: hand = { shoulder.x + 7, shoulder.y - 13 }; break;
            case Arm::back: hand = { shoulder.x - 6, shoulder.y + 3 }; break;
            case Arm::out: hand = { shoulder.x + 6, shoulder.y - 3 }; break;
        }

        // A sleeve three pixels thick from shoulder to hand, then a 2 by 2 skin-coloured hand over
        // its end.
        line (s, shoulder, hand, sleeve, 3);
        fillBox (s, hand.x - 1, hand.y - 1, 2, 2, base (skin));
        return hand;
    }

    void drawLeg (Sprite& s, Point hip, int footX, int lift, bool seated)
    {
        // A seated ankle sits forward of the hip by 6 plus half of footX. A standing ankle sits at
        // footX, two rows above the bottom minus the lift. The boot box then spans rows feetY - 2
        // to feetY, so an unlifted boot touches the bottom row.
        const Point ankle = seated ? Point { hip.x + 6 + footX / 2, feetY - 2 } : Point { footX, feetY - 2 - lift };
        line (s, hip, ankle, cell (boots, 1), 3);
        fillBox (s, ankle.x - 2, ankle.y, 5, 3, base (boots));
    }

    // x and y are the top-left of the 10 by 11 tunic box; each detail is drawn inside it.
    void drawDetail (Sprite& s, OutfitStyle::Detail kind, int x, int y)
    {
        const auto c = base (detail);

        switch (kind)
        {
            case OutfitStyle::Detail::none: break;
            case OutfitStyle::Detail::pendant: fillBox (s, x + 4, y + 2, 2, 2, c); break;
            case OutfitStyle::Detail::apron: fillBox (s, x + 2, y + 3, 7, 8, c); break;
            case OutfitStyle::Detail::armour: fillBox (s, x, y, 10, 4, c); fillBox (s, x + 2, y + 4, 6, 2, c); break;
            case OutfitStyle::Detail::sash: drawLine (s, x, y + 1, x + 9, y + 7, c, 2); break;
            case OutfitStyle::Detail::stripes: fillBox (s, x, y + 3, 10, 1, c); fillBox (s, x, y + 7, 10, 1, c); break;
            case OutfitStyle::Detail::harness: fillBox (s, x + 2, y, 1, 6, c); fillBox (s, x + 7, y, 1, 6, c); fillBox (s, x, y + 6, 10, 1, c); break;
            // 2 by 2 squares on rows 0, 2, 4 and 6. Each pair of rows starts at column 0 or 2 and
            // steps by 4, so neighbouring rows interlock as a checkerboard.
            case OutfitStyle::Detail::checker:
                for (int row = 0; row < 8; row += 2)
                    for (int column = (row / 2) % 2 * 2; column < 10; column += 4)
                        fillBox (s, x + column, y + row, 2, 2, c);
                break;
        }
    }

    // Later fills cover earlier ones, so the order sets depth: cape, back arm, scarf tail, back
    // leg, tunic with trim and belt, detail, front leg, a raised front arm, hood and face, scarf
    // collar, any other front arm, weapon. The eyes are drawn after shading and orphan removal, so
    // neither pass touches them.
    Sprite paintChip (const WorldStyle& style, const Pose& pose)
    {
        Sprite s (frameWidth, frameHeight);
        const auto& outfit = style.outfit;
        // Every row below is offset by b, so one value moves the whole figure up or down.
        const int b = pose.seated ? pose.bob + 7 : pose.bob;
        // The body's centre follows the whole lean; the hip (below) follows only half of it, which
        // tilts the figure.
        const int x = pivotX + pose.lean;

        // Cape rows widen by one pixel every three rows and grow to the left. With b = 0 the first
        // row starts at x - 6 with width 8, and the last standing row starts at x - 10 with width
        // 12.
        if (outfit.cape != 0)
            for (int row = 25 + b; row <= 37 + b - (pose.seated ? 4 : 0); ++row)
                fillBox (s, x - 6 - (row - 25 - b) / 3 - (row > 30 + b ? pose.scarfLift / 2 : 0), row, 8 + (row - 25 - b) / 3, 1, base (cape));

        drawArm (s, { x - 4, 26 + b }, pose.backArm, cell (tunic, 1));

        if (outfit.scarf != 0)
            line (s, { x - 6, 25 + b }, { x - 11, 27 + b - pose.scarfLift }, base (scarf), 2);

        const Point hip { pivotX + pose.lean / 2, 35 + b };
        drawLeg (s, { hip.x - 2, hip.y }, pivotX + pose.backFoot, pose.backLift, pose.seated);

        fillBox (s, x - 5, 25 + b, 10, 11, base (tunic));
        fillBox (s, x - 5, 34 + b, 10, 2, base (trim));
        fillBox (s, x - 5, 31 + b, 10, 1, cell (boots, 1));
        drawDetail (s, outfit.detailKind, x - 5, 25 + b);

        drawLeg (s, { hip.x + 1, hip.y }, pivotX + pose.frontFoot, pose.frontLift, pose.seated);

        // A raised arm goes up behind the head; any other arm in front of the body.
        const Point shoulder { x + 2, 26 + b };
        // A raised arm is drawn before the hood so the hood covers its shoulder. Point {} is only
        // a placeholder; it is replaced at the frontHand line.
        const auto hand = pose.frontArm == Arm::up ? drawArm (s, shoulder, pose.frontArm, base (tunic)) : Point {};

        // The back flap of the hood, the hood itself, a trim ring around the face, then the face.
        fillOval (s, x - 12, 12 + b, 7, 6, base (hood));
        fillOval (s, x - 9, 9 + b, 18, 17, base (hood));
        fillOval (s, x - 4, 13 + b, 14, 12, base (trim));
        fillOval (s, x - 3, 14 + b, 12, 10, base (skin));

        if (outfit.scarf != 0)
            fillBox (s, x - 6, 24 + b, 12, 3, base (scarf));

        const auto frontHand = pose.frontArm == Arm::up ? hand : drawArm (s, shoulder, pose.frontArm, base (tunic));

        if (pose.weapon >= 0)
        {
            drawWeapon (s, style.weapon, frontHand, directions[pose.weapon], pose.reach);
            // Repaints the hand over the weapon's grip so the fingers show.
            fillBox (s, frontHand.x - 1, frontHand.y - 1, 2, 2, base (skin));
        }

        shadeFromTopLeft (s);
        removeOrphans (s);

        // Eyes at x + 1 and x + 5. Open eyes are 1 by 3 from row 17; closed eyes are a 2 by 1 line
        // at row 19.
        for (const int eye : { x + 1, x + 5 })
        {
            if (pose.eyesClosed)
                fillBox (s, eye, 19 + b, 2, 1, cell (ink, 0));
            else
                fillBox (s, eye, 17 + b, 1, 3, cell (ink, 0));
        }

        addSelectiveOutline (s, ink);
        return s;
    }

    // The attack's four frames for the weapon's style.
    std::vector<Pose> attackPoses (world::WeaponStyle style)
    {
        // The default swing: wind-up leaning back with the weapon up-left (4), raised pointing up,
        // strike pointing right with the arm forward, and follow-through pointing down-right.
        Pose windUp, raised, strike, follow;
        windUp.lean = -1;
        windUp.frontArm = raised.frontArm = Arm::up;
        windUp.weapon = 4;
        raised.weapon = 0;
        strike.frontArm = Arm::forward;
        strike.weapon = 2;
        strike.lean = 2;
        strike.frontFoot = 6;
        follow.frontArm = Arm::forward;
        follow.weapon = 3;
        follow.lean = 1;
        follow.frontFoot = 5;

        switch (style)
        {
            // A thrust keeps the weapon level (2) throughout and draws the arm back before
            // striking.
            case world::WeaponStyle::thrust:
                windUp.frontArm = raised.frontArm = Arm::back;
                windUp.weapon = raised.weapon = 2;
                follow.weapon = 2;
                break;
            // The hand is empty on strike and follow-through because the weapon is thrown;
            // paintChipFrames adds a projectile frame only for this style.
            case world::WeaponStyle::throw_return:
                strike.weapon = follow.weapon = -1;
                break;
            case world::WeaponStyle::yoyo:
                windUp.frontArm = raised.frontArm = Arm::forward;
                windUp.weapon = raised.weapon = strike.weapon = follow.weapon = 2;
                windUp.reach = 2;
                raised.reach = 7;
                strike.reach = 13;
                follow.reach = 5;
                break;
            default: break;
        }

        // Four poses; the attack spec lists four frames and marks contact on frame 2, the strike.
        return { windUp, raised, strike, follow };
    }

    // Every pose by frame name, in the order the frames are laid out.
    std::vector<std::pair<juce::String, Pose>> chipPoses (world::WeaponStyle style)
    {
        std::vector<std::pair<juce::String, Pose>> poses;
        const auto add = [&poses] (const juce::String& name, Pose pose) { poses.emplace_back (name, pose); };

        // Idle sinks one row on frames 2 and 3, blinks on frame 3 and flutters the scarf every
        // other frame.
        for (int i = 0; i < 4; ++i)
        {
            Pose idle;
            idle.bob = i >= 2 ? 1 : 0;
            idle.eyesClosed = i == 3;
            idle.scarfLift = i % 2;
            add ("idle_" + juce::String (i), idle);
        }

        // A stride of six: both feet down on frames 0 and 3, one foot passing in between.
        constexpr int feet[6] = { 5, 2, -2, -5, -2, 2 };
        constexpr int lifts[6] = { 0, 3, 2, 0, 0, 0 };

        for (int i = 0; i < 6; ++i)
        {
            Pose run;
            run.lean = 1;
            // Body down on the two-feet frames 0 and 3, up on frames 1 and 4.
            run.bob = i == 0 || i == 3 ? 1 : (i == 1 || i == 4 ? -1 : 0);
            run.frontFoot = feet[i];
            run.backFoot = -feet[i];
            // The back foot lifts on frames 1 and 2 (3 then 2 rows) and the front foot on frames 4
            // and 5, so only one foot is off the ground at a time.
            run.frontLift = i >= 3 ? lifts[i - 3] : 0;
            run.backLift = i < 3 ? lifts[i] : 0;
            run.frontArm = i < 3 ? Arm::down : Arm::forward;
            run.backArm = i < 3 ? Arm::forward : Arm::back;
            run.scarfLift = 2 + i % 2;
            add ("run_" + juce::String (i), run);
        }

        Pose prep;
        prep.bob = 4;
        prep.frontFoot = 4;
        prep.backFoot = -4;
        prep.backArm = Arm::back;
        add ("jump_prep_0", prep);

        for (int i = 0; i < 2; ++i)
        {
            Pose rise;
            rise.bob = -1;
            rise.frontFoot = 3;
            rise.backFoot = -1;
            rise.frontLift = 4 - i;
            rise.frontArm = Arm::up;
            rise.weapon = 0;
            rise.backArm = Arm::down;
            // A negative scarfLift, so the scarf drops while rising.
            rise.scarfLift = -1 - i;
            add ("jump_rise_" + juce::String (i), rise);
        }

        Pose apex;
        apex.frontLift = apex.backLift = 4;
        apex.frontFoot = 3;
        apex.backFoot = -3;
        apex.frontArm = Arm::out;
        apex.backArm = Arm::forward;
        apex.weapon = 1;
        add ("jump_apex_0", apex);

        for (int i = 0; i < 2; ++i)
        {
            Pose fall;
            fall.frontFoot = 4;
            fall.backFoot = -4;
            fall.frontLift = 2;
            fall.backLift = 1 + i;
            fall.frontArm = Arm::out;
            fall.backArm = Arm::up;
            fall.scarfLift = 4 + i;
            add ("jump_fall_" + juce::String (i), fall);
        }

        Pose land;
        land.bob = 3;
        land.frontFoot = 5;
        land.backFoot = -5;
        land.backArm = Arm::out;
        add ("land_0", land);

        // Named attack_0 to attack_3, the names the attack spec lists.
        const auto attack = attackPoses (style);

        for (size_t i = 0; i < attack.size(); ++i)
            add ("attack_" + juce::String (static_cast<int> (i)), attack[i]);

        Pose crouch;
        crouch.bob = 6;
        crouch.frontFoot = 5;
        crouch.backFoot = -5;
        crouch.frontArm = Arm::forward;
        crouch.weapon = 2;
        add ("crouch_0", crouch);

        Pose skid;
        skid.lean = -2;
        skid.bob = 1;
        skid.frontFoot = 8;
        skid.backFoot = -3;
        skid.frontArm = Arm::out;
        skid.backArm = Arm::back;
        skid.scarfLift = 3;
        add ("skid_0", skid);

        for (int i = 0; i < 2; ++i)
        {
            Pose reach;
            reach.bob = -i;
            reach.frontArm = Arm::up;
            reach.weapon = -1;
            reach.backArm = Arm::down;
            reach.frontFoot = 2;
            reach.backFoot = -2;
            reach.backLift = i;
            add ("reach_" + juce::String (i), reach);
        }

        for (int i = 0; i < 2; ++i)
        {
            Pose victory;
            victory.bob = -i;
            victory.frontArm = Arm::up;
            victory.weapon = 0;
            victory.backArm = Arm::out;
            victory.eyesClosed = true;
            victory.scarfLift = i * 2;
            add ("victory_" + juce::String (i), victory);
        }

        // Seated with eyes closed and the weapon put away; bob 0 then 1 makes a slow breath.
        for (int i = 0; i < 2; ++i)
        {
            Pose rest;
            rest.seated = true;
            rest.bob = i;
            rest.eyesClosed = true;
            rest.frontArm = Arm::down;
            rest.weapon = -1;
            add ("rest_" + juce::String (i), rest);
        }

        return poses;
    }

    // The sprite cut down to its painted cells and a one-cell margin; the point moves with it.
    Sprite cropped (const Sprite& s, Point& point)
    {
        // Bounds start inverted, so the first painted cell (any nonzero cell) sets all four.
        int left = s.w, top = s.h, right = -1, bottom = -1;

        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                if (s.at (x, y) != 0)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }

        Sprite out (right - left + 1, bottom - top + 1);

        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x)
                out.set (x, y, s.at (x + left, y + top));

        // The point is shifted into the cropped sprite's coordinates. For example, the weapon's
        // hand at (10, 12) with left 8 and top 9 becomes (2, 3).
        point = { point.x - left, point.y - top };
        return out;
    }

    ArtFrame weaponFrame (const WeaponLook& look)
    {
        // The weapon is painted pointing right at reach 8 on a spare canvas; after cropping, the
        // hand becomes the frame's pivot.
        Sprite s (48, 24);
        Point hand { 10, 12 };
        drawWeapon (s, look, hand, directions[2], 8);
        shadeFromTopLeft (s);
        removeOrphans (s);
        addSelectiveOutline (s, ink);
        auto sprite = cropped (s, hand);
        return { "weapon", std::move (sprite), hand.x, hand.y };
    }

    // A disc with a trim centre and a light vertical bar; the look does not change it. The pivot
    // is its centre.
    ArtFrame projectileFrame (const WeaponLook& look)
    {
        Sprite s (12, 12);
        fillOval (s, 1, 1, 10, 10, base (blade));
        fillOval (s, 4, 4, 4, 4, base (weaponTrim));
        fillBox (s, 5, 1, 2, 10, cell (blade, 3));
        shadeFromTopLeft (s);
        addSelectiveOutline (s, ink);
        juce::ignoreUnused (look);
        return { "projectile", std::move (s), 6, 6 };
    }
} // namespace

std::vector<ChipAnimationSpec> chipAnimationSpecs()
{
    // numbered ("run", 6) gives run_0 to run_5, the same names chipPoses produces.
    const auto numbered = [] (const char* prefix, int count)
    {
        std::vector<juce::String> names;

        for (int i = 0; i < count; ++i)
            names.push_back (juce::String (prefix) + "_" + juce::String (i));

        return names;
    };

    // Event frames index the animation's own list: run marks footfalls on frames 0 and 3, where
    // both feet are down, and attack marks contact on the strike. Victory repeats each frame twice
    // and rest repeats each four times, which slows them at 8.0.
    return {
        { "idle", numbered ("idle", 4), 4.0f, true, {} },
        { "run", numbered ("run", 6), 10.0f, true, { { 0, "footfall" }, { 3, "footfall" } } },
        { "jump_prep", numbered ("jump_prep", 1), 8.0f, false, { { 0, "takeoff" } } },
        { "jump_rise", numbered ("jump_rise", 2), 8.0f, false, {} },
        { "jump_apex", numbered ("jump_apex", 1), 8.0f, false, {} },
        { "jump_fall", numbered ("jump_fall", 2), 8.0f, true, {} },
        { "land", numbered ("land", 1), 8.0f, false, { { 0, "landing" } } },
        { "attack", numbered ("attack", 4), 12.0f, false, { { 2, "contact" } } },
        { "crouch", numbered ("crouch", 1), 8.0f, false, {} },
        { "skid", numbered ("skid", 1), 8.0f, false, {} },
        { "reach", numbered ("reach", 2), 8.0f, false, { { 1, "collect" } } },
        { "victory", { "victory_0", "victory_0", "victory_1", "victory_1" }, 8.0f, true, {} },
        { "rest", { "rest_0", "rest_0", "rest_0", "rest_0", "rest_1", "rest_1", "rest_1", "rest_1" }, 8.0f, true, {} },
    };
}

// The order matches Part, skin to ink. Skin is the same fixed colour in every world, and ink comes
// from the catalogue palette's colour at index 6.
std::vector<Ramp> chipRamps (int worldId)
{
    const auto& style = worldStyle (worldId);
    const auto& outfit = style.outfit;
    const auto& row = world::catalogEntry (worldId);
    const auto ramp = [] (uint32_t rgb) { return makeRamp (world::opaqueColour (rgb)); };

    return { ramp (0xf0c8a0), ramp (outfit.hood), ramp (outfit.trim), ramp (outfit.tunic), ramp (outfit.boots), ramp (outfit.scarf),
             ramp (outfit.cape), ramp (outfit.detail), ramp (style.weapon.blade), ramp (style.weapon.grip), ramp (style.weapon.trim),
             ramp (row.colours[6]) };
}

// Every body frame shares the pivot (18, 41), between the feet on the bottom row. The weapon frame
// carries its own pivot at the hand.
std::vector<ArtFrame> paintChipFrames (int worldId)
{
    const auto& style = worldStyle (worldId);
    const auto weaponStyle = world::catalogEntry (worldId).weaponStyle;
    std::vector<ArtFrame> frames;

    for (const auto& [name, pose] : chipPoses (weaponStyle))
        frames.push_back ({ name, paintChip (style, pose), pivotX, feetY });

    frames.push_back (weaponFrame (style.weapon));

    if (weaponStyle == world::WeaponStyle::throw_return)
        frames.push_back (projectileFrame (style.weapon));

    return frames;
}
} // namespace plinkton::worldauthor
