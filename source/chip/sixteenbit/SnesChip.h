#pragma once

#include "chip/ChannelMix.h"
#include "chip/fx/ChannelStrip.h"
#include "chip/fx/OutputStages.h"
#include "chip/ChipEngine.h"
#include "chip/fx/SnesEcho.h"
#include "chip/sixteenbit/SnesInstrument.h"
#include "chip/sixteenbit/SnesSampleBank.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace plinkton
{
// The engine of the 16-bit console: eight voices play BRR samples from the shared sample bank,
// each through a 4-point gaussian interpolator, a pitch register (4096 plays the sample at its
// native 32 kHz), an envelope and a pan; the lead's pitch is modulated by a slow vibrato voice.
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

    // The highest pitch register value: one octave above 0x3FFF. A tick then advances the sample
    // by less than 9 samples, so eight fetches per tick always catch up.
    static constexpr int32_t maxPitch = 0x7FFF;

    // An envelope in seconds.
    struct EnvelopeSpec
    {
        float attack;
        float decay;
        float sustainLevel; // 0..1
        float sustainTime;  // the sustain falls by e^-1 in this time
        float release;
    };

    enum EnvelopeState : int32_t
    {
        envelopeOff = 0,
        envelopeAttack,
        envelopeDecay,
        envelopeSustain,
        envelopeRelease
    };

    // The gaussian weights of 256 phases between two samples, oldest to newest of four.
    using GaussTable = std::array<std::array<float, 4>, 256>;

    // A decoded sample's value as a float. The bank stores a float sample of 1 as pcmFullScale
    // (14336, the loudest a block without prediction can code); the player hears it at
    // 32000 / 32768 of full scale, as it always has.
    static constexpr float sampleScale = 32000.0f / (32768.0f * static_cast<float> (SnesSampleBank::pcmFullScale));

    // One sample-playback voice.
    struct Voice
    {
        bool active = false;
        int32_t channel = -1; // mixer channel 0..3, -1 for the unmixed vibrato source
        int32_t note = -1;
        int32_t instrument = 0; // a SnesInstrument

        int32_t blockAddress = 0; // byte offset of the next block to decode
        int32_t loopAddress = -1; // byte offset of the loop block; -1 none
        bool loops = false;
        bool endSeen = false; // the last decoded block was the sample's last
        bool ended = false;   // the sample has run out; the voice plays silence

        int32_t decodedIndex = 16; // next sample of `decoded`; 16 means decode a block
        std::array<int16_t, 16> decoded {};
        int32_t previous1 = 0, previous2 = 0; // the decoder's last two outputs

        std::array<float, 4> history {}; // the last four samples fed to the interpolator
        int32_t historyPos = 0;          // where the next one goes, so also the oldest

        int32_t pitch = 4096; // 1..maxPitch; 4096 is the native rate
        uint32_t pitchCounter = 0; // position between samples, 4096 per sample

        int32_t envelopeState = envelopeOff;
        float envelopeLevel = 0.0f;
        float attackStep = 0.01f, decayFactor = 0.999f, sustainLevel = 1.0f, sustainFactor = 1.0f, releaseFactor = 0.99f;

        float gain = 1.0f; // velocity and instrument level
        float gainLeft = 0.5f, gainRight = 0.5f;
        bool pitchModulated = false; // the previous voice's output bends this voice's pitch
        bool isDouble = false;       // the detuned double of a harmony note
        float modulationDepth = 0.0f;
        float detune = 1.0f;
        int32_t velocity = 100;
        float lastOutput = 0.0f;
        uint32_t age = 0; // start stamp; larger is newer

        void reset() noexcept { *this = Voice {}; }

        // One core tick of an active voice: the envelope moves on, and unless the voice stops
        // there (answering false), the sample advances by `rate` / 4096 samples and `lastOutput`
        // becomes the interpolated sample times the envelope (quantised to 11 bits) and gain.
        bool step (int32_t rate, const uint8_t* memory, const GaussTable& gauss) noexcept;

        // The same step, inlined into the engine's core tick (defined there, so only the engine
        // calls it): the core runs it some 180,000 times a second.
        inline bool tick (int32_t rate, const uint8_t* memory, const GaussTable& gauss) noexcept;

    private:
        inline bool stepEnvelope() noexcept;

        // The next sample of the instrument, most often one already decoded.
        float fetch (const uint8_t* memory) noexcept
        {
            return decodedIndex < 16 ? static_cast<float> (decoded[static_cast<size_t> (decodedIndex++)]) * sampleScale
                                     : fetchFromNextBlock (memory);
        }

        float fetchFromNextBlock (const uint8_t* memory) noexcept;
        float decodeBlock (const uint8_t* memory) noexcept;
    };

    SnesChip();
    ~SnesChip() override = default;

    void prepare (double sampleRate) override;
    void noteOn (int role, int note, int velocity) noexcept override;
    void noteOff (int role, int note) noexcept override;
    void allNotesOff() noexcept override;
    void render (float* left, float* right, int numSamples) noexcept override;
    bool isSilent() const noexcept override;
    void setEcho (float amount, double bpm) noexcept override;
    void setSound (int role, int slot) noexcept override;
    void setChannelMix (int channel, const ChannelMix& mix) noexcept override;
    float getChannelLevel (int channel) const noexcept override;

    // Any engine sound 0..15 of a role, including those the menu does not offer (as setSound does
    // for the sound a menu slot maps to).
    void setEngineSound (int role, int engineSound) noexcept;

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

    void startVoice (Voice& voice, const VoiceStart& start) noexcept;
    void loadInstrument (Voice& voice, SnesInstrument instrument, float detune, const EnvelopeSpec& spec) noexcept;
    void reloadVoice (Voice& voice, SnesInstrument instrument) noexcept;
    int32_t pitchFor (const Voice& voice) const noexcept;
    void startHarmony (int note, int velocity) noexcept;
    void startDrum (int note, int velocity) noexcept;
    void tick() noexcept;

    const SnesSampleBank* bank;
    const GaussTable* gaussTable; // shared by every engine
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
};
} // namespace plinkton
