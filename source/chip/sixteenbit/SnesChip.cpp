#include "chip/sixteenbit/SnesChip.h"

#include "chip/AudioFormat.h"
#include "chip/fx/OutputStages.h"
#include "chip/sixteenbit/SnesSampleBank.h"
#include "chip/sixteenbit/SnesVoiceTables.h"
#include "chip/SoundSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace plinkton
{
namespace
{
    // A residual below this is cut to exactly 0, so that the engine can fall silent.
    constexpr float residualFloor = 0.0000001f;

    // The vibrato source plays its 64-sample cycle at 45 / 4096 of the native rate: about 5.5 Hz.
    constexpr int32_t lfoPitch = 45;

    // The harmony's double: about 7.8 cents sharp.
    constexpr float doubleDetune = 1.0045f;

    // Tone notes start no faster than this, so that they do not click.
    constexpr float shortestToneAttack = 0.003f;

    // Rounds half away from zero, as lroundf, for values within +-2^23, whose fractions floats
    // hold exactly; cheaper than the library call once per tick.
    int32_t roundHalfAway (float x) noexcept
    {
        const auto whole = static_cast<int32_t> (x);
        const float fraction = x - static_cast<float> (whole);
        return whole + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0);
    }

    constexpr bool isChannel (int channel) noexcept { return channel >= 0 && channel < 4; }

    float perTick (float seconds) noexcept { return std::max (1.0f, seconds * static_cast<float> (SnesChip::coreRate)); }

    SnesChip::EnvelopeSpec toneEnvelope (SnesInstrument instrument) noexcept
    {
        auto spec = SnesChip::envelopeFor (instrument);
        spec.attack = std::max (spec.attack, shortestToneAttack);
        return spec;
    }
} // namespace

//==============================================================================
SnesChip::SnesChip()
    : bank (&SnesSampleBank::shared()), gaussTable (&SnesVoice::sharedGaussTable()),
      decodedBlocks (&SnesDecodedBlocks::shared())
{
}

void SnesChip::prepare (double sampleRate)
{
    hostRate = AudioFormat::validRate (sampleRate);
    coreStep = coreRate / hostRate;

    // However low the host rate, the core keeps time: each host sample runs every tick that has
    // come due, so the interpolation never reaches past the newest core output.
    maxTicksPerSample = static_cast<int32_t> (std::ceil (coreStep)) + 1;
    corePhase = 1.0;
    previousOutput = currentOutput = {};
    dcBlockers = {};
    echo.prepare (coreRate);

    for (auto& voice : voices)
        voice.reset();

    residualLeft = residualRight = {};
    residualDecay = 0.9563389f;

    for (size_t c = 0; c < strips.size(); ++c)
    {
        strips[c].prepare (coreRate);
        levels[c] = 0.0f;
    }

    applyChannelMixes (strips, mixes);
}

//==============================================================================
SnesChip::EnvelopeSpec SnesChip::envelopeFor (SnesInstrument instrument) noexcept
{
    for (const auto& row : snes::envelopeTable)
        if (row.instrument == static_cast<int32_t> (instrument))
            return row.envelope;

    return snes::oneShotEnvelope;
}

float SnesChip::modulationDepthFor (SnesInstrument instrument) noexcept
{
    for (const auto& row : snes::pitchModulationTable)
        if (row.instrument == static_cast<int32_t> (instrument))
            return row.depth;

    return 0.0f;
}

int32_t SnesChip::pitchFor (const Voice& voice) const noexcept
{
    double pitch = 0.0;

    if (voice.channel == roleIndex (Role::drums))
    {
        // Drums play at their recorded pitch, an octave up or down with the channel.
        pitch = std::ldexp (4096.0, octaveShift[static_cast<size_t> (roleIndex (Role::drums))]);
    }
    else
    {
        const int shift = isChannel (voice.channel) ? octaveShift[static_cast<size_t> (voice.channel)] : 0;
        const double frequency = 440.0 * std::pow (2.0, (voice.note + 12 * shift - 69) / 12.0);
        const double root = bank->entries[static_cast<size_t> (voice.instrument)].rootFrequency;
        pitch = static_cast<double> (voice.detune) * frequency * 4096.0 / root;
    }

    // Notes above the register's reach all play at its ceiling.
    return static_cast<int32_t> (std::clamp (std::round (pitch), 1.0, static_cast<double> (maxPitch)));
}

