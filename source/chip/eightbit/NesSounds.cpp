// The sixteen sounds of each tone role of the 8-bit engine. A sound is a handful of voice fields:
// each function writes the role's defaults, then the fields in which the selected sound differs.

#include "chip/eightbit/NesChip.h"

namespace plinkton
{
namespace
{
    // What every tone sound starts from: no effects, a one-frame plain arpeggio.
    void writeEffectDefaults (NesChip::Voice& v) noexcept
    {
        v.attackFrames = 0;
        v.vibrato = false;
        v.vibratoDelay = 10;
        v.vibratoDepth = 0.015f;
        v.vibratoRate = 5.5f;
        v.dutySweep = false;
        v.toggleInterval = 0;
        v.glideFrames = 0;
        v.slideSemitones = 0;
        v.slideFrames = 0;
        v.detune = 0;
        v.gateFrames = 0;
        v.tremoloDepth = 0.0f;
        v.fadeFrame = 0;
        v.arpFrames = 1;
        v.arpDown = v.arpOnce = v.arpOctave = false;
    }

    void writeEnvelope (NesChip::Voice& v, int peak, int sustain, int decay, int release) noexcept
    {
        v.peakVolume = peak;
        v.sustainVolume = sustain;
        v.decayFrames = decay;
        v.releaseFrames = release;
    }
} // namespace

void NesChip::applyLeadSound() noexcept
{
    Voice& v = voices[0];
    writeEffectDefaults (v);
    v.waveform = pulse;
    v.duty = 0.5f;
    writeEnvelope (v, 15, 11, 9, 3);
    v.constantVolume = false;
    v.vibrato = true;

    switch (sound[0])
    {
        case 1: v.duty = 0.25f; break;
        case 2: v.duty = 0.125f; break;
        case 3: v.vibrato = false; break;
        case 4: // PLUCK
            v.duty = 0.25f;
            v.sustainVolume = 4;
            v.decayFrames = 5;
            v.releaseFrames = 2;
            v.vibrato = false;
            break;
        case 5: // SWEEP
            v.duty = 0.125f;
            v.dutySweep = true;
            break;
        case 6: // OCTAVE flutter
            v.duty = 0.25f;
            v.toggleInterval = 12;
            v.vibrato = false;
            break;
        case 7: // FIFTH flutter
            v.toggleInterval = 7;
            v.vibrato = false;
            break;
        case 8: // WOBBLE
            v.vibratoDelay = 0;
            v.vibratoDepth = 0.045f;
            v.vibratoRate = 7.0f;
            break;
        case 9: // SLIDE
            v.duty = 0.25f;
            v.glideFrames = 4;
            break;
        case 10: // DIVE: each note falls from a fifth above
            v.slideSemitones = 7;
            v.slideFrames = 3;
            break;
        case 11: // STACCATO
            v.duty = 0.25f;
            v.gateFrames = 3;
            v.vibrato = false;
            v.sustainVolume = 12;
            v.decayFrames = 2;
            break;
        case 12: // SWELL
            v.attackFrames = 10;
            v.sustainVolume = 13;
            v.decayFrames = 12;
            break;
        case 13: // TREMOLO
            v.duty = 0.25f;
            v.tremoloDepth = 4.0f;
            v.tremoloRate = 8.0f;
            v.vibrato = false;
            break;
        case 14: // TRI LEAD
            v.waveform = triangle;
            v.vibratoDepth = 0.02f;
            break;
        case 15: // NOISE, pitched by its period choice
            v.waveform = noise;
            v.vibrato = false;
            v.sustainVolume = 9;
            v.decayFrames = 6;
            break;
        default: break;
    }
}

void NesChip::applyHarmonySound() noexcept
{
    Voice& v = voices[1];
    writeEffectDefaults (v);
    v.waveform = pulse;
    v.duty = 0.125f;
    writeEnvelope (v, 12, 7, 6, 2);
    v.constantVolume = false;

    switch (sound[1])
    {
        case 1: v.duty = 0.25f; break;
        case 2: v.duty = 0.5f; break;
        case 3: // STAB
            v.duty = 0.25f;
            writeEnvelope (v, 13, 2, 3, 1);
            break;
        case 4: // PAD
            v.duty = 0.5f;
            writeEnvelope (v, 10, 9, 4, 2);
            v.arpFrames = 2;
            break;
        case 5: v.arpFrames = 2; break;
        case 6: // ARP OCT: the root an octave up as an extra step
            v.duty = 0.25f;
            v.arpOctave = true;
            break;
        case 7: // STRUM: up once, then stay on the top note
            v.duty = 0.25f;
            v.arpOnce = true;
            v.sustainVolume = 9;
            v.decayFrames = 10;
            break;
        case 8: // ROLL
            v.duty = 0.25f;
            v.arpDown = true;
            break;
        case 9: // PLUCK ARP
            v.duty = 0.25f;
            writeEnvelope (v, 13, 1, 2, 1);
            break;
        case 10: v.dutySweep = true; break;
        case 11: // TREM PAD
            v.duty = 0.5f;
            writeEnvelope (v, 10, 9, 4, 2);
            v.arpFrames = 2;
            v.tremoloDepth = 3.0f;
            v.tremoloRate = 6.0f;
            break;
        case 12: // TRI ARP
            v.waveform = triangle;
            writeEnvelope (v, 15, 12, 4, 2);
            break;
        case 13: // CHIP ORGAN
            v.duty = 0.5f;
            v.sustainVolume = 12;
            v.decayFrames = 1;
            break;
        case 14: // ECHO STAB: a single repeat of the stab at frame 6
            v.duty = 0.25f;
            writeEnvelope (v, 13, 2, 3, 2);
            v.fadeFrame = 6;
            break;
        case 15: // THIN PAD
            writeEnvelope (v, 7, 6, 3, 2);
            v.arpFrames = 2;
            break;
        default: break;
    }
}

void NesChip::applyBassSound() noexcept
{
    const bool triangleBefore = bassTriangle, pulseBefore = bassPulse;
    Voice& tri = voices[2];
    Voice& pul = voices[3];

    writeEffectDefaults (tri);
    writeEffectDefaults (pul);
    pul.constantVolume = false;
    tri.waveform = triangle;
    tri.constantVolume = true;
    writeEnvelope (tri, 15, 15, 1, 1);
    pul.waveform = pulse;
    pul.duty = 0.25f;
    writeEnvelope (pul, 13, 9, 6, 2);
    bassTriangle = true;
    bassPulse = false;

    const auto pulseOnly = [this]
    {
        bassTriangle = false;
        bassPulse = true;
    };

    switch (sound[2])
    {
        case 1: tri.detune = -12; break;
        case 2: tri.detune = 12; break;
        case 3: pulseOnly(); break;
        case 4: pulseOnly(); pul.duty = 0.5f; break;
        case 5: pulseOnly(); pul.duty = 0.125f; break;
        case 6: tri.toggleInterval = 12; break;
        case 7: tri.glideFrames = 3; break;
        case 8: tri.gateFrames = 6; break;
        case 9: // PLS PLUCK
            pulseOnly();
            pul.sustainVolume = 3;
            pul.decayFrames = 4;
            break;
        case 10: // LAYERED: the pulse joins an octave up
            bassPulse = true;
            pul.detune = 12;
            pul.peakVolume = 9;
            pul.sustainVolume = 6;
            break;
        case 11: // SQR SUB
            pulseOnly();
            pul.duty = 0.5f;
            pul.detune = -12;
            break;
        case 12: // TRI KICK: each note drops an octave into place
            tri.slideSemitones = 12;
            tri.slideFrames = 2;
            break;
        case 13: tri.gateFrames = 3; break;
        case 14: // NOISE BASS: the triangle layer plays tonal noise
            tri.waveform = noise;
            tri.constantVolume = false;
            writeEnvelope (tri, 13, 8, 5, 1);
            break;
        case 15: // TRI VIB
            tri.vibrato = true;
            tri.vibratoDelay = 6;
            tri.vibratoDepth = 0.012f;
            break;
        default: break;
    }

    // A layer switched on while a bass note is held starts it at once; one switched off releases.
    // A layer that stays on simply carries on with the new values.
    if (heldBassNote >= 0)
    {
        if (bassTriangle && ! triangleBefore)
            startVoice (tri, heldBassNote, heldBassVelocity);
        else if (! bassTriangle && triangleBefore)
            releaseVoice (tri);

        if (bassPulse && ! pulseBefore)
            startVoice (pul, heldBassNote, heldBassVelocity);
        else if (! bassPulse && pulseBefore)
            releaseVoice (pul);
    }

    updateIncrement (tri);
    updateIncrement (pul);
}
} // namespace plinkton
