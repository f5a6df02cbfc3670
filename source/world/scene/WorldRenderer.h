#pragma once

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"
#include "world/scene/SceneEvaluator.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace plinkton::world
{
// Everything about one built world that stays the same from frame to frame, so that drawing a frame
// only copies and blends pixels: an ARGB copy of the atlas, four colours picked from the kit's
// palette, the three parallax bands with colours sampled from their pictures, the colour of the
// world's water, which ambient loops are solid water, and the terrain strip, the whole looping
// terrain painted once.
//
// `prepare` always clears and rebuilds every cache; whether the caches belong to the world and atlas
// at hand is for their reader to check (world id, signature and width, and the atlas source).
// How one frame is drawn. crtLevel is a detail level as well as the CRT strength: 0 or less leaves
// out stars, bands, far, mid and fore props, particles, lamp glows and the CRT; 1 draws 48 particles
// and a CRT of strength 0.6; 2 or more 96 particles and full strength.
struct RenderOptions
{
    bool applyCrt = false; // run the CRT pass on the finished frame
    bool still = false;    // freeze everything the clock moves: time 0, first loop frames, no shake
    int crtLevel = 2;
    int skyVariant = 0;    // 1-based index into the kit's sky variants; 0 = the kit's base sky
};

class WorldRenderer
{
public:
    // One parallax band: which columns of which atlas frame it shows and how far it moves while the
    // world scrolls once through its loop (`count` repetitions of `period` pixels).
    struct BandLayer
    {
        int32_t frame = -1;       // atlas frame of the band picture; -1 = no band
        int32_t period = 0;       // pixels of one repetition: width, doubled when mirrored
        int32_t width = 0;        // columns of the frame in use
        int32_t offsetX = 0;      // first used column inside the frame
        int32_t count = 0;        // repetitions that pass during one loop; 0 = the band stands still
        int32_t startX = 0;       // first column shown by a still far band wider than the screen
        bool mirror = true;       // every second repetition is drawn mirrored
        uint32_t topColour = 0;   // average of the top row of the used columns; 0 = none
        uint32_t bottomColour = 0; // the same for the bottom row

        friend bool operator== (const BandLayer&, const BandLayer&) = default;
    };

    // Four opaque colours the kit's palette gives the picture.
    struct DerivedColours
    {
        uint32_t accent = 0;
        uint32_t median = 0;
        uint32_t darkest = 0;
        uint32_t brightest = 0;

        friend bool operator== (const DerivedColours&, const DerivedColours&) = default;
    };

    juce::Image strip;       // the terrain strip: ARGB, stripWidth x 240; column x is route position x
    juce::Image atlasArgb;   // the atlas in ARGB: the given picture itself when it is ARGB, else a copy
    juce::Image atlasSource; // the atlas picture given to prepare
    int32_t stripWidth = 0;  // max (16, round (route length))
    float worldWidth = 0.0f; // the route length, unrounded
    uint64_t signature = 0;
    int32_t worldId = 0;
    BandLayer far;
    BandLayer mid;
    BandLayer near;
    uint64_t solidWaterAmbients = 0; // bit i: kit ambient loop i is a solid water surface
    DerivedColours colours;
    uint32_t waterColour = 0;        // 0 = the world has no water
    bool prepared = false;           // true once prepare has finished

    // Rebuilds every cache from the world, its kit and the kit's decoded atlas. Given a null atlas,
    // everything that reads it is skipped and the strip is painted from colours alone.
    void prepare (const PreparedWorld& world, const WorldKit& kit, const juce::Image& atlas);

    // Draws one 440 x 240 frame of the scene into `image` (ARGB), writing every pixel. `time` is the
    // wall clock in seconds. Allocates nothing once prepared for this world.
    void render (juce::Image& image, const SceneState& scene, const PreparedWorld& world, const WorldKit& kit,
                 const juce::Image& atlas, double time, const RenderOptions& options) const;

private:
    // Paints the world's terrain loop, with its ground-layer props, into the transparent strip.
    void buildStrip (const PreparedWorld& world, const WorldKit& kit);
};
} // namespace plinkton::world
