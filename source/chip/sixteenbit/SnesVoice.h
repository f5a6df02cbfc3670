#pragma once

#include "chip/sixteenbit/SnesSampleBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plinkton
{
// The blocks of the shared sample bank decoded once, with the decoder history each was decoded
// from and left behind. A voice that reaches a block with the same history (always, for the way
// the bank's sounds play) copies its samples instead of decoding them; any other history decodes
// as usual, so the result is the same either way.
struct SnesDecodedBlocks
{
    struct Block
    {
        int32_t address = -1; // -1: not decoded here
        bool predicts = false; // the block's filter reads the history it starts from
        int32_t before1 = 0, before2 = 0, after1 = 0, after2 = 0;
        std::array<float, 16> samples {};
    };

    const uint8_t* memory = nullptr;
    std::vector<Block> blocks; // by byte offset / 9

    // Decodes every instrument of `bank` from its start to its last block.
    explicit SnesDecodedBlocks (const SnesSampleBank& bank);

    // The one table of the shared bank, built by the first caller.
    static const SnesDecodedBlocks& shared();

    // The block at `address` decoded from history (p1, p2), or null.
    const Block* find (int32_t address, int32_t p1, int32_t p2) const noexcept
    {
        const auto index = static_cast<size_t> (address) / 9;

        if (address < 0 || index >= blocks.size())
            return nullptr;

        const auto& block = blocks[index];
        const bool sameHistory = ! block.predicts || (block.before1 == p1 && block.before2 == p2);
        return block.address == address && sameHistory ? &block : nullptr;
    }
};

// One sample-playback voice of the 16-bit chip, as the hardware has it: it decodes BRR blocks from
// the sample memory, feeds them through a 4-point gaussian interpolator at the speed of its pitch
// register (4096 plays the sample at its native 32 kHz), and scales the result by an 11-bit
// envelope and a gain. The driver (SnesChip) writes the registers: where the sample and its loop
// start, the pitch, the envelope's steps and factors, the gain and the pan; the voice keeps only the
// state of its own playback.
struct SnesVoice
{
    // The highest pitch register value: one octave above 0x3FFF. A tick then advances the sample
    // by less than 9 samples, so eight fetches per tick always catch up.
    static constexpr int32_t maxPitch = 0x7FFF;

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

    // The four weights of the interpolation at each of 256 positions between two samples. One
    // table serves every engine, built once.
    static const GaussTable& sharedGaussTable();

    // A decoded sample's value as a float. The bank stores a float sample of 1 as pcmFullScale
    // (14336, the loudest a block without prediction can code); the player hears it at
    // 32000 / 32768 of full scale, as it always has.
    static constexpr float sampleScale = 32000.0f / (32768.0f * static_cast<float> (SnesSampleBank::pcmFullScale));

    // The envelope's output has 11 bits; a level at or below one step stops the voice.
    static constexpr float envelopeSteps = 2047.0f;
    static constexpr float silentLevel = 1.0f / envelopeSteps;

    bool active = false;
    int32_t channel = -1; // mixer channel 0..3, -1 for the unmixed vibrato source
    int32_t note = -1;
    int32_t instrument = 0; // a SnesInstrument

    int32_t blockAddress = 0; // byte offset of the next block to decode
    int32_t loopAddress = -1; // byte offset of the loop block; -1 none
    bool loops = false;
    bool endSeen = false; // the last decoded block was the sample's last
    bool ended = false;   // the sample has run out; the voice plays silence

    // The samples fed to the interpolator: the three before the current block, then its 16
    // (already scaled by sampleScale; silence once the sample has ended). The four taps are the
    // newest fetched sample and the three before it, so they are read in place.
    std::array<float, 19> window {};
    int32_t decodedIndex = 16; // next sample of the block; 16 means decode a block
    int32_t previous1 = 0, previous2 = 0; // the decoder's last two outputs

    int32_t pitch = 4096;      // 1..maxPitch; 4096 is the native rate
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

    void reset() noexcept { *this = SnesVoice {}; }

    // Points the voice at a sample's first block, with the decoder and interpolator cleared.
    void restartSample (int32_t start, int32_t loopStart, bool sampleLoops) noexcept
    {
        blockAddress = start;
        loopAddress = loopStart;
        loops = sampleLoops;
        endSeen = ended = false;
        decodedIndex = 16;
        pitchCounter = 0;
        previous1 = previous2 = 0;
        window = {};
    }

    // A sounding note moves into its release.
    void release() noexcept
    {
        if (active && envelopeState != envelopeOff)
            envelopeState = envelopeRelease;
    }

    // One core tick of an active voice: the envelope moves on, and unless the voice stops there
    // (answering false), the sample advances by `rate` / 4096 samples and `lastOutput` becomes the
    // interpolated sample times the envelope (quantised to 11 bits) and gain.
    bool step (int32_t rate, const uint8_t* memory, const GaussTable& gauss) noexcept
    {
        const Source source { memory, nullptr, gauss };
        Playback p (*this);
        const bool sounds = p.tick (*this, rate, source);
        p.store (*this);
        return sounds;
    }

    // Where a voice's samples come from: the memory, the bank's decoded blocks when the memory
    // is the shared bank's (else null), and the interpolation weights.
    struct Source
    {
        const uint8_t* memory;
        const SnesDecodedBlocks* decoded;
        const GaussTable& gauss;
    };

    // `numTicks` ticks of the voice, as many steps with the rate `rateAt (t)` at tick t, the
    // playback state in locals over the run. A voice sounds for the first ticks of a run, or none,
    // and has stopped after them: answers for how many, with `lastOutput` of each in `outputs`.
    template <typename Rate>
    int run (int numTicks, const Source& source, Rate&& rateAt, float* outputs) noexcept
    {
        if (! active)
            return 0;

        Playback p (*this);
        int t = 0;

        // A stretch of ticks in one envelope state at a time, so that each tick need not ask
        // which state it is in.
        while (t < numTicks && p.active)
        {
            switch (p.envelopeState)
            {
                case envelopeAttack: t = p.template runIn<envelopeAttack> (*this, t, numTicks, rateAt, source, outputs); break;
                case envelopeDecay: t = p.template runIn<envelopeDecay> (*this, t, numTicks, rateAt, source, outputs); break;
                case envelopeSustain: t = p.template runIn<envelopeSustain> (*this, t, numTicks, rateAt, source, outputs); break;
                case envelopeRelease: t = p.template runIn<envelopeRelease> (*this, t, numTicks, rateAt, source, outputs); break;
                default: break;
            }

            // The tick the stretch left (one that changes the state, or any tick of an unknown
            // state, which stops the voice) takes the general step.
            if (t < numTicks && p.active && p.tick (*this, rateAt (t), source))
                outputs[t++] = p.lastOutput;
        }

        p.store (*this);
        return t;
    }

private:
    // The envelope's 2048 output values, step / 2047, so that the voices look their level up
    // instead of dividing for it every tick.
    static const std::array<float, 2048> envelopeOutputs;

    // The state a tick changes and the registers it reads, held in locals while the voice runs
    // (the outputs it writes could otherwise alias them).
    struct Playback
    {
        bool active;
        int32_t envelopeState;
        float envelopeLevel;
        uint32_t pitchCounter;
        int32_t decodedIndex;
        float lastOutput;
        const float attackStep, decayFactor, sustainLevel, sustainFactor, releaseFactor, gain;

        explicit Playback (const SnesVoice& v) noexcept
            : active (v.active), envelopeState (v.envelopeState), envelopeLevel (v.envelopeLevel),
              pitchCounter (v.pitchCounter), decodedIndex (v.decodedIndex), lastOutput (v.lastOutput),
              attackStep (v.attackStep), decayFactor (v.decayFactor), sustainLevel (v.sustainLevel),
              sustainFactor (v.sustainFactor), releaseFactor (v.releaseFactor), gain (v.gain)
        {
        }

        void store (SnesVoice& v) const noexcept
        {
            v.active = active;
            v.envelopeState = envelopeState;
            v.envelopeLevel = envelopeLevel;
            v.pitchCounter = pitchCounter;
            v.decodedIndex = decodedIndex;
            v.lastOutput = lastOutput;
        }

        // The envelope's next level in `State`; false when the voice stops here (and is then
        // inactive). The level may move the envelope on to its next state.
        template <int32_t State>
        bool stepEnvelopeIn() noexcept
        {
            if constexpr (State == envelopeAttack)
            {
                envelopeLevel += attackStep;

                if (envelopeLevel >= 1.0f)
                {
                    envelopeLevel = 1.0f;
                    envelopeState = envelopeDecay;
                }

                return true;
            }
            else if constexpr (State == envelopeDecay)
            {
                envelopeLevel = sustainLevel + (envelopeLevel - sustainLevel) * decayFactor;

                if (std::abs (envelopeLevel - sustainLevel) <= 0.002f)
                {
                    envelopeLevel = sustainLevel;
                    envelopeState = envelopeSustain;
                }

                active = envelopeLevel > silentLevel || sustainLevel > 0.0f;
                return active;
            }
            else if constexpr (State == envelopeSustain || State == envelopeRelease)
            {
                envelopeLevel *= State == envelopeSustain ? sustainFactor : releaseFactor;
                active = envelopeLevel > silentLevel;
                return active;
            }
            else
            {
                active = false;
                envelopeLevel = 0.0f;
                return false;
            }
        }

        bool stepEnvelope() noexcept
        {
            switch (envelopeState)
            {
                case envelopeAttack: return stepEnvelopeIn<envelopeAttack>();
                case envelopeDecay: return stepEnvelopeIn<envelopeDecay>();
                case envelopeSustain: return stepEnvelopeIn<envelopeSustain>();
                case envelopeRelease: return stepEnvelopeIn<envelopeRelease>();
                default: return stepEnvelopeIn<envelopeOff>();
            }
        }

        bool tick (SnesVoice& v, int32_t rate, const Source& source) noexcept
        {
            if (! stepEnvelope())
                return false;

            advance (v, rate, source);
            return true;
        }

        // Ticks while the envelope stays in `State` and the voice sounds, from tick t on; answers
        // the tick it stopped at. A tick whose level would end the attack or the decay is left to
        // step (as a branch out of the loop, the level's chain of operations is not lengthened by
        // selecting between the two outcomes every tick).
        template <int32_t State, typename Rate>
        int runIn (SnesVoice& v, int t, int numTicks, Rate& rateAt, const Source& source, float* outputs) noexcept
        {
            for (; t < numTicks && envelopeState == State; ++t)
            {
                if constexpr (State == envelopeAttack)
                {
                    const float next = envelopeLevel + attackStep;

                    if (next >= 1.0f)
                        break;

                    envelopeLevel = next;
                }
                else if constexpr (State == envelopeDecay)
                {
                    const float next = sustainLevel + (envelopeLevel - sustainLevel) * decayFactor;

                    if (std::abs (next - sustainLevel) <= 0.002f)
                        break;

                    envelopeLevel = next;
                    active = envelopeLevel > silentLevel || sustainLevel > 0.0f;

                    if (! active)
                        break;
                }
                else if (! stepEnvelopeIn<State>())
                {
                    break;
                }

                advance (v, rateAt (t), source);
                outputs[t] = lastOutput;
            }

            return t;
        }

        // The sample moves on by `rate` / 4096 samples and the output is interpolated there.
        void advance (SnesVoice& v, int32_t rate, const Source& source) noexcept
        {
            // Never more than eight fetches: the pitch register cannot ask for more.
            pitchCounter += static_cast<uint32_t> (rate);
            const auto fetches = static_cast<int32_t> (std::min<uint32_t> (pitchCounter >> 12, 8));
            pitchCounter &= 0xFFF;

            if (decodedIndex + fetches <= 16)
                decodedIndex += fetches;
            else
                fetchAcrossBlocks (v, fetches, source);

            const auto& g = source.gauss[pitchCounter >> 4];
            const float* h = v.window.data() + decodedIndex - 1;
            const float s = g[0] * h[0] + g[1] * h[1] + g[2] * h[2] + g[3] * h[3];

            // The level is never negative, so truncation is its floor; it never exceeds 1 either.
            const auto steps = static_cast<size_t> (static_cast<int32_t> (envelopeLevel * envelopeSteps));
            lastOutput = s * envelopeOutputs[std::min<size_t> (steps, envelopeOutputs.size() - 1)] * gain;
        }

        // Fetches one at a time, moving to the next block when the current one is used up; a
        // sample that runs out moves the envelope into its release.
        void fetchAcrossBlocks (SnesVoice& v, int32_t fetches, const Source& source) noexcept
        {
            for (int32_t f = 0; f < fetches; ++f)
            {
                if (decodedIndex < 16)
                {
                    ++decodedIndex;
                    continue;
                }

                v.envelopeState = envelopeState;
                v.nextBlock (source);
                envelopeState = v.envelopeState;
                decodedIndex = 1;
            }
        }
    };

    // Slides the last three samples to the front of the window and fills the rest with the next
    // block (silence once the sample has run out).
    void nextBlock (const Source& source) noexcept;
    void decodeBlock (const Source& source) noexcept;
};
} // namespace plinkton
