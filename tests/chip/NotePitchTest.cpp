// Every sound of both consoles plays a held note at its written pitch, in a low, a middle and a
// high register, measured from the rendered samples: the mean frequency of the partial near the
// note (so that strong inharmonic partials, such as the bell's at 2.76 times its root, are not
// taken for it).

#include "LoopMeasures.h"

#include "chip/eightbit/NesChip.h"
#include "chip/sixteenbit/SnesChip.h"
#include "chip/sixteenbit/SnesSampleBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace plinkton;

namespace
{
struct Register
{
    const char* name;
    int note;
    int octave; // the channel's octave control
};

// The registers a lane plays in: from the lowest the arranger writes with the print and the channel
// an octave down (lead and harmony notes start at 51, bass roots at 36 and may go lower), through
// the middle, to the highest with the channel an octave up.
const Register leadRegisters[] = { { "low", 44, -1 }, { "middle", 69, 0 }, { "high", 96, 1 } };
const Register harmonyRegisters[] = { { "low", 43, -1 }, { "middle", 64, 0 }, { "high", 88, 1 } };
const Register bassRegisters[] = { { "low", 28, -1 }, { "middle", 40, 0 }, { "high", 55, 1 } };

const Register* registersOf (int role)
{
    return role == 0 ? leadRegisters : (role == 1 ? harmonyRegisters : bassRegisters);
}

// The 16-bit registers stay under the pitch register's ceiling (0x7FFF, eight times an
// instrument's root: the leads reach note 107 or 119, the harmony 95, the bass 69); notes above it
// still play at the ceiling and are left out here (see SixteenBitCeilingIsWhereTheRegistersEnd).
const Register snesLeadRegisters[] = { { "low", 40, -1 }, { "middle", 69, 0 }, { "high", 91, 1 } };
const Register snesHarmonyRegisters[] = { { "low", 45, -1 }, { "middle", 64, 0 }, { "high", 81, 1 } };
const Register snesBassRegisters[] = { { "low", 28, -1 }, { "middle", 40, 0 }, { "high", 55, 1 } };

const Register* snesRegistersOf (int role)
{
    return role == 0 ? snesLeadRegisters : (role == 1 ? snesHarmonyRegisters : snesBassRegisters);
}

// Measured pitches against the expected ones: each within its tolerance in cents, the worst kept.
struct PitchTally
{
    int measured = 0;
    double worst = 0.0;

    void check (double expected, double measuredHz, double toleranceCents)
    {
        ++measured;

        if (! std::isfinite (measuredHz))
        {
            ADD_FAILURE() << "no partial near " << expected << " Hz";
            return;
        }

        const double cents = loopcheck::centsBetween (expected, measuredHz);
        EXPECT_NEAR (cents, 0.0, toleranceCents) << "expected " << expected << " Hz, measured " << measuredHz;
        worst = std::max (worst, std::abs (cents));
    }
};

constexpr double nesRate = 44100.0;

// The sample on which the engine's m-th 60 Hz frame tick falls after prepare (m ≥ 1).
int64_t nesTick (int m)
{
    return 735 * static_cast<int64_t> (m) - 1;
}
} // namespace

