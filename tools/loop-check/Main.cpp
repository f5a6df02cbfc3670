// plinkton-loop-check: makes loops as the plug-in does and renders each through the audio export,
// then measures the files as a musician and an audio engineer would:
//
//   plinkton-loop-check [--count <n>] [--seed <n>] [--keep <folder>] [--verbose]
//
// Loop i (drawn by loopcheck::drawLoop) plays on console i mod 2 in speed mode (i / 2) mod 3
// (automatic half time from 110 BPM on, normal, half time) at a host tempo, sample rate, style,
// key, mode, complexity, energy, sound per channel, channel octave, drums switch, echo and medium
// drawn from the seed. Each loop is rendered three times through LoopRenderer::renderTargets into
// a WAV file that is read back: the whole mix as the plug-in exports it, and the lead and the bass
// lanes alone (echo at its least and no medium), whose steady notes are measured.
//
// Pitch: every lead and bass note that holds one pitch long enough is measured near the note's own
// frequency (loopcheck::frequencyNear). On the 8-bit console: after its slide or glide, before its
// vibrato starts, a gate or fade ends it, its duty sweep over whole sweep cycles, read off the fifth
// harmonic where it holds for fewer than 20 periods; flutter and noise sounds are left out. It is
// in tune within 1 cent of the chip's timer period for the written note (note + the sound's octave
// + the channel's octave). On the 16-bit console: after the attack over whole passes of the
// sample's loop, vibrato leads from 0.45 s over whole vibrato cycles; in tune within 5 cents of
// equal temperament at A = 440 Hz. Notes holding fewer than six periods (plus two cycles where
// cycles count) are not measured.
// Join: the step from the file's last sample to its first against the largest step inside the
// file, and the burst above 8 kHz at the join of the file played twice against its loudest bar
// line and its own surroundings (loopcheck::joinBurst). Drops: runs of 5 ms or more during which
// the whole mix stays 20 dB below the 100 ms before, and whether an arranged note sounds there.
//
// It prints one line per loop with --verbose (and every note out of tune), then the figures per
// console.

#include "LoopDraws.h"
#include "LoopMeasures.h"

#include "chip/sixteenbit/SnesChip.h"
#include "chip/sixteenbit/SnesSampleBank.h"
#include "chip/SoundSet.h"
#include "plugin/LoopRenderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace
{
using namespace plinkton;

const char* const usageText =
    "usage: plinkton-loop-check [--count <n>] [--seed <n>] [--keep <folder>] [--verbose]\n"
    "Renders generated loops through the audio export and measures their pitch and their join.\n"
    "  --count <n>   how many loops (default 240; three renders each)\n"
    "  --seed <n>    the seed of every draw (default 1)\n"
    "  --keep <folder>  keeps each loop's exported file there, as <index>.wav\n"
    "  --verbose     a line per loop and per note out of tune\n";

struct Options
{
    int count = 240;
    uint64_t seed = 1;
    bool verbose = false;
    juce::File keep;
};

struct ConsoleFigures
{
    int loops = 0;
    int notes = 0, inTune = 0, skipped = 0;
    int belowOldRange = 0, belowOldRangeInTune = 0; // 8-bit: written period above 2047
    int aboveCeiling = 0;                           // 16-bit: pitch register above 0x7FFF
    double worstCents = 0.0;
    double worstJoinRatio = 0.0;
    int joinsWithAStep = 0;    // join step larger than the largest inside
    double worstBurstDb = -1000.0;
    int joinsWithABurst = 0;   // join burst above the loudest bar line and its surroundings
    int joinsAboveBars = 0;    // join above the loudest bar line (bright surroundings included)
    int loopsWithDrops = 0, drops = 0, dropsWithANote = 0;
};

juce::AudioBuffer<float> renderThroughExport (const LoopRenderer::Request& request, const juce::File& folder, bool& ok,
                                               const juce::File& keepAs = {})
{
    const auto target = folder.getChildFile ("loop.wav");
    ok = LoopRenderer::renderTargets (request, { target }, { "check", 1 }).size() == 1;
    juce::AudioBuffer<float> audio;

    if (! ok)
        return audio;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));

    if (reader == nullptr)
    {
        ok = false;
        return audio;
    }

    audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    reader.reset();

    if (keepAs != juce::File() && keepAs.getParentDirectory().createDirectory().wasOk())
        target.moveFileTo (keepAs);
    else
        target.deleteFile();

    return audio;
}

