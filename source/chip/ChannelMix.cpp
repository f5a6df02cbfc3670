/*
 * Brings a channel mix into range field by field, leaving mute and solo exactly as given.
 */
#include "chip/ChannelMix.h"

#include <algorithm>

namespace plinkton
{
ChannelMix clampedMix (const ChannelMix& mix) noexcept
{
    // NaN clamps to 0 as well.
    auto unit = [] (float v) { return v >= 0.0f ? std::min (v, 1.0f) : 0.0f; };

    ChannelMix result = mix;
    result.gain = unit (mix.gain);
    result.highPass = unit (mix.highPass);
    result.lowPass = unit (mix.lowPass);
    result.crush = unit (mix.crush);
    // Any positive octave, say 3, becomes 1; any negative one becomes -1.
    result.octave = mix.octave > 0 ? 1 : (mix.octave < 0 ? -1 : 0);
    return result;
}
} // namespace plinkton
