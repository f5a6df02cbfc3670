#pragma once

#include "world/kit/WorldTypes.h"
#include "world/scene/PixelOps.h"
#include "world/scene/SceneEvaluator.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

// The attract scene, shown while the processor has no world: Chip runs without end through a small
// fixed level of world kit 1 (GameWorldView::makeAttractWorld), taking a jump every nine seconds,
// under a dimmed picture with the title in big block letters and a line of status text. The world
// view draws it with the same renderer as real worlds; these are its parts.
namespace plinkton::attract
{
inline constexpr float routeLength = 1320.0f;
inline constexpr float groundLine = 184.0f;
inline constexpr float bandLine = 218.0f;
inline constexpr float heroStart = 154.0f; // Chip's x on screen, and in the level at the start

// ---- The level ----

// 1 + the index of the kit palette's darkest colour by perceived brightness (the earliest on a tie,
// at most 255), the tint of the back row's props; 0 for an empty palette.
uint8_t darkTint (const world::WorldKit& kit) noexcept;

// ---- A frame ----

// Chip at `seconds` since the view started: running 40 pixels a second from x 154 with the camera
// following, jumping from 7.5 to 8.25 s of every 9 s. Overwrites every field of `scene`; the
// containers keep their capacity.
void pose (world::SceneState& scene, const world::WorldKit& kit, double seconds) noexcept;

// The sky of the scene: the 1-based index of the kit's darkest sky variant when it is darker than the
// kit's own sky, else 0.
int darkestSky (const world::WorldKit& kit) noexcept;

// Darkens every pixel toward a deep blue so that the title and the text stand out; alpha unchanged.
void dim (const world::PixelView& picture) noexcept;

// ---- The title ----

// A title letter: seven rows of eight cells from the top, '#' lit; each cell is 4 x 4 pixels.
using TitleLetter = std::array<const char*, 7>;

inline constexpr int titleCell = 4;
inline constexpr int titleLetterAdvance = 36;
inline constexpr int titleSpaceAdvance = 20;
inline constexpr int titleTop = 46;
inline constexpr std::uint32_t titlePurple = 0xff9b3cffu;
inline constexpr std::uint32_t titleShadow = 0xff3d1478u;

// The bitmap of one of the title's letters (P, L, I, N, K, T, O), or null.
const TitleLetter* titleLetter (juce::juce_wchar ch) noexcept;

// The title's width, the sum of its advances: 36 per character, 20 per space.
int titleWidth (const juce::String& title) noexcept;

// The left edge of the title centred on the picture.
int titleLeft (const juce::String& title) noexcept;

// Draws the title, each letter over its shadow; characters without a bitmap only advance.
void drawTitle (const world::PixelView& picture, const juce::String& title) noexcept;

// ---- The status text ----

// Whether the blinking "PRESS START" lines show at `seconds`: 0.8 s on, 0.4 s off.
bool statusBlinkOn (double seconds) noexcept;

// The status lines in white, centred: "LOADING WORLD" while a print exists (a world is on its way),
// else "PRESS START" and "TO CONTINUE", blinking.
void drawStatus (juce::Image& picture, bool hasPrint, double seconds);
} // namespace plinkton::attract
