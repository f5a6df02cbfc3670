#include "chip/eightbit/NesDrums.h"

#include "chip/fx/InstrumentSynthesis.h"
#include "chip/eightbit/NesChip.h"
#include "chip/eightbit/NesTables.h"

#include <algorithm>
#include <cmath>

namespace plinkton
{
// clang-format off
const NesDrumKit nesDrumKits[16] = {
    // kick snare snrShort hatShort snrFirst snrLater snrDecay snrVol snrLen hatPer closedDec openDec hatVol nkPer nkDecay gain
    { 0, 0, false, false, 5, 8, 2, 13, 0, 2, 4, 1,  7, 12, 5, 1.0f }, // CLASSIC (built in)
    { 0, 0, true,  true,  6, 6, 2, 13, 0, 1, 4, 1,  8, 12, 5, 1.0f }, // METAL
    { 0, 1, false, false, 5, 8, 2, 13, 0, 2, 4, 1,  9, 12, 5, 1.0f }, // PUNCHY
    { 0, 0, false, false, 7, 9, 3,  9, 0, 3, 5, 2,  5, 12, 5, 0.7f }, // SOFT
    { 2, 0, false, false, 4, 7, 3, 12, 0, 2, 4, 1,  7, 12, 4, 1.0f }, // RETRO
    { 3, 0, false, false, 5, 8, 2, 13, 0, 2, 4, 1,  7, 12, 5, 1.0f }, // TRI KICK
    { 0, 0, false, false, 4, 6, 4, 13, 0, 1, 6, 3,  7, 12, 5, 1.0f }, // TIGHT
    { 1, 0, false, false, 6, 9, 1, 14, 0, 2, 4, 1,  7, 12, 5, 1.0f }, // BOOM
    { 0, 1, false, false, 5, 8, 2, 13, 0, 2, 3, 1, 10, 12, 5, 1.0f }, // HEAVY
    { 2, 0, true,  true,  8, 8, 3, 10, 0, 3, 5, 2,  5, 13, 6, 1.0f }, // LOFI
    { 0, 2, false, false, 5, 8, 1, 14, 4, 2, 4, 1,  7, 12, 5, 1.0f }, // GATED
    { 0, 3, true,  false, 6, 9, 2, 13, 0, 2, 4, 1,  7, 12, 5, 1.0f }, // TOMS
    { 1, 0, false, false, 5, 8, 2, 12, 0, 2, 4, 1,  6, 12, 5, 1.0f }, // 808
    { 2, 1, false, false, 5, 8, 2, 13, 0, 2, 4, 1,  7, 11, 4, 1.0f }, // CRUNCH
    { 0, 0, false, false, 5, 8, 2, 12, 0, 3, 3, 0,  8, 12, 5, 1.0f }, // SHUFFLE
    { 0, 0, false, false, 6, 8, 3,  8, 0, 2, 6, 3,  4, 12, 5, 0.8f }, // MINIMAL
};
// clang-format on

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double twoPi = 2.0 * pi;

    // The encoders' noise: the shared 32-bit xorshift from its own seed, the low 16 bits of each new
    // state scaled to 0..1.
    struct EncoderNoise
    {
        synthesis::NoiseSource source { 0x9E3779B9u };

        double next() noexcept
        {
            source.next();
            return static_cast<double> (source.state % 65536u) / 65535.0;
        }
    };

    // A kick: a sine from its trough, falling in pitch, with a short noise click at the start.
    struct KickVoice
    {
        double baseHz, sweepHz, sweepTime, bodyTime, clickLevel;
        double phase = -pi / 2.0;

        double operator() (double t, EncoderNoise& random) noexcept
        {
            phase += (baseHz + sweepHz * std::exp (-t / sweepTime)) * twoPi / nes::deltaRate;
            const double noise = random.next();
            return 60.0 * std::exp (-t / bodyTime) * (std::sin (phase) + 1.0) + clickLevel * noise * std::exp (-t / 0.0012);
        }
    };

