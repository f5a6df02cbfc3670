#include "chip/eightbit/NesChip.h"

#include "chip/AudioFormat.h"
#include "chip/eightbit/NesTables.h"
#include "chip/fx/OutputStages.h"
#include "chip/SoundSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace plinkton
{
namespace
{
    constexpr double twoPi = 6.28318530717958647692;

    int32_t sign (int32_t x) noexcept { return (x > 0) - (x < 0); }

    // The longest timer period, in CPU clocks per step. The console's own timer has 11 bits (2047:
    // about 54.6 Hz for the pulse, 27.3 Hz for the triangle), which would hold every lower note on
    // one wrong pitch. The timer here has 16 bits, enough for the lowest note any sound and octave
    // can ask for (note 0, a sound's octave down and the channel's octave down: about 2.04 Hz, a
    // pulse period of 54,727) even at the widest vibrato's lowest point (57,306). So every note
    // plays at the period of its note, sound octave and channel octave, and no vibrato, slide,
    // glide or flutter ever meets the limit part-way. Periods stay whole CPU clocks.
    constexpr long longestPeriod = 0xFFFF;
} // namespace

NesChip::NesChip()
{
    const Role channels[numVoices] = { Role::lead, Role::harmony, Role::bass, Role::bass };

    for (int v = 0; v < numVoices; ++v)
        voices[v].channel = channels[v];

    applyLeadSound();
    applyHarmonySound();
    applyBassSound();
    loadDrumKit (0);

    shortKickSample = encodeDeltaSample (DeltaSample::shortKick);
    longKickSample = encodeDeltaSample (DeltaSample::longKick);
    snareSample = encodeDeltaSample (DeltaSample::snare);
}

void NesChip::prepare (double newSampleRate)
{
    sampleRate = AudioFormat::validRate (newSampleRate);
    samplesPerFrame = sampleRate / 60.0;
    frameCounter = 0.0;
    volumeSmoothing = static_cast<float> (1.0 - std::exp (-1.0 / (0.001 * sampleRate)));
    triangleRamp = static_cast<float> (1.0 / (0.0015 * sampleRate));
    blockerAndPole.prepare (sampleRate);

    for (int k = 0; k < 16; ++k)
        noiseClocks[k] = nes::cpuClock / nes::noisePeriods[k] / sampleRate;

    echo.prepare (sampleRate);

    for (int c = 0; c < numChannels; ++c)
    {
        strips[c].prepare (sampleRate);
        levels[c] = 0.0f;
    }

    applyChannelMixes (strips, mixes);
    allNotesOff();

    for (auto& voice : voices)
    {
        voice.active = voice.released = false;
        voice.volume = 0;
        voice.pulseChannel = {};
        voice.triangleChannel = {};
        voice.noiseChannel.steps.reset();
        voice.key = -1;
    }

    noiseDrum.stop();
    sample.active = false;
    kick.active = false;
    drumSteps.reset();
    heldBassNote = -1;
}

//==============================================================================
void NesChip::startVoice (Voice& voice, int note, int velocity) noexcept
{
    voice.glideFrom = voice.glideFrames > 0 && voice.key >= 0 ? static_cast<double> (voice.key + voice.detune) : -1.0;
    voice.key = note;
    voice.held = voice.active = true;
    voice.released = false;
    voice.note = note;
    voice.frame = 0;
    voice.vibratoPhase = voice.tremoloPhase = 0.0;
    voice.tremoloSine = 0.0f;
    voice.toggleState = false;

    // Only the volume before the first frame tick depends on the velocity.
    if (voice.attackFrames > 0)
        voice.volume = 1;
    else if (velocity <= 79)
        voice.volume = std::max (1, voice.peakVolume - 3);
    else
        voice.volume = voice.peakVolume;

    if (voice.waveform == Waveform::noise)
        voice.noiseChannel.reset();

    updateIncrement (voice);
}

void NesChip::releaseVoice (Voice& voice) noexcept
{
    if (voice.held)
    {
        voice.held = false;
        voice.released = true;
    }
}

void NesChip::noteOn (Role role, int note, int velocity) noexcept
{
    note = std::clamp (note, 0, 127);

    switch (role)
    {
        case Role::lead:
            startVoice (voices[0], note, velocity);
            break;

        case Role::harmony:
        {
            Voice& harmony = voices[1];
            auto* end = harmony.chord + harmony.chordSize;

            if (std::find (harmony.chord, end, note) == end)
            {
                if (harmony.chordSize == 4)
                {
                    std::copy (harmony.chord + 1, end, harmony.chord);
                    --harmony.chordSize;
                }

                harmony.chord[harmony.chordSize++] = note;
                std::sort (harmony.chord, harmony.chord + harmony.chordSize);
            }

            // Every note-on restarts the arpeggio from its lowest (or highest) note.
            harmony.arpIndex = harmony.arpDown ? harmony.chordSize - 1 : 0;
            harmony.arpCounter = 0;
            startVoice (harmony, harmony.chord[harmony.arpIndex], velocity);
            break;
        }

        case Role::bass:
            heldBassNote = note;
            heldBassVelocity = velocity;

            if (bassTriangle)
                startVoice (voices[2], note, velocity);

            if (bassPulse)
                startVoice (voices[3], note, velocity);

            break;

        case Role::drums:
            drumNoteOn (note, velocity);
            break;

        default:
            break;
    }
}

void NesChip::noteOff (Role role, int note) noexcept
{
    note = std::clamp (note, 0, 127);

    switch (role)
    {
        case Role::lead:
            if (voices[0].note == note)
                releaseVoice (voices[0]);

            break;

        case Role::harmony:
        {
            Voice& harmony = voices[1];
            auto* end = harmony.chord + harmony.chordSize;

            if (auto* found = std::find (harmony.chord, end, note); found != end)
            {
                std::copy (found + 1, end, found);
                --harmony.chordSize;
            }

            if (harmony.chordSize > 0)
            {
                harmony.arpIndex = std::min (harmony.arpIndex, harmony.chordSize - 1);
                harmony.note = harmony.chord[harmony.arpIndex];
                updateIncrement (harmony);
            }
            else
            {
                releaseVoice (harmony);
            }

            break;
        }

        case Role::bass:
            if (heldBassNote == note)
                heldBassNote = -1;

            for (int v : { 2, 3 })
                if (voices[v].note == note)
                    releaseVoice (voices[v]);

            break;

        default:
            break; // drums are one-shots
    }
}

void NesChip::allNotesOff() noexcept
{
    for (auto& voice : voices)
        releaseVoice (voice);

    voices[1].chordSize = 0;
    heldBassNote = -1;
}

//==============================================================================
void NesChip::tickVoice (Voice& voice) noexcept
{
    if (! voice.active)
        return;

    const int32_t f = ++voice.frame;

    const auto releaseStep = [&voice]
    {
        // The sustain volume spread over the release frames, rounded up.
        voice.volume -= std::max (1, (voice.sustainVolume + voice.releaseFrames - 1) / voice.releaseFrames);

        if (voice.volume <= 0)
        {
            voice.volume = 0;
            voice.active = voice.released = false;
        }
    };

    if (voice.gateFrames > 0 && voice.held && f >= voice.gateFrames)
    {
        voice.held = false;
        voice.released = true;

        if (voice.constantVolume)
        {
            voice.volume = 0;
            voice.active = voice.released = false;
        }
        else
        {
            releaseStep();
        }
    }
    else if (voice.constantVolume)
    {
        if (voice.released)
        {
            voice.volume = 0;
            voice.active = voice.released = false;
        }
        else
        {
            voice.volume = 15;
        }
    }
    else if (voice.released)
    {
        releaseStep();
    }
    else if (voice.attackFrames > 0 && f < voice.attackFrames)
    {
        voice.volume = std::max (1, voice.peakVolume * f / voice.attackFrames);
    }
    else if (voice.fadeFrame > 0 && f == voice.fadeFrame)
    {
        voice.volume = std::max (1, voice.peakVolume / 2);
    }
    else if (voice.fadeFrame > 0 && f > voice.fadeFrame)
    {
        voice.volume = std::max (voice.volume, 1) - 1;

        if (voice.volume == 0)
            voice.active = false;
    }
    else if (f < voice.decayFrames)
    {
        voice.volume = voice.peakVolume - (voice.peakVolume - voice.sustainVolume) * f / voice.decayFrames;
    }
    else
    {
        voice.volume = std::min (voice.volume, voice.sustainVolume);
    }

    if (voice.vibrato && f >= voice.vibratoDelay)
        voice.vibratoPhase += voice.vibratoRate * twoPi / 60.0;

    if (voice.tremoloDepth > 0.0f)
    {
        // The phase moves once a frame, so its sine is taken here rather than for every sample.
        voice.tremoloPhase += voice.tremoloRate * twoPi / 60.0;
        voice.tremoloSine = static_cast<float> (std::sin (voice.tremoloPhase));
    }

    if (voice.dutySweep)
        voice.duty = nes::sweep[f % 4];

    if (voice.toggleInterval != 0)
        voice.toggleState = ! voice.toggleState;

    if (voice.chordSize >= 2 && voice.held)
    {
        // Two-note chords step one frame slower.
        if (++voice.arpCounter >= voice.arpFrames + (voice.chordSize < 3 ? 1 : 0))
        {
            voice.arpCounter = 0;
            const int32_t steps = voice.chordSize + (voice.arpOctave ? 1 : 0);

            if (voice.arpOnce)
                voice.arpIndex = std::min (steps - 1, voice.arpIndex + 1);
            else if (voice.arpDown)
                voice.arpIndex = (voice.arpIndex + steps - 1) % steps;
            else
                voice.arpIndex = (voice.arpIndex + 1) % steps;

            voice.note = voice.arpIndex < voice.chordSize ? voice.chord[voice.arpIndex] : voice.chord[0] + 12;
        }
    }

    updateIncrement (voice);
}

void NesChip::updateIncrement (Voice& voice) noexcept
{
    if (voice.note < 0)
        return;

    const double octave = 12.0 * octaveShift[roleIndex (voice.channel)];
    const double base = voice.note + voice.detune;
    double p = base + octave + (voice.toggleState && voice.toggleInterval != 0 ? voice.toggleInterval : 0);

    if (voice.slideFrames > 0 && voice.frame < voice.slideFrames)
        p += (1.0 - static_cast<double> (voice.frame) / voice.slideFrames) * voice.slideSemitones;

    if (voice.glideFrames > 0 && voice.glideFrom >= 0.0 && voice.frame < voice.glideFrames)
        p = voice.glideFrom + (base - voice.glideFrom) * voice.frame / voice.glideFrames + octave;

    double f = 440.0 * std::pow (2.0, (p - 69.0) / 12.0);

    if (voice.waveform == Waveform::noise)
    {
        // The period whose short sequence (93 steps) repeats nearest the note's frequency.
        double best = 0.0;

        for (int k = 0; k < 16; ++k)
        {
            const double distance = std::abs (std::log ((nes::cpuClock / nes::noisePeriods[k]) / (93.0 * f)));

            if (k == 0 || distance < best)
            {
                best = distance;
                voice.noiseChannel.period = k;
            }
        }

        return;
    }

    if (voice.vibrato && voice.frame >= voice.vibratoDelay)
        f *= 1.0 + voice.vibratoDepth * std::sin (voice.vibratoPhase);

    // Quantised to the chip's timer, whose period is counted in CPU clocks.
    const bool isTriangle = voice.waveform == Waveform::triangle;
    const double steps = isTriangle ? 32.0 : 16.0;
    const long period = std::clamp (std::lround (nes::cpuClock / (f * steps) - 1.0), isTriangle ? 2L : 8L, longestPeriod);
    voice.increment = nes::toTimerGrid (nes::cpuClock / (static_cast<double> (period + 1) * steps) / sampleRate);
}

float NesChip::runLevel (const Voice& voice) noexcept
{
    // Volume and tremolo move at the frame ticks only, so they hold for the run.
    auto level = static_cast<float> (voice.volume);

    if (voice.tremoloDepth > 0.0f)
        level = std::clamp (level - voice.tremoloDepth * 0.5f * (voice.tremoloSine + 1.0f), 0.0f, 15.0f);

    return level;
}

void NesChip::renderVoice (Voice& voice, float* out, int numSamples) noexcept
{
    // A voice sounds through the channel of its waveform and holds the others silent, so that a
    // voice switched away from the triangle neither keeps the engine from falling silent nor starts
    // a later triangle note without its ramp.
    if (voice.waveform != Waveform::triangle)
        voice.triangleChannel.reset();

    if (voice.waveform != Waveform::pulse)
        voice.pulseChannel.reset();

    const float level = runLevel (voice);

    // Each sample comes through the output law of the waveform.
    switch (voice.waveform)
    {
        case Waveform::pulse:
        {
            auto& channel = voice.pulseChannel;

            if (! voice.active && channel.smoothedVolume <= 0.0f && channel.tail == 0)
                break;

            // The run goes out `delay` samples late: what was held back comes first.
            constexpr int delay = nes::BandLimitedSteps::delay;
            float run[runLength + delay];
            std::copy (std::begin (channel.late), std::end (channel.late), run);
            bool sounding = false;

            if (voice.active && voice.increment > 0.0)
            {
                sounding = nes::PulseChannel::renderActive (voice.phase, voice.increment, voice.duty,
                                                            pulseVolumes[&voice - voices], run + delay, numSamples);
            }
            else
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    const float x = channel.clock (voice.phase, voice.increment, voice.duty, level, voice.active, volumeSmoothing);
                    run[delay + i] = nes::pulseLaw (x);
                    sounding = sounding || x != 0.0f;
                }
            }

            std::copy (run, run + numSamples, out);
            std::copy (run + numSamples, run + numSamples + delay, channel.late);
            channel.tail = sounding ? delay : std::max (0, channel.tail - numSamples);
            return;
        }

        case Waveform::triangle:
        {
            const bool gate = voice.active && voice.held;
            const float gain = voice.constantVolume ? 1.0f : level / 15.0f;

            if (! gate && voice.triangleChannel.level <= 0.0f && voice.triangleChannel.tail == 0)
                break;

            voice.triangleChannel.render (voice.phase, voice.increment, gate, triangleRamp, gain, out, numSamples);
            return;
        }

        case Waveform::noise:
            if (! voice.active)
                break;

            voice.noiseChannel.render (level, noiseClocks, out, numSamples);
            return;

        default:
            break;
    }

    std::fill (out, out + numSamples, 0.0f);
}

