#pragma once

#include <cstdint>
#include <vector>

namespace plinkton
{
// One playback medium: its filter curve, tape-like modulation, drive and random events.
struct MediaProfile
{
    float lowShelfHz, lowShelfDb;
    float highShelfHz, highShelfDb;
    float bellHz, bellDb, bellQ;
    float highPassHz;
    int32_t highPassOrder; // below 2 off, 2 or 3 one section, 4 or more two sections
    float lowPassHz;
    int32_t lowPassOrder;  // as highPassOrder
    float wowDepth, wowRate;         // cents, Hz
    float flutterDepth, flutterRate; // cents, Hz
    float driftDepth;                // cents, at 0.15 Hz
    float drive;                     // tanh drive; below 1 counts as 1
    float dropoutRate, dropoutMs;    // events per minute, mean length
    float glitchRate, glitchMs;      // events per minute, delay jump
    float jitterDepth;               // noise modulation of delay and level
    float sagDepth;                  // dip of delay and level; also its trigger
    float powerCutRate;              // events per minute
    float filterDrift;               // how far the bell and low-pass corners wander
};

// Colours a finished stereo mix as if it came out of a playback medium: a modulated delay line
// (wow, flutter, drift, jitter, sag, glitches), a tanh drive, seven biquads (two high-pass, low
// shelf, bell, high shelf, two low-pass), a make-up gain for the loudness the filters take away, and
// random events. A change of medium fades over half a second in 64-sample control steps; profile 0
// with no fade running leaves the audio untouched.
class MediaSpectrum
{
public:
    static constexpr int numProfiles = 10;

    static constexpr const char* names[numProfiles] = { "OFF", "DISC STATION", "ULTRA 64", "MEGA 16", "FAMI-8",
                                                        "ARCADE CAB", "POCKET BOY", "LOW BATTERY", "LCD WATCH", "DIRTY CART" };

    // clang-format off
    static constexpr MediaProfile kProfiles[numProfiles] = {
        //  low shelf    high shelf      bell               high pass  low pass      wow         flutter   drift drive dropout   glitch   jitter sag  cut  drift
        { 100.0f, 0.0f, 12000.0f,  0.0f, 1000.0f, 0.0f, 1.0f,   0.0f, 0, 20000.0f, 0,  0.0f, 0.5f,   0.0f, 6.0f, 0.0f, 1.0f, 0.0f,  60.0f, 0.0f, 0.0f, 0.0f,  0.0f, 0.0f, 0.0f },
        { 100.0f, 1.5f, 12000.0f,  1.0f, 1000.0f, 0.0f, 1.0f,  20.0f, 2, 20000.0f, 0,  2.0f, 0.5f,   1.5f, 6.0f, 1.0f, 2.0f, 0.0f,  60.0f, 0.0f, 0.0f, 0.0f,  0.0f, 0.0f, 0.0f },
        { 100.0f, 0.0f, 10000.0f, -3.0f, 2500.0f, 0.0f, 1.0f,  30.0f, 2, 14000.0f, 2,  3.0f, 0.4f,   2.0f, 6.0f, 1.5f, 2.5f, 0.0f,  50.0f, 0.0f, 0.4f, 0.0f,  0.0f, 0.0f, 0.0f },
        { 100.0f, 0.0f,  6000.0f, -6.0f, 2500.0f, 1.5f, 1.0f,  40.0f, 2,  9000.0f, 2,  6.0f, 0.4f,   3.0f, 6.0f, 2.5f, 3.5f, 0.0f,  60.0f, 0.5f, 0.5f, 0.1f,  0.0f, 0.0f, 0.0f },
        { 150.0f, 0.0f,  8000.0f, -2.0f, 2200.0f, 3.0f, 1.0f, 100.0f, 2,  8000.0f, 2,  4.0f, 0.6f,   4.0f, 7.0f, 2.0f, 2.5f, 0.0f,  50.0f, 0.0f, 0.4f, 0.25f, 0.0f, 0.0f, 0.0f },
        { 200.0f, 0.0f,  5000.0f, -3.0f, 1800.0f, 4.0f, 1.2f, 200.0f, 2,  5000.0f, 2,  5.0f, 0.45f,  5.0f, 5.5f, 3.0f, 4.0f, 0.0f,  70.0f, 0.5f, 0.6f, 0.25f, 0.0f, 0.0f, 0.0f },
        { 300.0f, 0.0f,  4000.0f, -3.0f, 1400.0f, 6.0f, 1.5f, 300.0f, 4,  4000.0f, 4,  7.0f, 0.4f,   6.0f, 5.0f, 4.0f, 6.0f, 0.0f,  80.0f, 2.0f, 0.8f, 0.4f,  0.0f, 0.0f, 0.0f },
        { 150.0f, 2.0f,  4000.0f, -9.0f, 1000.0f, 0.0f, 1.0f,  50.0f, 2,  6000.0f, 2, 10.0f, 0.3f,   5.0f, 5.0f, 5.0f, 4.0f, 0.0f,  60.0f, 1.0f, 0.5f, 0.2f,  0.5f, 0.0f, 0.0f },
        { 500.0f, 0.0f,  3000.0f, -4.0f, 1600.0f, 8.0f, 2.0f, 500.0f, 4,  3000.0f, 4, 12.0f, 0.5f,   8.0f, 8.0f, 6.0f, 7.0f, 0.0f,  70.0f, 4.0f, 1.0f, 0.8f,  0.0f, 0.0f, 0.0f },
        { 100.0f, 0.0f,  6000.0f, -6.0f, 1500.0f, 4.0f, 1.5f,  60.0f, 2,  4500.0f, 4, 25.0f, 0.25f, 10.0f, 6.0f, 6.0f, 9.0f, 0.0f, 120.0f, 6.0f, 1.5f, 0.6f,  0.0f, 0.0f, 1.0f },
    };
    // clang-format on

