#include "NesChipRender.h"

#include "chip/NesChip.h"
#include "chip/NesTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
// The frequency of the chip's timer for a period: the pulse counts 16 steps per cycle, the
// triangle 32.
double timerHz (int period, bool isTriangle)
{
    return nes::cpuClock / ((period + 1) * (isTriangle ? 32.0 : 16.0));
}

struct SpectrumLevels
{
    double fundamental = 0.0;            // power at the fundamental
    std::vector<double> harmonicDb;      // harmonic h (index h) relative to the fundamental
    double strongestNonHarmonicDb = 0.0; // below 12 kHz, relative to the fundamental
};

// Reads harmonics 1..maxHarmonic of a tone at f0 and the strongest component between them.
SpectrumLevels spectrumLevels (const std::vector<float>& x, double rate, double f0, int maxHarmonic)
{
    const size_t frameSize = 65536;
    const std::vector<double> power = powerSpectrum (x, frameSize);
    const double binHz = rate / frameSize;

    const auto around = [&] (double hz)
    {
        const auto centre = static_cast<size_t> (std::lround (hz / binHz));
        double p = 0.0;

        for (size_t k = centre - 3; k <= centre + 3 && k < power.size(); ++k)
            p = std::max (p, power[k]);

        return p;
    };

    SpectrumLevels levels;
    levels.fundamental = around (f0);
    levels.harmonicDb.assign (static_cast<size_t> (maxHarmonic) + 1, 0.0);

    for (int h = 1; h <= maxHarmonic; ++h)
        levels.harmonicDb[static_cast<size_t> (h)] = 10.0 * std::log10 (around (h * f0) / levels.fundamental);

    double strongest = 0.0;

    for (size_t k = static_cast<size_t> (30.0 / binHz); k < static_cast<size_t> (12000.0 / binHz); ++k)
    {
        const double hz = k * binHz;
        const double nearestHarmonic = std::max (1.0, std::round (hz / f0)) * f0;

        if (std::abs (hz - nearestHarmonic) > 8.0 * binHz)
            strongest = std::max (strongest, power[k]);
    }

    levels.strongestNonHarmonicDb = 10.0 * std::log10 (strongest / levels.fundamental);
    return levels;
}
} // namespace

// Pitches measured from the rendered sound follow the chip's timer: the note's frequency rounded to
// a whole timer period, which is kept within 8..2047 for the pulse and 2..2047 for the triangle.
TEST (NesChip, MeasuredPitchFollowsTheTimerIncludingItsClamps)
{
    struct Case
    {
        const char* what;
        int role, engineSound, note, octave;
        int period;
        bool isTriangle;
    };

    const Case cases[] = {
        { "lead SQUARE A4", 0, 3, 69, 0, 253, false },
        { "bass TRIANGLE A4", 2, 0, 69, 0, 126, true },
        { "bass PULSE 25 A4", 2, 3, 69, 0, 253, false },
        { "harmony ARP 12, one note C5", 1, 0, 72, 0, 213, false },
        { "bass TRIANGLE C1", 2, 0, 24, 0, 1709, true },
        { "lead SQUARE one octave up", 0, 3, 69, 1, 126, false },
        { "pulse below its range", 0, 3, 20, 0, 2047, false },
        { "triangle below its range", 2, 0, 0, 0, 2047, true },
        { "pulse above its range", 0, 3, 127, 1, 8, false },
        { "triangle above its range", 2, 0, 127, 1, 2, true },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double rate = 44100.0;
        NesChip chip;
        chip.prepare (rate);
        chip.setEngineSound (c.role, c.engineSound);
        ChannelMix mix;
        mix.octave = c.octave;
        chip.setChannelMix (c.role, mix);
        chip.noteOn (c.role, c.note, 100);
        renderSamples (chip, 8192);

        const double expected = timerHz (c.period, c.isTriangle);
        const double measured = strongestFrequency (renderSamples (chip, 3 * 65536), rate);
        EXPECT_NEAR (measured, expected, 2e-5 * expected + 0.02);
    }
}

// The band-limited pulse: each duty cycle nulls its harmonics (every second at 50 %, every fourth
// at 25 %, every eighth at 12.5 %), and nothing but harmonics comes within 40 dB of the
// fundamental below 12 kHz, up to C6 at 44.1 kHz.
TEST (NesChip, PulseDutyNullsAndAliasRejection)
{
    struct Duty
    {
        int harmonySlot;
        int nullEvery;
    };

    for (const Duty duty : { Duty { 0, 8 }, Duty { 1, 4 }, Duty { 2, 2 } })
    {
        for (const int note : { 48, 60, 72, 84 })
        {
            SCOPED_TRACE (testing::Message() << "null every " << duty.nullEvery << ", note " << note);
            const double rate = 44100.0;
            NesChip chip;
            chip.prepare (rate);
            chip.setSound (1, duty.harmonySlot);
            chip.noteOn (1, note, 100);
            renderSamples (chip, 8192);

            const std::vector<float> x = renderSamples (chip, 4 * 65536);
            const double nominal = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            const double f0 = strongestFrequency (x, rate, 0.97 * nominal, 1.03 * nominal);
            const SpectrumLevels levels = spectrumLevels (x, rate, f0, 2 * duty.nullEvery);

            for (int h = 2; h <= 2 * duty.nullEvery && h * f0 < 12000.0; ++h)
            {
                if (h % duty.nullEvery == 0)
                    EXPECT_LT (levels.harmonicDb[h], -40.0) << "harmonic " << h;
                else
                    EXPECT_GT (levels.harmonicDb[h], -30.0) << "harmonic " << h;
            }

            EXPECT_LT (levels.strongestNonHarmonicDb, -40.0);
        }
    }
}

