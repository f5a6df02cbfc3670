#pragma once

#include <cstdint>

namespace plinkton
{
// The instruments of the 16-bit console's sample bank. Lead, harmony and bass follow their sound
// menus (lead sound k is instrument k, harmony sound k is 16 + k, bass sound k is 32 + k); the drum
// kits are put together from 48..63; 64 is the waveform of the lead's vibrato.
enum class SnesInstrument : int32_t
{
    flute, squareLead, sawLead, bell, vox, sineLead, triangleLead, pulse25Lead,
    oohLead, eeLead, synBrassLead, glassLead, whistle, harp, marimba, ocarina,

    strings, organ, choir, pizzicato, electricPiano, squarePad, sawPad, synthStrings,
    brass, oohPad, harpsichord, musicBox, accordion, vibes, guitar, glassPad,

    slapBass, subBass, sawBass, pickBass, pulseBass, squareBass, triangleBass, synthBass,
    uprightBass, bass808, reeseBass, pluckBass, organBass, growlBass, woodBass, fmBass,

    kickPunch, kickRound, kickDeep, kickCrushed, kickHigh, kickClick,
    snareBright, snareBody, clap, snareCrushed, rim, snareGated,
    hiHat, hiHatMetallic, hiHatCrushed, shaker,

    vibratoSource
};

inline constexpr int kSnesInstrumentCount = 65;
} // namespace plinkton
