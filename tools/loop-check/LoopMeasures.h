#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// Measures of rendered loops, read from the samples alone: the pitch of a held note, the step where
// a loop file joins its start, the high-frequency burst there, and drops of the whole mix.
namespace plinkton::loopcheck
{
// The distance from `reference` to `frequency` in cents (positive when `frequency` is higher).
double centsBetween (double reference, double frequency) noexcept;

// The equal-tempered frequency of a note number at A = 440 Hz (fractional notes allowed).
double noteHz (double note) noexcept;

// What an 8-bit tone sound does to the pitch of a held note, from the sound tables of the 8-bit
// lead, harmony and bass sounds (a harmony note alone, so no arpeggio): the layer that gives the
// fundamental (the lower one where a pulse joins a triangle an octave up) and the effects that move
// the pitch away from it for a while.
struct NesSoundPitch
{
    bool pitched = true;    // false: noise, whose period follows the note on 16 fixed periods only
    bool flutter = false;   // the pitch alternates with another every frame from the first tick on
    bool triangle = false;  // the fundamental's layer is a triangle (else a pulse)
    int detune = 0;         // that layer's transposition in semitones
    int settleFrames = 0;   // frame ticks of slide or glide before the pitch holds
    bool glide = false;     // the settling is a glide from the note before (none for a first note)
    int vibratoFrom = -1;   // the frame tick from which vibrato moves the pitch; -1 none
    int endsAfter = 0;      // the note stops (gate or fade) at this frame tick; 0 never
    int sweepFrames = 0;    // the pulse's duty steps through a cycle of this many frames; 0 none
};

NesSoundPitch nesSoundPitch (int role, int engineSound);

// The 8-bit timer period for a note (fractional notes allowed) on the triangle (32 steps) or the
// pulse (16 steps): the nearest whole period, at least 2 or 8, with no upper limit.
long nesTimerPeriod (double note, bool triangle);

// The frequency that period plays.
double nesTimerHz (double note, bool triangle);

// The mean frequency, in Hz, of the partial of x[from, to) that lies near `reference`: the
// signal is turned down by the reference frequency to a complex baseband, smoothed three times over
// one reference period (which takes out every other harmonic of a tone near the reference), and the
// phase of what is left is followed over the range. Only the range's samples are used, the first
// three smoothing lengths of it only to fill the smoothing, so ranges holding fewer than five
// periods give NaN. The phase is followed where the partial is at least a hundredth of its largest
// level in the range, up to the first place where it falls below that (a note that dies out); NaN
// when the partial is missing altogether (its power below 1e-4 of the range's) or stops too soon.
// The frequency is the phase's least-squares slope; with a `cycle` (in samples) of a modulation
// that repeats (vibrato, a duty sweep, an ensemble's beating), it is the rise from the phase's mean
// over the first cycle to its mean over the last, which is the mean frequency exactly (NaN when
// fewer than two cycles are followed). With a `harmonic` above 1 the partial followed is that
// harmonic of the reference (the smoothing still over one period of the reference, so that the
// tone's other harmonics cancel), and its frequency divided by `harmonic` is returned: a held
// tone's fundamental read off a higher partial, which turns through more phase in a short range and
// lies further from the low-frequency wash of level changes.
double frequencyNear (const float* x, int64_t from, int64_t to, double rate, double reference, double cycle = 0.0,
                      int harmonic = 1);

// The step at a loop's join and the largest step inside it, per channel the larger of the two
// sides: the loop played end to start.
struct JoinStep
{
    double join = 0.0;    // |first sample - last sample|, the largest over the channels
    double largest = 0.0; // the largest |x[i] - x[i - 1]| inside the loop, over the channels
    double ratio = 0.0;   // the largest over the channels of join / largest (0 for silence)
};

JoinStep joinStep (const juce::AudioBuffer<float>& loop);

// The energy above 8 kHz (an eighth-order Butterworth high-pass over both channels summed) of the
// loop played twice, in 5 ms windows every 2.5 ms, in dB (windows quieter than -100 dBFS count as
// -100 dBFS): the loudest window touching the join (within 5 ms of it), the loudest touching any
// other bar line of either copy, and the loudest of the join's surroundings (the windows between
// 10 and 30 ms before and after it). A click is a burst at the join above both: above every bar
// line's attack, and above the music on either side of it (the end and the start of a loop may be
// the brightest part of it, which is no click).
struct JoinBurst
{
    double joinDb = -100.0;
    double loudestBarDb = -100.0;
    double surroundingsDb = -100.0;

    double aboveBarsDb() const noexcept { return joinDb - loudestBarDb; }
    double excessDb() const noexcept { return joinDb - (loudestBarDb > surroundingsDb ? loudestBarDb : surroundingsDb); }
};

JoinBurst joinBurst (const juce::AudioBuffer<float>& loop, double rate, int bars);

// Places where the whole mix falls: the level in 1 ms hops, and every run of at least `minimumMs`
// during which it stays `dropDb` or more below the median level of the 100 ms before the run.
struct Drop
{
    int64_t start = 0;  // first sample of the run
    int64_t length = 0; // samples
    double depthDb = 0.0; // the median level before minus the highest level during the run
};

std::vector<Drop> findDrops (const juce::AudioBuffer<float>& audio, double rate, double dropDb = 20.0, double minimumMs = 5.0);
} // namespace plinkton::loopcheck
