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
    // The knobs that a slider moves by hairs compare within their tolerance, every other control
    // exactly.
    auto mine = controls;

    for (const auto knob : { &PlayerControls::echo, &PlayerControls::masterFilter, &PlayerControls::masterGain })
        if (near (mine.*knob, other.controls.*knob, 0.0005))
            mine.*knob = other.controls.*knob;

    return valid == other.valid && printHash == other.printHash && printNumber == other.printNumber
        && octaveShift == other.octaveShift && drums == other.drums && mine == other.controls
        && near (tempo, other.tempo, 0.01) && near (sampleRate, other.sampleRate, 0.5);
}
} // namespace plinkton