void SnesChip::loadInstrument (Voice& voice, SnesInstrument instrument, float detune, const EnvelopeSpec& spec) noexcept
{
    const auto& entry = bank->entries[static_cast<size_t> (instrument)];
    voice.instrument = static_cast<int32_t> (instrument);
    voice.detune = detune;

    voice.restartSample (entry.start, entry.loopStart, entry.loops);

    voice.pitch = pitchFor (voice);

    // The decay and release cover 95 % of their way (e^-3) in their time; the sustain falls by
    // e^-1 in its time.
    voice.attackStep = 1.0f / perTick (spec.attack);
    voice.decayFactor = static_cast<float> (std::exp (-3.0 / perTick (spec.decay)));
    voice.sustainLevel = spec.sustainLevel;
    voice.sustainFactor = static_cast<float> (std::exp (-1.0 / perTick (spec.sustainTime)));
    voice.releaseFactor = static_cast<float> (std::exp (-3.0 / perTick (spec.release)));

    voice.gain = (0.6f + 0.4f * static_cast<float> (std::clamp (voice.velocity, 1, 127)) / 127.0f) * entry.level;
    voice.modulationDepth = modulationDepthFor (instrument);
}

void SnesChip::startVoice (Voice& voice, const VoiceStart& start) noexcept
{
    // A voice cut while it sounds leaves its last output to fade out on its channel, so the cut
    // does not click.
    if (voice.active && isChannel (voice.channel))
    {
        residualLeft[static_cast<size_t> (voice.channel)] += voice.lastOutput * voice.gainLeft;
        residualRight[static_cast<size_t> (voice.channel)] += voice.lastOutput * voice.gainRight;
    }

    voice.active = true;
    voice.channel = start.channel;
    voice.note = start.note;
    voice.velocity = start.velocity;
    loadInstrument (voice, start.instrument, start.detune, start.envelope);
    voice.envelopeState = envelopeAttack;
    voice.envelopeLevel = 0.0f;
    voice.gainLeft = start.gainLeft;
    voice.gainRight = start.gainRight;
    voice.pitchModulated = start.pitchModulated;
    voice.isDouble = start.isDouble;
    voice.lastOutput = 0.0f;
    voice.age = ++ageCounter;
}

void SnesChip::reloadVoice (Voice& voice, SnesInstrument instrument) noexcept
{
    // The new sample starts from its beginning, and the level glides from where it is to the new
    // sustain level instead of attacking again.
    loadInstrument (voice, instrument, voice.detune, envelopeFor (instrument));

    if (voice.envelopeState != envelopeRelease)
        voice.envelopeState = envelopeDecay;
}

//==============================================================================
void SnesChip::noteOn (Role role, int note, int velocity) noexcept
{
    note = std::clamp (note, 0, 127);

    switch (role)
    {
        case Role::lead:
        {
            // The vibrato restarts, and fades in again, with every lead note.
            auto& lfo = voices[lfoVoice];
            startVoice (lfo, { .channel = -1, .note = 0, .velocity = 127, .instrument = SnesInstrument::vibratoSource,
                               .detune = 1.0f, .envelope = snes::lfoEnvelope, .gainLeft = 0.0f, .gainRight = 0.0f });
            lfo.pitch = lfoPitch;

            const auto instrument = static_cast<SnesInstrument> (snes::leadInstruments[soundOf (Role::lead)]);
            startVoice (voices[leadVoice], { .channel = roleIndex (Role::lead), .note = note, .velocity = velocity, .instrument = instrument,
                                             .detune = 1.0f, .envelope = toneEnvelope (instrument),
                                             .gainLeft = 0.72f, .gainRight = 0.72f, .pitchModulated = true });
            break;
        }

        case Role::harmony:
            startHarmony (note, velocity);
            break;

        case Role::bass:
        {
            const auto instrument = static_cast<SnesInstrument> (snes::bassInstruments[soundOf (Role::bass)]);
            startVoice (voices[bassVoice], { .channel = roleIndex (Role::bass), .note = note, .velocity = velocity, .instrument = instrument,
                                             .detune = 1.0f, .envelope = toneEnvelope (instrument),
                                             .gainLeft = 0.8f, .gainRight = 0.8f });
            break;
        }

        case Role::drums:
            startDrum (note, velocity);
            break;

        default:
            break;
    }
}

