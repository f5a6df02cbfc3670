#pragma once

#include "chip/ChannelMix.h"
#include "chip/fx/ChannelStrip.h"
#include "chip/fx/OutputStages.h"
#include "chip/ChipEngine.h"
#include "chip/eightbit/NesChannels.h"
#include "chip/eightbit/NesDrums.h"
#include "chip/fx/SnesEcho.h"

#include <cstdint>
#include <vector>

namespace plinkton
{
// The engine of the 8-bit console: pulse, triangle and noise voices and a delta-sample channel
// clocked from the console's CPU clock, with volume envelopes and effects stepped by a 60 Hz frame
// tick, mixed through the chip's non-linear output laws, then the channel strips, a DC blocker, a
// 12 kHz pole, the echo and a soft clip. It renders directly at the host rate, in mono, in runs
// between the frame ticks. The pulses round their edges (polyBLEP); the triangle, noise and sample
// channels, whose steps come too often for that, round theirs through a longer kernel after their
// laws (nes::BandLimitedSteps), which delays every channel by 12 samples.
//
// Roles map onto voices: the lead on one pulse voice, the harmony on a second pulse voice that
// arpeggiates the held chord, the bass on a triangle layer and/or a pulse layer (so up to three
// pulses sound at once), the drums on the noise channel, a swept triangle kick and three delta
// samples built at construction.
class NesChip final : public ChipEngine
{
public:
    // The channel a tone voice sounds through.
    enum class Waveform : int32_t
    {
        pulse = 0,
        triangle = 1,
        noise = 2
    };

    // One tone voice: what the driver keeps for a role (envelope, pitch effects, arpeggio) and the
    // register-like settings it writes from them (timer advance, duty, volume, noise period), over
    // the three channels it can play through, one at a time by its waveform.
    struct Voice
    {
        Role channel = Role::lead; // the mixer channel, which selects the octave shift
        Waveform waveform = Waveform::pulse;
        bool held = false;     // the key is down
        bool active = false;   // the envelope runs (sounding or releasing)
        bool released = false; // the envelope is in its release
        int32_t note = -1;     // the note sounding now (the current arpeggio step)
        int32_t key = -1;      // the note of the last note-on
        double phase = 0.0;     // the timer's place in the cycle, shared by pulse and triangle
        double increment = 0.0; // phase advance per output sample
        float duty = 0.25f;
        int32_t volume = 0;     // the envelope's volume 0..15
        int32_t peakVolume = 15;
        int32_t sustainVolume = 10;
        int32_t decayFrames = 8;
        int32_t releaseFrames = 3;
        int32_t frame = 0;      // frame ticks since the note-on
        int32_t attackFrames = 0;
        bool constantVolume = false; // volume 15 while held, silent at once on release
        bool vibrato = false;
        int32_t vibratoDelay = 10;
        float vibratoDepth = 0.015f; // fraction of the frequency
        float vibratoRate = 5.5f;    // Hz
        double vibratoPhase = 0.0;
        bool dutySweep = false;
        int32_t toggleInterval = 0;  // semitones the pitch alternates by every frame; 0 off
        bool toggleState = false;
        int32_t glideFrames = 0;
        double glideFrom = -1.0;     // note the portamento starts from; -1 none
        int32_t slideSemitones = 0;  // each note starts this far above and falls within slideFrames
        int32_t slideFrames = 0;
        int32_t detune = 0;          // fixed transposition in semitones
        int32_t gateFrames = 0;      // releases by itself after this many frames; 0 off
        float tremoloDepth = 0.0f;   // volume steps; 0 off
        float tremoloRate = 8.0f;    // Hz
        double tremoloPhase = 0.0;
        float tremoloSine = 0.0f;    // sin (tremoloPhase), taken whenever the phase moves
        int32_t fadeFrame = 0;       // from this frame the volume halves, then falls a step a frame
        int32_t chord[4] {};         // the held chord, ascending (harmony voice only)
        int32_t chordSize = 0;
        int32_t arpIndex = 0;
        int32_t arpCounter = 0;
        int32_t arpFrames = 1;
        bool arpDown = false;
        bool arpOnce = false;
        bool arpOctave = false;
        nes::PulseChannel pulseChannel;
        nes::TriangleChannel triangleChannel;
        nes::NoiseChannel noiseChannel;

        bool isSilent() const noexcept
        {
            return ! active && triangleChannel.level <= 0.0f && triangleChannel.tail == 0 && pulseChannel.smoothedVolume <= 0.0f
                && pulseChannel.tail == 0;
        }
    };

