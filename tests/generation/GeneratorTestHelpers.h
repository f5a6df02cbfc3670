#pragma once

// Small helpers of the generator's tests: requests in a key, generators advanced by a number of
// draws, seeds chosen by the draws they give, and one field of every note.

#include "generation/GenerationRequest.h"
#include "generation/Note.h"
#include "generation/Rng.h"

#include <functional>
#include <vector>

namespace plinkton::test
{
inline midiprinter::GenerationRequest keyOf (int key, bool minor)
{
    midiprinter::GenerationRequest request;
    request.key = key;
    request.minor = minor;
    return request;
}

// A generator of `seed` after `draws` draws.
inline midiprinter::Rng advanced (uint64_t seed, int draws)
{
    midiprinter::Rng rng (seed);

    for (int i = 0; i < draws; ++i)
        rng.next();

    return rng;
}

// The first seed from 1 up whose generator satisfies `wanted`.
inline uint64_t firstSeed (const std::function<bool (midiprinter::Rng&)>& wanted)
{
    for (uint64_t seed = 1;; ++seed)
    {
        midiprinter::Rng rng (seed);

        if (wanted (rng))
            return seed;
    }
}

// One field of every note, in order.
template <typename Field>
std::vector<int> fieldOf (const std::vector<midiprinter::Note>& notes, Field midiprinter::Note::*field)
{
    std::vector<int> values;

    for (const auto& note : notes)
        values.push_back (static_cast<int> (note.*field));

    return values;
}
} // namespace plinkton::test
