#include "chip/sixteenbit/SnesChip.h"

#include "chip/sixteenbit/SnesSampleBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

using namespace plinkton;

namespace
{
constexpr double coreRate = SnesChip::coreRate;
constexpr double pi = std::numbers::pi;
constexpr double bassRoot = 32000.0 / 576.0;

// Sound-menu slots of the 16-bit console.
namespace slot
{
    constexpr int bell = 3, harp = 7, ocarina = 9;  // lead
    constexpr int organ = 1, sawPad = 5;            // harmony
    constexpr int sub = 1, square = 4, bass808 = 7; // bass
    constexpr int kitA = 0, perc = 4;               // drums
} // namespace slot

// A note on a role, in the sound of a sound-menu slot, and the voice that plays it.
struct Played
{
    Role role;
    int slot;
    int note;
    int voice;
};

// Prepares the engine at the core rate and starts the note.
void start (SnesChip& chip, const Played& played, int velocity = 100)
{
    chip.prepare (coreRate);
    chip.setSound (played.role, played.slot);
    chip.noteOn (played.role, played.note, velocity);
}

struct Stereo
{
    std::vector<float> left, right;
};

Stereo renderSamples (SnesChip& chip, int count)
{
    Stereo out { std::vector<float> (static_cast<size_t> (count)), std::vector<float> (static_cast<size_t> (count)) };
    chip.render (out.left.data(), out.right.data(), count);
    return out;
}

// A voice's output per core tick, 0 once it has stopped. The engine runs at the core rate, where
// every host sample is exactly one core tick; `beforeTick` runs before each tick with the number
// of ticks done.
std::vector<float> traceVoice (SnesChip& chip, int voice, int ticks, const std::function<void (int)>& beforeTick = nullptr)
{
    std::vector<float> trace;
    float left = 0.0f, right = 0.0f;

    for (int t = 0; t < ticks; ++t)
    {
        if (beforeTick)
            beforeTick (t);

        chip.render (&left, &right, 1);
        const auto& v = chip.getVoice (voice);
        trace.push_back (v.active ? v.lastOutput : 0.0f);
    }

    return trace;
}

// The frequency of the strongest spectral peak of x[from, from + length) within 3 % of `guess`:
// the Hann-windowed spectrum searched on a grid finer than its main lobe, then refined.
double peakFrequency (const std::vector<float>& x, size_t from, size_t length, double rate, double guess)
{
    std::vector<double> windowed (length);

    for (size_t n = 0; n < length; ++n)
        windowed[n] = (0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (n) / static_cast<double> (length - 1))) * x[from + n];

    auto power = [&] (double f)
    {
        const std::complex<double> step = std::polar (1.0, -2.0 * pi * f / rate);
        std::complex<double> phasor = 1.0, sum = 0.0;

        for (const double w : windowed)
        {
            sum += w * phasor;
            phasor *= step;
        }

        return std::norm (sum);
    };

    const double grid = 0.25 * rate / static_cast<double> (length);
    double best = guess;

    for (double f = 0.97 * guess; f <= 1.03 * guess; f += grid)
        if (power (f) > power (best))
            best = f;

    double lo = best - grid, hi = best + grid;
    const double golden = (std::sqrt (5.0) - 1.0) / 2.0;

    for (int i = 0; i < 60; ++i)
    {
        const double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
        (power (a) > power (b) ? hi : lo) = power (a) > power (b) ? b : a;
    }

    return 0.5 * (lo + hi);
}

// Times of the rising zero crossings, in samples, interpolated linearly.
std::vector<double> risingCrossings (const std::vector<float>& x)
{
    std::vector<double> times;

    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            times.push_back (static_cast<double> (i - 1) + x[i - 1] / (x[i - 1] - x[i]));

    return times;
}

// The rising zero crossings of an OCARINA lead note (a near-sine with vibrato, depth 0.022) played
// for `seconds`, and the note's pitch register.
std::vector<double> ocarinaCrossings (int note, double seconds, int32_t& pitch)
{
    SnesChip chip;
    chip.prepare (coreRate);
    chip.setSound (Role::lead, slot::ocarina);
    chip.noteOn (Role::lead, note, 100);
    pitch = chip.getVoice (SnesChip::leadVoice).pitch;
    EXPECT_EQ (chip.getVoice (SnesChip::lfoVoice).pitch, 45);
    return risingCrossings (renderSamples (chip, static_cast<int> (seconds * coreRate)).left);
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;

    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];

    return std::sqrt (sum / static_cast<double> (to - from));
}

// Samples the voice has fetched from its instrument so far.
int fetchedSamples (const SnesChip::Voice& voice, int start)
{
    return (voice.blockAddress - start) / 9 * 16 - (16 - voice.decodedIndex);
}

const SampleEntry& entryOf (int instrument)
{
    return SnesSampleBank::shared().entries[static_cast<size_t> (instrument)];
}
} // namespace

