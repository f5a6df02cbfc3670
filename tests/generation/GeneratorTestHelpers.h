#pragma once

// Small helpers of the generator's tests: requests in a key, generators advanced by a number of
// draws, seeds chosen by the draws they give, one field of every note, a small fixture corpus and
// requests that no engine can serve.

#include "generation/GenerationEngine.h"
#include "generation/GenerationRequest.h"
#include "generation/MidiCorpus.h"
#include "generation/Note.h"
#include "generation/Rng.h"

#include <functional>
#include <vector>

namespace plinkton::test
{
inline generation::GenerationRequest keyOf (int key, bool minor)
{
    generation::GenerationRequest request;
    request.key = key;
    request.minor = minor;
    return request;
}

// A generator of `seed` after `draws` draws.
inline generation::Rng advanced (uint64_t seed, int draws)
{
    generation::Rng rng (seed);

    for (int i = 0; i < draws; ++i)
        rng.next();

    return rng;
}

// The first seed from 1 up whose generator satisfies `wanted`.
inline uint64_t firstSeed (const std::function<bool (generation::Rng&)>& wanted)
{
    for (uint64_t seed = 1;; ++seed)
    {
        generation::Rng rng (seed);

        if (wanted (rng))
            return seed;
    }
}

// One field of every note, in order.
template <typename Field>
std::vector<int> fieldOf (const std::vector<generation::Note>& notes, Field generation::Note::*field)
{
    std::vector<int> values;

    for (const auto& note : notes)
        values.push_back (static_cast<int> (note.*field));

    return values;
}
// An eight-bar source in D major with phrase marks on every bar (unless `marked` is false):
// `chord` notes starting together on every beat, each `length` long, the lowest at 38..42.
inline generation::CorpusSource fixtureSource (int style, int chord, int length, bool marked = true)
{
    generation::CorpusSource source;
    source.style = style;
    source.key = 2;
    source.minor = false;
    source.bars = 8;

    if (marked)
        for (int bar = 0; bar < 8; ++bar)
            source.phrases.push_back ({ bar, 1 });

    for (int beat = 0; beat < 32; ++beat)
        for (int k = 0; k < chord; ++k)
            source.notes.push_back ({ beat * generation::ticksPerQuarter, length,
                                      static_cast<uint8_t> (38 + 12 * k + (beat % 3) * 2), 90 });

    return source;
}

// A corpus of the given sources and styles, with the style models built from the sources.
inline generation::MidiCorpus fixtureCorpus (std::vector<generation::CorpusSource> sources,
                                             std::vector<generation::CorpusStyle> styles = { { "plains", "Plains" } })
{
    generation::MidiCorpus corpus;
    corpus.styles = std::move (styles);
    corpus.sources = std::move (sources);

    for (int s = 0; s < static_cast<int> (corpus.styles.size()); ++s)
        corpus.models.push_back (generation::buildStyleModel (corpus.sources, s));

    return corpus;
}
// Requests that cannot be served, each with the engine to send it to: a style index out of range
// either way, a style without sources, a corpus without sources.
struct UnservableRequests
{
    struct Case
    {
        const char* name;
        const generation::GenerationEngine& engine;
        int styleIndex;
    };

    const generation::MidiCorpus corpus = fixtureCorpus ({ fixtureSource (0, 1, 480) },
                                                         { { "plains", "Plains" }, { "caves", "Caves" } });
    const generation::MidiCorpus empty = fixtureCorpus ({});
    const generation::GenerationEngine engine { corpus };
    const generation::GenerationEngine emptyEngine { empty };

    std::vector<Case> cases() const
    {
        return { { "style -1", engine, -1 },
                 { "style equal to the style count", engine, 2 },
                 { "a style without sources", engine, 1 },
                 { "a corpus without sources", emptyEngine, 0 } };
    }
};
} // namespace plinkton::test
