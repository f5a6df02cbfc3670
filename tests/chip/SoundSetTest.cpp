/*
 * Checks the sound-name lookup and the per-console slot tables, then the channel mix's defaults
 * and how clampedMix brings out-of-range settings back into range.
 */
#include "chip/ChannelMix.h"
#include "chip/SoundSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace plinkton;

TEST (SoundSet, NamesAndSlots)
{
    EXPECT_STREQ (engineSoundName (1, 3, 15), "ARCADE");
    EXPECT_STREQ (engineSoundName (5, 0, 0), "FLUTE");
    // A role of 4, a sound of 16 and a negative role or sound all fall outside the tables and name
    // "?".
    EXPECT_STREQ (engineSoundName (0, 4, 0), "?");
    EXPECT_STREQ (engineSoundName (0, 0, 16), "?");
    EXPECT_STREQ (engineSoundName (0, -1, 0), "?");
    EXPECT_STREQ (engineSoundName (0, 0, -1), "?");

    EXPECT_EQ (detail::liteSounds[0][0][9], 14);
    EXPECT_STREQ (engineSoundName (0, 0, detail::liteSounds[0][0][9]), "TRI LEAD");

    // For every console, role and slot, each slot's sound lies in 0 to 15 and has a real name. It
    // is also larger than the slot before, so a role's ten slots are distinct and ascending.
    for (int console = 0; console < 2; ++console)
        for (int role = 0; role < 4; ++role)
            for (int slot = 0; slot < 10; ++slot)
            {
                const int sound = detail::liteSounds[console][role][slot];
                EXPECT_TRUE (sound >= 0 && sound < 16);
                EXPECT_NE (std::string (engineSoundName (console, role, sound)), "?");

                if (slot > 0)
                {
                    EXPECT_GT (sound, detail::liteSounds[console][role][slot - 1]);
                }

                if (console == 0 && role == 0)
                {
                    EXPECT_NE (sound, 3); // no 8-bit lead slot reaches "SQUARE"
                }
            }
}

TEST (ChannelMix, DefaultsAndClamping)
{
    const ChannelMix defaults;
    EXPECT_EQ (defaults.gain, 0.8f);
    EXPECT_FALSE (defaults.mute);
    EXPECT_FALSE (defaults.solo);
    EXPECT_EQ (defaults.highPass, 0.0f);
    EXPECT_EQ (defaults.lowPass, 1.0f);
    EXPECT_EQ (defaults.crush, 0.0f);
    EXPECT_EQ (defaults.octave, 0);
    EXPECT_EQ (clampedMix (defaults), defaults);

    ChannelMix wild;
    wild.gain = 1.7f;
    wild.lowPass = -0.2f;
    wild.octave = 3;
    // A NaN crush clamps to 0 rather than staying NaN, and a high pass already in range passes
    // unchanged.
    wild.crush = std::nanf ("");
    wild.highPass = 0.25f;

    const auto clamped = clampedMix (wild);
    EXPECT_EQ (clamped.gain, 1.0f);
    EXPECT_EQ (clamped.lowPass, 0.0f);
    EXPECT_EQ (clamped.octave, 1);
    EXPECT_EQ (clamped.crush, 0.0f);
    EXPECT_EQ (clamped.highPass, 0.25f);

    // Octave clamps to -1 to 1: 3 gives 1 above, and -7 gives -1 here.
    wild.octave = -7;
    EXPECT_EQ (clampedMix (wild).octave, -1);
}