TEST (SnesChip, GaussianWeightsAndImpulseResponse)
{
    const SnesChip chip;
    const auto& gauss = chip.getGaussTable();

    // On a sample point the output still blends the neighbours; half-way it weighs the two middle
    // samples equally.
    const std::array<float, 4> atZero { 0.2137f, 0.5607f, 0.2137f, 0.0118f };
    const std::array<float, 4> atHalf { 0.0634f, 0.4366f, 0.4366f, 0.0634f };

    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_NEAR (gauss[0][k], atZero[k], 5e-5f) << k;
        EXPECT_NEAR (gauss[128][k], atHalf[k], 5e-5f) << k;
    }

    // Every phase keeps the level of a constant signal, and phase 1 - x mirrors phase x.
    for (size_t i = 0; i < 256; ++i)
    {
        EXPECT_NEAR (gauss[i][0] + gauss[i][1] + gauss[i][2] + gauss[i][3], 1.0f, 1e-6f) << i;

        for (size_t k = 0; i > 0 && k < 4; ++k)
            EXPECT_FLOAT_EQ (gauss[256 - i][k], gauss[i][3 - k]) << i;
    }

    // A sample that is a single full-scale impulse (shift 12, filter 0, END; the first nibble 7),
    // played by a voice at full level: at pitch 4096 the output steps through the weights of
    // phase 0; at 2048 it also passes phase 0.5, tracing the bell of the kernel.
    std::vector<uint8_t> memory (SnesSampleBank::kMemorySize, 0);
    memory[0] = 0xC1;
    memory[1] = 0x70;
    const float impulse = 32000.0f / 32768.0f; // full scale plays at 32000 / 32768

    const std::vector<float> at4096 { 0.0118f, 0.2137f, 0.5607f, 0.2137f, 0.0f, 0.0f };
    const std::vector<float> at2048 { 0.0f, 0.0118f, 0.0634f, 0.2137f, 0.4366f, 0.5607f, 0.4366f, 0.2137f, 0.0634f, 0.0f };

    for (const auto& [pitch, expected] : { std::pair { 4096, at4096 }, std::pair { 2048, at2048 } })
    {
        SCOPED_TRACE (pitch);
        SnesChip::Voice voice;
        voice.active = true;
        voice.envelopeState = SnesChip::envelopeSustain;
        voice.envelopeLevel = 1.0f;
        voice.gain = 1.0f;

        for (size_t t = 0; t < expected.size(); ++t)
        {
            ASSERT_TRUE (voice.step (pitch, memory.data(), gauss));
            EXPECT_NEAR (voice.lastOutput / impulse, expected[t], 5e-5f) << "tick " << t;
        }
    }
}

