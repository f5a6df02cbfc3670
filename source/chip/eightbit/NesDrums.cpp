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

//==============================================================================
void NesChip::loadDrumKit (int drumSound) noexcept
{
    kit = nesDrumKits[drumSound];
}

void NesChip::drumNoteOn (int note, int velocity) noexcept
{
    const float vf = static_cast<float> (std::clamp (velocity, 1, 127)) / 127.0f;
    const int32_t octave = octaveShift[roleIndex (Role::drums)];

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
    static_assert (runLength <= nes::BandLimitedSteps::maxRun);

    if (! kick.active && ! noiseDrum.active && ! sample.active && drumSteps.tail == 0)
    {
        std::fill (out, out + numSamples, 0.0f);
        return;
    }

    // 2 to the drum octave (-1..1).
    constexpr double octaveFactors[3] = { 0.5, 1.0, 2.0 };
    const double octaveFactor = octaveFactors[octaveShift[roleIndex (Role::drums)] + 1];

    // The kick's pitch moves at the frame ticks only.
    kick.setPitch (octaveFactor, sampleRate);

    // The triangle, noise and sample channels share one output law over their weighted sum, and
    // one rounding of its steps.
    const nes::DrumVoices drums { .kick = kick,
                                  .noise = noiseDrum,
                                  .sample = sample,
                                  .clocksPerSample = noiseClocks,
                                  .sampleAdvance = octaveFactor * nes::deltaRate / sampleRate,
                                  .mix = { nes::mixedLaw, 1.0f / 8227.0f, 1.0f / 12241.0f, 1.0f / 22638.0f } };

    nes::renderDrumRun (drums, drumSteps, out, numSamples);
}

namespace
{
    // Where the noise's output changes within a part of a run, and its output after each sample.
    // A shift that changes nothing is listed and dropped by not counting it: the register's bits
    // are random, and a branch on them would be mispredicted half the time. Answers the number of
    // changes; the noise moves on.
    int followNoise (NoiseDrum& noiseDrum, double clocks, nes::DrumSteps& steps, int numSamples) noexcept
    {
        float* const noiseAfter = steps.noiseAfter;

        if (! noiseDrum.active)
        {
            std::fill (noiseAfter, noiseAfter + numSamples, noiseDrum.output());
            return 0;
        }

        nes::DrumSteps::NoiseSteps& flips = steps.flips;
        int flipCount = 0;
        const double perClock = 1.0 / clocks;

        // Looked up by the register's bit 0: a select on it would be compiled as a branch.
        const float signs[2] = { -1.0f, 1.0f };
        const float outputs[2] = { static_cast<float> (noiseDrum.volume), 0.0f };
        const bool shortMode = noiseDrum.shortMode;
        double phase = noiseDrum.phase;
        uint16_t lfsr = noiseDrum.lfsr;

        for (int i = 0; i < numSamples; ++i)
        {
            nes::runNoiseClock (phase, lfsr, clocks, shortMode, [&] (unsigned before, unsigned after, double left)
            {
                flips.at[flipCount] = i;
                flips.ago[flipCount] = static_cast<float> (left * perClock);
                flips.sign[flipCount] = signs[before];
                flipCount += static_cast<int> (after ^ before);
            });

            noiseAfter[i] = outputs[lfsr & 1u];
        }

        noiseDrum.phase = phase;
        noiseDrum.lfsr = lfsr;
        return flipCount;
    }

