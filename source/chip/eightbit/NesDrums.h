#pragma once

#include "chip/eightbit/NesTables.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace plinkton
{
// One drum kit of the 8-bit console: which source plays the kick and the snare, and the noise
// periods, volumes and decays of the noise-channel drums.
struct NesDrumKit
{
    int32_t kickMode;     // 0 short kick sample, 1 long kick sample, 2 noise kick, other triangle kick
    int32_t snareMode;    // 1 snare sample, 2 noise snare with a length limit, 3 metallic, other noise
    bool snareShortMode;  // the noise channel's short (metallic) mode for snares
    bool hatShortMode;    // ... and for hats
    int32_t snarePeriodFirst; // noise period index until the first frame tick after the hit
    int32_t snarePeriodLater; // ... and after it
    int32_t snareDecay;   // volume steps lost per frame
    int32_t snareVolume;  // at full velocity, before the +2
    int32_t snareLength;  // frames before a mode-2 snare stops; 0 none
    int32_t hatPeriod;    // the closed hat's period index; the open hat uses the next one
    int32_t closedHatDecay;
    int32_t openHatDecay;
    int32_t hatVolume;
    int32_t noiseKickPeriod; // the noise kick's first period index; the next one follows
    int32_t noiseKickDecay;
    float sampleGain;     // gain of the delta samples
};

// The sixteen kits, by engine sound of the drum role; kit 0 is the one loaded at construction.
extern const NesDrumKit nesDrumKits[16];

// The three delta samples, synthesised and delta-encoded once.
enum class DeltaSample
{
    shortKick, // 65 ms
    longKick,  // 140 ms
    snare      // 75 ms
};

// Synthesises a sample and runs it through a delta-modulation encoder with steps of 2, as the
// chip's sample channel plays it; answers the decoded output levels (even values 0..126), one per
// step at the sample channel's rate.
std::vector<uint8_t> encodeDeltaSample (DeltaSample which);

// The noise-channel drum: snares, hats and the noise kick share the chip's one noise channel.
struct NoiseDrum
{
    bool active = false;
    bool isSnare = false;
    int32_t volume = 0;      // 0..15
    int32_t decay = 1;       // volume steps lost per frame, at least 1
    int32_t frame = 0;       // frame ticks since the hit
    int32_t length = 0;      // frames before it stops; 0 none
    int32_t period = 0;      // current period index
    int32_t laterPeriod = 0; // the period index from the first frame tick on
    bool shortMode = false;
    uint16_t lfsr = 1;
    double phase = 0.0;

    void stop() noexcept
    {
        active = false;
        volume = 0;
    }

    // A new hit, whatever sounded before: `firstPeriod` until the first frame tick, `nextPeriod`
    // from then on; the volume is kept within 1..15 and the decay at 1 or more. The shift register
    // runs on from where it was.
    void start (int32_t hitVolume, int32_t hitDecay, int32_t firstPeriod, int32_t nextPeriod, bool shortNoise,
                int32_t hitLength, bool snare) noexcept
    {
        active = true;
        isSnare = snare;
        volume = std::clamp (hitVolume, 1, 15);
        decay = std::max (1, hitDecay);
        frame = 0;
        length = hitLength;
        period = firstPeriod;
        laterPeriod = nextPeriod;
        shortMode = shortNoise;
    }

    // The 60 Hz step: the first period gives way to the later one, the volume decays, and the drum
    // stops when it is spent or its length is reached.
    void tick() noexcept;

    // The output now, in volume units 0..15.
    float output() const noexcept { return active && (lfsr & 1u) == 0 ? static_cast<float> (volume) : 0.0f; }
};

// The delta-sample player.
struct DeltaPlayer
{
    bool active = false;
    int32_t position = 0;
    double phase = 0.0;
    float hitGain = 1.0f;
    const std::vector<uint8_t>* playing = nullptr;

    void start (const std::vector<uint8_t>& sample, float gain) noexcept
    {
        active = true;
        position = 0;
        phase = 0.0;
        hitGain = gain;
        playing = &sample;
    }

    // The output now: the level 0..126 times the hit's gain.
    float output() const noexcept
    {
        return active && playing != nullptr ? static_cast<float> ((*playing)[static_cast<size_t> (position)]) * hitGain : 0.0f;
    }
};

// The triangle kick: the triangle swept from 200 Hz down to 45 Hz over five frames.
struct TriangleKick
{
    bool active = false;
    int32_t frame = 0;
    double phase = 0.0;
    double increment = 0.0;

    void start() noexcept
    {
        active = true;
        frame = 0;
        phase = 0.0;
    }

    // The 60 Hz step; the kick stops after its fifth frame.
    void tick() noexcept;

    // Sets the sweep's pitch for the frame; `octaveFactor` is 2 to the drum octave.
    void setPitch (double octaveFactor, double sampleRate) noexcept;

    // The output now, in triangle steps 0..15.
    float output() const noexcept
    {
        return active ? static_cast<float> (nes::triangleSequence[static_cast<int32_t> (32.0 * phase) & 31]) : 0.0f;
    }
};

namespace nes
{
// How the drums' three channels mix: each channel's output (kick in triangle steps, noise in volume
// steps, sample in levels) times its weight, summed, through one law.
struct DrumMix
{
    OutputLaw law;
    float kickWeight, noiseWeight, sampleWeight;
};

// The drums' shared channel made band-limited: the rounding of the kick's and the sample's steps
// (the rounded steps minus the plain ones), the rounding of the noise's, and the plain staircase,
// each made in time order and summed as a run is taken, so that every output sample is made by
// the same additions however the runs are cut.
struct DrumSteps
{
    static constexpr int delay = BandLimitedSteps::delay;
    static constexpr int maxRun = BandLimitedSteps::maxRun;

    BandLimitedSteps rounding, noiseRounding;

    // The plain staircase of the run being made, `delay` samples late: the first `delay` are the
    // last of the run before.
    float plain[delay + maxRun] {};

    // Where the noise's output changes within the part of a run being made, in time order: the
    // sample, how long before it (in samples), and whether it rises (1) or falls (-1).
    static constexpr int capacity = 1024;

    struct NoiseSteps
    {
        int32_t at[capacity];
        float ago[capacity];
        float sign[capacity];
    };

    NoiseSteps flips {};
    float noiseAfter[maxRun] {}; // the noise's output after each sample
    float reached[maxRun] {};    // the sum each sample's kick steps left, where its noise steps start
    float sums[maxRun] {};       // the weighted sum after each sample

    // What goes on from run to run: the weighted sum at the last sample, and the samples the
    // rounding still has to give out once the sum is zero.
    float sum = 0.0f;
    int32_t tail = 0;

    void reset() noexcept
    {
        rounding.reset();
        noiseRounding.reset();
        std::fill (std::begin (plain), std::end (plain), 0.0f);
        sum = 0.0f;
        tail = 0;
    }

    // Writes the run's first `n` samples to `out` and moves on by them.
    void take (float* __restrict out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = (rounding.pending[i] + noiseRounding.pending[i]) + plain[i];

        rounding.moveOn (n);
        noiseRounding.moveOn (n);
        std::copy (plain + n, plain + n + delay, plain);
    }
};

// The three drums that share the channel, and how a run clocks and mixes them.
struct DrumVoices
{
    TriangleKick& kick;            // at the pitch set for the frame
    NoiseDrum& noise;
    DeltaPlayer& sample;
    const double* clocksPerSample; // the noise register's clocks per output sample, by period index
    double sampleAdvance;          // the sample's steps per output sample
    DrumMix mix;
};

// Renders `numSamples` samples (at most DrumSteps::maxRun) of the drums' shared channel,
// band-limited through `steps`, and moves the drums on. Each step is rounded as the law turns it
// out at the sum it moves; the steps within one sample come kick first, then noise, then sample,
// each from the sum after the sample before.
void renderDrumRun (const DrumVoices& drums, DrumSteps& steps, float* out, int numSamples) noexcept;
} // namespace nes
} // namespace plinkton