// The sample at which a tick of the loop reaches the engine (the sequencer's sample grid).
int64_t sampleOfTick (int64_t tick, double tempo, double rate)
{
    return static_cast<int64_t> (std::floor (static_cast<double> (tick) / (960.0 * tempo / 60.0 / rate) + 1e-6));
}

// The render sample of the m-th 60 Hz frame tick after a note-on at render sample `onset`, m ≥ 1:
// the engine's frame counter runs from the start of the render and ticks on the sample where it
// reaches another 1/60 s.
int64_t frameTickAfter (int64_t onset, int m, double rate)
{
    const double perFrame = rate / 60.0;
    auto k = static_cast<int64_t> (std::ceil ((static_cast<double> (onset) + 1.0) / perFrame - 1e-9));

    while (static_cast<int64_t> (std::ceil (static_cast<double> (k) * perFrame - 1e-9)) - 1 < onset)
        ++k;

    return static_cast<int64_t> (std::ceil (static_cast<double> (k + m - 1) * perFrame - 1e-9)) - 1;
}

void measureLane (const loopcheck::DrawnLoop& loop, int lane, const juce::AudioBuffer<float>& audio, ConsoleFigures& figures,
                  bool verbose)
{
    const auto& r = loop.request;
    const auto& controls = r.controls;
    const bool eightBit = controls.console != 1;
    const double rate = r.sampleRate;
    const double tempo = r.playedTempo();
    const int64_t length = audio.getNumSamples();
    const int sound = detail::liteSounds[eightBit ? 0 : 1][lane][controls.sound[eightBit ? 0 : 1][static_cast<size_t> (lane)]];
    const int octave = controls.mixes[static_cast<size_t> (lane)].octave;
    const auto& notes = loop.arrangement.lanes[static_cast<size_t> (lane)];
    const auto& bank = SnesSampleBank::shared();
    const int instrument = lane == 0 ? sound : 32 + sound;
    const float* x = audio.getReadPointer (0);

    for (const auto& note : notes)
    {
        const int64_t onset = sampleOfTick (note.start, tempo, rate);
        const int64_t release = std::min (length, sampleOfTick (note.start + note.length, tempo, rate));
        const double written = note.pitch + 12.0 * octave;
        double reference = 0.0, tolerance = 0.0, cycle = 0.0;
        bool belowOldRange = false;
        int64_t from = onset, to = release - static_cast<int64_t> (0.002 * rate);

        if (eightBit)
        {
            const auto pitch = loopcheck::nesSoundPitch (lane, sound);

            if (! pitch.pitched || pitch.flutter)
            {
                ++figures.skipped;
                continue;
            }

            // Ticks are counted in render samples; the file starts one loop into the render.
            const int64_t renderOnset = onset + length;
            const auto tick = [&] (int m) { return frameTickAfter (renderOnset, m, rate) - length; };
            from = (pitch.settleFrames > 0 ? tick (pitch.settleFrames) : onset) + static_cast<int64_t> (0.01 * rate);

            if (pitch.vibratoFrom > 0)
                to = std::min (to, tick (pitch.vibratoFrom));

            if (pitch.endsAfter > 0)
                to = std::min (to, tick (pitch.endsAfter));

            reference = loopcheck::nesTimerHz (written + pitch.detune, pitch.triangle);
            tolerance = 1.0;
            cycle = pitch.sweepFrames * rate / 60.0;
            belowOldRange = loopcheck::nesTimerPeriod (written + pitch.detune, pitch.triangle) > 2047;
            figures.belowOldRange += belowOldRange ? 1 : 0;
        }
        else
        {
            const auto& entry = bank.entries[static_cast<size_t> (instrument)];
            reference = loopcheck::noteHz (written);
            tolerance = 5.0;

            if (reference * 4096.0 / entry.rootFrequency > 32767.5)
                ++figures.aboveCeiling;

            if (lane == 0 && SnesChip::modulationDepthFor (static_cast<SnesInstrument> (instrument)) > 0.0f)
            {
                // The vibrato restarts with every lead note and fades in over 0.35 s: measured once
                // its depth holds, over whole cycles of the vibrato voice.
                from = onset + static_cast<int64_t> (0.45 * rate);
                cycle = 64.0 * 4096.0 / 45.0 / 32000.0 * rate;
            }
            else
            {
                // After the attack, over whole passes of the sample's loop, whose detuned copies (an
                // ensemble, REESE's) beat once per pass.
                from = onset + static_cast<int64_t> (0.04 * rate);
                const int loopBlocks = entry.loops ? entry.blocks - (entry.loopStart - entry.start) / 9 : 0;
                const double loopSeconds = 16.0 * loopBlocks / 32000.0 * entry.rootFrequency / reference;
                cycle = loopSeconds * rate > 1.5 * rate / reference ? loopSeconds * rate : 0.0;
            }
        }

        to = std::min (to, from + static_cast<int64_t> (std::max (rate, 3.0 * cycle))); // a second is plenty

        if (static_cast<double> (to - from) < 6.0 * rate / reference + 2.0 * cycle)
        {
            ++figures.skipped;
            continue;
        }

        // Where the pitch holds for fewer than 20 periods, the level changes frame by frame are as
        // close in frequency as the fundamental: it is read off the fifth harmonic.
        const int harmonic = eightBit && static_cast<double> (to - from) < 20.0 * rate / reference ? 5 : 1;
        const double measured = loopcheck::frequencyNear (x, from, to, rate, reference, cycle, harmonic);
        const double cents = std::isfinite (measured) ? loopcheck::centsBetween (reference, measured) : 1200.0;
        const bool good = std::abs (cents) <= tolerance;
        ++figures.notes;
        figures.inTune += good ? 1 : 0;
        figures.worstCents = std::max (figures.worstCents, std::abs (cents));

        figures.belowOldRangeInTune += belowOldRange && good ? 1 : 0;

        if (verbose && ! good)
            std::printf ("    out of tune: console %d lane %d sound %d octave %+d note %d (%.2f Hz) "
                         "measured %.2f Hz (%+.1f cents)\n",
                         controls.console, lane, sound, octave, note.pitch, reference, measured, cents);
    }
}