namespace
{
constexpr int framesAt44k = 735;

struct EnvelopeCase
{
    const char* what;
    int role, engineSound, velocity;
    int releaseAtFrame; // the key goes up just before this frame tick; 0 never
    std::vector<int> volumes; // the envelope's volume at the note-on, then after each frame tick
    bool activeAtEnd;
};
} // namespace

// The 60 Hz envelopes in integer arithmetic, frame by frame, including the volume before the first
// frame tick (the only place velocity shows), attacks, decays, gates, fades and releases.
TEST (NesChip, FrameEnvelopes)
{
    const EnvelopeCase cases[] = {
        { "lead PULSE 50 at velocity 79, released at frame 10", 0, 0, 79, 10,
          { 12, 15, 15, 14, 14, 13, 13, 12, 12, 11, 7, 3, 0 }, false },
        { "lead PULSE 50 at velocity 80", 0, 0, 80, 0, { 15, 15, 15, 14, 14, 13, 13, 12, 12, 11, 11 }, true },
        { "lead SWELL", 0, 12, 100, 0, { 1, 1, 3, 4, 6, 7, 9, 10, 12, 13, 14, 14, 13, 13 }, true },
        { "lead STACCATO gates itself while held", 0, 11, 100, 0, { 15, 14, 12, 8, 4, 0, 0 }, false },
        { "harmony ECHO STAB repeats once, then fades out while held", 1, 14, 80, 0,
          { 13, 10, 6, 2, 2, 2, 6, 5, 4, 3, 2, 1, 0, 0 }, false },
        { "bass TRIANGLE holds 15 and stops at the first tick after release", 2, 0, 40, 4, { 12, 15, 15, 15, 0, 0 }, false },
        { "bass TRI STACC gates after 3 frames", 2, 13, 100, 0, { 15, 15, 15, 0 }, false },
    };

    for (const EnvelopeCase& c : cases)
    {
        SCOPED_TRACE (c.what);
        NesChip chip;
        chip.prepare (44100.0);
        chip.setEngineSound (c.role, c.engineSound);
        chip.noteOn (c.role, 60, c.velocity);

        const NesChip::Voice& voice = chip.getVoice (c.role);
        std::vector<int> volumes { voice.volume };

        for (size_t frame = 1; frame < c.volumes.size(); ++frame)
        {
            if (static_cast<int> (frame) == c.releaseAtFrame)
                chip.noteOff (c.role, 60);

            renderSamples (chip, framesAt44k);
            volumes.push_back (voice.volume);
        }

        EXPECT_EQ (volumes, c.volumes);
        EXPECT_EQ (voice.active, c.activeAtEnd);
    }
}

// The arpeggiator's note per frame for a held chord, by harmony sound.
TEST (NesChip, ArpeggioSequences)
{
    struct Case
    {
        const char* what;
        int engineSound;
        std::vector<int> chord;
        std::vector<int> notes; // at the note-ons, then after each frame tick
    };

    const Case cases[] = {
        { "ARP 12 climbs every frame", 0, { 60, 64, 67 }, { 60, 64, 67, 60, 64, 67, 60 } },
        { "ARP SLOW every second frame", 5, { 60, 64, 67 }, { 60, 60, 64, 64, 67, 67, 60 } },
        { "ARP OCT adds the root an octave up", 6, { 60, 64, 67 }, { 60, 64, 67, 72, 60, 64 } },
        { "STRUM climbs once and stays on top", 7, { 60, 64, 67 }, { 60, 64, 67, 67, 67, 67 } },
        { "ROLL starts on top and falls", 8, { 60, 64, 67 }, { 67, 64, 60, 67, 64 } },
        { "two notes step one frame slower", 0, { 60, 67 }, { 60, 60, 67, 67, 60, 60 } },
        { "two notes on ARP SLOW take three frames", 5, { 60, 67 }, { 60, 60, 60, 67, 67, 67, 60 } },
        { "the chord is kept sorted", 0, { 67, 60, 64 }, { 60, 64, 67, 60 } },
        { "a fifth note drops the lowest", 0, { 60, 64, 67, 70, 72 }, { 64, 67, 70, 72, 64 } },
        { "a repeated note-on adds nothing", 0, { 60, 64, 64 }, { 60, 60, 64, 64, 60 } },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        NesChip chip;
        chip.prepare (44100.0);
        chip.setEngineSound (1, c.engineSound);

        for (int note : c.chord)
            chip.noteOn (1, note, 100);

        std::vector<int> notes { chip.getVoice (1).note };

        for (size_t frame = 1; frame < c.notes.size(); ++frame)
        {
            renderSamples (chip, framesAt44k);
            notes.push_back (chip.getVoice (1).note);
        }

        EXPECT_EQ (notes, c.notes);
    }
}