// On the 8-bit console a held note sounds, within 1 cent, at the frequency of the chip timer's
// whole period nearest to the written note (note + the sound's octave + the channel's octave),
// with no limit on long periods: notes below the console's 11-bit timer (period 2047, 54.6 Hz for
// the pulse, 27.3 Hz for the triangle) play at their own pitch, not at the limit. The pitch is
// measured where it holds: after a slide, and before vibrato starts or a gate or fade ends the note
// (the echo, which adds the note again 240 ms later with another phase, comes after that), or else
// from 0.8 s on, when the echo's repeats have settled; a duty sweep over whole cycles of it. Left
// out, with their reason:
// - noise sounds (lead 15, bass 14): their period follows the note on 16 fixed noise periods only;
// - the flutters (lead 6 and 7, bass 6) alternate the pitch every frame from the first tick on, so
//   only the first frame holds it, five periods of it only in the high register;
// - wherever the pitch holds for less than five periods (the gated sounds in the low register,
//   WOBBLE, whose vibrato starts at the first tick, and SWEEP's sweep cycles before its vibrato,
//   below the high and middle registers); WOBBLE is measured over its vibrato cycles below.
TEST (NotePitch, EightBitSoundsPlayOnTheTimersPeriodTable)
{
    PitchTally tally;
    int belowTheOldTimer = 0;
    std::vector<std::string> leftOut;

    for (int role = 0; role < 3; ++role)
        for (int sound = 0; sound < 16; ++sound)
            for (int r = 0; r < 3; ++r)
            {
                const Register reg = registersOf (role)[r];
                const auto pitch = loopcheck::nesSoundPitch (role, sound);
                const auto what = "role " + std::to_string (role) + " sound " + std::to_string (sound) + " " + reg.name;
                SCOPED_TRACE (what);

                const double note = reg.note + 12.0 * reg.octave + pitch.detune;
                const double expected = loopcheck::nesTimerHz (note, pitch.triangle);

                // Before the first echo (240 ms), or once its repeats have settled.
                // A glide needs a note before; this is the first.
                int64_t from = (pitch.settleFrames > 0 && ! pitch.glide ? nesTick (pitch.settleFrames) : 0) + 441;
                int64_t to = static_cast<int64_t> (0.235 * nesRate);

                if (pitch.flutter)
                    to = std::min (to, nesTick (1));

                if (pitch.vibratoFrom > 0)
                    to = std::min (to, nesTick (pitch.vibratoFrom));

                if (pitch.endsAfter > 0)
                    to = std::min (to, nesTick (pitch.endsAfter));

                if (! pitch.flutter && pitch.vibratoFrom < 0 && pitch.endsAfter == 0)
                {
                    from = static_cast<int64_t> (0.8 * nesRate);
                    to = static_cast<int64_t> (2.0 * nesRate);
                }

                const double cycle = pitch.sweepFrames * nesRate / 60.0;
                const double needed = 5.0 * nesRate / expected + (cycle > 0.0 ? 2.0 * cycle : 0.0);

                if (! pitch.pitched || static_cast<double> (to - from) < needed)
                {
                    leftOut.push_back (what);
                    continue;
                }

                NesChip chip;
                chip.prepare (nesRate);
                chip.setEcho (0.0f, 62.5); // the echo's longest delay, 240 ms
                chip.setEngineSound (static_cast<Role> (role), sound);
                ChannelMix mix;
                mix.octave = reg.octave;
                chip.setChannelMix (static_cast<Role> (role), mix);
                chip.noteOn (static_cast<Role> (role), reg.note, 100);

                std::vector<float> left (static_cast<size_t> (to)), right (left.size());
                chip.render (left.data(), right.data(), static_cast<int> (to));

                // Where the pitch holds for fewer than 20 periods, the level changes of the attack and
                // decay frame by frame (and the DC blocker's answer to them) are as close in
                // frequency as the fundamental: the fundamental is read off the fifth harmonic,
                // which every pulse and triangle wave of the chip carries (the triangle's at -28 dB).
                const int harmonic = static_cast<double> (to - from) < 20.0 * nesRate / expected ? 5 : 1;
                const double hz = loopcheck::frequencyNear (left.data(), from, to, nesRate, expected, cycle, harmonic);
                tally.check (expected, hz, 1.0);
                belowTheOldTimer += loopcheck::nesTimerPeriod (note, pitch.triangle) > 2047 ? 1 : 0;
            }

    // The low registers reach below the 11-bit timer on every lane, the sub-octave sounds deepest.
    EXPECT_GE (tally.measured, 120);
    EXPECT_GE (belowTheOldTimer, 30);

    std::printf ("    %d notes measured, %d of them below the 11-bit timer, worst %.3f cents; not measured:", tally.measured,
                 belowTheOldTimer, tally.worst);

    for (const auto& what : leftOut)
        std::printf (" %s;", what.c_str());

    std::printf ("\n");
}

// WOBBLE's vibrato moves the pitch from the first frame tick on; over seven whole vibrato cycles
// (60 frames) its mean is the written note, within 5 cents, in the low and middle registers (high
// up the timer's period steps are a few percent wide, so the frame-by-frame mean of its periods is
// no longer a note).
TEST (NotePitch, EightBitWobbleCentresOnItsNote)
{
    for (int r = 0; r < 2; ++r)
    {
        const Register reg = leadRegisters[r];
        SCOPED_TRACE (reg.name);
        NesChip chip;
        chip.prepare (nesRate);
        chip.setEcho (0.0f, 62.5);
        chip.setEngineSound (Role::lead, 8);
        ChannelMix mix;
        mix.octave = reg.octave;
        chip.setChannelMix (Role::lead, mix);
        chip.noteOn (Role::lead, reg.note, 100);

        // From 0.8 s, when the echo's repeats have settled, over 60 frames: seven vibrato cycles
        // and the smoothing's length before them.
        const int64_t from = static_cast<int64_t> (0.8 * nesRate), to = from + 60 * 735 + 3 * 1200;
        std::vector<float> left (static_cast<size_t> (to)), right (left.size());
        chip.render (left.data(), right.data(), static_cast<int> (to));

        const double expected = loopcheck::noteHz (reg.note + 12.0 * reg.octave);
        const double hz = loopcheck::frequencyNear (left.data(), from, to, nesRate, expected, 60.0 * 735.0 / 7.0);
        EXPECT_NEAR (loopcheck::centsBetween (expected, hz), 0.0, 5.0) << "measured " << hz;
    }
}

