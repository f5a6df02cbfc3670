#include "chip/fx/SnesEcho.h"

#include <algorithm>
#include <cmath>

namespace plinkton
{
void SnesEcho::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 1000.0 ? newSampleRate : 32000.0;
    size = static_cast<int32_t> (0.24 * sampleRate) + 64;
    bufferLeft.assign (static_cast<size_t> (size), 0.0f);
    bufferRight.assign (static_cast<size_t> (size), 0.0f);
    lastTempo = 0.0;
    reset();
    deriveDelaySamples();
}

void SnesEcho::reset() noexcept
{
    std::fill (bufferLeft.begin(), bufferLeft.end(), 0.0f);
    std::fill (bufferRight.begin(), bufferRight.end(), 0.0f);
    std::fill (std::begin (historyLeft), std::end (historyLeft), 0.0f);
    std::fill (std::begin (historyRight), std::end (historyRight), 0.0f);
    writePos = 0;
    historyPos = 0;
    tail = 0;
    recentReads = 0;
}

void SnesEcho::deriveDelaySamples() noexcept
{
    const int32_t samples = static_cast<int32_t> (delayUnits * sampleRate * 0.016);

    if (samples <= 0)
        delaySamples = 1;
    else
        delaySamples = std::min (samples, size >= 3 ? size - 1 : 1);
}

void SnesEcho::setEcho (float amount, double bpm, const EchoLaw& law) noexcept
{
    if (std::abs (amount - lastAmount) < 0.001f && std::abs (bpm - lastTempo) < 0.01)
        return;

    // An amount that is not a number counts as 0.
    const float a = amount > 0.0f ? std::min (amount, 1.0f) : 0.0f;
    lastAmount = a;
    lastTempo = bpm;

    // A sixteenth note, kept within 48..240 ms, in whole 16 ms units.
    const double ms = bpm > 1.0 ? 60000.0 / bpm * 0.25 : 125.0;
    const int32_t units = std::clamp (static_cast<int32_t> (std::lround (std::clamp (ms, 48.0, 240.0) / 16.0)), 1, 15);

    if (units != delayUnits)
    {
        delayUnits = units;
        deriveDelaySamples();
    }

    if (a <= 0.001f)
    {
        feedback = 0.0f;
        volume = 0.0f;
    }
    else
    {
        feedback = std::min (0.9f, law.feedbackBase + law.feedbackSlope * a);
        volume = std::min (1.0f, law.volumeBase + law.volumeSlope * a);
    }
}
} // namespace plinkton
