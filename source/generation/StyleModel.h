#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace plinkton::generation
{
struct CorpusSource;

// The statistics of one style over all of its sources, 111 floats. Every histogram is smoothed by
// adding 0.1 to each bin before dividing by the total.
struct StyleModel
{
    static constexpr int size = 111;

    // Where each part of the model starts.
    static constexpr int transitions = 0;    // 8 x 8 scale-degree transitions, row-major, each row normalised
    static constexpr int onsets = 64;        // 16 sixteenth slots of the bar
    static constexpr int lengths = 80;       // 6 length classes: <= 240, 480, 960, 1920, 3840, longer
    static constexpr int polyphony = 86;     // 6 bins of the sources' greatest polyphony (1..6 and more)
    static constexpr int registers = 92;     // 11 octave bins, min(pitch / 12, 10)
    static constexpr int velocityMean = 103; // followed by its population standard deviation
    static constexpr int notesPerBeatMean = 105;
    static constexpr int complexityMean = 107;
    static constexpr int energyMean = 109;

    std::array<float, size> values {};

    float operator[] (size_t i) const noexcept { return values[i]; }
    float& operator[] (size_t i) noexcept { return values[i]; }

    friend bool operator== (const StyleModel&, const StyleModel&) = default;
};

// The bins of the model's histograms, by which a loop compared with the model is counted too.

// The onset slot of a tick: the sixteenth of its bar, 0..15.
int onsetSlot (int tick) noexcept;

// The length class of a note length: 0 for <= 240 ticks, then <= 480, 960, 1920, 3840, and 5 above.
int lengthClass (int length) noexcept;

// The register bin of a pitch: its octave, min(pitch / 12, 10).
int registerBin (int pitch) noexcept;

// Builds the model of style `style` from the sources of that style (the others are skipped).
StyleModel buildStyleModel (const std::vector<CorpusSource>& sources, int style);
} // namespace plinkton::generation