// On the 16-bit console a held note's main voice (the harmony's detuned double left aside) sounds
// within 5 cents of the written note at A = 440 Hz, for every lead, harmony and bass instrument;
// the leads' vibrato is measured over whole cycles of the slow vibrato voice. The voice's output
// is read tick by tick at the core rate.
TEST (NotePitch, SixteenBitInstrumentsPlayTheirNotes)
{
    constexpr double coreRate = 32000.0;
    PitchTally tally;

    for (int role = 0; role < 3; ++role)
        for (int sound = 0; sound < 16; ++sound)
            for (int r = 0; r < 3; ++r)
            {
                const Register reg = snesRegistersOf (role)[r];
                SCOPED_TRACE ("role " + std::to_string (role) + " sound " + std::to_string (sound) + " " + reg.name);

                SnesChip chip;
                chip.prepare (coreRate);
                chip.setEcho (0.0f, 120.0);
                chip.setEngineSound (static_cast<Role> (role), sound);
                ChannelMix mix;
                mix.octave = reg.octave;
                chip.setChannelMix (static_cast<Role> (role), mix);
                chip.noteOn (static_cast<Role> (role), reg.note, 100);

                const int voice = role == 0 ? 1 : (role == 1 ? 2 : 4); // the lead, the harmony's main voice, the bass
                const auto ticks = static_cast<int64_t> (2.5 * coreRate);
                std::vector<float> trace (static_cast<size_t> (ticks));
                float left = 0.0f, right = 0.0f;

                for (auto& x : trace)
                {
                    chip.render (&left, &right, 1);
                    const auto& v = chip.getVoice (voice);
                    x = v.active ? v.lastOutput : 0.0f;
                }

                // After the attack (PIZZ, the one sample that does not loop, lasts 12 ms in the high
                // register, so its measure starts at once); the vibrato's depth settles within
                // 0.45 s, so vibrato leads are measured from there over eleven of its cycles.
                const auto instrument = static_cast<SnesInstrument> (16 * role + sound);
                const bool vibrato = SnesChip::modulationDepthFor (instrument) > 0.0f;
                const bool loops = SnesSampleBank::shared().entries[static_cast<size_t> (instrument)].loops;
                const double attack = std::max (0.003f, SnesChip::envelopeFor (instrument).attack);
                const auto from = static_cast<int64_t> ((vibrato ? 0.45 : attack + (loops ? 0.01 : 0.0)) * coreRate);
                const auto to = vibrato ? from + std::llround (11.0 * 64.0 * 4096.0 / 45.0) : ticks;
                const double expected = loopcheck::noteHz (reg.note + 12.0 * reg.octave);
                const double cycle = vibrato ? 64.0 * 4096.0 / 45.0 : 0.0;
                tally.check (expected, loopcheck::frequencyNear (trace.data(), from, to, coreRate, expected, cycle), 5.0);
            }

    EXPECT_EQ (tally.measured, 3 * 16 * 3);
    std::printf ("    %d notes measured, worst %.3f cents\n", tally.measured, tally.worst);
}

// Where the 16-bit registers of the test above end: the highest note each instrument plays below
// the pitch register's ceiling of 0x7FFF (eight times its root). Above it a note plays at the
// ceiling; only both octave controls up reach there (a bass above 69, a harmony note above 95, a
// lead above 107 or 119), so those notes are left out of the pitch test.
TEST (NotePitch, SixteenBitCeilingIsWhereTheRegistersEnd)
{
    const auto& bank = SnesSampleBank::shared();

    for (int instrument = 0; instrument < 48; ++instrument)
    {
        const int role = instrument / 16;
        const Register high = snesRegistersOf (role)[2];
        const double root = bank.entries[static_cast<size_t> (instrument)].rootFrequency;
        const double highestNote = 69.0 + 12.0 * std::log2 (32767.0 / 4096.0 * root / 440.0);
        EXPECT_LE (high.note + 12.0 * high.octave, highestNote) << "instrument " << instrument;
        EXPECT_GE (highestNote, role == 0 ? 107.0 : (role == 1 ? 95.0 : 69.0)) << "instrument " << instrument;
    }
}