    // A snare: a 180 Hz body under a longer burst of noise.
    double snareTarget (double t, EncoderNoise& random) noexcept
    {
        const double noise = random.next();
        return 30.0 * (1.0 + std::sin (twoPi * 180.0 * t - pi / 2.0)) * std::exp (-t / 0.025)
               + 70.0 * noise * std::exp (-t / 0.03);
    }

    template <typename Generator>
    std::vector<uint8_t> encode (double seconds, Generator&& generator)
    {
        const int steps = static_cast<int> (seconds * nes::deltaRate);
        std::vector<uint8_t> bytes (static_cast<size_t> (steps));
        EncoderNoise random;
        int level = 0;

        for (int i = 0; i < steps; ++i)
        {
            const double target = generator (i / nes::deltaRate, random);
            level = std::clamp (level + (target > level ? 2 : -2), 0, 126);
            bytes[static_cast<size_t> (i)] = static_cast<uint8_t> (level);
        }

        return bytes;
    }

    // A period index moved by the drum octave: three indexes per octave, kept within the table.
    int32_t shiftedPeriod (int32_t period, int32_t octave) noexcept
    {
        return std::clamp (period % 16 - 3 * octave, 0, 15);
    }
} // namespace

std::vector<uint8_t> encodeDeltaSample (DeltaSample which)
{
    switch (which)
    {
        case DeltaSample::shortKick: return encode (0.065, KickVoice { 45.0, 130.0, 0.026, 0.04, 40.0 });
        case DeltaSample::longKick: return encode (0.14, KickVoice { 42.0, 70.0, 0.03, 0.11, 20.0 });
        case DeltaSample::snare: return encode (0.075, snareTarget);
    }

    return {};
}

void NoiseDrum::tick() noexcept
{
    if (! active)
        return;

    if (frame++ == 0)
        period = laterPeriod;

    if (length <= 0 || frame < length)
    {
        volume -= decay;

        if (volume <= 0)
            stop();
    }
    else
    {
        stop();
    }
}

int32_t NoiseDrum::step (const double* clocksPerSample, nes::LawSteps& steps, float weight) noexcept
{
    if (! active)
        return 0;

    nes::runNoiseClock (phase, lfsr, clocksPerSample[period], shortMode, steps, weight * static_cast<float> (volume));
    return (lfsr & 1u) != 0 ? 0 : volume;
}

float DeltaPlayer::step (double advance, nes::LawSteps& steps, float weight) noexcept
{
    if (! active || playing == nullptr)
        return 0.0f;

    const auto& bytes = *playing;
    phase += advance;

    while (phase >= 1.0)
    {
        phase -= 1.0;
        const auto ago = static_cast<float> (phase / advance);
        const float before = static_cast<float> (bytes[static_cast<size_t> (position)]);

        if (++position >= static_cast<int32_t> (bytes.size()))
        {
            steps.addStep (-before * hitGain * weight, ago);
            active = false;
            position = 0;
            return 0.0f;
        }

        const float height = static_cast<float> (bytes[static_cast<size_t> (position)]) - before;

        if (height != 0.0f)
            steps.addStep (height * hitGain * weight, ago);
    }

    return static_cast<float> (bytes[static_cast<size_t> (position)]) * hitGain;
}

void TriangleKick::tick() noexcept
{
    if (active && frame++ >= 4)
        active = false;
}

void TriangleKick::setPitch (double octaveFactor, double sampleRate) noexcept
{
    const double d = 1.0 - std::min (1.0, 0.25 * frame);
    increment = octaveFactor * (45.0 + 155.0 * d * d) / sampleRate;
}

int32_t TriangleKick::step (nes::LawSteps& steps, float weight) noexcept
{
    return active ? nes::advanceTriangle (phase, increment, steps, weight) : 0;
}

//==============================================================================
void NesChip::loadDrumKit (int drumSound) noexcept
{
    kit = nesDrumKits[drumSound];
}

