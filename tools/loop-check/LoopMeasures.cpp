#include "LoopMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>

namespace plinkton::loopcheck
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

    // One section of a high-pass filter (the audio cookbook's biquad), run in double precision.
    struct HighPass
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        HighPass (double cutoff, double q, double rate)
        {
            const double w = 2.0 * pi * cutoff / rate;
            const double alpha = std::sin (w) / (2.0 * q);
            const double c = std::cos (w);
            const double a0 = 1.0 + alpha;
            b0 = (1.0 + c) / 2.0 / a0;
            b1 = -(1.0 + c) / a0;
            b2 = b0;
            a1 = -2.0 * c / a0;
            a2 = (1.0 - alpha) / a0;
        }

        double process (double x) noexcept
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    // A running sum of `values` read at a fractional index: the sum of values [0, floor (a)) plus
    // the fraction of the next one.
    template <typename T>
    T sumBefore (const std::vector<T>& prefix, const std::vector<T>& values, double a)
    {
        const auto whole = static_cast<size_t> (std::floor (a));
        const double fraction = a - std::floor (a);
        return prefix[whole] + (whole < values.size() ? values[whole] * fraction : T {});
    }
} // namespace

double centsBetween (double reference, double frequency) noexcept
{
    return 1200.0 * std::log2 (frequency / reference);
}

double noteHz (double note) noexcept
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

NesSoundPitch nesSoundPitch (int role, int engineSound)
{
    NesSoundPitch p;

    if (role == 0) // lead: a pulse with vibrato from frame 10 unless the sound says otherwise
    {
        p.vibratoFrom = 10;

        switch (engineSound)
        {
            case 3: case 4: case 13: p.vibratoFrom = -1; break;                 // SQUARE, PLUCK, TREMOLO
            case 5: p.sweepFrames = 4; break;                                     // SWEEP
            case 6: case 7: p.vibratoFrom = -1; p.flutter = true; break;          // OCTAVE, FIFTH
            case 8: p.vibratoFrom = 1; break;                                     // WOBBLE: from the first tick
            case 9: p.settleFrames = 4; p.glide = true; break;                    // SLIDE: a glide from the note before
            case 10: p.settleFrames = 3; break;                                   // DIVE: from a fifth above
            case 11: p.vibratoFrom = -1; p.endsAfter = 3; break;                  // STACCATO
            case 14: p.triangle = true; break;                                    // TRI LEAD
            case 15: p.vibratoFrom = -1; p.pitched = false; break;                // NOISE
            default: break;
        }
    }
    else if (role == 1) // harmony: a pulse, one note held (no arpeggio)
    {
        if (engineSound == 12)
            p.triangle = true; // TRI ARP
        else if (engineSound == 14)
            p.endsAfter = 12;  // ECHO STAB: falls silent at frame 12
        else if (engineSound == 10)
            p.sweepFrames = 4; // SWEEP ARP
    }
    else // bass: the triangle layer unless the sound plays the pulse alone
    {
        p.triangle = true;

        switch (engineSound)
        {
            case 1: p.detune = -12; break;                                        // TRI SUB
            case 2: p.detune = 12; break;                                         // TRI HIGH
            case 3: case 4: case 5: case 9: p.triangle = false; break;            // the pulses
            case 6: p.flutter = true; break;                                      // TRI OCT
            case 7: p.settleFrames = 3; p.glide = true; break;                    // TRI SLIDE: a glide from the note before
            case 8: p.endsAfter = 6; break;                                       // TRI SHORT
            case 11: p.triangle = false; p.detune = -12; break;                   // SQR SUB
            case 12: p.settleFrames = 2; break;                                   // TRI KICK: from an octave above
            case 13: p.endsAfter = 3; break;                                      // TRI STACC
            case 14: p.pitched = false; break;                                    // NOISE BASS
            case 15: p.vibratoFrom = 6; break;                                    // TRI VIB
            default: break; // 0, and 10 (the pulse joins an octave up)
        }
    }

    return p;
}

long nesTimerPeriod (double note, bool triangle)
{
    const double cpuClock = 1789773.0;
    return std::max (std::lround (cpuClock / (noteHz (note) * (triangle ? 32.0 : 16.0)) - 1.0), triangle ? 2L : 8L);
}

double nesTimerHz (double note, bool triangle)
{
    return 1789773.0 / ((static_cast<double> (nesTimerPeriod (note, triangle)) + 1.0) * (triangle ? 32.0 : 16.0));
}

