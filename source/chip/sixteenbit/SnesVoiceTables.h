#pragma once

#include "chip/sixteenbit/SnesChip.h"

#include <array>
#include <cstdint>

// The 16-bit engine's constant tables: which bank instrument each sound plays, the drum kits, the
// envelopes and the depth of the lead's vibrato. Instruments are `SnesInstrument` values.
namespace plinkton::snes
{
// Engine sound 0..15 of a role to its instrument.
inline constexpr std::array<int32_t, 16> leadInstruments { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
inline constexpr std::array<int32_t, 16> harmonyInstruments { 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31 };
inline constexpr std::array<int32_t, 16> bassInstruments { 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47 };

struct DrumKit
{
    int32_t kick;
    int32_t snare;
    int32_t hat;
};

// The kit of each drum sound.
inline constexpr std::array<DrumKit, 16> drumKits { {
    { 48, 54, 60 }, { 49, 55, 60 }, { 50, 56, 61 }, { 51, 57, 62 },
    { 52, 58, 63 }, { 53, 59, 60 }, { 49, 54, 60 }, { 50, 54, 61 },
    { 48, 56, 60 }, { 48, 58, 60 }, { 49, 59, 61 }, { 51, 54, 62 },
    { 52, 54, 63 }, { 53, 56, 61 }, { 49, 57, 62 }, { 53, 57, 61 },
} };

struct EnvelopeRow
{
    int32_t instrument;
    SnesChip::EnvelopeSpec envelope; // attack, decay, sustain level, sustain time, release
};

// The envelope of every tone instrument and of the vibrato source; the drums play through the
// fixed envelopes below.
inline constexpr std::array<EnvelopeRow, 49> envelopeTable { {
    { 0, { 0.01f, 0.2f, 0.8f, 6.0f, 0.05f } },
    { 1, { 0.004f, 0.15f, 0.75f, 8.0f, 0.04f } },
    { 2, { 0.006f, 0.18f, 0.7f, 8.0f, 0.05f } },
    { 3, { 0.001f, 1.5f, 0.0f, 100.0f, 0.25f } },
    { 4, { 0.06f, 0.3f, 0.85f, 6.0f, 0.1f } },
    { 5, { 0.008f, 0.2f, 0.85f, 8.0f, 0.05f } },
    { 6, { 0.008f, 0.2f, 0.85f, 8.0f, 0.05f } },
    { 7, { 0.004f, 0.15f, 0.75f, 8.0f, 0.04f } },
    { 8, { 0.05f, 0.3f, 0.85f, 6.0f, 0.1f } },
    { 9, { 0.05f, 0.3f, 0.85f, 6.0f, 0.1f } },
    { 10, { 0.03f, 0.25f, 0.8f, 8.0f, 0.08f } },
    { 11, { 0.01f, 0.5f, 0.6f, 3.0f, 0.15f } },
    { 12, { 0.02f, 0.2f, 0.85f, 6.0f, 0.06f } },
    { 13, { 0.001f, 0.9f, 0.0f, 100.0f, 0.2f } },
    { 14, { 0.001f, 0.5f, 0.0f, 100.0f, 0.1f } },
    { 15, { 0.015f, 0.2f, 0.85f, 6.0f, 0.05f } },

    { 16, { 0.04f, 0.5f, 0.85f, 10.0f, 0.14f } },
    { 17, { 0.004f, 0.05f, 1.0f, 100.0f, 0.04f } },
    { 18, { 0.09f, 0.6f, 0.9f, 12.0f, 0.2f } },
    { 19, { 0.001f, 0.25f, 0.0f, 100.0f, 0.06f } },
    { 20, { 0.001f, 0.8f, 0.7f, 1.5f, 0.12f } },
    { 21, { 0.06f, 0.4f, 0.85f, 12.0f, 0.15f } },
    { 22, { 0.08f, 0.5f, 0.85f, 12.0f, 0.2f } },
    { 23, { 0.12f, 0.6f, 0.9f, 12.0f, 0.25f } },
    { 24, { 0.04f, 0.3f, 0.85f, 10.0f, 0.1f } },
    { 25, { 0.1f, 0.5f, 0.9f, 12.0f, 0.2f } },
    { 26, { 0.001f, 0.6f, 0.0f, 100.0f, 0.08f } },
    { 27, { 0.001f, 1.0f, 0.0f, 100.0f, 0.2f } },
    { 28, { 0.02f, 0.1f, 1.0f, 100.0f, 0.05f } },
    { 29, { 0.001f, 1.5f, 0.0f, 100.0f, 0.25f } },
    { 30, { 0.001f, 0.8f, 0.0f, 100.0f, 0.1f } },
    { 31, { 0.12f, 0.5f, 0.9f, 12.0f, 0.3f } },

    { 32, { 0.001f, 0.3f, 0.55f, 1.2f, 0.04f } },
    { 33, { 0.003f, 0.1f, 1.0f, 100.0f, 0.04f } },
    { 34, { 0.001f, 0.4f, 0.5f, 1.5f, 0.05f } },
    { 35, { 0.001f, 0.3f, 0.45f, 1.0f, 0.04f } },
    { 36, { 0.002f, 0.3f, 0.8f, 3.0f, 0.04f } },
    { 37, { 0.002f, 0.3f, 0.8f, 3.0f, 0.04f } },
    { 38, { 0.003f, 0.2f, 0.9f, 5.0f, 0.04f } },
    { 39, { 0.001f, 0.3f, 0.5f, 1.2f, 0.04f } },
    { 40, { 0.001f, 0.35f, 0.4f, 1.0f, 0.05f } },
    { 41, { 0.001f, 1.2f, 0.0f, 100.0f, 0.08f } },
    { 42, { 0.01f, 0.3f, 0.9f, 6.0f, 0.06f } },
    { 43, { 0.001f, 0.15f, 0.2f, 0.6f, 0.03f } },
    { 44, { 0.003f, 0.05f, 1.0f, 100.0f, 0.04f } },
    { 45, { 0.002f, 0.3f, 0.8f, 3.0f, 0.04f } },
    { 46, { 0.001f, 0.4f, 0.0f, 100.0f, 0.06f } },
    { 47, { 0.001f, 0.5f, 0.3f, 1.0f, 0.05f } },

    { 64, { 0.35f, 0.1f, 1.0f, 100.0f, 0.15f } },
} };

// The sample plays to its end at full level.
inline constexpr SnesChip::EnvelopeSpec oneShotEnvelope { 0.001f, 0.05f, 1.0f, 100.0f, 0.02f };
inline constexpr SnesChip::EnvelopeSpec closedHatEnvelope { 0.001f, 0.014f, 0.0f, 100.0f, 0.01f };
inline constexpr SnesChip::EnvelopeSpec openHatEnvelope { 0.001f, 0.12f, 0.0f, 100.0f, 0.05f };

// The vibrato fades in over 0.35 s.
inline constexpr SnesChip::EnvelopeSpec lfoEnvelope { 0.35f, 0.1f, 1.0f, 100.0f, 0.15f };

struct ModulationRow
{
    int32_t instrument;
    float depth;
};

// How far the vibrato source bends each lead instrument's pitch; leads not listed (bell, harp,
// marimba) and all other instruments have no vibrato.
inline constexpr std::array<ModulationRow, 13> pitchModulationTable { {
    { 0, 0.03f }, { 12, 0.035f }, { 4, 0.025f }, { 8, 0.025f }, { 9, 0.025f }, { 15, 0.022f }, { 5, 0.02f },
    { 6, 0.02f }, { 1, 0.012f }, { 2, 0.012f }, { 7, 0.012f }, { 10, 0.01f }, { 11, 0.008f },
} };
} // namespace plinkton::snes