void SnesChip::startHarmony (int note, int velocity) noexcept
{
    auto& first = voices[harmonyVoice];
    auto& second = voices[harmonyVoice + 1];

    // A free voice first, then one whose note has ended and is only releasing (taking a voice that
    // still holds its note would silence that note for the rest of its length, while the released
    // one was fading anyway), then the one holding a double, then the older of the two.
    const auto releasing = [] (const Voice& v) { return v.envelopeState == envelopeRelease; };
    bool useFirst = true;

    if (! first.active)
        useFirst = true;
    else if (! second.active)
        useFirst = false;
    else if (releasing (first))
        useFirst = true;
    else if (releasing (second))
        useFirst = false;
    else if (first.isDouble)
        useFirst = true;
    else if (second.isDouble)
        useFirst = false;
    else
        useFirst = first.age <= second.age;

    auto& main = useFirst ? first : second;
    auto& other = useFirst ? second : first;
    const float d = useFirst ? 0.35f : 0.65f;
    const auto instrument = static_cast<SnesInstrument> (snes::harmonyInstruments[soundOf (Role::harmony)]);
    const auto envelope = toneEnvelope (instrument);

    startVoice (main, { .channel = roleIndex (Role::harmony), .note = note, .velocity = velocity, .instrument = instrument, .detune = 1.0f,
                        .envelope = envelope, .gainLeft = (1.0f - d) * 0.9f, .gainRight = d * 0.9f });

    // A single note is widened by a detuned double on the other side.
    if (! other.active)
        startVoice (other, { .channel = roleIndex (Role::harmony), .note = note, .velocity = velocity, .instrument = instrument,
                             .detune = doubleDetune, .envelope = envelope, .gainLeft = d * 0.75f,
                             .gainRight = (1.0f - d) * 0.75f, .isDouble = true });
}

void SnesChip::startDrum (int note, int velocity) noexcept
{
    const auto& kit = snes::drumKits[soundOf (Role::drums)];

    if (note == 36)
    {
        startVoice (voices[kickVoice], { .channel = roleIndex (Role::drums), .note = note, .velocity = velocity,
                                         .instrument = static_cast<SnesInstrument> (kit.kick), .detune = 1.0f,
                                         .envelope = snes::oneShotEnvelope, .gainLeft = 0.9f, .gainRight = 0.9f });
    }
    else if (note == 38)
    {
        startVoice (voices[snareVoice], { .channel = roleIndex (Role::drums), .note = note, .velocity = velocity,
                                          .instrument = static_cast<SnesInstrument> (kit.snare), .detune = 1.0f,
                                          .envelope = snes::oneShotEnvelope, .gainLeft = 0.8f, .gainRight = 0.8f });
    }
    else
    {
        // An open hat fades out slowly where the hat loops; a one-shot hat simply plays out.
        const auto hat = static_cast<SnesInstrument> (kit.hat);
        const bool hatLoops = bank->entries[static_cast<size_t> (kit.hat)].loops;
        const auto envelope = note != 46 ? snes::closedHatEnvelope : (hatLoops ? snes::openHatEnvelope : snes::oneShotEnvelope);
        startVoice (voices[hatVoice], { .channel = roleIndex (Role::drums), .note = note, .velocity = velocity, .instrument = hat,
                                        .detune = 1.0f, .envelope = envelope, .gainLeft = 0.45f, .gainRight = 0.6f });
    }
}

void SnesChip::noteOff (Role role, int note) noexcept
{
    note = std::clamp (note, 0, 127);

    switch (role)
    {
        case Role::lead:
            if (voices[leadVoice].note == note)
            {
                voices[leadVoice].release();
                voices[lfoVoice].release();
            }
            break;

        case Role::harmony:
            // A note and its double end together.
            for (const int v : { harmonyVoice, harmonyVoice + 1 })
                if (voices[static_cast<size_t> (v)].note == note)
                    voices[static_cast<size_t> (v)].release();
            break;

        case Role::bass:
            if (voices[bassVoice].note == note)
                voices[bassVoice].release();
            break;

        default:
            // Drum samples play out.
            break;
    }
}

void SnesChip::allNotesOff() noexcept
{
    for (int v = lfoVoice; v <= bassVoice; ++v)
        voices[static_cast<size_t> (v)].release();
}

//==============================================================================
void SnesChip::setEcho (float amount, double bpm) noexcept
{
    echo.setEcho (amount, bpm, snesEchoLaw);
}

void SnesChip::setSound (Role role, int slot) noexcept
{
    if (! isRole (role) || slot < 0 || slot > 9)
        return;

    setEngineSound (role, detail::liteSounds[1][roleIndex (role)][slot]);
}