double frequencyNear (const float* x, int64_t from, int64_t to, double rate, double reference, double cycle, int harmonic)
{
    if (! (reference > 0.0) || ! (rate > 0.0) || to <= from || harmonic < 1)
        return notANumber;

    const double followed = reference * harmonic;

    const double period = rate / reference;
    const auto n = static_cast<size_t> (to - from);

    if (static_cast<double> (n) < 5.0 * period)
        return notANumber;

    // The baseband: the partial at the reference turns into a slowly turning phasor.
    std::vector<std::complex<double>> z (n);
    double power = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        const double v = x[static_cast<size_t> (from) + i];
        z[i] = std::polar (v, -2.0 * pi * followed * static_cast<double> (i) / rate);
        power += v * v;
    }

    // Three running means over one reference period, of fractional length: zeros at the reference's
    // harmonics (which the turning down moved to multiples of the reference).
    std::vector<std::complex<double>> prefix (n + 1);

    for (int pass = 0; pass < 3; ++pass)
    {
        prefix[0] = 0.0;

        for (size_t i = 0; i < n; ++i)
            prefix[i + 1] = prefix[i] + z[i];

        for (size_t i = n; i-- > 0;)
        {
            const double a = std::max (0.0, static_cast<double> (i + 1) - period);
            z[i] = (prefix[i + 1] - sumBefore (prefix, z, a)) / period;
        }
    }

    const auto settled = static_cast<size_t> (std::ceil (3.0 * period));
    double peak = 0.0, partialPower = 0.0;

    for (size_t i = settled; i < n; ++i)
    {
        peak = std::max (peak, std::abs (z[i]));
        partialPower += 2.0 * std::norm (z[i]);
    }

    // A tone whose nearest partial is far from the reference leaves almost nothing here.
    partialPower /= static_cast<double> (n - settled);

    if (peak <= 0.0 || partialPower < 1e-4 * power / static_cast<double> (n))
        return notANumber;

    size_t begin = settled;

    while (begin < n && std::abs (z[begin]) < 0.01 * peak)
        ++begin;

    size_t end = begin;

    while (end < n && std::abs (z[end]) >= 0.01 * peak)
        ++end;

    if (static_cast<double> (end - begin) < 2.0 * period)
        return notANumber;

    // The unwrapped phase.
    std::vector<double> phase (end - begin);
    double previous = std::arg (z[begin]), unwrapped = previous;

    for (size_t i = begin; i < end; ++i)
    {
        const double a = std::arg (z[i]);
        double step = a - previous;
        step -= 2.0 * pi * std::round (step / (2.0 * pi));
        unwrapped += i == begin ? 0.0 : step;
        previous = a;
        phase[i - begin] = unwrapped;
    }

    const auto count = static_cast<double> (phase.size());

    if (cycle > 0.0)
    {
        // The mean over the first whole cycle and over the last: a repeating modulation has the
        // same mean in both, and the distance between their centres is the stretch less a cycle.
        const auto whole = static_cast<size_t> (std::llround (cycle));

        if (whole < 1 || 2 * whole > phase.size())
            return notANumber;

        double first = 0.0, last = 0.0;

        for (size_t i = 0; i < whole; ++i)
        {
            first += phase[i];
            last += phase[phase.size() - whole + i];
        }

        const double slope = (last - first) / static_cast<double> (whole) / (count - static_cast<double> (whole));
        return (followed + slope * rate / (2.0 * pi)) / harmonic;
    }

    double sumT = 0.0, sumP = 0.0, sumTT = 0.0, sumTP = 0.0;

    for (size_t i = 0; i < phase.size(); ++i)
    {
        const auto t = static_cast<double> (i);
        sumT += t;
        sumP += phase[i];
        sumTT += t * t;
        sumTP += t * phase[i];
    }

    const double slope = (count * sumTP - sumT * sumP) / (count * sumTT - sumT * sumT);
    return (followed + slope * rate / (2.0 * pi)) / harmonic;
}

JoinStep joinStep (const juce::AudioBuffer<float>& loop)
{
    JoinStep result;
    const int n = loop.getNumSamples();

    if (n < 2)
        return result;

    for (int ch = 0; ch < loop.getNumChannels(); ++ch)
    {
        const float* x = loop.getReadPointer (ch);
        double largest = 0.0;

        for (int i = 1; i < n; ++i)
            largest = std::max (largest, static_cast<double> (std::abs (x[i] - x[i - 1])));

        const double join = std::abs (static_cast<double> (x[0]) - static_cast<double> (x[n - 1]));
        result.join = std::max (result.join, join);
        result.largest = std::max (result.largest, largest);

        if (largest > 0.0)
            result.ratio = std::max (result.ratio, join / largest);
    }

    return result;
}

