#pragma once

#include "chip/sixteenbit/SnesSampleBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace plinkton
{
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

    int32_t decodedIndex = 16; // next sample of `decoded`; 16 means decode a block
    std::array<float, 16> decoded {}; // the block's samples, already scaled by sampleScale
    int32_t previous1 = 0, previous2 = 0; // the decoder's last two outputs

    std::array<float, 4> history {}; // the last four samples fed to the interpolator, oldest first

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
        history = {};
    }

    // A sounding note moves into its release.
    void release() noexcept
    {
        if (active && envelopeState != envelopeOff)
            envelopeState = envelopeRelease;
    }

    // One core tick of an active voice: the envelope moves on, and unless the voice stops there
    // (answering false), the sample advances by `rate` / 4096 samples and `lastOutput` becomes the
    // interpolated sample times the envelope (quantised to 11 bits) and gain. Inline: the core
    // runs it some 180,000 times a second.
    bool step (int32_t rate, const uint8_t* memory, const GaussTable& gauss) noexcept
    {
        if (! stepEnvelope())
            return false;

        pitchCounter += static_cast<uint32_t> (rate);

        // The history slides down by one per fetched sample, so the taps below read it in place.
        for (int fetches = 0; pitchCounter >= 4096 && fetches < 8; ++fetches)
        {
            pitchCounter -= 4096;
            history = { history[1], history[2], history[3], fetch (memory) };
        }

        pitchCounter &= 0xFFF;

        const auto& g = gauss[pitchCounter >> 4];
        const float s = g[0] * history[0] + g[1] * history[1] + g[2] * history[2] + g[3] * history[3];

        // The level is never negative, so truncation is its floor; it never exceeds 1 either.
        const auto steps = static_cast<size_t> (static_cast<int32_t> (envelopeLevel * envelopeSteps));
        lastOutput = s * envelopeOutputs[std::min<size_t> (steps, envelopeOutputs.size() - 1)] * gain;
        return true;
    }

private:
    // The envelope's 2048 output values, step / 2047, so that the voices look their level up
    // instead of dividing for it every tick.
    static const std::array<float, 2048> envelopeOutputs;

    bool stepEnvelope() noexcept
    {
        switch (envelopeState)
        {
            case envelopeAttack:
                envelopeLevel += attackStep;

                if (envelopeLevel >= 1.0f)
                {
                    envelopeLevel = 1.0f;
                    envelopeState = envelopeDecay;
                }

                return true;

            case envelopeDecay:
                envelopeLevel = sustainLevel + (envelopeLevel - sustainLevel) * decayFactor;

                if (std::abs (envelopeLevel - sustainLevel) <= 0.002f)
                {
                    envelopeLevel = sustainLevel;
                    envelopeState = envelopeSustain;
                }

                active = envelopeLevel > silentLevel || sustainLevel > 0.0f;
                return active;

            case envelopeSustain:
            case envelopeRelease:
                envelopeLevel *= envelopeState == envelopeSustain ? sustainFactor : releaseFactor;
                active = envelopeLevel > silentLevel;
                return active;

            default:
                active = false;
                envelopeLevel = 0.0f;
                return false;
        }
    }

    // The next sample of the instrument, most often one already decoded.
    float fetch (const uint8_t* memory) noexcept
    {
        return decodedIndex < 16 ? decoded[static_cast<size_t> (decodedIndex++)] : fetchFromNextBlock (memory);
    }

    float fetchFromNextBlock (const uint8_t* memory) noexcept;
    float decodeBlock (const uint8_t* memory) noexcept;
};
} // namespace plinkton