    // Message thread, no block running: sizes the delay lines (the only allocation), derives the
    // rate's constants and every profile's make-up, then resets. The rate passes through AudioFormat::validRate.
    void prepare (double newSampleRate);

    // Clears all signal state, reseeds the random source and stands at the target profile at once.
    // Audio thread (playback starting or jumping): its work does not grow with the delay line.
    void reset() noexcept;

    // Starts a half-second fade to profile `index` (clamped to 0..9) unless it is already the target.
    void setTarget (int index) noexcept;

    // Colours a stereo block in place. Does nothing before prepare.
    void process (float* left, float* right, int numSamples) noexcept;

    // The static response of a profile's filters at one frequency, in dB, at this instance's rate.
    double responseDb (const MediaProfile& profile, double frequencyHz) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getRingSize() const noexcept { return ringMask + 1; }
    int getCurrentIndex() const noexcept { return currentIndex; }
    int getTargetIndex() const noexcept { return targetIndex; }
    int getFadeSteps() const noexcept { return fadeSteps; }
    float getWet() const noexcept { return wet; }
    float getMakeupDb (int index) const noexcept { return makeupDb[index]; }
    float getMakeupGain() const noexcept { return makeupGain; }

private:
    // One section in transposed direct form II, both sides at once: its two memories are kept
    // together as (first left, first right, second left, second right).
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        alignas (16) float memory[4] {};

        // How far the section is switched in (its output crossfaded with its input), and how much
        // that changes per sample; only a high- or low-pass section being switched by a fade is ever
        // part of the way in.
        float presence = 1.0f, presenceStep = 0.0f;

        // Designed flat (b0 of 1, each zero coefficient equal to its pole's) with empty memories and
        // its presence standing: then every sample it makes is its input, bit for bit, and its
        // memories stay empty, so leaving it out changes nothing.
        bool passesThrough() const noexcept
        {
            return b0 == 1.0f && b1 == a1 && b2 == a2 && presenceStep == 0.0f && memory[0] == 0.0f
                && memory[1] == 0.0f && memory[2] == 0.0f && memory[3] == 0.0f;
        }

        void clear() noexcept
        {
            for (auto& m : memory)
                m = 0.0f;
        }
    };

    // A random value that glides towards a target redrawn now and then.
    struct SlowRandom
    {
        float value = 0.0f, target = 0.0f, keep = 0.999f;
        int32_t counter = 0;

        void glide() noexcept { value += (1.0f - keep) * (target - value); }
    };

    // How far each of the two sections of a high- or low-pass is switched in (0 not at all, 1
    // wholly) and the first section's alpha divisor (1.4142 alone, 1.0824 as the first of a
    // fourth-order pair). They follow the profile's order, but during a fade they glide like the
    // rest of the profile, and each control step's change is spread over its 64 samples, so that a
    // fade to a medium of another order switches no section in or out at once: that would step the
    // signal and click.
    struct PassShape
    {
        float firstPresence = 0.0f;
        float secondPresence = 0.0f;
        double firstDivisor = 1.4142;

        static PassShape of (int32_t order) noexcept;
        void glideTowards (const PassShape& target, float share) noexcept;
    };

    void takePassShapesOfProfile() noexcept;
    void aimPassPresence() noexcept;

    void updateFilters() noexcept;
    void listWorkingSections() noexcept;
    void turnOscillators() noexcept;

    // The stages of a run of samples up to the next control step, over the run's wet frames
    // (interleaved left and right): the run's input into the delay line, the modulated read from
    // it with each sample's level, the drive, the sections, and the mix with the dry input.
    static constexpr int maxRun = 64;
    void record (const float* left, const float* right, int numSamples) noexcept;
    void modulate (float* wetFrames, float* levels, int numSamples, int32_t unwrittenBefore) noexcept;