    static constexpr int numVoices = 4;     // 0 lead, 1 harmony, 2 bass triangle layer, 3 bass pulse layer
    static constexpr int numChannels = numRoles; // one per Role

    NesChip();

    // Message thread, never during a block: sets the rate (through AudioFormat::validRate),
    // sizes the echo (the only allocation after construction) and falls silent. Sounds, kit and
    // mixes stay.
    void prepare (double sampleRate) override;

    // The harmony's notes make the chord its arpeggio plays; on the drums 36 is the kick, 38 the
    // snare, 46 the open hi-hat and any other note a closed hi-hat.
    void noteOn (Role role, int note, int velocity) noexcept override;
    void noteOff (Role role, int note) noexcept override;

    // Releases every tone voice; releases and drum hits ring out.
    void allNotesOff() noexcept override;

    // Adds `numSamples` samples to both buffers, the same value to each (twice into one buffer when
    // they are the same); 0 or fewer samples only refresh the channel levels.
    void render (float* left, float* right, int numSamples) noexcept override;

    // True once no voice, drum or echo sounds.
    bool isSilent() const noexcept override;

    void setEcho (float amount, double bpm) noexcept override;

    // A sound-menu slot 0..9 of a role, mapped to the engine sound the menu offers there.
    void setSound (Role role, int slot) noexcept override;

    // Any engine sound 0..15 of a role, including those the menu does not offer. Sounding voices
    // keep sounding with the new settings.
    void setEngineSound (Role role, int engineSound) noexcept;

    void setChannelMix (Role channel, const ChannelMix& mix) noexcept override;

    // The meter level of a channel after the last block; 0 for a value outside the four.
    float getChannelLevel (Role channel) const noexcept override;

    // Inspection of the chip's state for tests and tools.
    const Voice& getVoice (int index) const noexcept { return voices[index]; }
    const NoiseDrum& getNoiseDrum() const noexcept { return noiseDrum; }
    const DeltaPlayer& getDeltaPlayer() const noexcept { return sample; }
    const TriangleKick& getTriangleKick() const noexcept { return kick; }
    int getSound (Role role) const noexcept { return sound[roleIndex (role)]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void startVoice (Voice& voice, int note, int velocity) noexcept;
    static void releaseVoice (Voice& voice) noexcept;
    void tickVoice (Voice& voice) noexcept;
    // The longest run of samples rendered in one go, between frame ticks.
    static constexpr int runLength = 512;

    void renderRun (float* left, float* right, int numSamples) noexcept;
    void renderVoice (Voice& voice, float* out, int numSamples) noexcept;

    // A voice's volume over the run, 0..15: its envelope's, less the tremolo.
    static float runLevel (const Voice& voice) noexcept;

    void updateIncrement (Voice& voice) noexcept;

    // The sounds of the tone roles: each writes the role's defaults, then the sound's differences.
    void applyLeadSound() noexcept;
    void applyHarmonySound() noexcept;
    void applyBassSound() noexcept;

    // The drums.
    void loadDrumKit (int drumSound) noexcept;
    void drumNoteOn (int note, int velocity) noexcept;
    void renderDrums (float* out, int numSamples) noexcept;

    double sampleRate = 44100.0;
    double samplesPerFrame = 735.0;
    double frameCounter = 0.0;
    float volumeSmoothing = 0.02f; // one pole, 1 ms
    float triangleRamp = 0.001f;   // per sample, 1.5 ms from silence to full level
    double noiseClocks[16] {};     // noise register clocks per output sample, by period index

    Voice voices[numVoices];
    bool bassTriangle = true;
    bool bassPulse = false;
    int32_t heldBassNote = -1;
    int32_t heldBassVelocity = 100;

    NoiseDrum noiseDrum;
    DeltaPlayer sample;
    TriangleKick kick;
    nes::DrumSteps drumSteps;        // the kick, noise and sample channels' steps, through their law

    std::vector<uint8_t> shortKickSample, longKickSample, snareSample;

    int32_t sound[4] {};
    NesDrumKit kit;

    ChannelStrip strips[numChannels];
    ChannelMix mixes[numChannels];
    int32_t octaveShift[numChannels] {};
    float levels[numChannels] {};

    // The smoothed volumes of the run for the voices that sound through their pulse (renderRun
    // smooths them side by side before renderVoice renders the pulses), by voice.
    float pulseVolumes[numVoices][runLength] {};

    output::BlockerAndPole blockerAndPole; // the DC blocker and the 12 kHz pole

    SnesEcho echo;
};
} // namespace plinkton
