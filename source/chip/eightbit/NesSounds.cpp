// The sixteen sounds of each tone role of the 8-bit engine, as tables: every sound is its role's
// defaults with the fields in which it differs, and selecting it writes all of them into the voice.

#include "chip/eightbit/NesChip.h"

#include <array>

namespace plinkton
{
namespace
{
    using Waveform = NesChip::Waveform;

    // The volume envelope in volume steps and frame ticks.
    struct Envelope
    {
        int32_t peak, sustain, decay, release;
    };

    // What a tone sound sets in the voice that plays it. The defaults are no effects and a
    // one-frame plain arpeggio.
    struct ToneSound
    {
        Waveform waveform = Waveform::pulse;
        float duty = 0.25f;
        Envelope envelope { 15, 10, 8, 3 };
        bool constantVolume = false; // volume 15 while held, silent at once on release
        int32_t attackFrames = 0;
        bool vibrato = false;
        int32_t vibratoDelay = 10;
        float vibratoDepth = 0.015f;
        float vibratoRate = 5.5f;
        bool dutySweep = false;
        int32_t toggleInterval = 0;
        int32_t glideFrames = 0;
        int32_t slideSemitones = 0;
        int32_t slideFrames = 0;
        int32_t detune = 0;
        int32_t gateFrames = 0;
        float tremoloDepth = 0.0f; // the rate counts only where the depth is above 0
        float tremoloRate = 8.0f;
        int32_t fadeFrame = 0;
        int32_t arpFrames = 1;
        bool arpDown = false;
        bool arpOnce = false;
        bool arpOctave = false;
    };

    // The bass: its triangle and pulse layers, and which of them sound.
    struct BassSound
    {
        ToneSound triangle, pulse;
        bool triangleSounds = true, pulseSounds = false;

        constexpr void pulseOnly() noexcept
        {
            triangleSounds = false;
            pulseSounds = true;
        }
    };

    // `base` with the differences `change` makes.
    template <typename Sound, typename Change>
    constexpr Sound with (Sound base, Change change) noexcept
    {
        change (base);
        return base;
    }

    constexpr ToneSound lead { .duty = 0.5f, .envelope = { 15, 11, 9, 3 }, .vibrato = true };

    constexpr std::array<ToneSound, 16> leadSounds {
        lead,                                                                                                   // PULSE 50
        with (lead, [] (ToneSound& s) { s.duty = 0.25f; }),                                                     // PULSE 25
        with (lead, [] (ToneSound& s) { s.duty = 0.125f; }),                                                    // PULSE 12
        with (lead, [] (ToneSound& s) { s.vibrato = false; }),                                                  // SQUARE
        with (lead, [] (ToneSound& s) { s.duty = 0.25f; s.envelope = { 15, 4, 5, 2 }; s.vibrato = false; }),    // PLUCK
        with (lead, [] (ToneSound& s) { s.duty = 0.125f; s.dutySweep = true; }),                                // SWEEP
        with (lead, [] (ToneSound& s) { s.duty = 0.25f; s.toggleInterval = 12; s.vibrato = false; }),           // OCTAVE flutter
        with (lead, [] (ToneSound& s) { s.toggleInterval = 7; s.vibrato = false; }),                            // FIFTH flutter
        with (lead, [] (ToneSound& s) { s.vibratoDelay = 0; s.vibratoDepth = 0.045f; s.vibratoRate = 7.0f; }),  // WOBBLE
        with (lead, [] (ToneSound& s) { s.duty = 0.25f; s.glideFrames = 4; }),                                  // SLIDE
        with (lead, [] (ToneSound& s) { s.slideSemitones = 7; s.slideFrames = 3; }),                            // DIVE: from a fifth above
        with (lead, [] (ToneSound& s) { s.duty = 0.25f; s.gateFrames = 3; s.vibrato = false; s.envelope = { 15, 12, 2, 3 }; }), // STACCATO
        with (lead, [] (ToneSound& s) { s.attackFrames = 10; s.envelope = { 15, 13, 12, 3 }; }),                // SWELL
        with (lead, [] (ToneSound& s) { s.duty = 0.25f; s.tremoloDepth = 4.0f; s.vibrato = false; }),           // TREMOLO
        with (lead, [] (ToneSound& s) { s.waveform = Waveform::triangle; s.vibratoDepth = 0.02f; }),            // TRI LEAD
        with (lead, [] (ToneSound& s) { s.waveform = Waveform::noise; s.vibrato = false; s.envelope = { 15, 9, 6, 3 }; }), // NOISE, pitched by its period
    };