TEST (SnesChip, FundamentalsFollowThePitchRegister)
{
    // The pitch register is (note frequency / root) x 4096, rounded, at most 0x7FFF; the voice
    // sounds at (pitch / 4096) x root. Sounds without vibrato.
    struct Case
    {
        const char* name;
        Played played;
        int32_t pitch;
        double root;
    };

    const Case cases[] = {
        { "bass SUB, note 45", { Role::bass, slot::sub, 45, 4 }, 8110, bassRoot },
        { "bass SUB, note 33", { Role::bass, slot::sub, 33, 4 }, 4055, bassRoot },
        { "bass SUB, note 69, above 0x3FFF", { Role::bass, slot::sub, 69, 4 }, 32440, bassRoot },
        { "bass SUB, note 81, at the ceiling", { Role::bass, slot::sub, 81, 4 }, 0x7FFF, bassRoot },
        { "lead BELL, note 69", { Role::lead, slot::bell, 69, 1 }, 3604, 500.0 },
        { "lead BELL, note 107, above 0x3FFF", { Role::lead, slot::bell, 107, 1 }, 32367, 500.0 },
        { "lead HARP, note 93", { Role::lead, slot::harp, 93, 1 }, 7209, 1000.0 },
        { "harmony ORGAN, note 57", { Role::harmony, slot::organ, 57, 2 }, 3604, 250.0 },
        { "harmony ORGAN, its double 7.8 cents up", { Role::harmony, slot::organ, 57, 3 }, 3621, 250.0 },
        { "harmony ORGAN, note 95, above 0x3FFF", { Role::harmony, slot::organ, 95, 2 }, 32367, 250.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SnesChip chip;
        start (chip, c.played);
        ASSERT_EQ (chip.getVoice (c.played.voice).pitch, c.pitch);

        const auto trace = traceVoice (chip, c.played.voice, 22000);
        const double expected = c.pitch / 4096.0 * c.root;
        EXPECT_NEAR (peakFrequency (trace, 4800, 16000, coreRate, expected), expected, 1e-4 * expected);
    }

    // Bass SUB at note 45 is 109.999 Hz.
    EXPECT_NEAR (8110 / 4096.0 * bassRoot, 109.999, 0.0005);
}

TEST (SnesChip, DrumOctavesSetThePitchAndTheFetchRate)
{
    // Drums play at their recorded pitch, an octave down or up with the drum channel: one sample
    // per tick at 4096 (a block decoded every 16 ticks), two at 8192, one every other tick at 2048.
    for (const auto& [octave, pitch] : { std::pair { -1, 2048 }, std::pair { 0, 4096 }, std::pair { 1, 8192 } })
    {
        SCOPED_TRACE (octave);
        SnesChip chip;
        chip.prepare (coreRate);
        ChannelMix mix;
        mix.octave = octave;
        chip.setChannelMix (Role::drums, mix);

        for (const int note : { 36, 38, 42 })
            chip.noteOn (Role::drums, note, 100);

        for (const int voice : { SnesChip::kickVoice, SnesChip::snareVoice, SnesChip::hatVoice })
            EXPECT_EQ (chip.getVoice (voice).pitch, pitch) << voice;

        const int start = entryOf (48).start;
        float left = 0.0f, right = 0.0f;

        for (int t = 1; t <= 64; ++t)
        {
            chip.render (&left, &right, 1);
            ASSERT_EQ (fetchedSamples (chip.getVoice (SnesChip::kickVoice), start), t * pitch / 4096) << "tick " << t;
        }
    }
}

TEST (SnesChip, EnvelopesFollowTheirCurves)
{
    // Per cycle of a looped instrument, the voice's RMS follows its envelope: a linear attack, a
    // decay covering 95 % of its way in its time, a sustain falling by e^-1 per sustain time and a
    // release like the decay, with 11-bit output; within +-0.5 dB while above -40 dB.
    struct Case
    {
        const char* name;
        Played played;
        SnesChip::EnvelopeSpec curve; // the tone attack is at least 3 ms
        double releaseAt;             // seconds after the note-on
        int loopSamples;
    };

    const Case cases[] = {
        { "bass SQUARE", { Role::bass, slot::square, 69, 4 }, { 0.003f, 0.3f, 0.8f, 3.0f, 0.04f }, 0.6, 576 },
        { "bass 808, decaying to nothing", { Role::bass, slot::bass808, 57, 4 }, { 0.003f, 1.2f, 0.0f, 100.0f, 0.08f }, 10.0, 576 },
        { "harmony SAW PAD, slow attack", { Role::harmony, slot::sawPad, 83, 2 }, { 0.08f, 0.5f, 0.85f, 12.0f, 0.2f }, 0.9, 128 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SnesChip chip;
        start (chip, c.played, 127);

        const auto releaseTick = static_cast<int> (std::lround (c.releaseAt * coreRate));
        const auto trace = traceVoice (chip, c.played.voice, static_cast<int> (2.2 * coreRate), [&] (int t)
        {
            if (t == releaseTick)
                chip.noteOff (c.played.role, c.played.note);
        });

        const auto& spec = c.curve;
        const double decayEnd = spec.attack + spec.decay / 3.0 * std::log (std::max (1.0 - spec.sustainLevel, 0.002) / 0.002);

        auto held = [&] (double t)
        {
            if (t < spec.attack)
                return t / spec.attack;

            if (t < decayEnd)
                return spec.sustainLevel + (1.0 - spec.sustainLevel) * std::exp (-3.0 * (t - spec.attack) / spec.decay);

            return spec.sustainLevel * std::exp (-(t - decayEnd) / spec.sustainTime);
        };

        auto level = [&] (int tick)
        {
            const double t = (tick + 1) / coreRate;
            const double l = t < c.releaseAt ? held (t) : held (c.releaseAt) * std::exp (-3.0 * (t - c.releaseAt) / spec.release);
            return std::floor (l * 2047.0) / 2047.0;
        };

        // One cycle of the loop, in ticks, at the voice's pitch.
        const double cycle = c.loopSamples * 4096.0 / chip.getVoice (c.played.voice).pitch;
        std::vector<double> ratios;

        // The first cycle holds the sound's lead-in before the loop.
        for (int k = 1;; ++k)
        {
            const auto from = static_cast<size_t> (std::lround (k * cycle));
            const auto to = static_cast<size_t> (std::lround ((k + 1) * cycle));

            if (to > trace.size())
                break;

            double expected = 0.0, lowest = 1.0, highest = 0.0;

            for (size_t t = from; t < to; ++t)
            {
                const double l = level (static_cast<int> (t));
                expected += l * l;
                lowest = std::min (lowest, l);
                highest = std::max (highest, l);
            }

            expected = std::sqrt (expected / static_cast<double> (to - from));

            if (expected < 0.01)
                break;

            // The RMS of a wave times a level factors into the two only while the level hardly
            // moves within the cycle; early in a slow attack it doubles from one cycle to the next,
            // and a short release falls fast against a long bass cycle.
            if (highest <= 1.1 * lowest)
                ratios.push_back (rms (trace, from, to) / expected);
        }

        ASSERT_GT (ratios.size(), 20u);
        auto sorted = ratios;
        std::nth_element (sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t> (sorted.size() / 2), sorted.end());
        const double reference = sorted[sorted.size() / 2];

        for (size_t k = 0; k < ratios.size(); ++k)
            EXPECT_NEAR (20.0 * std::log10 (ratios[k] / reference), 0.0, 0.5) << "cycle " << k + 1;
    }
}

TEST (SnesChip, VoicesStopWhenTheirEnvelopeOrSampleRunsOut)
{
    // Ticks from the note-on until the voice stops, within one tick of the envelope's own
    // arithmetic: a level within 0.002 of a zero sustain, or at or below 1/2047 in a release.
    auto factor = [] (double ticks, double stretch) { return static_cast<double> (static_cast<float> (std::exp (-stretch / ticks))); };
    auto ticksToReach = [] (double from, double to, double perTick) { return std::ceil (std::log (to / from) / std::log (perTick)); };
    const double silent = 1.0 / 2047.0;

    struct Case
    {
        const char* name;
        Played played;
        int releaseTick; // -1: never released
        std::function<double (const SnesChip::Voice& atEnd, int endTick)> expected;
    };

    const Case cases[] = {
        { "bass 808 decays to nothing", { Role::bass, slot::bass808, 45, 4 }, -1, [&] (const SnesChip::Voice&, int)
          { return 96 + ticksToReach (1.0, 0.002, factor (1.2 * coreRate, 3.0)); } },
        { "closed hi-hat", { Role::drums, slot::kitA, 42, 7 }, -1, [&] (const SnesChip::Voice&, int)
          { return 32 + ticksToReach (1.0, 0.002, factor (0.014 * coreRate, 3.0)); } },
        { "open hi-hat on a looping hat", { Role::drums, slot::kitA, 46, 7 }, -1, [&] (const SnesChip::Voice&, int)
          { return 32 + ticksToReach (1.0, 0.002, factor (0.12 * coreRate, 3.0)); } },
        { "open hit on the shaker plays it out, then releases", { Role::drums, slot::perc, 46, 7 }, -1, [&] (const SnesChip::Voice& v, int end)
          { return end + ticksToReach (v.envelopeLevel, silent, factor (0.02 * coreRate, 3.0)); } },
        { "kick plays out, then releases", { Role::drums, slot::kitA, 36, 5 }, -1, [&] (const SnesChip::Voice& v, int end)
          { return end + ticksToReach (v.envelopeLevel, silent, factor (0.02 * coreRate, 3.0)); } },
        { "bass SQUARE released", { Role::bass, slot::square, 45, 4 }, 16000, [&] (const SnesChip::Voice& v, int end)
          { return end + ticksToReach (v.envelopeLevel, silent, factor (0.04 * coreRate, 3.0)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SnesChip chip;
        start (chip, c.played);

        // The release starts with the tick after the note-off, or after the tick on which the
        // sample ran out; the level then is where it starts from.
        SnesChip::Voice atEnd;
        int endTick = -1;
        int stopTick = -1;
        float left = 0.0f, right = 0.0f;

        for (int t = 0; t < 200000 && stopTick < 0; ++t)
        {
            if (t == c.releaseTick)
            {
                chip.noteOff (c.played.role, c.played.note);
                atEnd = chip.getVoice (c.played.voice);
                endTick = t;
            }

            chip.render (&left, &right, 1);
            const auto& v = chip.getVoice (c.played.voice);

            if (v.ended && endTick < 0)
            {
                atEnd = v;
                endTick = t + 1;
            }

            if (! v.active)
                stopTick = t + 1;
        }

        EXPECT_NEAR (stopTick, c.expected (atEnd, endTick), 1.0);
    }
}

TEST (SnesChip, LeadVibratoFadesInAtItsRateAndDepth)
{
    // The vibrato source plays its 64-sample sine cycle at pitch 45: 32000 x 45 / 4096 / 64 Hz. It
    // bends the lead's pitch by the instrument's depth (OCARINA 0.022) times its peak (0.95 of
    // full scale, heard at 32000 / 32768 of it), after a 0.35 s fade-in.
    int32_t pitch = 0;
    const auto crossings = ocarinaCrossings (81, 2.0, pitch);
    ASSERT_EQ (pitch, 3604);
    const double centre = 3604.0 / 4096.0 * 1000.0;

    // The lead's frequency over spans of eight cycles (9 ms, against a vibrato period of 182 ms),
    // which averages out the jitter that coding noise gives single crossings.
    constexpr size_t span = 8;
    std::vector<double> times, frequencies;

    for (size_t i = span; i < crossings.size(); ++i)
    {
        times.push_back (0.5 * (crossings[i] + crossings[i - span]) / coreRate);
        frequencies.push_back (span * coreRate / (crossings[i] - crossings[i - span]));
    }

    auto deviationBetween = [&] (double from, double to)
    {
        double most = 0.0;

        for (size_t i = 0; i < times.size(); ++i)
            if (times[i] >= from && times[i] < to)
                most = std::max (most, std::abs (frequencies[i] / centre - 1.0));

        return most;
    };

    const double depth = 0.022 * 0.95 * 32000.0 / 32768.0;
    EXPECT_NEAR (deviationBetween (0.7, 2.0), depth, 0.05 * depth);
    EXPECT_LT (deviationBetween (0.0, 0.04), 0.2 * depth);

    // The rate: where the frequency rises through its centre.
    std::vector<double> rises;

    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] > 0.7 && frequencies[i - 1] < centre && frequencies[i] >= centre)
            rises.push_back (times[i]);

    ASSERT_GE (rises.size(), 5u);
    const double rate = static_cast<double> (rises.size() - 1) / (rises.back() - rises.front());
    EXPECT_NEAR (rate, 32000.0 * 45.0 / 4096.0 / 64.0, 0.05);
}

TEST (SnesChip, ModulatedHighLeadKeepsItsPitch)
{
    // OCARINA at note 108 has pitch 17146, above 0x3FFF: with its vibrato the lead must still
    // average its note's frequency.
    int32_t pitch = 0;
    const auto crossings = ocarinaCrossings (108, 1.5, pitch);
    ASSERT_EQ (pitch, 17146);
    std::vector<double> late;

    for (const double t : crossings)
        if (t >= 0.5 * coreRate)
            late.push_back (t);

    const double frequency = coreRate * static_cast<double> (late.size() - 1) / (late.back() - late.front());
    EXPECT_NEAR (frequency, 17146.0 / 4096.0 * 1000.0, 0.003 * 4186.0);
}

TEST (SnesChip, HarmonyPairsWidenANoteAndStealTheOlderVoice)
{
    SnesChip chip;
    chip.prepare (coreRate);
    const auto& main = chip.getVoice (2);
    const auto& other = chip.getVoice (3);

    auto expectVoice = [] (const SnesChip::Voice& v, int note, float left, float right, bool isDouble)
    {
        EXPECT_TRUE (v.active);
        EXPECT_EQ (v.note, note);
        EXPECT_FLOAT_EQ (v.gainLeft, left);
        EXPECT_FLOAT_EQ (v.gainRight, right);
        EXPECT_EQ (v.isDouble, isDouble);
        EXPECT_FLOAT_EQ (v.detune, isDouble ? 1.0045f : 1.0f);
        EXPECT_FALSE (v.pitchModulated);
    };

    // A single note: main voice left-heavy, its double 7.8 cents sharp on the other side.
    chip.noteOn (Role::harmony, 60, 100);
    expectVoice (main, 60, 0.585f, 0.315f, false);
    expectVoice (other, 60, 0.2625f, 0.4875f, true);
    renderSamples (chip, 100);

    // A second note takes the double's voice, panned the other way, and gets no double.
    chip.noteOn (Role::harmony, 64, 100);
    expectVoice (main, 60, 0.585f, 0.315f, false);
    expectVoice (other, 64, 0.315f, 0.585f, false);
    renderSamples (chip, 100);

    // A third steals the older voice, keeping that voice's side.
    ASSERT_LT (main.age, other.age);
    chip.noteOn (Role::harmony, 67, 100);
    EXPECT_EQ (main.note, 67);
    EXPECT_FLOAT_EQ (main.gainLeft, 0.585f);
    EXPECT_EQ (other.note, 64);
    renderSamples (chip, 100);

    // And the next one steals the voice of 64, now the older.
    chip.noteOn (Role::harmony, 71, 100);
    EXPECT_EQ (main.note, 67);
    EXPECT_EQ (other.note, 71);

    // A note-off releases the voices of that note only; a note and its double end together.
    chip.noteOff (Role::harmony, 67);
    EXPECT_EQ (main.envelopeState, SnesChip::envelopeRelease);
    EXPECT_EQ (other.envelopeState, SnesChip::envelopeAttack);

    chip.prepare (coreRate);
    chip.noteOn (Role::harmony, 62, 100);
    chip.noteOff (Role::harmony, 62);
    EXPECT_EQ (main.envelopeState, SnesChip::envelopeRelease);
    EXPECT_EQ (other.envelopeState, SnesChip::envelopeRelease);

    // The pair sits left of centre: the main voice is louder than its double.
    chip.prepare (coreRate);
    chip.noteOn (Role::harmony, 62, 100);
    const auto out = renderSamples (chip, 8000);
    EXPECT_GT (rms (out.left, 2000, 8000), rms (out.right, 2000, 8000));
}

TEST (SnesChip, LeadAndVibratoEndTogetherOnlyOnTheLeadsNote)
{
    SnesChip chip;
    chip.prepare (coreRate);
    chip.noteOn (Role::lead, 72, 100);
    renderSamples (chip, 64);

    chip.noteOff (Role::lead, 71);
    EXPECT_EQ (chip.getVoice (SnesChip::leadVoice).envelopeState, SnesChip::envelopeAttack);
    EXPECT_EQ (chip.getVoice (SnesChip::lfoVoice).envelopeState, SnesChip::envelopeAttack);

    chip.noteOff (Role::lead, 72);
    EXPECT_EQ (chip.getVoice (SnesChip::leadVoice).envelopeState, SnesChip::envelopeRelease);
    EXPECT_EQ (chip.getVoice (SnesChip::lfoVoice).envelopeState, SnesChip::envelopeRelease);

    // Notes are clamped to 0..127, both ways.
    chip.noteOn (Role::lead, 300, 100);
    EXPECT_EQ (chip.getVoice (SnesChip::leadVoice).note, 127);
    chip.noteOff (Role::lead, 1000);
    EXPECT_EQ (chip.getVoice (SnesChip::leadVoice).envelopeState, SnesChip::envelopeRelease);
}

TEST (SnesChip, DrumKitsAndHats)
{
    struct Case
    {
        int slot;
        int note;
        int voice;
        int instrument;
        float gainLeft;
        float gainRight;
    };

    const Case cases[] = {
        { slot::kitA, 36, 5, 48, 0.9f, 0.9f },  { slot::kitA, 38, 6, 54, 0.8f, 0.8f },
        { slot::kitA, 42, 7, 60, 0.45f, 0.6f }, { slot::kitA, 44, 7, 60, 0.45f, 0.6f },
        { slot::kitA, 46, 7, 60, 0.45f, 0.6f }, { slot::perc, 36, 5, 52, 0.9f, 0.9f },
        { slot::perc, 38, 6, 58, 0.8f, 0.8f },  { slot::perc, 46, 7, 63, 0.45f, 0.6f },
        { 9, 36, 5, 53, 0.9f, 0.9f },           { 9, 70, 7, 61, 0.45f, 0.6f }, // kit 15
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "slot " << c.slot << ", note " << c.note);
        SnesChip chip;
        chip.prepare (coreRate);
        chip.setSound (Role::drums, c.slot);
        chip.noteOn (Role::drums, c.note, 100);
        const auto& v = chip.getVoice (c.voice);
        EXPECT_TRUE (v.active);
        EXPECT_EQ (v.instrument, c.instrument);
        EXPECT_EQ (v.channel, 3);
        EXPECT_FLOAT_EQ (v.gainLeft, c.gainLeft);
        EXPECT_FLOAT_EQ (v.gainRight, c.gainRight);

        // Drums ignore note-offs and all-notes-off: they play out.
        chip.noteOff (Role::drums, c.note);
        chip.allNotesOff();
        EXPECT_EQ (v.envelopeState, SnesChip::envelopeAttack);
    }

    // A new kit applies from the next hit; the sounding kick plays on.
    SnesChip chip;
    chip.prepare (coreRate);
    chip.noteOn (Role::drums, 36, 100);
    renderSamples (chip, 200);
    const int address = chip.getVoice (SnesChip::kickVoice).blockAddress;
    chip.setSound (Role::drums, slot::perc);
    EXPECT_EQ (chip.getVoice (SnesChip::kickVoice).instrument, 48);
    EXPECT_EQ (chip.getVoice (SnesChip::kickVoice).blockAddress, address);
    chip.noteOn (Role::drums, 36, 100);
    EXPECT_EQ (chip.getVoice (SnesChip::kickVoice).instrument, 52);
}

TEST (SnesChip, CutVoicesFadeOutThroughTheResidual)
{
    SnesChip chip;
    chip.prepare (coreRate);
    chip.setSound (Role::lead, slot::ocarina);
    chip.noteOn (Role::lead, 69, 127);

    // Hold the lead until it is near a peak of its wave, then cut it with a new note.
    std::vector<float> out = renderSamples (chip, 8000).left;

    for (int i = 0; i < 200 && std::abs (chip.getVoice (SnesChip::leadVoice).lastOutput) < 0.3f; ++i)
        out.push_back (renderSamples (chip, 1).left[0]);

    const float cut = chip.getVoice (SnesChip::leadVoice).lastOutput;
    ASSERT_GT (std::abs (cut), 0.3f);
    const size_t cutAt = out.size();
    chip.noteOn (Role::lead, 76, 127);
    const float residual = chip.getResidual (0, 0);
    EXPECT_FLOAT_EQ (residual, cut * 0.72f);
    EXPECT_FLOAT_EQ (chip.getResidual (0, 1), cut * 0.72f);

    // It decays by 0.9563389 a tick (a 0.7 ms time constant) and becomes exactly 0 once below
    // 1e-7; a residual of 1 would take 362 ticks.
    const double perTick = 0.9563389;
    const auto zeroAfter = static_cast<int> (std::ceil (std::log (1e-7 / std::abs (residual)) / std::log (perTick)));

    for (int t = 1; t <= zeroAfter + 2; ++t)
    {
        out.push_back (renderSamples (chip, 1).left[0]);
        const float r = chip.getResidual (0, 0);

        if (t < zeroAfter - 1)
        {
            ASSERT_NEAR (r, residual * std::pow (perTick, t), 1e-5 * std::abs (residual)) << t;
        }
        else if (t > zeroAfter + 1)
        {
            ASSERT_EQ (r, 0.0f) << t;
        }
    }

    // So the cut does not click: no step at the cut is larger than the wave's own steps.
    float waveStep = 0.0f, cutStep = 0.0f;

    for (size_t i = cutAt - 400; i < cutAt; ++i)
        waveStep = std::max (waveStep, std::abs (out[i] - out[i - 1]));

    for (size_t i = cutAt; i < cutAt + 100; ++i)
        cutStep = std::max (cutStep, std::abs (out[i] - out[i - 1]));

    EXPECT_LE (cutStep, waveStep);
}

TEST (SnesChip, ResamplesTheCoreLinearlyAtAnyRate)
{
    // At 32 kHz the host hears the core one sample late; at any other rate, host sample i is the
    // core's output interpolated at i x 32000 / rate, the same one sample late. Low rates, where one
    // host sample needs many core ticks, stay in time and bounded.
    auto play = [] (double rate, int samples)
    {
        SnesChip chip;
        chip.prepare (rate);
        chip.setEcho (0.6f, 120.0);
        chip.setSound (Role::lead, slot::ocarina);
        chip.noteOn (Role::lead, 76, 110);
        chip.noteOn (Role::harmony, 64, 100);
        chip.noteOn (Role::bass, 40, 100);
        chip.noteOn (Role::drums, 36, 120);
        chip.noteOn (Role::drums, 42, 80);
        return renderSamples (chip, samples).left;
    };

    const int coreTicks = 24000;
    const auto core = play (coreRate, coreTicks + 2);

    for (const double rate : { 44100.0, 96000.0, 48000.0, 8000.0, 7999.0, 4000.0, 1001.0, 1000.0 })
    {
        SCOPED_TRACE (rate);
        const double hostRate = rate > 1000.0 ? rate : 44100.0; // 1000 Hz or less means 44.1 kHz
        const auto samples = static_cast<int> (coreTicks * hostRate / coreRate);
        const auto out = play (rate, samples);
        float most = 0.0f;

        for (int i = 0; i < samples; ++i)
        {
            const double position = i * coreRate / hostRate;
            const auto k = static_cast<size_t> (position);
            const double f = position - static_cast<double> (k);
            const double expected = core[k] + (core[k + 1] - core[k]) * f;
            ASSERT_NEAR (out[static_cast<size_t> (i)], expected, 2e-5) << "sample " << i;
            most = std::max (most, std::abs (out[static_cast<size_t> (i)]));
        }

        EXPECT_LE (most, 1.0f);
        EXPECT_GT (most, 0.1f);
    }
}

TEST (SnesChip, RenderAddsAndStartsOnTheFirstSample)
{
    SnesChip chip;
    chip.prepare (44100.0);
    EXPECT_TRUE (chip.isSilent());
    chip.noteOn (Role::bass, 40, 100);
    EXPECT_FALSE (chip.isSilent());

    // The first host sample runs one tick and plays the output before it: silence.
    auto out = renderSamples (chip, 1);
    EXPECT_EQ (out.left[0], 0.0f);

    // Adds into the buffers; one buffer for both sides gets both.
    SnesChip twin;
    twin.prepare (44100.0);
    twin.noteOn (Role::bass, 40, 100);
    renderSamples (twin, 1);

    std::vector<float> left (512, 0.25f), right (512, -0.25f), mono (512, 0.0f);
    chip.render (left.data(), right.data(), 512);
    twin.render (mono.data(), mono.data(), 512);

    for (size_t i = 0; i < 512; ++i)
        ASSERT_NEAR (mono[i], (left[i] - 0.25f) + (right[i] + 0.25f), 1e-6f) << i;

    // A render of no samples only refreshes the meters.
    const auto before = chip.getVoice (SnesChip::bassVoice);
    const float level = chip.getChannelLevel (Role::bass);
    EXPECT_GT (level, 0.0f);
    chip.render (nullptr, nullptr, 0);
    EXPECT_EQ (chip.getVoice (SnesChip::bassVoice).blockAddress, before.blockAddress);
    EXPECT_EQ (chip.getVoice (SnesChip::bassVoice).envelopeLevel, before.envelopeLevel);
    EXPECT_EQ (chip.getChannelLevel (Role::bass), level);
    EXPECT_EQ (chip.getChannelLevel (static_cast<Role> (4)), 0.0f);
    EXPECT_EQ (chip.getChannelLevel (static_cast<Role> (-1)), 0.0f);
}

TEST (SnesChip, FallsSilentAfterReleasesAndTheEchoTail)
{
    SnesChip chip;
    chip.prepare (44100.0);
    chip.setEcho (0.5f, 120.0);
    chip.noteOn (Role::lead, 72, 100);
    chip.noteOn (Role::harmony, 60, 100);
    chip.noteOn (Role::bass, 40, 100);
    renderSamples (chip, 4410);

    // All notes off releases the tone voices; a drum hit plays on.
    chip.noteOn (Role::drums, 36, 100);
    chip.allNotesOff();

    for (int v = 0; v <= SnesChip::bassVoice; ++v)
        EXPECT_EQ (chip.getVoice (v).envelopeState, SnesChip::envelopeRelease) << v;

    EXPECT_EQ (chip.getVoice (SnesChip::kickVoice).envelopeState, SnesChip::envelopeAttack);

    // The voices stop; the echo rings on after them until its line (7744 samples at 32 kHz) has
    // run out.
    int voicesStopped = -1, silent = -1;

    for (int block = 0; block < 2000 && silent < 0; ++block)
    {
        renderSamples (chip, 441);

        bool anyActive = false;

        for (int v = 0; v < SnesChip::numVoices; ++v)
            anyActive = anyActive || chip.getVoice (v).active;

        if (! anyActive && voicesStopped < 0)
            voicesStopped = block;

        if (chip.isSilent())
            silent = block;
    }

    ASSERT_GE (voicesStopped, 0);
    ASSERT_GE (silent, 0);
    EXPECT_GE ((silent - voicesStopped) * 441, 7744 * 44100 / 32000 - 441);

    // Quiet from now on (the DC blocker lets go of its last few millionths); prepare silences at
    // once.
    EXPECT_LT (rms (renderSamples (chip, 4410).left, 0, 4410), 1e-6);
    chip.noteOn (Role::harmony, 60, 100);
    chip.prepare (44100.0);
    EXPECT_TRUE (chip.isSilent());
}

TEST (SnesChip, EchoTakesLeadHarmonyAndDrumsButNotTheBass)
{
    // 120 bpm: a delay of 8 units of 512 core samples. With the echo on, the output is unchanged
    // until the first repeat arrives, and the bass alone never changes.
    auto play = [] (Role role, int note, float echo)
    {
        SnesChip chip;
        chip.prepare (coreRate);
        chip.setEcho (echo, 120.0);
        chip.noteOn (role, note, 100);
        return renderSamples (chip, 12000).left;
    };

    for (const auto& [role, note] :
         { std::pair { Role::lead, 72 }, std::pair { Role::harmony, 60 }, std::pair { Role::drums, 38 }, std::pair { Role::bass, 40 } })
    {
        SCOPED_TRACE (roleIndex (role));
        const auto dry = play (role, note, 0.0f);
        const auto wet = play (role, note, 1.0f);
        float before = 0.0f, after = 0.0f;

        for (size_t i = 0; i < dry.size(); ++i)
        {
            auto& most = i <= 4096 ? before : after;
            most = std::max (most, std::abs (wet[i] - dry[i]));
        }

        EXPECT_EQ (before, 0.0f);

        if (role == Role::bass)
            EXPECT_EQ (after, 0.0f);
        else
            EXPECT_GT (after, 0.01f);
    }
}

TEST (SnesChip, SoundChangesReloadSoundingVoicesWithoutANewAttack)
{
    SnesChip chip;
    chip.prepare (coreRate);
    chip.noteOn (Role::lead, 72, 100);
    chip.noteOn (Role::harmony, 60, 100);
    chip.noteOn (Role::bass, 40, 100);
    renderSamples (chip, 2000);

    const auto& lead = chip.getVoice (SnesChip::leadVoice);
    const float levelBefore = lead.envelopeLevel;
    chip.setSound (Role::lead, slot::ocarina);
    EXPECT_EQ (lead.instrument, 15);
    EXPECT_EQ (lead.blockAddress, entryOf (15).start);
    EXPECT_EQ (lead.envelopeState, SnesChip::envelopeDecay);
    EXPECT_EQ (lead.envelopeLevel, levelBefore);
    EXPECT_FLOAT_EQ (lead.modulationDepth, 0.022f);
    EXPECT_EQ (lead.pitch, static_cast<int32_t> (std::lround (523.2511306 * 4.096)));

    // The level glides from where it was to the new sustain level.
    renderSamples (chip, 1);
    EXPECT_LT (std::abs (lead.envelopeLevel - levelBefore), 0.01f);

    // Harmony: both voices of the pair, the double keeping its detune; bass likewise.
    chip.setSound (Role::harmony, slot::organ);
    EXPECT_EQ (chip.getVoice (2).instrument, 17);
    EXPECT_EQ (chip.getVoice (3).instrument, 17);
    EXPECT_FLOAT_EQ (chip.getVoice (3).detune, 1.0045f);
    chip.setSound (Role::bass, slot::sub);
    EXPECT_EQ (chip.getVoice (SnesChip::bassVoice).instrument, 33);

    // A releasing voice keeps releasing.
    chip.noteOff (Role::bass, 40);
    chip.setSound (Role::bass, slot::square);
    EXPECT_EQ (chip.getVoice (SnesChip::bassVoice).instrument, 37);
    EXPECT_EQ (chip.getVoice (SnesChip::bassVoice).envelopeState, SnesChip::envelopeRelease);

    // The lead's vibrato depth follows its sound even while it is silent; bad roles and slots do
    // nothing.
    chip.prepare (coreRate);
    chip.setSound (Role::lead, slot::bell);
    EXPECT_EQ (lead.modulationDepth, 0.0f);
    chip.setSound (Role::lead, 10);
    chip.setSound (Role::lead, -1);
    chip.setSound (static_cast<Role> (4), 1);
    chip.noteOn (Role::lead, 60, 100);
    EXPECT_EQ (lead.instrument, 3);
}

TEST (SnesChip, ChannelMixesGateChannelsAndShiftOctaves)
{
    SnesChip chip, bassOnly;

    for (auto* engine : { &chip, &bassOnly })
    {
        engine->prepare (coreRate);
        engine->setSound (Role::lead, slot::ocarina);
        engine->noteOn (Role::bass, 33, 100);
    }

    chip.noteOn (Role::lead, 69, 100);
    renderSamples (chip, 3200);
    renderSamples (bassOnly, 3200);
    EXPECT_GT (chip.getChannelLevel (Role::lead), 0.05f);

    // An octave change moves sounding voices without restarting them; the vibrato stays.
    const auto& lead = chip.getVoice (SnesChip::leadVoice);
    ASSERT_EQ (lead.pitch, 1802);
    const int address = lead.blockAddress;
    ChannelMix mix;
    mix.octave = 1;
    chip.setChannelMix (Role::lead, mix);
    EXPECT_EQ (lead.pitch, 3604);
    EXPECT_EQ (lead.blockAddress, address);
    EXPECT_EQ (chip.getVoice (SnesChip::lfoVoice).pitch, 45);

    // New notes start in the shifted octave.
    chip.noteOn (Role::lead, 69, 100);
    EXPECT_EQ (lead.pitch, 3604);

    // Soloing the bass fades the lead out within a few milliseconds, though its voice sounds on.
    ChannelMix solo;
    solo.solo = true;

    for (auto* engine : { &chip, &bassOnly })
        engine->setChannelMix (Role::bass, solo);

    renderSamples (chip, 3200);
    renderSamples (bassOnly, 3200);
    const auto out = renderSamples (chip, 3200).left;
    const auto expected = renderSamples (bassOnly, 3200).left;

    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], expected[i], 1e-5f) << i;

    EXPECT_TRUE (lead.active);

    // Muting the soloed channel leaves nothing audible, but the engine is not silent.
    solo.mute = true;
    chip.setChannelMix (Role::bass, solo);
    EXPECT_LT (rms (renderSamples (chip, 6400).left, 3200, 6400), 1e-4);
    EXPECT_FALSE (chip.isSilent());

    // Channels outside 0..3 are ignored.
    chip.setChannelMix (static_cast<Role> (4), mix);
    chip.setChannelMix (static_cast<Role> (-1), mix);
    EXPECT_EQ (chip.getVoice (SnesChip::bassVoice).pitch, bassOnly.getVoice (SnesChip::bassVoice).pitch);
}