void measureJoinAndDrops (const loopcheck::DrawnLoop& loop, const juce::AudioBuffer<float>& audio, ConsoleFigures& figures,
                          bool verbose)
{
    const auto& r = loop.request;
    const auto step = loopcheck::joinStep (audio);
    const auto burst = loopcheck::joinBurst (audio, r.sampleRate, r.bars);
    figures.worstJoinRatio = std::max (figures.worstJoinRatio, step.ratio);
    figures.joinsWithAStep += step.ratio > 1.0 ? 1 : 0;
    figures.worstBurstDb = std::max (figures.worstBurstDb, burst.excessDb());
    figures.joinsWithABurst += burst.excessDb() > 1.0 ? 1 : 0;
    figures.joinsAboveBars += burst.aboveBarsDb() > 1.0 ? 1 : 0;

    // Drops, looked for in the file played twice so that the join is covered as well.
    const int64_t length = audio.getNumSamples();
    juce::AudioBuffer<float> twice (audio.getNumChannels(), static_cast<int> (2 * length));

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int copy = 0; copy < 2; ++copy)
            twice.copyFrom (ch, copy * static_cast<int> (length), audio, ch, 0, static_cast<int> (length));

    int drops = 0;

    for (const auto& drop : loopcheck::findDrops (twice, r.sampleRate))
    {
        if (drop.start < length / 2 || drop.start >= length + length / 2)
            continue; // each place once: the half loop around the join, and the rest from the second copy

        ++drops;
        const int64_t at = (drop.start + drop.length / 2) % length;
        const double tick = static_cast<double> (at) * 960.0 * r.playedTempo() / 60.0 / r.sampleRate;
        bool sounding = false;

        for (int lane = 0; lane < 3; ++lane)
            for (const auto& note : loop.arrangement.lanes[static_cast<size_t> (lane)])
                sounding = sounding || (note.start <= tick && tick < note.start + note.length);

        figures.dropsWithANote += sounding ? 1 : 0;

        if (verbose)
            std::printf ("    drop at %.3f s for %.1f ms, %.1f dB, %s\n", static_cast<double> (at) / r.sampleRate,
                         1000.0 * static_cast<double> (drop.length) / r.sampleRate, drop.depthDb,
                         sounding ? "a note sounds" : "every lane rests");
    }

    figures.drops += drops;
    figures.loopsWithDrops += drops > 0 ? 1 : 0;

    if (verbose)
        std::printf ("    join step %.4f (largest inside %.4f, ratio %.3f); above 8 kHz: join %.1f dB, loudest bar line %.1f dB, "
                     "surroundings %.1f dB\n", step.join, step.largest, step.ratio, burst.joinDb, burst.loudestBarDb,
                     burst.surroundingsDb);
}