    constexpr ToneSound harmony { .duty = 0.125f, .envelope = { 12, 7, 6, 2 } };

    constexpr std::array<ToneSound, 16> harmonySounds {
        harmony,                                                                                                // ARP 12
        with (harmony, [] (ToneSound& s) { s.duty = 0.25f; }),                                                  // ARP 25
        with (harmony, [] (ToneSound& s) { s.duty = 0.5f; }),                                                   // ARP 50
        with (harmony, [] (ToneSound& s) { s.duty = 0.25f; s.envelope = { 13, 2, 3, 1 }; }),                    // STAB
        with (harmony, [] (ToneSound& s) { s.duty = 0.5f; s.envelope = { 10, 9, 4, 2 }; s.arpFrames = 2; }),    // PAD
        with (harmony, [] (ToneSound& s) { s.arpFrames = 2; }),                                                 // ARP SLOW
        with (harmony, [] (ToneSound& s) { s.duty = 0.25f; s.arpOctave = true; }),                              // ARP OCT: the root an octave up as a step
        with (harmony, [] (ToneSound& s) { s.duty = 0.25f; s.arpOnce = true; s.envelope = { 12, 9, 10, 2 }; }), // STRUM: up once, then the top note
        with (harmony, [] (ToneSound& s) { s.duty = 0.25f; s.arpDown = true; }),                                // ROLL
        with (harmony, [] (ToneSound& s) { s.duty = 0.25f; s.envelope = { 13, 1, 2, 1 }; }),                    // PLUCK ARP
        with (harmony, [] (ToneSound& s) { s.dutySweep = true; }),                                              // SWEEP ARP
        with (harmony, [] (ToneSound& s)
              { s.duty = 0.5f; s.envelope = { 10, 9, 4, 2 }; s.arpFrames = 2; s.tremoloDepth = 3.0f; s.tremoloRate = 6.0f; }), // TREM PAD
        with (harmony, [] (ToneSound& s) { s.waveform = Waveform::triangle; s.envelope = { 15, 12, 4, 2 }; }),  // TRI ARP
        with (harmony, [] (ToneSound& s) { s.duty = 0.5f; s.envelope = { 12, 12, 1, 2 }; }),                    // CHIP ORGAN
        with (harmony, [] (ToneSound& s) { s.duty = 0.25f; s.envelope = { 13, 2, 3, 2 }; s.fadeFrame = 6; }),   // ECHO STAB: one repeat at frame 6
        with (harmony, [] (ToneSound& s) { s.envelope = { 7, 6, 3, 2 }; s.arpFrames = 2; }),                    // THIN PAD
    };

    constexpr BassSound bass { .triangle = { .waveform = Waveform::triangle, .envelope = { 15, 15, 1, 1 }, .constantVolume = true },
                               .pulse = { .envelope = { 13, 9, 6, 2 } } };

