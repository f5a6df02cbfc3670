#pragma once

#include "chip/ChannelMix.h"
#include "chip/fx/ChannelStrip.h"
#include "chip/fx/OutputStages.h"
#include "chip/ChipEngine.h"
#include "chip/fx/SnesEcho.h"
#include "chip/sixteenbit/SnesInstrument.h"
#include "chip/sixteenbit/SnesSampleBank.h"
#include "chip/sixteenbit/SnesVoice.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace plinkton
{
// The engine of the 16-bit console, the driver of eight hardware voices (SnesVoice, which play BRR
// samples from the shared sample bank): it turns roles, notes and sounds into each voice's
// registers (sample, pitch, envelope, gain and pan), doubles and detunes a lone harmony note, and
// bends the lead's pitch by a slow vibrato voice.
// The voices, the four channel strips, the echo, a DC blocker and a soft clip run in a core at
// 32000 Hz, whose output is interpolated linearly to the host rate.
//
// Voices: 0 the vibrato source (not mixed), 1 the lead, 2 and 3 the harmony (a note and its
// detuned double, or two notes), 4 the bass, 5 kick, 6 snare, 7 hi-hats.
class SnesChip final : public ChipEngine
{
public:
    static constexpr double coreRate = 32000.0;
    static constexpr int numVoices = 8;
    static constexpr int lfoVoice = 0, leadVoice = 1, harmonyVoice = 2, bassVoice = 4;
    static constexpr int kickVoice = 5, snareVoice = 6, hatVoice = 7;

    static constexpr int32_t maxPitch = SnesVoice::maxPitch;

    // An envelope in seconds.
    struct EnvelopeSpec
    {
        float attack;
        float decay;
        float sustainLevel; // 0..1
        float sustainTime;  // the sustain falls by e^-1 in this time
        float release;
    };

    // The hardware voice and its types, under the names the engine has always given them.
    using Voice = SnesVoice;
    using GaussTable = SnesVoice::GaussTable;
    using EnvelopeState = SnesVoice::EnvelopeState;
    using enum SnesVoice::EnvelopeState;
    static constexpr float sampleScale = SnesVoice::sampleScale;

    SnesChip();
    ~SnesChip() override = default;

    void prepare (double sampleRate) override;
    void noteOn (Role role, int note, int velocity) noexcept override;
    void noteOff (Role role, int note) noexcept override;
    void allNotesOff() noexcept override;
    void render (float* left, float* right, int numSamples) noexcept override;
    bool isSilent() const noexcept override;
    void setEcho (float amount, double bpm) noexcept override;
    void setSound (Role role, int slot) noexcept override;
    void setChannelMix (Role channel, const ChannelMix& mix) noexcept override;
    float getChannelLevel (Role channel) const noexcept override;

    // Any engine sound 0..15 of a role, including those the menu does not offer (as setSound does
    // for the sound a menu slot maps to).
    void setEngineSound (Role role, int engineSound) noexcept;

    // The envelope an instrument plays with; drums, which have none of their own, play to the end
    // of their sample.
    static EnvelopeSpec envelopeFor (SnesInstrument instrument) noexcept;

    // The vibrato depth of an instrument; 0 for all but the leads that have vibrato.
    static float modulationDepthFor (SnesInstrument instrument) noexcept;

    // For tests and meters: a voice (index clamped to 0..7), the weights, and the leftover of voices
    // cut by a new note on a channel (side 0 left, 1 right).
    const Voice& getVoice (int index) const noexcept;
    const GaussTable& getGaussTable() const noexcept { return *gaussTable; }
    float getResidual (int channel, int side) const noexcept;

private:
    struct VoiceStart
    {
        int channel;
        int note;
        int velocity;
        SnesInstrument instrument;
        float detune;
        EnvelopeSpec envelope;
        float gainLeft;
        float gainRight;
        bool pitchModulated = false;
        bool isDouble = false;
    };

    // The engine sound 0..15 a role plays.
    size_t soundOf (Role role) const noexcept { return static_cast<size_t> (sound[static_cast<size_t> (roleIndex (role))]); }

    void startVoice (Voice& voice, const VoiceStart& start) noexcept;
    void loadInstrument (Voice& voice, SnesInstrument instrument, float detune, const EnvelopeSpec& spec) noexcept;
    void reloadVoice (Voice& voice, SnesInstrument instrument) noexcept;
    int32_t pitchFor (const Voice& voice) const noexcept;
    void startHarmony (int note, int velocity) noexcept;
    void startDrum (int note, int velocity) noexcept;

    // Runs the core for `numTicks` (at most maxRun) ticks, a stage at a time over the run: each
    // voice, the channels with their residuals and strips, the echo, the DC blockers and clip.
    // The outputs go to coreLeft and coreRight.
    void runCore (int numTicks) noexcept;

    // The second half of a run: the channels, the echo and the last stages, after the voices.
    void mixRun (int numTicks) noexcept;

    static constexpr int maxRun = 256;

    const SnesSampleBank* bank;
    const GaussTable* gaussTable; // shared by every engine
    const SnesDecodedBlocks* decodedBlocks; // the bank's blocks, decoded once for every engine
    std::array<Voice, numVoices> voices {};
    std::array<int32_t, 4> sound {};
    std::array<ChannelStrip, 4> strips {};
    std::array<ChannelMix, 4> mixes {};
    std::array<int32_t, 4> octaveShift {};
    std::array<float, 4> levels {};
    SnesEcho echo;

    double hostRate = 44100.0;
    double coreStep = coreRate / 44100.0;
    double corePhase = 1.0;
    int32_t maxTicksPerSample = 2; // as many core ticks as one host sample can need

    std::array<float, 2> previousOutput {}, currentOutput {}; // the last two core outputs
    uint32_t ageCounter = 0;
    std::array<output::DcBlocker, 2> dcBlockers {};
    std::array<float, 4> residualLeft {}, residualRight {};
    float residualDecay = 0.98f;

    // The core's working buffers over one run of ticks.
    struct RunBuffers
    {
        std::array<std::array<float, maxRun>, 4> busLeft, busRight;
        std::array<float, maxRun> dryLeft, dryRight, sendLeft, sendRight;
        std::array<std::array<float, maxRun>, numVoices> voiceOutputs;
        std::array<int, numVoices> sounding; // ticks each voice sounded
        std::array<float, maxRun> coreLeft, coreRight;
    };

    RunBuffers run {};
};
} // namespace plinkton
