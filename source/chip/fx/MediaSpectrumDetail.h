#pragma once

// Internal to the media colouring (MediaSpectrum.cpp and MediaSpectrumProcess.cpp): the constants
// both halves share. Nothing outside source/chip/fx/ includes this header.

namespace plinkton::media_detail
{
inline constexpr double twoPi = 6.283185307179586476925;
} // namespace plinkton::media_detail