TEST (SnesChip, DecodedBlocksPlayAsLiveDecoding)
{
    // Every instrument played through the bank's blocks decoded once and through decoding as it
    // plays: the same output bit for bit, through the sample's end and its loop passes, at a pitch
    // that fetches a different number of samples each tick.
    const auto& bank = SnesSampleBank::shared();
    const auto& decoded = SnesDecodedBlocks::shared();
    const auto& gauss = SnesVoice::sharedGaussTable();
    const SnesVoice::Source fromTable { bank.memory.data(), &decoded, gauss };
    const SnesVoice::Source live { bank.memory.data(), nullptr, gauss };

    for (int i = 0; i < kSnesInstrumentCount; ++i)
    {
        SCOPED_TRACE (i);
        const auto& entry = entryOf (i);
        const int ticks = entry.blocks * 16 * 4096 / 23000 * 3 + 64; // three times through

        std::array<SnesVoice, 2> voices;
        std::array<std::vector<float>, 2> outputs;

        for (size_t k = 0; k < 2; ++k)
        {
            auto& voice = voices[k];
            voice.restartSample (entry.start, entry.loopStart, entry.loops);
            voice.active = true;
            voice.envelopeState = SnesVoice::envelopeSustain;
            voice.envelopeLevel = 1.0f;
            voice.sustainFactor = 1.0f;
            voice.releaseFactor = 1.0f;
            outputs[k].resize (static_cast<size_t> (ticks));
            EXPECT_EQ (voice.run (ticks, k == 0 ? fromTable : live, [] (int) { return 23000; }, outputs[k].data()), ticks);
        }

        EXPECT_TRUE (voices[0].ended == voices[1].ended && voices[0].blockAddress == voices[1].blockAddress
                     && voices[0].previous1 == voices[1].previous1 && voices[0].previous2 == voices[1].previous2);
        ASSERT_EQ (outputs[0].size(), outputs[1].size());
        EXPECT_EQ (std::memcmp (outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof (float)), 0);
    }

    // A block that predicts from its history is only taken with the history it was decoded from.
    const auto predicting = std::find_if (decoded.blocks.begin(), decoded.blocks.end(),
                                          [] (const SnesDecodedBlocks::Block& b) { return b.address >= 0 && b.predicts; });
    ASSERT_NE (predicting, decoded.blocks.end());
    EXPECT_EQ (decoded.find (predicting->address, predicting->before1, predicting->before2), &*predicting);
    EXPECT_EQ (decoded.find (predicting->address, predicting->before1 + 1, predicting->before2), nullptr);
    EXPECT_EQ (decoded.find (predicting->address + 1, predicting->before1, predicting->before2), nullptr);
}