void NesChip::drumNoteOn (int note, int velocity) noexcept
{
    const float vf = static_cast<float> (std::clamp (velocity, 1, 127)) / 127.0f;
    const int32_t octave = octaveShift[3];

    if (note == 36)
    {
        if (kit.kickMode == 0 || kit.kickMode == 1)
        {
            sample.start (kit.kickMode == 0 ? shortKickSample : longKickSample, (0.6f + 0.4f * vf) * kit.sampleGain);
        }
        else if (kit.kickMode == 2)
        {
            noiseDrum.start (static_cast<int32_t> (std::lroundf (15.0f * vf)), kit.noiseKickDecay,
                             shiftedPeriod (kit.noiseKickPeriod, octave), shiftedPeriod (kit.noiseKickPeriod + 1, octave),
                             false, 0, false);
        }
        else
        {
            kick.start();
        }

        return;
    }

    if (note == 38)
    {
        const int volume = static_cast<int> (std::lroundf (vf * static_cast<float> (kit.snareVolume))) + 2;

        if (kit.snareMode == 1)
        {
            sample.start (snareSample, (0.6f + 0.4f * vf) * kit.sampleGain);
        }
        else if (kit.snareMode == 3)
        {
            noiseDrum.start (volume, kit.snareDecay, shiftedPeriod (4, octave), shiftedPeriod (9, octave), true, 0, true);
        }
        else
        {
            noiseDrum.start (volume, kit.snareDecay, shiftedPeriod (kit.snarePeriodFirst, octave),
                             shiftedPeriod (kit.snarePeriodLater, octave), kit.snareShortMode,
                             kit.snareMode == 2 ? kit.snareLength : 0, true);
        }

        return;
    }

    // A hat never cuts a snare short in its first three frames: the one noise channel keeps the
    // snare's attack.
    if (noiseDrum.active && noiseDrum.isSnare && noiseDrum.frame < 3)
        return;

    const bool open = note == 46;
    const int32_t v = static_cast<int32_t> (std::lroundf (vf * static_cast<float> (kit.hatVolume) * (open ? 1.25f : 1.0f)));
    const int32_t period = shiftedPeriod (kit.hatPeriod + (open ? 1 : 0), octave);
    noiseDrum.start (std::clamp (v, 0, 14) + 1, open ? kit.openHatDecay : kit.closedHatDecay, period, period,
                     kit.hatShortMode, 0, false);
}

void NesChip::renderDrums (float* out, int numSamples) noexcept
{
    if (! kick.active && ! noiseDrum.active && ! sample.active && drumTail == 0)
    {
        std::fill (out, out + numSamples, 0.0f);
        return;
    }

    // 2 to the drum octave (-1..1).
    constexpr double octaveFactors[3] = { 0.5, 1.0, 2.0 };
    const double octaveFactor = octaveFactors[octaveShift[3] + 1];
    const double sampleAdvance = octaveFactor * nes::deltaRate / sampleRate;

    // The triangle, noise and sample channels share one output law over their weighted sum, and
    // one rounding of its steps.
    constexpr float kickWeight = 1.0f / 8227.0f, noiseWeight = 1.0f / 12241.0f, sampleWeight = 1.0f / 22638.0f;

    // The kick's pitch moves at the frame ticks only.
    kick.setPitch (octaveFactor, sampleRate);

    // The law's output at the sum, carried from sample to sample.
    float drumOutput = nes::mixedLaw (drumSum);

    for (int i = 0; i < numSamples; ++i)
    {
        nes::LawSteps law { drumSteps, nes::mixedLaw, drumSum, drumOutput };

        const auto k = static_cast<float> (kick.step (law, kickWeight));
        const auto w = static_cast<float> (noiseDrum.step (noiseClocks, law, noiseWeight));
        const float s = sample.step (sampleAdvance, law, sampleWeight);

        drumSum = k * kickWeight + w * noiseWeight + s * sampleWeight;
        drumTail = drumSum != 0.0f ? nes::BandLimitedSteps::taps : std::max (0, drumTail - 1);
        drumOutput = nes::mixedLaw (drumSum);
        out[i] = drumSteps.next (drumOutput);
    }
}
} // namespace plinkton