//==============================================================================
void NesChip::render (float* left, float* right, int numSamples) noexcept
{
    // The strips and the echo run per sample and would otherwise decay into denormals in silence.
    const juce::ScopedNoDenormals noDenormals;

    for (int done = 0; done < numSamples;)
    {
        // The frame tick comes at the start of the sample on which the frame counter passes a frame.
        frameCounter += 1.0;

        if (frameCounter >= samplesPerFrame)
        {
            frameCounter -= samplesPerFrame;

            for (auto& voice : voices)
                tickVoice (voice);

            noiseDrum.tick();
            kick.tick();
        }

        // Up to the sample before the next tick: the counter adds one per sample as it always did.
        const auto untilTick = static_cast<int> (std::ceil (samplesPerFrame - frameCounter));
        const int n = std::min ({ numSamples - done, runLength, untilTick });
        frameCounter += static_cast<double> (n - 1);

        renderRun (left + done, right + done, n);
        done += n;
    }

    for (int c = 0; c < numChannels; ++c)
        levels[c] = strips[c].peak;
}

void NesChip::renderRun (float* left, float* right, int numSamples) noexcept
{
    // Channel by channel over the run, then the output stages sample by sample.
    float buses[numChannels][runLength];
    float bassPulseBus[runLength];

    // The pulses that sound smooth their volumes side by side; any other voice's lane runs on a
    // silent stand-in.
    nes::PulseChannel standIn;
    nes::PulseChannel* pulses[numVoices];
    float pulseLevels[numVoices];

    for (int v = 0; v < numVoices; ++v)
    {
        const Voice& voice = voices[v];
        const bool sounding = voice.waveform == Waveform::pulse && voice.active && voice.increment > 0.0;
        pulses[v] = sounding ? &voices[v].pulseChannel : &standIn;
        pulseLevels[v] = sounding ? runLevel (voice) : 0.0f;
    }

    nes::smoothVolumes (pulses, pulseLevels, volumeSmoothing, pulseVolumes, numSamples);

    renderVoice (voices[0], buses[0], numSamples);
    renderVoice (voices[1], buses[1], numSamples);
    renderVoice (voices[2], buses[2], numSamples);
    renderVoice (voices[3], bassPulseBus, numSamples);
    renderDrums (buses[3], numSamples);

    for (int i = 0; i < numSamples; ++i)
        buses[2][i] += bassPulseBus[i];

    for (int c = 0; c < numChannels; ++c)
        strips[c].processMono (buses[c], numSamples, 1.6f);

    // The channels' sum, the DC blocker and the pole, then the echo and the clip, each over the
    // whole run.
    float* mixed = buses[0];

    for (int i = 0; i < numSamples; ++i)
        mixed[i] = ((buses[0][i] + buses[1][i]) + buses[2][i]) + buses[3][i];

    blockerAndPole.process (mixed, numSamples);

    // What goes to the clip: the run with the echo's wet signal added.
    float* wet = buses[1];

    if (echo.isOff())
    {
        // The echo only takes the run into its line.
        echo.processMono (mixed, mixed, numSamples);
        wet = mixed;
    }
    else if (numSamples <= echo.getMonoPiece())
    {
        // The echo's filter reads only what its line held before the run, so its wet signal is
        // known first; the run goes into the line after.
        float* fir = buses[2];
        echo.filterMono (fir, numSamples);
        const float wetLevel = echo.getVolume();

        for (int i = 0; i < numSamples; ++i)
            wet[i] = mixed[i] + fir[i] * wetLevel;

        echo.feedMono (mixed, fir, numSamples);
    }
    else
    {
        // The echo over the run in pieces no longer than its delay.
        echo.processMono (mixed, mixed, numSamples);
        wet = mixed;
    }

    output::cubicClipHeld (wet, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] += wet[i];
        right[i] += wet[i];
    }
}