    // The kick and the sample over a part of a run, sample by sample, once the noise is followed:
    // each step rounded as the law turns it out at the sum it moves, from the sum after the sample
    // before; the noise's steps come between theirs (from its output before the part,
    // `noiseBefore`), so the sample's start from where the noise left the sum. After each sample the
    // sum is made afresh from the drums' outputs, and the law of it is where the plain staircase
    // stands. The kick and the sample move on. Answers the last sample with a step or a sum other
    // than zero (from `last` on).
    int stepKickAndSample (const nes::DrumVoices& drums, float noiseBefore, nes::DrumSteps& steps, int numSamples,
                           int last) noexcept
    {
        constexpr int delay = nes::DrumSteps::delay;
        const nes::OutputLaw law = drums.mix.law;
        const float kickWeight = drums.mix.kickWeight, noiseWeight = drums.mix.noiseWeight;
        const float sampleWeight = drums.mix.sampleWeight;
        const float* const noiseAfter = steps.noiseAfter;
        float* const reached = steps.reached;
        float* const sums = steps.sums;
        TriangleKick& kick = drums.kick;
        DeltaPlayer& sample = drums.sample;
        const double sampleAdvance = drums.sampleAdvance;
        float k = kick.output(), s = sample.output();
        const bool kicking = kick.active;
        const double kickSteps = 32.0 * kick.increment, perKickStep = 1.0 / kickSteps;
        double kickPosition = 32.0 * kick.phase;
        double kickBoundary = std::floor (kickPosition) + 1.0;

        bool playing = sample.active && sample.playing != nullptr;
        const uint8_t* bytes = playing ? sample.playing->data() : nullptr;
        const auto size = playing ? static_cast<int32_t> (sample.playing->size()) : 0;
        double samplePhase = sample.phase;
        const double perAdvance = 1.0 / sampleAdvance;
        int32_t position = sample.position;
        const float hitGain = sample.hitGain;
        float sum = steps.sum, noise = noiseBefore;

        for (int i = 0; i < numSamples; ++i)
        {
            float value = sum;

            const auto step = [&] (float height, float ago)
            {
                const float from = value;
                value += height;
                steps.rounding.addStep (i, law.rise (from, value), ago);
                last = std::max (last, i);
            };

            if (kicking)
            {
                const double end = kickPosition + kickSteps;
                kickPosition = end;

                if (kickBoundary <= end)
                {
                    for (double b = kickBoundary; b <= end; b += 1.0)
                    {
                        const auto index = static_cast<int32_t> (b) & 31;
                        const int32_t height = nes::triangleSequence[index] - nes::triangleSequence[(index + 31) & 31];

                        if (height != 0)
                        {
                            step (kickWeight * static_cast<float> (height), static_cast<float> ((end - b) * perKickStep));
                            k = static_cast<float> (nes::triangleSequence[index]);
                        }
                    }
                }

                if (kickBoundary <= end || kickPosition >= 32.0)
                {
                    while (kickPosition >= 32.0)
                        kickPosition -= 32.0;

                    kickBoundary = std::floor (kickPosition) + 1.0;
                }
            }

            reached[i] = value;
            value += (noiseAfter[i] - noise) * noiseWeight;
            noise = noiseAfter[i];

            if (playing)
            {
                samplePhase += sampleAdvance;

                while (samplePhase >= 1.0)
                {
                    samplePhase -= 1.0;
                    const auto ago = static_cast<float> (samplePhase * perAdvance);
                    const auto before = static_cast<float> (bytes[position]);

                    if (++position >= size)
                    {
                        step (-before * hitGain * sampleWeight, ago);
                        playing = false;
                        position = 0;
                        s = 0.0f;
                        break;
                    }

                    const auto after = static_cast<float> (bytes[position]);
                    const float height = after - before;

                    if (height != 0.0f)
                    {
                        step (height * hitGain * sampleWeight, ago);
                        s = after * hitGain;
                    }
                }
            }

            sum = (k * kickWeight + s * sampleWeight) + noiseAfter[i] * noiseWeight;
            sums[i] = sum;
        }

        for (int i = 0; i < numSamples; ++i)
            steps.plain[delay + i] = law (sums[i]);

        for (int i = numSamples; --i > last;)
        {
            if (sums[i] != 0.0f)
            {
                last = i;
                break;
            }
        }

        steps.sum = sum;

        if (kicking)
            kick.phase = kickPosition / 32.0;

        if (sample.active)
        {
            sample.active = playing;
            sample.phase = samplePhase;
            sample.position = position;
        }

        return last;
    }

    // The noise's steps last, in a rounding of their own: the first of a sample moves the sum from
    // where the kick left it (from the sum the run came with, on its first sample: a change between
    // runs sounds as a plain step), each next one from where the one before left it.
    void roundNoiseSteps (const nes::DrumVoices& drums, nes::DrumSteps& steps, int flipCount) noexcept
    {
        const nes::OutputLaw law = drums.mix.law;
        const float noiseHeight = drums.mix.noiseWeight * static_cast<float> (drums.noise.volume);
        const nes::DrumSteps::NoiseSteps& flips = steps.flips;
        float value = 0.0f;
        int32_t previous = -1;

        for (int j = 0; j < flipCount; ++j)
        {
            const int32_t at = flips.at[j];
            const float from = at != previous ? steps.reached[at] : value;
            previous = at;
            value = from + flips.sign[j] * noiseHeight;
            steps.noiseRounding.addStep (at, law.rise (from, value), flips.ago[j]);
        }
    }

    // Part of a run, short enough for the noise's steps to fit their list: the noise is followed
    // first, then the kick and the sample, then the noise's steps are rounded, and the part is taken.
    void renderDrumPart (const nes::DrumVoices& drums, double clocks, nes::DrumSteps& steps, float* out, int numSamples) noexcept
    {
        constexpr int taps = nes::BandLimitedSteps::taps;
        const float noiseBefore = drums.noise.output();
        const int flipCount = followNoise (drums.noise, clocks, steps, numSamples);
        const int lastFlip = flipCount > 0 ? steps.flips.at[flipCount - 1] : -taps;
        const int last = stepKickAndSample (drums, noiseBefore, steps, numSamples, lastFlip);

        if (flipCount > 0)
            roundNoiseSteps (drums, steps, flipCount);

        // The rounding reaches `taps` samples on from its last step, the plain staircase `delay`.
        steps.tail = std::max ({ 0, steps.tail - numSamples, taps + last - numSamples });
        steps.take (out, numSamples);
    }
} // namespace

void nes::renderDrumRun (const DrumVoices& drums, DrumSteps& steps, float* out, int numSamples) noexcept
{
    // Parts short enough for the noise's steps: at most one per register clock, at most 64 a sample.
    const double clocks = drums.clocksPerSample[drums.noise.period];
    const int perSample = drums.noise.active ? std::clamp (static_cast<int> (std::ceil (clocks)), 1, 64) : 1;
    const int part = DrumSteps::capacity / perSample;

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (part, numSamples - done);
        renderDrumPart (drums, clocks, steps, out + done, n);
        done += n;
    }
}
} // namespace plinkton
