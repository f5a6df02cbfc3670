/*
 * Picks the corpus sources a candidate borrows from and cuts two-bar motifs out of them.
 * pickDonors calls pickDonor, which weighs each allowed source with donorWeight and makes one
 * roulette draw. pickMotif calls extractWindow at phrase marks. Every draw comes from the caller's
 * Rng in a fixed order, so the same seed gives the same donors and motifs.
 */
#include "generation/Donors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plinkton::generation
{
namespace
{
    constexpr int motifAttempts = 4;
    constexpr int donorBAttempts = 4;
    constexpr size_t motifMinNotes = 3;
} // namespace

float donorWeight (const CorpusSource& source, float bassShare, const GenerationRequest& request) noexcept
{
    // A bass share of 0.25 or more saturates at 1.0; for example, 0.1 gives 0.4 x 0.65 + 0.35 =
    // 0.61. The term stays within 0.35..1.0.
    const float bass = std::min (4.0f * bassShare, 1.0f) * 0.65f + 0.35f;
    const float dx = source.complexityLevel - request.complexity;
    const float dy = source.energyLevel - request.energy;
    // A Gaussian in squared mood distance: an exact match gives 1.05, and dx = dy = 0.25 gives
    // exp(-1) + 0.05, about 0.42. The 0.05 floor keeps distant sources drawable.
    const float mood = std::exp (-8.0f * (dx * dx + dy * dy)) + 0.05f;
    return bass * mood;
}

int pickDonor (Rng& rng, const MidiCorpus& corpus, const std::vector<int>& sources,
               const GenerationRequest& request, const std::vector<float>& bassShare)
{
    std::vector<float> weights;
    weights.reserve (sources.size());
    float total = 0.0f;

    for (const int i : sources)
    {
        weights.push_back (donorWeight (corpus.sources[static_cast<size_t> (i)], bassShare[static_cast<size_t> (i)], request));
        total += weights.back();
    }

    // Roulette selection: r falls inside the total weight, and the loop below subtracts weights
    // until r reaches 0. With weights 1, 2, 3 and a draw of 0.5, r is 3, then 2, then 0, so the
    // second source is chosen.
    float r = rng.nextFloat() * total;

    for (size_t k = 0; k < sources.size(); ++k)
    {
        r -= weights[k];

        if (r <= 0.0f)
            return sources[k];
    }

    // Rounding can leave a little over after the last weight.
    return sources.back();
}

DonorPair pickDonors (Rng& rng, const MidiCorpus& corpus, const std::vector<int>& sources,
                      const GenerationRequest& request, const std::vector<float>& bassShare)
{
    DonorPair donors;
    donors.a = pickDonor (rng, corpus, sources, request, bassShare);
    donors.b = donors.a;

    // With one source there is no second draw, so this path consumes one draw fewer from `rng`.
    if (sources.size() < 2)
        return donors;

    for (int attempt = 0; attempt < donorBAttempts; ++attempt)
    {
        donors.b = pickDonor (rng, corpus, sources, request, bassShare);

        if (donors.b != donors.a)
            break;
    }

    return donors;
}

Motif extractWindow (const CorpusSource& source, int startBar)
{
    // The window is [lo, hi) in ticks. Notes that start before lo but still sound into the window
    // are left out.
    const int64_t lo = static_cast<int64_t> (startBar) * ticksPerBar;
    const int64_t hi = lo + motifTicks;
    Motif motif;

    for (const auto& note : source.notes)
    {
        if (note.start < lo || note.start >= hi)
            continue;

        Note copy = note;
        copy.start = static_cast<int32_t> (note.start - lo);
        // Clips the note so it ends at the window's end; a note starting 100 ticks before hi keeps
        // only 100 ticks.
        copy.length = static_cast<int32_t> (std::min<int64_t> (note.length, hi - note.start));
        motif.push_back (copy);
    }

    return motif;
}

Motif pickMotif (Rng& rng, const CorpusSource& source)
{
    // Without a phrase mark there is nothing to draw from; the opening two bars are the motif.
    if (source.phrases.empty())
        return extractWindow (source, 0);

    // Keeps the two-bar window inside the source: 8 bars give a last start of 6, and sources under
    // 3 bars always start at 0.
    const int maxStart = source.bars >= 3 ? source.bars - 2 : 0;

    for (int attempt = 0; attempt < motifAttempts; ++attempt)
    {
        const auto& phrase = source.phrases[static_cast<size_t> (rng.below (source.phrases.size()))];
        auto motif = extractWindow (source, std::min (maxStart, static_cast<int> (phrase.startBar)));

        // A window with fewer than three notes is rejected, and the next attempt draws another
        // phrase.
        if (motif.size() >= motifMinNotes)
            return motif;
    }

    return extractWindow (source, 0);
}
} // namespace plinkton::generation
