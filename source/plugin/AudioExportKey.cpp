#include "plugin/AudioExportKey.h"

#include <cmath>

namespace plinkton
{
namespace
{
    bool near (double a, double b, double tolerance) noexcept { return std::abs (a - b) < tolerance; }

    bool sameMix (const ChannelMix& a, const ChannelMix& b) noexcept
    {
        return a.gain == b.gain && a.highPass == b.highPass && a.lowPass == b.lowPass && a.crush == b.crush
            && a.mute == b.mute && a.solo == b.solo && a.octave == b.octave;
    }
} // namespace

bool AudioExportKey::operator== (const AudioExportKey& other) const noexcept
{
    for (size_t channel = 0; channel < sound.size(); ++channel)
        if (sound[channel] != other.sound[channel] || ! sameMix (mixer[channel], other.mixer[channel]))
            return false;

    return valid == other.valid && printHash == other.printHash && printNumber == other.printNumber
        && octaveShift == other.octaveShift && console == other.console && drums == other.drums
        && halfTime == other.halfTime && near (echo, other.echo, 0.0005) && near (masterFilter, other.masterFilter, 0.0005)
        && near (masterGain, other.masterGain, 0.0005) && near (tempo, other.tempo, 0.01)
        && near (sampleRate, other.sampleRate, 0.5);
}
} // namespace plinkton
