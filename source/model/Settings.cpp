/*
 * Turns the saved settings into the controls the player plays with, and names keys for display.
 */
#include "model/Settings.h"

#include <algorithm>

namespace plinkton
{
const char* keyName (int32_t key) noexcept
{
    static constexpr const char* names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The double modulo keeps negative keys in range: key -1 gives -1, then 11, so "B"; key 14
    // gives "D".
    return names[((key % 12) + 12) % 12];
}

PlayerControls Settings::controls (bool halfTime) const noexcept
{
    PlayerControls c;
    c.console = console;
    c.echo = echo;

    for (size_t row = 0; row < sound.size(); ++row)
        for (size_t channel = 0; channel < sound[row].size(); ++channel)
            c.sound[row][channel] = std::clamp (sound[row][channel], 0, numSoundSlots - 1);

    for (size_t channel = 0; channel < mixer.size(); ++channel)
    {
        c.mixes[channel] = mixer[channel];
        c.mixes[channel].octave = std::clamp (mixer[channel].octave, -1, 1);
    }

    c.masterFilter = masterFilter;
    c.masterGain = masterGain;
    c.halfTime = halfTime;
    return c;
}
} // namespace plinkton
