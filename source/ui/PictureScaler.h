#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

// The world picture at the size of the game screen. The world is drawn at a fixed 440 x 240
// pixels; the game screen shows it larger, at whatever size the editor window gives it. At a whole
// number scale the screen draws the presented picture (whose CRT pass ran at frame time) with
// nearest-neighbour sampling. At any other scale the raw frame is resampled here by area
// averaging, and the scanlines and vignette are laid over it at the target resolution, so they
// stay crisp instead of being smeared by the scaling.
namespace plinkton
{
// The game screen's area for the picture, worked out by its paint.
struct CanvasFit
{
    bool native = false; // the scale is a whole number: the presented picture is drawn scaled by it
    float scale = 1.0f;  // the picture's scale on screen
    int width = 0;       // target size in pixels
    int height = 0;
};

// The CRT strength of the view's settings: none when the CRT is off or the level is 0 or below,
// 0.6 at level 1, 1.0 from level 2.
constexpr float crtStrengthFor (bool crtEnabled, int crtLevel) noexcept
{
    if (! crtEnabled || crtLevel <= 0)
        return 0.0f;

    return crtLevel == 1 ? 0.6f : 1.0f;
}

// The source pixels one target pixel averages along one axis: up to four neighbours from `first`
// on, with weights in 256ths that are never negative and always sum to exactly 256.
struct PixelTaps
{
    int first = 0;
    int count = 0;                           // 1..4
    std::array<std::uint16_t, 4> weights {}; // weights[0 .. count - 1]
};

// The taps of every target pixel of an axis `sourceLength` pixels long shown `targetLength` pixels
// long (both above 0): target pixel i covers the source span [i * s, (i + 1) * s) with
// s = sourceLength / targetLength, each source pixel weighted by how much of the span it covers.
// When a span is wider than four pixels (a downscale by more than 4) only its first four are used,
// the last one taking the remaining weight.
void boxTaps (int sourceLength, int targetLength, std::vector<PixelTaps>& taps);

// Scales pictures for the game screen. It keeps the per-axis taps, the vignette's column table and
// a ring of horizontally resampled rows between calls, so that the tables are made again only when
// a size changes and every source row is resampled once per picture. One scaler serves both the
// current picture and the snapshot of a world change. Message thread only.
class PictureScaler
{
public:
    // The picture to show in `fit`:
    // - at a native scale, `presented` itself;
    // - for a fit without area (a hidden or collapsed screen), also `presented`, and no cache is made;
    // - otherwise `cache`, made anew (cleared) whenever its size differs from the fit's, and
    //   resampled from `frame` unless `cacheStamp` already equals `stamp`. Scanlines and vignette
    //   are added with strength `crt` (0..1, 0 = none, see crtStrengthFor); the scanline bands are as
    //   tall as the scale rounded to a whole number.
    // A frame that is missing, not ARGB or without pixels leaves the cache as it is; the stamp is
    // recorded all the same, so that the same frame is not tried again.
    // With `allowRgb`, the picture of an opaque frame is made as an RGB image (three bytes a pixel,
    // the same colours), which a graphics context copies instead of blending; the cache's format
    // then follows the frame's opacity.
    const juce::Image& pictureFor (const CanvasFit& fit, const juce::Image& frame, const juce::Image& presented,
                                   juce::Image& cache, int& cacheStamp, int stamp, float crt, bool allowRgb = false);

    // Whether every pixel of an ARGB picture has alpha 255; false for any other picture.
    static bool isOpaque (const juce::Image& picture);

private:
    void resample (const juce::Image& frame, juce::Image& cache, float crt, int bandHeight);
    void fitTables (int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
    const std::uint32_t* resampledRow (const std::uint32_t* sourcePixels, int row) noexcept;

    static constexpr int ringSize = 4;

    int sourceWidth = 0; // the source size the tables were made for
    int sourceHeight = 0;
    std::vector<PixelTaps> columnTaps;
    // The same taps when no column takes more than two pixels (any upscale of a picture at least two
    // pixels wide); empty otherwise. Each column takes pixels `first` and `first` + 1, with the
    // weights of the first four times, then of the second four times (once for each channel).
    struct ColumnPair
    {
        std::uint32_t first = 0;
        std::array<std::uint16_t, 8> weights {};
    };
    std::vector<ColumnPair> columnPairs;
    std::vector<PixelTaps> rowTaps;
    std::vector<float> columnSquares; // per target column, its squared distance from the centre (-1..1 across)

    // The CRT factor of every target pixel, less 1 (1..256 in 256ths), row by row, for the size,
    // strength and scanline band height it was made for.
    struct CrtFactorsKey
    {
        int width = 0, height = 0;
        float crt = 0.0f;
        int bandHeight = 0;
    };
    void fitCrtFactors (int width, int height, float crt, int bandHeight);
    std::vector<std::uint8_t> crtFactors;
    CrtFactorsKey crtFactorsFor;
    std::array<std::vector<std::uint32_t>, ringSize> ring; // horizontally resampled source rows
    std::vector<std::uint32_t> rowBuffer;                  // a row of an RGB picture before it is stored
    std::array<int, ringSize> ringRows { -1, -1, -1, -1 }; // the source row each slot holds, -1 = none
    int nextSlot = 0;
};
} // namespace plinkton
