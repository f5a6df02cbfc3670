#include "support/TestPrints.h"

#include "chip/sequence/ChipArranger.h"
#include "generation/Rng.h"
#include "generation/Similarity.h"

#include <algorithm>

namespace plinkton::test
{
generation::StoredPrint denseTestPrint()
{
    using generation::Note;

    generation::StoredPrint print;
    print.styleId = "overworld";
    print.styleName = "Overworld";
    print.key = 9;
    print.minor = true;
    print.bars = 8;
    print.complexity = 0.8f;
    print.energy = 0.8f;
    print.jitter = 0.3f;
    print.seed = 0x5EEDC0FFEEull;

    // i - VI - III - VII, twice.
    const int roots[4] = { 33, 29, 36, 31 };
    // Each row is the triad for the root of the same index, both picked by bar % 4.
    const int triads[4][3] = { { 57, 60, 64 }, { 57, 60, 65 }, { 55, 60, 64 }, { 55, 59, 62 } };
    const int scale[10] = { 69, 71, 72, 74, 76, 77, 79, 81, 83, 84 };
    const std::vector<int> rhythms[2] = { { 0, 2, 3, 4, 6, 8, 10, 11, 12, 14 }, { 0, 1, 2, 4, 6, 7, 8, 10, 12, 13, 14, 15 } };
    const int bassSteps[8] = { 0, 0, 12, 0, 7, 0, 12, 7 };

    const auto add = [&print] (int start, int length, int pitch, int velocity)
    {
        print.notes.push_back (Note { start, length, static_cast<uint8_t> (pitch), static_cast<uint8_t> (velocity) });
    };

    generation::Rng rng (0xA11CE);
    int degree = 4;

    for (int bar = 0; bar < print.bars; ++bar)
    {
        const int t = bar * generation::ticksPerBar;
        const int chord = bar % 4;

        for (int i = 0; i < 8; ++i)
            add (t + i * 480, 440, roots[chord] + bassSteps[i], i % 2 == 0 ? 104 : 92);

        for (int half = 0; half < 2; ++half)
            for (int pitch : triads[chord])
                add (t + half * 1920, 1800, pitch, 78);

        const std::vector<int>& rhythm = rhythms[bar % 2];

        for (size_t i = 0; i < rhythm.size(); ++i)
        {
            // The last onset runs to step 16, the bar's end, and every length is cut by 20 ticks:
            // onset 14 gets two sixteenths minus 20.
            const int next = i + 1 < rhythm.size() ? rhythm[i + 1] : 16;
            // The degree moves by below(5) minus 2 and is clamped, so it always indexes one of
            // scale's ten entries.
            degree = std::clamp (degree + static_cast<int> (rng.below (5)) - 2, 0, 9);
            add (t + rhythm[i] * generation::ticksPerSixteenth, (next - rhythm[i]) * generation::ticksPerSixteenth - 20,
                 scale[degree], 84 + static_cast<int> (rng.below (32)));
        }
    }

    // Notes were added layer by layer, not in time order.
    std::sort (print.notes.begin(), print.notes.end(), generation::startThenPitch);
    return print;
}

ChipArrangement denseTestArrangement()
{
    return ChipArranger::arrange (denseTestPrint(), true, 0);
}
// The similarity context and ledger are not consulted, so the result never depends on earlier
// loops.
generation::GenerationResult instantLoop (const generation::GenerationRequest& request, const generation::SimilarityContext*,
                                          const generation::DuplicateLedger*)
{
    generation::GenerationResult result;
    generation::Rng rng (request.seed);

    for (int32_t i = 0; i < 16; ++i)
        result.sequence.notes[static_cast<size_t> (i)] = { i * 480, 240, static_cast<uint8_t> (36 + rng.below (60)), 100 };

    result.sequence.count = 16;
    // The hashes cover only the sixteen used entries of the sequence's array.
    const std::vector<generation::Note> notes (result.sequence.notes.begin(), result.sequence.notes.begin() + 16);
    result.exactHash = generation::similarity::exactHash (notes);
    result.shapeHash = generation::similarity::shapeHash (notes);
    result.seed = request.seed;
    result.ok = true;
    return result;
}
} // namespace plinkton::test