bool NesChip::isSilent() const noexcept
{
    for (const auto& voice : voices)
        if (! voice.isSilent())
            return false;

    return ! noiseDrum.active && ! sample.active && ! kick.active && echo.isQuiet();
}

//==============================================================================
void NesChip::setEcho (float amount, double bpm) noexcept
{
    echo.setEcho (amount, bpm, nesEchoLaw);
}

void NesChip::setSound (Role role, int slot) noexcept
{
    if (! isRole (role) || slot < 0 || slot > 9)
        return;

    setEngineSound (role, detail::liteSounds[0][roleIndex (role)][slot]);
}

void NesChip::setEngineSound (Role role, int engineSound) noexcept
{
    if (! isRole (role) || engineSound < 0 || engineSound > 15 || engineSound == sound[roleIndex (role)])
        return;

    sound[roleIndex (role)] = engineSound;

    switch (role)
    {
        case Role::lead:
            applyLeadSound();
            updateIncrement (voices[0]);
            break;

        case Role::harmony:
            applyHarmonySound();
            updateIncrement (voices[1]);
            break;

        case Role::bass:
            applyBassSound();
            break;

        case Role::drums:
            loadDrumKit (engineSound);
            break;
    }
}

void NesChip::setChannelMix (Role channel, const ChannelMix& mix) noexcept
{
    const int c = roleIndex (channel);

    if (! isRole (channel) || mix == mixes[c])
        return;

    const int32_t previousOctave = mixes[c].octave;
    mixes[c] = mix;
    applyChannelMixes (strips, mixes);

    if (mix.octave != previousOctave)
    {
        // Drum pitches follow at their next use.
        octaveShift[c] = sign (mix.octave);

        for (auto& voice : voices)
            if (voice.channel == channel)
                updateIncrement (voice);
    }
}

float NesChip::getChannelLevel (Role channel) const noexcept
{
    return isRole (channel) ? levels[roleIndex (channel)] : 0.0f;
}
} // namespace plinkton