// Note-ons restart the arpeggio at the bottom; note-offs shrink the chord and release the voice only
// when it empties, and a note-off for a note outside the chord releases nothing.
TEST (NesChip, ChordNoteOnsAndOffs)
{
    NesChip chip;
    chip.prepare (44100.0);
    const NesChip::Voice& harmony = chip.getVoice (1);

    chip.noteOn (1, 60, 100);
    chip.noteOn (1, 64, 100);
    chip.noteOn (1, 67, 100);
    renderSamples (chip, 2 * framesAt44k);
    EXPECT_EQ (harmony.note, 67);

    chip.noteOn (1, 64, 100);
    EXPECT_EQ (harmony.note, 60);

    chip.noteOff (1, 50);
    EXPECT_TRUE (harmony.held);
    EXPECT_EQ (harmony.chordSize, 3);

    // Two frames on: the arpeggio stands on 67; taking 67 away re-aims it at the new top.
    renderSamples (chip, 2 * framesAt44k);
    chip.noteOff (1, 67);
    EXPECT_EQ (harmony.note, 64);
    EXPECT_TRUE (harmony.held);

    chip.noteOff (1, 60);
    EXPECT_TRUE (harmony.held);
    chip.noteOff (1, 64);
    EXPECT_FALSE (harmony.held);
    EXPECT_TRUE (harmony.released);
}

// Frame ticks fall on the 735th sample after prepare at 44.1 kHz and on the 800th at 48 kHz, and
// before the first one the lead's level shows the velocity.
TEST (NesChip, FirstFrameTickAndVelocityBeforeIt)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const int tickSample = static_cast<int> (rate / 60.0);

        for (const int velocity : { 79, 80 })
        {
            NesChip chip;
            chip.prepare (rate);
            chip.setEngineSound (0, 3);
            chip.noteOn (0, 69, velocity);

            float level = 0.0f;

            for (int i = 1; i < tickSample; ++i)
            {
                renderSamples (chip, 1);
                level = std::max (level, chip.getChannelLevel (0));
            }

            EXPECT_EQ (chip.getVoice (0).frame, 0);
            renderSamples (chip, 1);
            EXPECT_EQ (chip.getVoice (0).frame, 1);

            // The pulse law at volume 12 (velocity 79 or less) or 15.
            const float volume = velocity <= 79 ? 12.0f : 15.0f;
            EXPECT_NEAR (level, 1.6f * 95.88f / (8128.0f / volume + 100.0f), 1e-4f);
        }
    }
}

// The chip's output laws per voice, read as the channel's peak level: each voice's volume goes
// through its own law (pulse, triangle, noise) and the drums through the shared law.
TEST (NesChip, MixingLaws)
{
    const auto pulse = [] (float x) { return 1.6f * 95.88f / (8128.0f / x + 100.0f); };
    const auto tnd = [] (float triangle, float noise, float dmc)
    {
        return 1.6f * 159.79f / (1.0f / (triangle / 8227.0f + noise / 12241.0f + dmc / 22638.0f) + 100.0f);
    };

    const std::vector<uint8_t> kick = encodeDeltaSample (DeltaSample::shortKick);
    const auto loudest = static_cast<float> (*std::max_element (kick.begin(), kick.end()));

    struct Case
    {
        const char* what;
        int role, engineSound, note, velocity;
        float expected;
    };

    const Case cases[] = {
        { "pulse at 15", 0, 3, 69, 100, pulse (15.0f) },
        { "pulse at 12", 0, 3, 69, 60, pulse (12.0f) },
        { "harmony pulse at 12", 1, 2, 69, 100, pulse (12.0f) },
        { "triangle at 15", 2, 0, 45, 100, tnd (15.0f, 0.0f, 0.0f) },
        { "tonal noise at 15", 0, 15, 60, 100, tnd (0.0f, 15.0f, 0.0f) },
        { "closed hat at 8", 3, 0, 42, 127, tnd (0.0f, 8.0f, 0.0f) },
        { "kick sample at full velocity", 3, 0, 36, 127, tnd (0.0f, 0.0f, loudest) },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        NesChip chip;
        chip.prepare (44100.0);
        chip.setEngineSound (c.role, c.engineSound);
        chip.noteOn (c.role, c.note, c.velocity);

        float level = 0.0f;

        for (int i = 1; i < framesAt44k; ++i)
        {
            renderSamples (chip, 1);
            level = std::max (level, chip.getChannelLevel (c.role));
        }

        EXPECT_NEAR (level, c.expected, 1e-4f);
    }
}
