// What the settings give the player: the audio thread indexes its sound tables by the slots and
// shifts by the octaves, so nothing out of range may reach it, whatever the settings hold.

#include "model/Settings.h"

#include <gtest/gtest.h>

using namespace plinkton;

TEST (Settings, ControlsKeepSlotsAndOctavesInRange)
{
    struct Case
    {
        int32_t stored;
        int32_t slot;   // what the player gets for a slot stored as `stored`
        int32_t octave; // ... and for an octave stored as `stored`
    };

    const Case cases[] = {
        { -7, 0, -1 }, { -1, 0, -1 }, { 0, 0, 0 }, { 1, 1, 1 }, { 9, 9, 1 }, { 10, 9, 1 }, { 64, 9, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        Settings settings;
        settings.sound[0][2] = c.stored;
        settings.sound[1][3] = c.stored;
        settings.mixer[1].octave = c.stored;

        const auto controls = settings.controls (false);
        EXPECT_EQ (controls.sound[0][2], c.slot);
        EXPECT_EQ (controls.sound[1][3], c.slot);
        EXPECT_EQ (controls.mixes[1].octave, c.octave);
    }

    // Everything else passes as it is, the half time as the caller decides.
    Settings settings;
    settings.console = 0;
    settings.echo = 0.6f;
    settings.sound[1][0] = 4;
    settings.mixer[2].gain = 0.25f;
    settings.mixer[2].solo = true;
    settings.masterFilter = 2.0f / 9.0f;
    settings.masterGain = 0.5f;

    PlayerControls expected;
    expected.console = 0;
    expected.echo = 0.6f;
    expected.sound[1][0] = 4;
    expected.mixes[2].gain = 0.25f;
    expected.mixes[2].solo = true;
    expected.masterFilter = 2.0f / 9.0f;
    expected.masterGain = 0.5f;
    expected.halfTime = true;
    EXPECT_EQ (settings.controls (true), expected);
}