void printFigures (const char* name, const ConsoleFigures& f, bool eightBit)
{
    std::printf ("%s: %d loops\n", name, f.loops);
    std::printf ("  pitch: %d of %d steady notes in tune (%.2f %%), worst %.1f cents; %d notes not measured\n", f.inTune,
                 f.notes, f.notes > 0 ? 100.0 * f.inTune / f.notes : 0.0, f.worstCents, f.skipped);

    if (eightBit)
        std::printf ("  notes below the 11-bit timer (period above 2047): %d, of them in tune %d\n", f.belowOldRange,
                     f.belowOldRangeInTune);

    else
        std::printf ("  notes above the pitch register's ceiling (0x7FFF): %d\n", f.aboveCeiling);

    std::printf ("  join: worst step ratio %.3f, %d loops with a join step above the largest inside\n", f.worstJoinRatio,
                 f.joinsWithAStep);
    std::printf ("  above 8 kHz at the join: worst %+.1f dB against the louder of the loudest bar line and the join's "
                 "surroundings, %d loops with a burst more than 1 dB above both (%d above the loudest bar line alone)\n",
                 f.worstBurstDb, f.joinsWithABurst, f.joinsAboveBars);
    std::printf ("  drops of the whole mix (20 dB, 5 ms): %d in %d loops, %d of them while an arranged note sounds\n",
                 f.drops, f.loopsWithDrops, f.dropsWithANote);
}

std::optional<Options> parse (const juce::StringArray& args)
{
    Options options;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--verbose")
            options.verbose = true;
        else if (args[i] == "--count" && i + 1 < args.size() && args[i + 1].containsOnly ("0123456789"))
            options.count = std::max (1, args[++i].getIntValue());
        else if (args[i] == "--keep" && i + 1 < args.size())
            options.keep = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (args[i] == "--seed" && i + 1 < args.size() && args[i + 1].containsOnly ("0123456789"))
            options.seed = static_cast<uint64_t> (args[++i].getLargeIntValue());
        else
            return std::nullopt;
    }

    return options;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto options = parse (args);

    if (! options)
    {
        std::fputs (usageText, stderr);
        return 2;
    }

    const auto generator = loopcheck::openShippedGenerator();

    if (generator == nullptr)
    {
        std::fputs ("plinkton-loop-check: the loop generator is not available\n", stderr);
        return 1;
    }

    const auto folder = juce::File::createTempFile ("loop-check");

    if (folder.createDirectory().failed())
        return 1;

    generation::Rng rng (options->seed);
    std::array<ConsoleFigures, 2> figures;
    int renders = 0;

    for (int i = 0; i < options->count; ++i)
    {
        const auto loop = loopcheck::drawLoop (*generator->engine, generator->corpus, rng, i);

        if (! loop)
            continue;

        const auto& controls = loop->request.controls;
        const auto& sounds = controls.sound[static_cast<size_t> (controls.console)];
        auto& f = figures[static_cast<size_t> (controls.console)];
        ++f.loops;
        bool ok = false;
        const auto keepAs = options->keep == juce::File() ? juce::File() : options->keep.getChildFile (juce::String (i) + ".wav");
        const auto mix = renderThroughExport (loop->request, folder, ok, keepAs);

        if (! ok)
        {
            std::fprintf (stderr, "plinkton-loop-check: loop %d could not be rendered\n", i);
            folder.deleteRecursively();
            return 1;
        }

        ++renders;

        if (options->verbose)
            std::printf ("loop %d: console %d, style %d, speed mode %d, host %.0f BPM%s, %.0f Hz, sounds %d%d%d%d, "
                         "octaves %+d %+d %+d, drums %s, echo %.2f, medium %.2f\n",
                         i, controls.console, loop->styleIndex, loop->speedMode, loop->hostTempo,
                         loop->halfTime ? " at half time" : "", loop->request.sampleRate, sounds[0], sounds[1], sounds[2],
                         sounds[3], controls.mixes[0].octave, controls.mixes[1].octave, controls.mixes[2].octave,
                         loop->arrangement.lanes[3].empty() ? "off" : "on", static_cast<double> (controls.echo),
                         static_cast<double> (controls.masterFilter));

        measureJoinAndDrops (*loop, mix, f, options->verbose);

        for (const int lane : { 0, 2 })
        {
            auto request = loop->request;
            request.laneMask = 1 << lane;
            request.controls.echo = 0.0f;
            request.controls.masterFilter = 0.0f;
            const auto alone = renderThroughExport (request, folder, ok);

            if (! ok)
            {
                folder.deleteRecursively();
                return 1;
            }

            ++renders;
            measureLane (*loop, lane, alone, f, options->verbose);
        }
    }

    folder.deleteRecursively();
    std::printf ("%d renders through the audio export\n", renders);
    printFigures ("8-bit", figures[0], true);
    printFigures ("16-bit", figures[1], false);
    return 0;
}
