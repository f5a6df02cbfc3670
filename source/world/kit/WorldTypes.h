#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace plinkton::world
{
// Where a terrain tile goes in a level.
enum class TerrainRole : uint8_t
{
    ground_top,
    ground_fill,
    ledge_left,
    ledge_right,
    platform,
    pillar,
    slope_up,
    slope_down,
    bridge,
    hanging,
    block
};

// Where a prop or an ambient loop is placed relative to the ground.
enum class Placement : uint8_t
{
    ground,
    hanging,
    floating,
    water,
    background
};

enum class PropSize : uint8_t
{
    small,
    medium,
    large,
    landmark
};

// How Chip attacks.
enum class WeaponStyle : uint8_t
{
    sweep,
    thrust,
    heavy,
    throw_return,
    yoyo,
    staff
};

// One enumerator and its text form, as manifests write it.
struct EnumEntry
{
    uint8_t value;
    const char* text;
};

// The text forms of each enumeration, in value order.
inline constexpr std::array<EnumEntry, 11> terrainRoleTable { {
    { 0, "ground_top" }, { 1, "ground_fill" }, { 2, "ledge_left" }, { 3, "ledge_right" },
    { 4, "platform" }, { 5, "pillar" }, { 6, "slope_up" }, { 7, "slope_down" },
    { 8, "bridge" }, { 9, "hanging" }, { 10, "block" },
} };

inline constexpr std::array<EnumEntry, 5> placementTable { {
    { 0, "ground" }, { 1, "hanging" }, { 2, "floating" }, { 3, "water" }, { 4, "background" },
} };

inline constexpr std::array<EnumEntry, 4> propSizeTable { {
    { 0, "small" }, { 1, "medium" }, { 2, "large" }, { 3, "landmark" },
} };

inline constexpr std::array<EnumEntry, 6> weaponStyleTable { {
    { 0, "sweep" }, { 1, "thrust" }, { 2, "heavy" }, { 3, "throw_return" }, { 4, "yoyo" }, { 5, "staff" },
} };

namespace detail
{
    // The row whose text form equals `text` exactly, or null.
    template <size_t size>
    const EnumEntry* findTextForm (const std::array<EnumEntry, size>& table, const juce::String& text)
    {
        for (const auto& entry : table)
            if (text == entry.text)
                return &entry;

        return nullptr;
    }
} // namespace detail

// One sprite of the atlas, in atlas pixels from the top-left corner; the pivot is relative to the
// rect's top-left corner.
struct FrameRect
{
    juce::String name;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t px = 0;
    int32_t py = 0;
};

// A moment of an animation that the world reacts to. `frame` is a position in the animation's own
// frame list, not a frame index; `type` is "footfall", "contact", "takeoff", "landing" or "collect".
struct KitContact
{
    int32_t frame = 0;
    juce::String type;
};

struct KitAnimation
{
    juce::String name;
    std::vector<int32_t> frames; // frame indices in playing order; a frame may repeat
    float fps = 8.0f;
    bool loop = true;
    std::vector<KitContact> contacts;
};

struct KitTerrain
{
    juce::String name;
    int32_t frame = -1;
    TerrainRole role = TerrainRole::block;
    bool tileable = false;
    bool capLeft = false;
    bool capRight = false;
};

struct KitProp
{
    juce::String name;
    int32_t frame = -1;
    juce::String role;    // free text: what kind of object it is
    Placement placement = Placement::ground;
    PropSize size = PropSize::medium;
    float weight = 1.0f;  // relative weight when props are picked at random
    juce::String cluster; // free text: props of one group share it
};

// An animated scenery loop.
struct KitAmbient
{
    juce::String name;
    std::vector<int32_t> frames;
    float fps = 6.0f;
    Placement placement = Placement::ground;
    juce::String role;
};

// One parallax background band.
struct KitLayer
{
    int32_t frame = -1; // -1: no band
    bool mirror = true;
    float parallax = 0.2f; // 0..1
};

struct SkyVariant
{
    juce::String name;
    juce::Colour top;
    juce::Colour horizon;
    juce::Colour tint { 0xffffffffu };
};

// For each situation of Chip, the index in the kit's `animations` of the animation to play; all -1
// exactly when the kit has no animations.
struct ChipAnimations
{
    int32_t idle = -1;
    int32_t run = -1;
    int32_t jumpPrep = -1;
    int32_t jumpRise = -1;
    int32_t jumpApex = -1;
    int32_t jumpFall = -1;
    int32_t land = -1;
    int32_t attack = -1;
    int32_t crouch = -1;
    int32_t skid = -1;
    int32_t reach = -1;
    int32_t victory = -1;
    int32_t rest = -1;

    friend bool operator== (const ChipAnimations&, const ChipAnimations&) = default;
};

// The atlas block of a manifest.
struct AtlasInfo
{
    juce::String file;
    int32_t width = 0;
    int32_t height = 0;
};

// Everything one world looks like. A finished kit is never changed again and is shared read-only;
// producers build it in a local value and move it out only when it is complete.
struct WorldKit
{
    int32_t worldId = 0; // 1..20
    juce::String name;
    juce::String outfit;
    WeaponStyle weaponStyle = WeaponStyle::sweep;
    int32_t boardScale = 4; // 1..8
    int32_t chipHeight = 0; // atlas pixels

    std::vector<FrameRect> frames;
    std::vector<KitAnimation> animations;
    std::vector<KitTerrain> terrain;
    std::vector<KitProp> props;
    std::vector<KitAmbient> ambient;

    KitLayer far;
    KitLayer mid;
    KitLayer near;

    int32_t weaponFrame = -1;
    int32_t projectileFrame = -1;

    std::vector<juce::Colour> palette;
    juce::Colour skyTop;
    juce::Colour skyHorizon;
    std::vector<SkyVariant> skyVariants;

    ChipAnimations chipAnimations;

    // The index of the first frame named exactly `name`, or -1.
    int findFrame (const juce::String& name) const;

    // The index of the first animation named exactly `name`, or -1.
    int findAnimation (const juce::String& name) const;
};

// A kit's three background layers as manifests name them, each with the parallax it has when the
// manifest leaves it out (it then has no band and is mirrored).
struct LayerSlot
{
    const char* key;
    KitLayer WorldKit::*layer;
    float defaultParallax;
};

inline constexpr LayerSlot layerSlots[] = {
    { "far", &WorldKit::far, 0.2f },
    { "mid", &WorldKit::mid, 0.5f },
    { "near", &WorldKit::near, 0.75f },
};

// Exact, case-sensitive matches against the text forms; on failure `out` keeps its value.
bool parseTerrainRole (const juce::String& text, TerrainRole& out);
bool parsePropSize (const juce::String& text, PropSize& out);
bool parseWeaponStyle (const juce::String& text, WeaponStyle& out);

// Reads "#rrggbb" (blanks around it and a missing '#' allowed) as an opaque colour; on failure
// `out` keeps its value.
bool parseHexColour (const juce::String& text, juce::Colour& out);

// Chip's thirteen animation slots for the kit's animations, each the animation of the slot's name
// or else a fallback slot.
ChipAnimations resolveChipAnimations (const WorldKit& kit);
} // namespace plinkton::world