void SnesChip::setEngineSound (Role role, int s) noexcept
{
    if (! isRole (role))
        return;

    const auto r = static_cast<size_t> (roleIndex (role));

    if (s < 0 || s > 15 || s == sound[r])
        return;

    sound[r] = s;
    const auto index = static_cast<size_t> (s);

    auto reloadIfOther = [this] (Voice& voice, int32_t instrument)
    {
        if (voice.active && voice.instrument != instrument)
            reloadVoice (voice, static_cast<SnesInstrument> (instrument));
    };

    switch (role)
    {
        case Role::lead:
            reloadIfOther (voices[leadVoice], snes::leadInstruments[index]);
            voices[leadVoice].modulationDepth = modulationDepthFor (static_cast<SnesInstrument> (snes::leadInstruments[index]));
            break;

        case Role::harmony:
            reloadIfOther (voices[harmonyVoice], snes::harmonyInstruments[index]);
            reloadIfOther (voices[harmonyVoice + 1], snes::harmonyInstruments[index]);
            break;

        case Role::bass:
            reloadIfOther (voices[bassVoice], snes::bassInstruments[index]);
            break;

        case Role::drums:
            // The kit is looked up at each drum note; a sounding hit plays on.
            break;
    }
}

void SnesChip::setChannelMix (Role channel, const ChannelMix& mix) noexcept
{
    const auto c = static_cast<size_t> (roleIndex (channel));

    if (! isRole (channel) || mix == mixes[c])
        return;

    const bool octaveChanged = mix.octave != mixes[c].octave;
    mixes[c] = mix;
    applyChannelMixes (strips, mixes);

    if (! octaveChanged)
        return;

    // Sounding voices move to the new octave without restarting their samples.
    octaveShift[c] = (mix.octave > 0) - (mix.octave < 0);

    for (auto& voice : voices)
        if (voice.active && voice.channel == roleIndex (channel))
            voice.pitch = pitchFor (voice);
}

float SnesChip::getChannelLevel (Role channel) const noexcept
{
    return isRole (channel) ? levels[static_cast<size_t> (roleIndex (channel))] : 0.0f;
}

const SnesChip::Voice& SnesChip::getVoice (int index) const noexcept
{
    return voices[static_cast<size_t> (std::clamp (index, 0, numVoices - 1))];
}

float SnesChip::getResidual (int channel, int side) const noexcept
{
    if (! isChannel (channel))
        return 0.0f;

    return side == 0 ? residualLeft[static_cast<size_t> (channel)] : residualRight[static_cast<size_t> (channel)];
}

bool SnesChip::isSilent() const noexcept
{
    const auto zero = [] (float r) { return r == 0.0f; };

    return std::none_of (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; })
        && std::all_of (residualLeft.begin(), residualLeft.end(), zero)
        && std::all_of (residualRight.begin(), residualRight.end(), zero)
        && echo.isQuiet();
}

//==============================================================================
void SnesChip::render (float* left, float* right, int numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    // Each host sample runs the ticks that have come due before it (at most maxTicksPerSample).
    // The ticks of a stretch of host samples are counted first and run together, then the
    // stretch is interpolated from their outputs.
    constexpr int maxStretch = 512;
    std::array<uint8_t, maxStretch> ticksBefore;
    std::array<float, maxStretch> fractions;

    for (int i = 0; i < numSamples;)
    {
        const int stretch = std::min (numSamples - i, maxStretch);
        int numTicks = 0, length = 0;

        for (; length < stretch && numTicks + maxTicksPerSample <= maxRun; ++length)
        {
            int ticks = 0;

            for (; corePhase >= 1.0 && ticks < maxTicksPerSample; ++ticks)
                corePhase -= 1.0;

            ticksBefore[static_cast<size_t> (length)] = static_cast<uint8_t> (ticks);
            fractions[static_cast<size_t> (length)] = static_cast<float> (corePhase);
            numTicks += ticks;
            corePhase += coreStep;
        }

        runCore (numTicks);

        for (int k = 0, t = 0; k < length; ++k, ++i)
        {
            for (int ticks = ticksBefore[static_cast<size_t> (k)]; ticks > 0; --ticks, ++t)
            {
                previousOutput = currentOutput;
                currentOutput = { run.coreLeft[static_cast<size_t> (t)], run.coreRight[static_cast<size_t> (t)] };
            }

            const float f = fractions[static_cast<size_t> (k)];
            left[i] += previousOutput[0] + (currentOutput[0] - previousOutput[0]) * f;
            right[i] += previousOutput[1] + (currentOutput[1] - previousOutput[1]) * f;
        }
    }

    for (size_t c = 0; c < strips.size(); ++c)
        levels[c] = strips[c].peak;
}