JoinBurst joinBurst (const juce::AudioBuffer<float>& loop, double rate, int bars)
{
    JoinBurst result;
    const int64_t length = loop.getNumSamples();

    if (length < 4 || bars < 1)
        return result;

    // The eighth-order Butterworth high-pass as four sections.
    std::array<HighPass, 4> filter { HighPass (8000.0, 0.5097956, rate), HighPass (8000.0, 0.6013449, rate),
                                     HighPass (8000.0, 0.9000000, rate), HighPass (8000.0, 2.5629154, rate) };

    // The loop played twice, the filter's output squared and summed up.
    std::vector<double> energy (static_cast<size_t> (2 * length) + 1, 0.0);
    const int channels = loop.getNumChannels();

    for (int64_t i = 0; i < 2 * length; ++i)
    {
        double v = 0.0;

        for (int ch = 0; ch < channels; ++ch)
            v += loop.getSample (ch, static_cast<int> (i % length));

        for (auto& section : filter)
            v = section.process (v);

        energy[static_cast<size_t> (i) + 1] = energy[static_cast<size_t> (i)] + v * v;
    }

    const auto window = std::max<int64_t> (1, std::llround (0.005 * rate));
    const auto hop = std::max<int64_t> (1, window / 2);
    const double floorPower = 1e-10; // -100 dBFS

    // The loudest window of the hop grid that overlaps [from, to).
    const auto loudestIn = [&] (int64_t from, int64_t to)
    {
        double loudest = floorPower;

        for (int64_t start = (std::max<int64_t> (0, from - window) / hop) * hop; start < to; start += hop)
        {
            if (start + window <= from || start + window > 2 * length)
                continue;

            const double p = (energy[static_cast<size_t> (start + window)] - energy[static_cast<size_t> (start)])
                           / static_cast<double> (window);
            loudest = std::max (loudest, p);
        }

        return loudest;
    };

    const auto dB = [] (double power) { return 10.0 * std::log10 (power); };
    result.joinDb = dB (loudestIn (length - window, length + window));

    double bar = floorPower;

    for (int copy = 0; copy < 2; ++copy)
        for (int k = 1; k < bars; ++k)
        {
            const int64_t at = copy * length + std::llround (static_cast<double> (k) * static_cast<double> (length) / bars);
            bar = std::max (bar, loudestIn (at - window, at + window));
        }

    result.loudestBarDb = dB (bar);

    const auto near = std::llround (0.010 * rate), far = std::llround (0.030 * rate);
    const auto inside = [&] (int64_t from, int64_t to)
    {
        // Whole windows only, so that none reaches into the join's own.
        double loudest = floorPower;

        for (int64_t start = std::max<int64_t> (0, from); start + window <= std::min (to, 2 * length); start += hop)
            loudest = std::max (loudest, (energy[static_cast<size_t> (start + window)] - energy[static_cast<size_t> (start)])
                                             / static_cast<double> (window));

        return loudest;
    };

    result.surroundingsDb = dB (std::max (inside (length - far, length - near), inside (length + near, length + far)));
    return result;
}

std::vector<Drop> findDrops (const juce::AudioBuffer<float>& audio, double rate, double dropDb, double minimumMs)
{
    std::vector<Drop> drops;
    const auto hop = std::max<int64_t> (1, std::llround (0.001 * rate));
    const int64_t hops = audio.getNumSamples() / hop;
    std::vector<double> level (static_cast<size_t> (std::max<int64_t> (hops, 0)));

    for (int64_t h = 0; h < hops; ++h)
    {
        double sum = 0.0;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int64_t i = h * hop; i < (h + 1) * hop; ++i)
            {
                const double v = audio.getSample (ch, static_cast<int> (i));
                sum += v * v;
            }

        const auto values = static_cast<double> (hop * std::max (1, audio.getNumChannels()));
        level[static_cast<size_t> (h)] = 10.0 * std::log10 (sum / values + 1e-20);
    }

    const int64_t history = 100;
    const auto shortest = std::max<int64_t> (1, std::llround (minimumMs));

    for (int64_t h = history; h < hops;)
    {
        std::vector<double> before (level.begin() + static_cast<std::ptrdiff_t> (h - history),
                                    level.begin() + static_cast<std::ptrdiff_t> (h));
        std::nth_element (before.begin(), before.begin() + history / 2, before.end());
        const double median = before[static_cast<size_t> (history / 2)];

        int64_t end = h;
        double highest = -1000.0;

        while (end < hops && level[static_cast<size_t> (end)] <= median - dropDb)
            highest = std::max (highest, level[static_cast<size_t> (end++)]);

        if (end - h >= shortest)
        {
            drops.push_back ({ h * hop, (end - h) * hop, median - highest });
            h = end;
        }
        else
        {
            ++h;
        }
    }

    return drops;
}
} // namespace plinkton::loopcheck
