#include "plugin/AudioExportKey.h"

#include <cmath>

namespace plinkton
{
namespace
{
    bool near (double a, double b, double tolerance) noexcept { return std::abs (a - b) < tolerance; }
} // namespace

bool AudioExportKey::operator== (const AudioExportKey& other) const noexcept
{
    return valid == other.valid && printHash == other.printHash && printNumber == other.printNumber
        && sound == other.sound && mixer == other.mixer && octaveShift == other.octaveShift && console == other.console
        && drums == other.drums && halfTime == other.halfTime && near (echo, other.echo, 0.0005)
        && near (masterFilter, other.masterFilter, 0.0005) && near (masterGain, other.masterGain, 0.0005)
        && near (tempo, other.tempo, 0.01) && near (sampleRate, other.sampleRate, 0.5);
}
} // namespace plinkton