    // modulate, for a run that may reach frames not written since a reset (`sinceReset`) or not.
    template <bool sinceReset>
    void modulateRun (float* wetFrames, float* levels, int numSamples, int32_t unwrittenBefore) noexcept;
    void filter (float* wetFrames, int numSamples) noexcept;
    void controlStep() noexcept;
    double draw() noexcept;
    int32_t nextCountdown (float ratePerMinute) noexcept;

    double sampleRate = 48000.0;
    bool prepared = false;

    int32_t currentIndex = 0, targetIndex = 0;
    int32_t fadeSteps = 0;
    int32_t controlCounter = 0;
    MediaProfile currentProfile = kProfiles[0];
    float wet = 0.0f, wetTarget = 0.0f;
    float blendKeep = 0.0f;
    float makeupDb[numProfiles] {};
    float makeupGain = 1.0f;

    float wowSwing = 0.0f, flutterSwing = 0.0f, driftSwing = 0.0f;
    float driveGain = 0.0f, driveNorm = 1.0f; // a gain of 0: the norm is still to be worked out
    float jitterAmount = 0.0f;
    double wowIncrement = 0.0, flutterIncrement = 0.0;

    // The delay line, both sides interleaved frame by frame (left, right), with one frame more
    // at the end that repeats the first, so that the two frames a read blends always lie side by
    // side. Frames are counted modulo ringMask + 1.
    //
    // A reset does not clear the line (up to 2 MB at 192 kHz, on the audio thread at every start
    // and jump of playback): it starts writing at frame 0 again, and until the writes have gone
    // once round the line, `unwrittenFrames` counts the frames not yet written since. A read
    // reaching before frame 0 in that time reads them as silence, as a cleared line would hold.
    std::vector<float> ring;
    int32_t ringMask = 0;
    int32_t writeIndex = 0;
    int32_t unwrittenFrames = 0;
    double baseDelayMs = 20.0;

    // The wow and flutter sines. The phases advance sample by sample; the (sine, cosine) pairs
    // turn along with them by each increment's rotation, which costs four multiplies instead of a
    // sine per sample. The control steps take the rotations anew when an increment moves, and
    // every sixteenth step takes the pairs anew from the phases: they stay within about 1e-13 of
    // the sines of the phases.
    double wowPhase = 0.0, flutterPhase = 0.0;
    double wowSin = 0.0, wowCos = 1.0, flutterSin = 0.0, flutterCos = 1.0;
    double wowTurnSin = 0.0, wowTurnCos = 1.0, flutterTurnSin = 0.0, flutterTurnCos = 1.0;
    double wowTurned = 0.0, flutterTurned = 0.0; // the increments the rotations were taken for
    uint32_t turnsSinceSeed = 0;

    // What every sample moves (the control steps start and redraw parts of it). The samples of
    // a run work on a copy in locals, which the stores of the run's frames cannot alias, and
    // hand it back at the run's end.
    struct Motion
    {
        SlowRandom slowRandom, driftRandom, filterDriftValue;
        float noise = 0.0f;
        int32_t dropoutRemaining = 0;
        float dropoutLevel = 1.0f, dropoutTarget = 1.0f;
        float glitchOffsetMs = 0.0f, glitchRamp = 0.0f;
        int32_t sagRemaining = 0;
        float sag = 0.0f, sagTarget = 0.0f;
        int32_t powerCutPhase = 0; // 0 none, 1 droop, 2 off, 3 recovery
        int32_t powerCutCounter = 0;
        float droop = 0.0f; // added to the delay, in samples
        uint32_t noiseState = 0x2545F491u;
    };

    Motion motion;

    Biquad sections[7]; // high-pass 1 and 2, low shelf, bell, high shelf, low-pass 1 and 2

    // The sections are designed again only when what they are designed from moves: the profile
    // and the pass shapes (during a fade or on reset) or the filter drift.
    bool designStale = true;
    double designedDrift = 0.0;
    PassShape highPassShape, lowPassShape;
    bool passesMoving = false; // a high- or low-pass section is part of the way in

    // The sections that change the signal, in processing order: the others pass it through bit
    // for bit (see Biquad::passesThrough) and are left out until a control step finds otherwise.
    int32_t workingSections[7] {};
    int32_t numWorkingSections = 0;

    float noiseKeep = 0.9f;
    int32_t dropoutCountdown = 0;
    float dropoutKeep = 0.99f;
    int32_t glitchCountdown = 0;
    float glitchKeep = 0.999f, glitchRampStep = 0.0f, glitchDepth = 0.0f;
    int32_t sagCountdown = 0;
    float sagKeep = 0.999f;
    int32_t powerCutCountdown = 0, powerCutLength = 0;
};
} // namespace plinkton