    constexpr std::array<BassSound, 16> bassSounds {
        bass,                                                                                                  // TRIANGLE
        with (bass, [] (BassSound& b) { b.triangle.detune = -12; }),                                           // TRI SUB
        with (bass, [] (BassSound& b) { b.triangle.detune = 12; }),                                            // TRI HIGH
        with (bass, [] (BassSound& b) { b.pulseOnly(); }),                                                     // PULSE 25
        with (bass, [] (BassSound& b) { b.pulseOnly(); b.pulse.duty = 0.5f; }),                                // PULSE 50
        with (bass, [] (BassSound& b) { b.pulseOnly(); b.pulse.duty = 0.125f; }),                              // PULSE 12
        with (bass, [] (BassSound& b) { b.triangle.toggleInterval = 12; }),                                    // TRI OCT
        with (bass, [] (BassSound& b) { b.triangle.glideFrames = 3; }),                                        // TRI SLIDE
        with (bass, [] (BassSound& b) { b.triangle.gateFrames = 6; }),                                         // TRI SHORT
        with (bass, [] (BassSound& b) { b.pulseOnly(); b.pulse.envelope = { 13, 3, 4, 2 }; }),                 // PLS PLUCK
        with (bass, [] (BassSound& b) { b.pulseSounds = true; b.pulse.detune = 12; b.pulse.envelope = { 9, 6, 6, 2 }; }), // LAYERED: the pulse an octave up
        with (bass, [] (BassSound& b) { b.pulseOnly(); b.pulse.duty = 0.5f; b.pulse.detune = -12; }),          // SQR SUB
        with (bass, [] (BassSound& b) { b.triangle.slideSemitones = 12; b.triangle.slideFrames = 2; }),        // TRI KICK: an octave drop into place
        with (bass, [] (BassSound& b) { b.triangle.gateFrames = 3; }),                                         // TRI STACC
        with (bass, [] (BassSound& b)
              { b.triangle.waveform = Waveform::noise; b.triangle.constantVolume = false; b.triangle.envelope = { 13, 8, 5, 1 }; }), // NOISE BASS: tonal noise
        with (bass, [] (BassSound& b)
              { b.triangle.vibrato = true; b.triangle.vibratoDelay = 6; b.triangle.vibratoDepth = 0.012f; }), // TRI VIB
    };

    void writeSound (NesChip::Voice& v, const ToneSound& s) noexcept
    {
        v.waveform = s.waveform;
        v.duty = s.duty;
        v.peakVolume = s.envelope.peak;
        v.sustainVolume = s.envelope.sustain;
        v.decayFrames = s.envelope.decay;
        v.releaseFrames = s.envelope.release;
        v.constantVolume = s.constantVolume;
        v.attackFrames = s.attackFrames;
        v.vibrato = s.vibrato;
        v.vibratoDelay = s.vibratoDelay;
        v.vibratoDepth = s.vibratoDepth;
        v.vibratoRate = s.vibratoRate;
        v.dutySweep = s.dutySweep;
        v.toggleInterval = s.toggleInterval;
        v.glideFrames = s.glideFrames;
        v.slideSemitones = s.slideSemitones;
        v.slideFrames = s.slideFrames;
        v.detune = s.detune;
        v.gateFrames = s.gateFrames;
        v.tremoloDepth = s.tremoloDepth;
        v.tremoloRate = s.tremoloRate;
        v.fadeFrame = s.fadeFrame;
        v.arpFrames = s.arpFrames;
        v.arpDown = s.arpDown;
        v.arpOnce = s.arpOnce;
        v.arpOctave = s.arpOctave;
    }
} // namespace

void NesChip::applyLeadSound() noexcept
{
    writeSound (voices[0], leadSounds[static_cast<size_t> (sound[roleIndex (Role::lead)])]);
}

void NesChip::applyHarmonySound() noexcept
{
    writeSound (voices[1], harmonySounds[static_cast<size_t> (sound[roleIndex (Role::harmony)])]);
}

void NesChip::applyBassSound() noexcept
{
    const bool triangleBefore = bassTriangle, pulseBefore = bassPulse;
    const BassSound& selected = bassSounds[static_cast<size_t> (sound[roleIndex (Role::bass)])];
    Voice& tri = voices[2];
    Voice& pul = voices[3];

    writeSound (tri, selected.triangle);
    writeSound (pul, selected.pulse);
    bassTriangle = selected.triangleSounds;
    bassPulse = selected.pulseSounds;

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
