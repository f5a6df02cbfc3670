/*
 * Condenses every source of one style into a fixed vector of floats in a single pass. Degree
 * transitions, onset slots, length classes, registers and polyphony are counted into integer
 * histograms, and four running moments are accumulated. Each histogram is then smoothed into its
 * slice of the model, and each moment is stored as a mean followed by its standard deviation.
 */
#include "generation/StyleModel.h"

#include "generation/MidiCorpus.h"
#include "generation/Scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plinkton::generation
{
namespace
{
    // Index 0..6 of a pitch among the seven degrees of the source's key, or 7 for a pitch outside it.
    int degreeOf (int pitch, int key, bool minor) noexcept
    {
        const auto position = scale::positionOf (pitch, key, minor);
        // A pitch outside the scale goes to bucket 7, the eighth row and column of the transition
        // matrix.
        return position.raised ? 7 : position.degree;
    }

    // Writes one smoothed histogram: (count + 0.1) / (total + 0.1 * bins).
    template <size_t bins>
    void writeSmoothed (StyleModel& model, int first, const std::array<int64_t, bins>& counts)
    {
        int64_t total = 0;

        for (auto c : counts)
            total += c;

        // For example, counts {3, 1} give a total of 4 and a denominator of 4.2, so the bins are
        // 3.1/4.2 and 1.1/4.2, which sum to 1. With no counts at all, every bin is 1/bins.
        const double denominator = static_cast<double> (total) + 0.1 * static_cast<double> (bins);

        for (size_t i = 0; i < bins; ++i)
            model[static_cast<size_t> (first) + i] = static_cast<float> ((static_cast<double> (counts[i]) + 0.1) / denominator);
    }

    // Mean and population standard deviation.
    struct Moments
    {
        double sum = 0.0;
        double sumOfSquares = 0.0;
        int64_t count = 0;

        void add (double v) noexcept
        {
            sum += v;
            sumOfSquares += v * v;
            ++count;
        }

        void write (StyleModel& model, int first) const noexcept
        {
            // With no samples, the mean and deviation keep the model's initial zeros.
            if (count == 0)
                return;

            const double mean = sum / static_cast<double> (count);
            // The max keeps rounding error from producing a negative value under the square root.
            const double variance = std::max (0.0, sumOfSquares / static_cast<double> (count) - mean * mean);
            model[static_cast<size_t> (first)] = static_cast<float> (mean);
            model[static_cast<size_t> (first) + 1] = static_cast<float> (std::sqrt (variance));
        }
    };
} // namespace

int onsetSlot (int tick) noexcept
{
    // Adding ticksPerBar before the second modulo wraps negative ticks into the bar, so tick -1
    // lands in the last slot.
    return (tick % ticksPerBar + ticksPerBar) % ticksPerBar / ticksPerSixteenth;
}

int registerBin (int pitch) noexcept
{
    // The cap puts every pitch from 120 upward into bin 10.
    return std::min (pitch / 12, 10);
}

int lengthClass (int length) noexcept
{
    int limit = 240;

    // The limits run 240, 480, 960, 1920, 3840. A length of 1000 passes 960 and fits under 1920,
    // so it gets class 3.
    for (int c = 0; c < 5; ++c, limit *= 2)
        if (length <= limit)
            return c;

    return 5;
}

StyleModel buildStyleModel (const std::vector<CorpusSource>& sources, int style)
{
    std::array<std::array<int64_t, 8>, 8> transitions {};
    std::array<int64_t, 16> onsets {};
    std::array<int64_t, 6> lengths {};
    std::array<int64_t, 6> polyphony {};
    std::array<int64_t, 11> registers {};
    Moments velocity, notesPerBeat, complexity, energy;

    for (const auto& source : sources)
    {
        if (source.style != style)
            continue;

        // This is reset for each source, so no transition links one source's last note to the next
        // source's first note.
        int previousDegree = -1;

        for (const auto& note : source.notes)
        {
            const int degree = degreeOf (note.pitch, source.key, source.minor);

            if (previousDegree >= 0)
                ++transitions[static_cast<size_t> (previousDegree)][static_cast<size_t> (degree)];

            previousDegree = degree;

            ++onsets[static_cast<size_t> (onsetSlot (note.start))];
            ++lengths[static_cast<size_t> (lengthClass (note.length))];
            ++registers[static_cast<size_t> (registerBin (note.pitch))];
            velocity.add (note.velocity);
        }

        // A value of 0 or less counts in bin 0, and anything above 6 counts in bin 5.
        ++polyphony[static_cast<size_t> (std::clamp (source.maxPolyphony, 1, 6) - 1)];
        notesPerBeat.add (source.notesPerBeat);
        complexity.add (source.complexityLevel);
        energy.add (source.energyLevel);
    }

    StyleModel model;

    for (size_t row = 0; row < 8; ++row)
        writeSmoothed (model, StyleModel::transitions + static_cast<int> (row) * 8, transitions[row]);

    writeSmoothed (model, StyleModel::onsets, onsets);
    writeSmoothed (model, StyleModel::lengths, lengths);
    writeSmoothed (model, StyleModel::polyphony, polyphony);
    writeSmoothed (model, StyleModel::registers, registers);
    velocity.write (model, StyleModel::velocityMean);
    notesPerBeat.write (model, StyleModel::notesPerBeatMean);
    complexity.write (model, StyleModel::complexityMean);
    energy.write (model, StyleModel::energyMean);
    return model;
}
} // namespace plinkton::generation
