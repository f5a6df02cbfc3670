#include "NesChipRender.h"

#include "chip/eightbit/NesChip.h"
#include "chip/eightbit/NesTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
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
// a whole timer period, at least 8 for the pulse and 2 for the triangle. Long periods are not
// limited to the console's 11 bits (2047): notes below that play at their own pitch.
TEST (NesChip, MeasuredPitchFollowsTheTimerIncludingItsClamps)
{
    struct Case
    {
        const char* what;
        Role role;
        int engineSound, note, octave;
        int period;
        bool isTriangle;
    };

    const Case cases[] = {
        { "lead SQUARE A4", Role::lead, 3, 69, 0, 253, false },
        { "bass TRIANGLE A4", Role::bass, 0, 69, 0, 126, true },
        { "bass PULSE 25 A4", Role::bass, 3, 69, 0, 253, false },
        { "harmony ARP 12, one note C5", Role::harmony, 0, 72, 0, 213, false },
        { "bass TRIANGLE C1", Role::bass, 0, 24, 0, 1709, true },
        { "lead SQUARE one octave up", Role::lead, 3, 69, 1, 126, false },
        { "pulse below the 11-bit timer", Role::lead, 3, 20, 0, 4309, false },
        { "triangle below the 11-bit timer", Role::bass, 0, 12, 0, 3419, true },
        { "triangle at note 0", Role::bass, 0, 0, 0, 6840, true },
        { "pulse above its range", Role::lead, 3, 127, 1, 8, false },
        { "triangle above its range", Role::bass, 0, 127, 1, 2, true },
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
            chip.setSound (Role::harmony, duty.harmonySlot);
            chip.noteOn (Role::harmony, note, 100);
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
    Role role;
    int engineSound, velocity;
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
        { "lead PULSE 50 at velocity 79, released at frame 10", Role::lead, 0, 79, 10,
          { 12, 15, 15, 14, 14, 13, 13, 12, 12, 11, 7, 3, 0 }, false },
        { "lead PULSE 50 at velocity 80", Role::lead, 0, 80, 0, { 15, 15, 15, 14, 14, 13, 13, 12, 12, 11, 11 }, true },
        { "lead SWELL", Role::lead, 12, 100, 0, { 1, 1, 3, 4, 6, 7, 9, 10, 12, 13, 14, 14, 13, 13 }, true },
        { "lead STACCATO gates itself while held", Role::lead, 11, 100, 0, { 15, 14, 12, 8, 4, 0, 0 }, false },
        { "harmony ECHO STAB repeats once, then fades out while held", Role::harmony, 14, 80, 0,
          { 13, 10, 6, 2, 2, 2, 6, 5, 4, 3, 2, 1, 0, 0 }, false },
        { "bass TRIANGLE holds 15 and stops at the first tick after release", Role::bass, 0, 40, 4, { 12, 15, 15, 15, 0, 0 }, false },
        { "bass TRI STACC gates after 3 frames", Role::bass, 13, 100, 0, { 15, 15, 15, 0 }, false },
    };

    for (const EnvelopeCase& c : cases)
    {
        SCOPED_TRACE (c.what);
        NesChip chip;
        chip.prepare (44100.0);
        chip.setEngineSound (c.role, c.engineSound);
        chip.noteOn (c.role, 60, c.velocity);

        const NesChip::Voice& voice = chip.getVoice (roleIndex (c.role));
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
        chip.setEngineSound (Role::harmony, c.engineSound);

        for (int note : c.chord)
            chip.noteOn (Role::harmony, note, 100);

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

    chip.noteOn (Role::harmony, 60, 100);
    chip.noteOn (Role::harmony, 64, 100);
    chip.noteOn (Role::harmony, 67, 100);
    renderSamples (chip, 2 * framesAt44k);
    EXPECT_EQ (harmony.note, 67);

    chip.noteOn (Role::harmony, 64, 100);
    EXPECT_EQ (harmony.note, 60);

    chip.noteOff (Role::harmony, 50);
    EXPECT_TRUE (harmony.held);
    EXPECT_EQ (harmony.chordSize, 3);

    // Two frames on: the arpeggio stands on 67; taking 67 away re-aims it at the new top.
    renderSamples (chip, 2 * framesAt44k);
    chip.noteOff (Role::harmony, 67);
    EXPECT_EQ (harmony.note, 64);
    EXPECT_TRUE (harmony.held);

    chip.noteOff (Role::harmony, 60);
    EXPECT_TRUE (harmony.held);
    chip.noteOff (Role::harmony, 64);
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
            chip.setEngineSound (Role::lead, 3);
            chip.noteOn (Role::lead, 69, velocity);

            float level = 0.0f;

            for (int i = 1; i < tickSample; ++i)
            {
                renderSamples (chip, 1);
                level = std::max (level, chip.getChannelLevel (Role::lead));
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
// through its own law (pulse, triangle, noise) and the drums through the shared law. The triangle,
// the noise and the samples are band-limited, so their rounded steps overshoot the level a little:
// by a fraction of a step where steps are far apart, by more where the noise register shifts
// several times a sample. Each case allows its channel's overshoot above the law's value.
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
        Role role;
        int engineSound, note, velocity;
        float expected;
        float overshoot; // the most the peak may lie above the expected value, as a fraction of it
    };

    const Case cases[] = {
        { "pulse at 15", Role::lead, 3, 69, 100, pulse (15.0f), 0.0f },
        { "pulse at 12", Role::lead, 3, 69, 60, pulse (12.0f), 0.0f },
        { "harmony pulse at 12", Role::harmony, 2, 69, 100, pulse (12.0f), 0.0f },
        { "triangle at 15", Role::bass, 0, 45, 100, tnd (15.0f, 0.0f, 0.0f), 0.01f },
        { "tonal noise at 15", Role::lead, 15, 33, 100, tnd (0.0f, 15.0f, 0.0f), 0.12f },
        { "closed hat at 8 (two shifts a sample)", Role::drums, 0, 42, 127, tnd (0.0f, 8.0f, 0.0f), 0.3f },
        { "kick sample at full velocity", Role::drums, 0, 36, 127, tnd (0.0f, 0.0f, loudest), 0.01f },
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

        EXPECT_GE (level, c.expected * 0.99f - 1e-4f);
        EXPECT_LE (level, c.expected * (1.0f + c.overshoot) + 1e-4f);
    }
}

namespace
{
struct ClickCase
{
    const char* what;
    std::function<void (NesChip&)> setup, event;
    std::function<void (NesChip&)> after; // plays the sound after the event from a clean start; null when it ends
    float allowance = 1.1f;               // the largest step after the event, over the steady ones
};
} // namespace

// No clicks: at note-offs, steals, sound and layer switches, the largest sample-to-sample step in
// the 60 ms after the event stays within the steps of the steady sound before it and of the sound
// after it played from a clean note-on. The events fall at several points of the waveform's cycle.
TEST (NesChip, NoClicksAtNoteOffsStealsAndSwitches)
{
    const auto chord = [] (NesChip& chip)
    {
        for (int note : { 60, 64, 67 })
            chip.noteOn (Role::harmony, note, 100);
    };

    const auto play = [] (Role role, int slot, int note, int velocity)
    {
        return [=] (NesChip& chip)
        {
            chip.setSound (role, slot);
            chip.noteOn (role, note, velocity);
        };
    };

    const ClickCase cases[] = {
        { "lead note-off", play (Role::lead, 0, 60, 100), [] (NesChip& c) { c.noteOff (Role::lead, 60); }, nullptr },
        { "triangle bass note-off", play (Role::bass, 0, 40, 100), [] (NesChip& c) { c.noteOff (Role::bass, 40); }, nullptr },
        { "harmony chord released", chord,
          [] (NesChip& c)
          {
              for (int note : { 60, 64, 67 })
                  c.noteOff (Role::harmony, note);
          },
          nullptr },
        { "all notes off",
          [chord] (NesChip& c)
          {
              chord (c);
              c.noteOn (Role::lead, 72, 100);
              c.noteOn (Role::bass, 36, 100);
          },
          [] (NesChip& c) { c.allNotesOff(); }, nullptr },
        { "lead steal", play (Role::lead, 0, 60, 70), [] (NesChip& c) { c.noteOn (Role::lead, 67, 100); }, play (Role::lead, 0, 67, 100) },
        { "bass steal", play (Role::bass, 0, 40, 100), [] (NesChip& c) { c.noteOn (Role::bass, 45, 100); }, play (Role::bass, 0, 45, 100) },
        { "lead sound switch", play (Role::lead, 0, 60, 100), [] (NesChip& c) { c.setSound (Role::lead, 6); }, play (Role::lead, 6, 60, 100) },
        { "bass triangle to pulse layer", play (Role::bass, 0, 45, 100), [] (NesChip& c) { c.setSound (Role::bass, 2); }, play (Role::bass, 2, 45, 100) },
        { "bass pulse to triangle layer", play (Role::bass, 2, 45, 100), [] (NesChip& c) { c.setSound (Role::bass, 0); }, play (Role::bass, 0, 45, 100) },
        // The joining pulse's edges fall anywhere on the triangle's slope, where from a clean start
        // they meet its peak: an edge on the rising slope steps a little further.
        { "bass pulse layer joins", play (Role::bass, 0, 45, 100), [] (NesChip& c) { c.setSound (Role::bass, 7); }, play (Role::bass, 7, 45, 100), 1.2f },
        { "triangle note right after the voice played noise",
          [] (NesChip& c)
          {
              c.noteOn (Role::bass, 45, 100);
              renderSamples (c, 4000);
              c.setEngineSound (Role::bass, 14);
              renderSamples (c, 4000);
              c.allNotesOff();
          },
          [] (NesChip& c)
          {
              c.setEngineSound (Role::bass, 0);
              c.noteOn (Role::bass, 47, 100);
          },
          play (Role::bass, 0, 47, 100) },
    };

    const int eventAt = 13230, window = 2646;

    for (const ClickCase& c : cases)
    {
        for (int offset = 0; offset < 8; ++offset)
        {
            SCOPED_TRACE (testing::Message() << c.what << ", offset " << offset);
            NesChip chip;
            chip.prepare (44100.0);
            c.setup (chip);

            const int at = eventAt + 23 * offset;
            std::vector<float> x = renderSamples (chip, at);
            c.event (chip);
            const std::vector<float> rest = renderSamples (chip, window);
            x.insert (x.end(), rest.begin(), rest.end());

            const auto t = static_cast<size_t> (at), w = static_cast<size_t> (window);
            float steady = largestStep (x, t - w, t);

            if (c.after != nullptr)
            {
                NesChip clean;
                clean.prepare (44100.0);
                c.after (clean);
                const std::vector<float> reference = renderSamples (clean, 3 * window);
                steady = std::max (steady, largestStep (reference, 0, reference.size()));
            }

            EXPECT_GT (steady, 0.0f);
            EXPECT_LE (largestStep (x, t, t + w), c.allowance * steady);
        }
    }
}

namespace
{
// Renders until the engine reports silence, at most `limit` samples; answers the samples rendered.
int samplesUntilSilent (NesChip& chip, int limit, int block = 64)
{
    int rendered = 0;

    while (! chip.isSilent() && rendered < limit)
    {
        renderSamples (chip, block);
        rendered += block;
    }

    return rendered;
}
} // namespace

// After all-notes-off the engine falls silent only once releases, ramps, drums and the echo tail
// are done, and then it says so, also when voices changed waveform while they sounded.
TEST (NesChip, FallsSilentAfterAllNotesOff)
{
    NesChip chip;
    chip.prepare (44100.0);
    EXPECT_TRUE (chip.isSilent());

    chip.setEcho (0.35f, 120.0);
    chip.noteOn (Role::lead, 72, 100);
    for (int note : { 60, 64, 67 })
        chip.noteOn (Role::harmony, note, 100);
    chip.noteOn (Role::bass, 36, 100);
    renderSamples (chip, 20000);
    chip.noteOn (Role::drums, 36, 127);
    chip.noteOn (Role::drums, 38, 127);
    chip.allNotesOff();

    // The releases, the snare and the echo still ring.
    renderSamples (chip, 441);
    EXPECT_FALSE (chip.isSilent());
    renderSamples (chip, 20000);
    EXPECT_FALSE (chip.isSilent());

    const int rest = samplesUntilSilent (chip, 10 * 44100);
    EXPECT_TRUE (chip.isSilent());
    EXPECT_LT (rest, 4 * 44100);

    // Muted channels fade out, but their voices still count as sounding.
    chip.setEcho (0.0f, 120.0);
    chip.noteOn (Role::lead, 72, 100);
    ChannelMix muted;
    muted.mute = true;
    for (const Role c : allRoles)
        chip.setChannelMix (c, muted);
    renderSamples (chip, 4410);
    EXPECT_FALSE (chip.isSilent());

    for (float v : renderSamples (chip, 441))
        EXPECT_LT (std::abs (v), 1e-3f);
}

TEST (NesChip, FallsSilentAfterAVoiceChangedWaveformWhileSounding)
{
    struct Case
    {
        const char* what;
        Role role;
        int fromSound, toSound;
    };

    const Case cases[] = {
        { "lead triangle to pulse", Role::lead, 14, 0 },
        { "lead triangle to noise", Role::lead, 14, 15 },
        { "harmony triangle to pulse", Role::harmony, 12, 0 },
        { "bass triangle to noise", Role::bass, 0, 14 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        NesChip chip;
        chip.prepare (44100.0);
        chip.setEngineSound (c.role, c.fromSound);
        chip.noteOn (c.role, 57, 100);
        renderSamples (chip, 4000);
        chip.setEngineSound (c.role, c.toSound);
        renderSamples (chip, 1000);
        chip.allNotesOff();

        samplesUntilSilent (chip, 2 * 44100);
        EXPECT_TRUE (chip.isSilent());
    }
}

// The soft clip meets ±1 exactly and never goes beyond it, however hard the channels are driven.
TEST (NesChip, SoftClipReachesExactlyOne)
{
    NesChip chip;
    chip.prepare (44100.0);
    chip.setEcho (1.0f, 120.0);
    ChannelMix loud;
    loud.gain = 1.0f;
    for (const Role c : allRoles)
        chip.setChannelMix (c, loud);

    chip.setSound (Role::bass, 7); // both bass layers
    std::vector<float> x;

    for (int beat = 0; beat < 16; ++beat)
    {
        chip.noteOn (Role::lead, 40 + beat % 5, 127);
        chip.noteOn (Role::harmony, 45, 127);
        chip.noteOn (Role::harmony, 52, 127);
        chip.noteOn (Role::bass, 28, 127);
        chip.noteOn (Role::drums, 36, 127);
        chip.noteOn (Role::drums, beat % 2 == 0 ? 46 : 42, 127);
        const std::vector<float> part = renderSamples (chip, 5644);
        x.insert (x.end(), part.begin(), part.end());
    }

    float peak = 0.0f, lowest = 0.0f;

    for (float v : x)
    {
        ASSERT_TRUE (std::isfinite (v));
        peak = std::max (peak, v);
        lowest = std::min (lowest, v);
    }

    EXPECT_EQ (std::max (peak, -lowest), 1.0f);
    EXPECT_GE (lowest, -1.0f);
    EXPECT_LE (peak, 1.0f);
}

// Pitch effects move in 60 Hz steps: flutters alternate every frame, the dive falls from a fifth
// above within three frames, the glide slides from the previous key within four. Frequencies are
// read from the voice's timer, which rounds to a whole period (well within 0.3 % here).
TEST (NesChip, PitchEffectsPerFrame)
{
    struct Case
    {
        const char* what;
        int engineSound;
        std::vector<int> notes;         // note-ons in order, the last one starting the measured note
        std::vector<double> semitones;  // at the last note-on, then after each frame tick
    };

    const Case cases[] = {
        { "FIFTH flutter", 7, { 60 }, { 60, 67, 60, 67, 60 } },
        { "OCTAVE flutter", 6, { 60 }, { 60, 72, 60, 72 } },
        { "DIVE", 10, { 60 }, { 67, 67.0 - 7.0 / 3.0, 67.0 - 14.0 / 3.0, 60, 60 } },
        { "SLIDE from the previous key", 9, { 60, 64 }, { 60, 61, 62, 63, 64, 64 } },
        { "SLIDE without a previous key", 9, { 64 }, { 64, 64 } },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double rate = 44100.0;
        NesChip chip;
        chip.prepare (rate);
        chip.setEngineSound (Role::lead, c.engineSound);

        for (int note : c.notes)
            chip.noteOn (Role::lead, note, 100);

        for (size_t frame = 0; frame < c.semitones.size(); ++frame)
        {
            if (frame > 0)
                renderSamples (chip, framesAt44k);

            const double expected = 440.0 * std::pow (2.0, (c.semitones[frame] - 69.0) / 12.0);
            EXPECT_NEAR (chip.getVoice (0).increment * rate / expected, 1.0, 0.003) << "frame " << frame;
        }
    }
}

// The bass's layers follow its sound while a note is held: a layer switched on starts the held note
// at once, one switched off releases, one that stays on carries on.
TEST (NesChip, BassLayerSwitching)
{
    const double rate = 44100.0;
    NesChip chip;
    chip.prepare (rate);
    const NesChip::Voice& triangle = chip.getVoice (2);
    const NesChip::Voice& pulse = chip.getVoice (3);

    chip.noteOn (Role::bass, 45, 100);
    renderSamples (chip, 2000);
    EXPECT_TRUE (triangle.held);
    EXPECT_FALSE (pulse.active);

    // TRIANGLE to LAYERED: the triangle goes on, the pulse joins an octave up.
    chip.setSound (Role::bass, 7);
    EXPECT_TRUE (triangle.held);
    EXPECT_EQ (triangle.frame, 2);
    EXPECT_TRUE (pulse.held);
    EXPECT_NEAR (pulse.increment / triangle.increment, 2.0, 0.01);

    // LAYERED to PULSE 25: the triangle releases and ramps out; the pulse carries on.
    chip.setSound (Role::bass, 2);
    EXPECT_FALSE (triangle.held);
    EXPECT_TRUE (pulse.held);
    EXPECT_NEAR (pulse.increment * rate, 110.0, 0.5);
    renderSamples (chip, 67);
    EXPECT_EQ (triangle.triangleChannel.level, 0.0f);

    // PULSE 25 to TRIANGLE after the note ended: nothing starts.
    chip.noteOff (Role::bass, 45);
    chip.setSound (Role::bass, 0);
    EXPECT_FALSE (triangle.held);
    EXPECT_FALSE (pulse.held);

    // A later note plays the triangle only.
    chip.noteOn (Role::bass, 40, 100);
    EXPECT_TRUE (triangle.held);
    EXPECT_FALSE (pulse.held);
}

// Output depends only on when events happen, never on how the host cuts the blocks.
TEST (NesChip, OutputIsTheSameForAnyBlockPartition)
{
    struct Event
    {
        int at;
        std::function<void (NesChip&)> apply;
    };

    ChannelMix octaveUp;
    octaveUp.octave = 1;
    ChannelMix filtered;
    filtered.lowPass = 0.4f;
    filtered.crush = 0.3f;

    const std::vector<Event> events = {
        { 0, [] (NesChip& c) { c.setEcho (0.5f, 132.0); } },
        { 0, [] (NesChip& c) { c.noteOn (Role::lead, 72, 100); } },
        { 100, [] (NesChip& c) { c.noteOn (Role::harmony, 60, 90); c.noteOn (Role::harmony, 64, 90); c.noteOn (Role::harmony, 67, 90); } },
        { 900, [] (NesChip& c) { c.noteOn (Role::bass, 36, 110); } },
        { 1500, [] (NesChip& c) { c.noteOn (Role::drums, 36, 127); c.noteOn (Role::drums, 42, 80); } },
        { 7000, [] (NesChip& c) { c.noteOn (Role::drums, 38, 120); } },
        { 9000, [] (NesChip& c) { c.setSound (Role::bass, 7); } },
        { 9001, [octaveUp] (NesChip& c) { c.setChannelMix (Role::lead, octaveUp); } },
        { 12000, [] (NesChip& c) { c.noteOff (Role::lead, 72); c.noteOn (Role::lead, 74, 60); } },
        { 15000, [filtered] (NesChip& c) { c.setChannelMix (Role::harmony, filtered); c.setSound (Role::drums, 5); } },
        { 16000, [] (NesChip& c) { c.noteOn (Role::drums, 36, 100); c.noteOn (Role::drums, 46, 100); } },
        { 20000, [] (NesChip& c) { c.allNotesOff(); } },
        { 24000, [] (NesChip& c) { c.setEngineSound (Role::bass, 14); c.noteOn (Role::bass, 69, 100); } }, // tonal noise
        { 26000, [] (NesChip& c) { c.setSound (Role::lead, 9); c.noteOn (Role::lead, 93, 100); } },
        { 31000, [] (NesChip& c) { c.noteOff (Role::bass, 69); c.noteOff (Role::lead, 93); } },
    };

    const int total = 40000;

    const auto run = [&] (const std::function<int()>& nextBlock)
    {
        NesChip chip;
        chip.prepare (48000.0);
        std::vector<float> left (total, 0.0f), right (total, 0.0f);
        size_t next = 0;

        for (int pos = 0; pos < total;)
        {
            while (next < events.size() && events[next].at <= pos)
                events[next++].apply (chip);

            int n = std::min (nextBlock(), total - pos);

            if (next < events.size())
                n = std::min (n, events[next].at - pos);

            chip.render (left.data() + pos, right.data() + pos, n);
            pos += n;
        }

        EXPECT_EQ (left, right);
        return left;
    };

    const std::vector<float> reference = run ([] { return 512; });
    std::mt19937 random (7);
    std::uniform_int_distribution<int> size (1, 3000);

    EXPECT_EQ (run ([&] { return size (random); }), reference);
    EXPECT_EQ (run ([] { return 1; }), reference);
}

// `render` adds into the host's buffers; a one-channel host passes one buffer for both sides and
// gets both added into it.
TEST (NesChip, RenderAddsIntoTheBuffers)
{
    const auto playing = []
    {
        auto chip = std::make_unique<NesChip>();
        chip->prepare (44100.0);
        chip->noteOn (Role::lead, 69, 100);
        chip->noteOn (Role::bass, 45, 100);
        return chip;
    };

    auto a = playing(), b = playing();
    std::vector<float> left (1000, 0.0f), right (1000, 0.25f), shared (1000, 0.5f);
    a->render (left.data(), right.data(), 1000);
    b->render (shared.data(), shared.data(), 1000);

    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_EQ (right[i], left[i] + 0.25f);
        EXPECT_NEAR (shared[i], 2.0f * left[i] + 0.5f, 1e-6f);
    }

    // No samples: only the meters are refreshed.
    a->render (left.data(), right.data(), 0);
    EXPECT_GT (a->getChannelLevel (Role::lead), 0.0f);
}

// The processor repeats every setting at each block; repeating an unchanged one changes nothing, so
// the duty sweep keeps stepping through 12.5, 25, 50, 25 % instead of starting over.
TEST (NesChip, RepeatedSettingsChangeNothing)
{
    NesChip chip;
    chip.prepare (44100.0);
    const ChannelMix mix;
    const auto settings = [&]
    {
        chip.setEcho (0.35f, 120.0);
        for (const Role role : allRoles)
            chip.setSound (role, role == Role::lead ? 4 : 0); // lead SWEEP
        for (const Role c : allRoles)
            chip.setChannelMix (c, mix);
    };

    settings();
    EXPECT_EQ (chip.getSound (Role::lead), 5);
    chip.noteOn (Role::lead, 60, 100);
    std::vector<float> duties { chip.getVoice (0).duty };

    for (int block = 0; block < 5 * framesAt44k / 49; ++block)
    {
        settings();
        renderSamples (chip, 49);

        if (duties.back() != chip.getVoice (0).duty)
            duties.push_back (chip.getVoice (0).duty);
    }

    EXPECT_EQ (duties, (std::vector<float> { 0.125f, 0.25f, 0.5f, 0.25f, 0.125f, 0.25f }));
}

// Out-of-range roles, slots, sounds and channels are ignored.
TEST (NesChip, OutOfRangeArgumentsAreIgnored)
{
    NesChip chip;
    chip.prepare (44100.0);

    chip.setSound (static_cast<Role> (4), 0);
    chip.setSound (static_cast<Role> (-1), 3);
    chip.setSound (Role::lead, 10);
    chip.setSound (Role::lead, -1);
    chip.setEngineSound (Role::lead, 16);
    ChannelMix muted;
    muted.mute = true;
    chip.setChannelMix (static_cast<Role> (4), muted);
    chip.setChannelMix (static_cast<Role> (-1), muted);
    chip.noteOn (static_cast<Role> (4), 60, 100);
    chip.noteOff (static_cast<Role> (-2), 60);

    for (const Role role : allRoles)
        EXPECT_EQ (chip.getSound (role), 0);

    EXPECT_TRUE (chip.isSilent());
    EXPECT_EQ (chip.getChannelLevel (static_cast<Role> (4)), 0.0f);
    EXPECT_EQ (chip.getChannelLevel (static_cast<Role> (-1)), 0.0f);

    // Notes outside 0..127 are clamped, not dropped, and a note-off of the same note ends them.
    chip.noteOn (Role::lead, 300, 100);
    EXPECT_EQ (chip.getVoice (0).note, 127);
    chip.noteOn (Role::bass, -5, 100);
    EXPECT_EQ (chip.getVoice (2).note, 0);
    chip.noteOn (Role::harmony, 200, 100);
    EXPECT_EQ (chip.getVoice (1).note, 127);

    chip.noteOff (Role::lead, 300);
    chip.noteOff (Role::bass, -5);
    chip.noteOff (Role::harmony, 200);

    for (int v = 0; v < 3; ++v)
        EXPECT_FALSE (chip.getVoice (v).held) << v;

    EXPECT_EQ (chip.getVoice (1).chordSize, 0);
}

// While a channel is soloed only soloed, unmuted channels sound; the others fade out.
TEST (NesChip, MuteAndSolo)
{
    NesChip chip;
    chip.prepare (44100.0);
    chip.noteOn (Role::lead, 72, 100);
    chip.noteOn (Role::bass, 45, 100);
    renderSamples (chip, 4410);
    const float bassLevel = chip.getChannelLevel (Role::bass);

    ChannelMix solo;
    solo.solo = true;
    chip.setChannelMix (Role::bass, solo);
    renderSamples (chip, 88200); // the meters fall by e every 0.25 s
    EXPECT_LT (chip.getChannelLevel (Role::lead), 0.01f * bassLevel);
    EXPECT_NEAR (chip.getChannelLevel (Role::bass), bassLevel, 0.01f * bassLevel);

    solo.mute = true;
    chip.setChannelMix (Role::bass, solo);
    renderSamples (chip, 88200); // the meters fall by e every 0.25 s
    EXPECT_LT (chip.getChannelLevel (Role::bass), 0.01f * bassLevel);
    EXPECT_LT (chip.getChannelLevel (Role::lead), 0.01f * bassLevel);
}

// Prepare silences everything at once and keeps sounds and mixes; a rate of 1000 Hz or less counts
// as 44.1 kHz.
TEST (NesChip, PrepareSilencesAndKeepsSettings)
{
    NesChip chip;
    chip.prepare (48000.0);
    chip.setSound (Role::lead, 9);
    chip.setSound (Role::drums, 5);
    ChannelMix octaveDown;
    octaveDown.octave = -1;
    chip.setChannelMix (Role::bass, octaveDown);
    chip.setEcho (1.0f, 120.0);
    chip.noteOn (Role::lead, 60, 100);
    chip.noteOn (Role::bass, 45, 100);
    chip.noteOn (Role::drums, 36, 100);
    renderSamples (chip, 3000);
    EXPECT_FALSE (chip.isSilent());

    chip.prepare (500.0);
    EXPECT_EQ (chip.getSampleRate(), 44100.0);
    EXPECT_TRUE (chip.isSilent());

    for (float v : renderSamples (chip, 2000))
        EXPECT_EQ (v, 0.0f);

    EXPECT_EQ (chip.getSound (Role::lead), 14);
    EXPECT_EQ (chip.getSound (Role::drums), 7);

    // The bass still plays an octave down: A2 sounds at A1.
    chip.noteOn (Role::bass, 45, 100);
    EXPECT_NEAR (chip.getVoice (2).increment * 44100.0, 55.0, 0.1);
}

// Tonal noise (NOISE BASS) plays the short, 93-step register sequence at the period whose repeat
// rate lies nearest the note. Each case renders at a rate where 93 clocks of the expected period
// last exactly 200 samples: the sound first repeats itself there.
TEST (NesChip, TonalNoiseFollowsTheNote)
{
    struct Case
    {
        int note, periodIndex;
    };

    for (const Case c : { Case { 33, 10 }, Case { 45, 7 }, Case { 57, 5 }, Case { 69, 3 } })
    {
        SCOPED_TRACE (c.note);
        const size_t repeat = 200;
        const double rate = nes::cpuClock * repeat / (93.0 * nes::noisePeriods[c.periodIndex]);
        NesChip chip;
        chip.prepare (rate);
        chip.setEngineSound (Role::bass, 14);
        chip.noteOn (Role::bass, c.note, 100);
        renderSamples (chip, 1000);

        const std::vector<float> x = renderSamples (chip, 8000);

        const auto correlation = [&] (size_t lag)
        {
            double product = 0.0, energy = 0.0;

            for (size_t i = 0; i + lag < x.size(); ++i)
            {
                product += static_cast<double> (x[i]) * x[i + lag];
                energy += static_cast<double> (x[i]) * x[i];
            }

            return product / energy;
        };

        size_t lag = 8;

        while (lag < 2000 && correlation (lag) < 0.98)
            ++lag;

        EXPECT_EQ (lag, repeat);
    }
}