void SnesChip::runCore (int numTicks) noexcept
{
    if (numTicks <= 0)
        return;

    const auto n = static_cast<size_t> (numTicks);
    const SnesVoice::Source source { bank->memory.data(), decodedBlocks, *gaussTable };

    // The voices one after another, each over the whole run; a voice whose pitch the previous
    // voice bends reads that voice's output of the same tick (its last one once it has stopped).
    const auto bends = [this] (size_t j)
    { return j >= 1 && j < voices.size() && voices[j].pitchModulated && voices[j].modulationDepth > 0.0f; };

    for (size_t j = 0; j < voices.size(); ++j)
    {
        auto& voice = voices[j];
        float* outputs = run.voiceOutputs[j].data();

        if (bends (j))
        {
            const float* modulator = run.voiceOutputs[j - 1].data();
            const float pitch = static_cast<float> (voice.pitch), depth = voice.modulationDepth;
            const auto rate = [modulator, pitch, depth] (int t) noexcept
            { return std::clamp (roundHalfAway (pitch * (depth * modulator[t] + 1.0f)), 1, maxPitch); };
            run.sounding[j] = voice.run (numTicks, source, rate, outputs);
        }
        else
        {
            const int32_t pitch = voice.pitch;
            run.sounding[j] = voice.run (numTicks, source, [pitch] (int) noexcept { return pitch; }, outputs);
        }

        if (bends (j + 1))
            std::fill (outputs + run.sounding[j], outputs + numTicks, voice.lastOutput);
    }

    // Each channel sums its voices in voice order, each over the ticks it sounded.
    for (size_t c = 0; c < 4; ++c)
    {
        std::fill_n (run.busLeft[c].begin(), n, 0.0f);
        std::fill_n (run.busRight[c].begin(), n, 0.0f);
    }

    for (size_t j = 0; j < voices.size(); ++j)
    {
        const auto& voice = voices[j];

        if (! isChannel (voice.channel))
            continue;

        const auto c = static_cast<size_t> (voice.channel);
        const float* outputs = run.voiceOutputs[j].data();
        float* busLeft = run.busLeft[c].data();
        float* busRight = run.busRight[c].data();
        const float gainLeft = voice.gainLeft, gainRight = voice.gainRight;

        for (int t = 0; t < run.sounding[j]; ++t)
        {
            busLeft[t] += outputs[t] * gainLeft;
            busRight[t] += outputs[t] * gainRight;
        }
    }

    mixRun (numTicks);
}

void SnesChip::mixRun (int numTicks) noexcept
{
    const auto n = static_cast<size_t> (numTicks);

    // The channels: what is left of cut voices, then the strip, summed into the dry mix.
    std::fill_n (run.dryLeft.begin(), n, 0.0f);
    std::fill_n (run.dryRight.begin(), n, 0.0f);

    for (size_t c = 0; c < 4; ++c)
    {
        float* busLeft = run.busLeft[c].data();
        float* busRight = run.busRight[c].data();

        if (residualLeft[c] != 0.0f || residualRight[c] != 0.0f)
        {
            for (size_t t = 0; t < n; ++t)
            {
                busLeft[t] += residualLeft[c];
                busRight[t] += residualRight[c];

                for (auto* residual : { &residualLeft[c], &residualRight[c] })
                {
                    if (*residual == 0.0f)
                        continue;

                    *residual *= residualDecay;

                    if (std::abs (*residual) < residualFloor)
                        *residual = 0.0f;
                }
            }
        }

        strips[c].process (busLeft, busRight, numTicks);

        for (size_t t = 0; t < n; ++t)
        {
            run.dryLeft[t] += busLeft[t];
            run.dryRight[t] += busRight[t];
        }
    }

    // The bass stays dry; the drums are sent at a little over half.
    for (size_t t = 0; t < n; ++t)
    {
        run.sendLeft[t] = run.busLeft[0][t] + run.busLeft[1][t] + 0.55f * run.busLeft[3][t];
        run.sendRight[t] = run.busRight[0][t] + run.busRight[1][t] + 0.55f * run.busRight[3][t];
    }

    echo.process (run.dryLeft.data(), run.dryRight.data(), run.sendLeft.data(), run.sendRight.data(), numTicks);

    for (size_t t = 0; t < n; ++t)
    {
        run.coreLeft[t] = output::cubicClipFloat (0.72f * dcBlockers[0].process (run.dryLeft[t])); // exactly +-1 from +-3 on
        run.coreRight[t] = output::cubicClipFloat (0.72f * dcBlockers[1].process (run.dryRight[t]));
    }
}
} // namespace plinkton
