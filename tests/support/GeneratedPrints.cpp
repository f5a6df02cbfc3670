#include "support/GeneratedPrints.h"

#include "chip/ChipArranger.h"
#include "generation/GenerationEngine.h"
#include "generation/GenerationResult.h"
#include "generation/MidiCorpus.h"

#include <PlinktonAssets.h>

#include <utility>

namespace plinkton::test
{
namespace
{
    using midiprinter::GenerationRequest;

    GenerationRequest requestFor (int32_t style, int32_t key, bool minor, float complexity, float energy, uint64_t seed)
    {
        GenerationRequest request;
        request.styleIndex = style;
        request.key = key;
        request.minor = minor;
        request.bars = 8;
        request.complexity = complexity;
        request.energy = energy;
        request.jitter = 0.3f;
        request.seed = seed;
        return request;
    }

    // Style, key, mode, complexity, energy and seed: one request per corpus style.
    const GenerationRequest requests[] = {
        requestFor (0, 0, false, 0.6f, 0.8f, 0x0C0FFEE5EED00001ull),
        requestFor (1, 9, true, 0.4f, 0.5f, 0x0C0FFEE5EED00002ull),
        requestFor (2, 4, true, 0.9f, 0.9f, 0x0C0FFEE5EED00003ull),
        requestFor (3, 7, false, 0.5f, 0.3f, 0x0C0FFEE5EED00004ull),
        requestFor (4, 5, false, 0.3f, 0.4f, 0x0C0FFEE5EED00005ull),
        requestFor (5, 2, true, 0.7f, 0.7f, 0x0C0FFEE5EED00006ull),
    };

    // One generation as the processor's job runs it: the request's seed, then up to three more,
    // spaced by the golden ratio constant; the first loop found is filled in as a new print.
    bool generate (const midiprinter::GenerationEngine& engine, const GenerationRequest& request, GeneratedPrint& out)
    {
        const auto& corpus = *engine.corpus;

        for (uint64_t k = 0; k < 4; ++k)
        {
            GenerationRequest attempt = request;
            attempt.seed = request.seed + k * 0x9E3779B97F4A7C15ull;
            const midiprinter::GenerationResult result = engine.generate (attempt, nullptr, nullptr);

            if (! result.ok)
                continue;

            auto& print = out.print;
            print.styleId = corpus.styles[static_cast<size_t> (request.styleIndex)].id;
            print.styleName = corpus.styles[static_cast<size_t> (request.styleIndex)].name;
            print.key = request.key;
            print.minor = request.minor;
            print.bars = request.bars;
            print.complexity = request.complexity;
            print.energy = request.energy;
            print.jitter = request.jitter;
            print.seed = attempt.seed;
            print.shapeHash = result.shapeHash;
            print.exactHash = result.exactHash;
            print.contentVersion = corpus.contentVersion;
            print.notes.assign (result.sequence.notes.begin(), result.sequence.notes.begin() + result.sequence.count);

            out.request = request;
            out.styleIndex = request.styleIndex;
            return true;
        }

        return false;
    }
} // namespace

const std::vector<GeneratedPrint>& generatedPrints()
{
    static const std::vector<GeneratedPrint> prints = []
    {
        std::vector<GeneratedPrint> result;
        int size = 0;
        const char* image = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
        midiprinter::MidiCorpus corpus;
        juce::String line;
        const auto engine = midiprinter::openGenerationEngine (corpus, image, static_cast<size_t> (size), line);

        if (engine == nullptr)
            return result;

        for (const auto& request : requests)
        {
            if (request.styleIndex >= static_cast<int32_t> (corpus.styles.size()))
                continue;

            GeneratedPrint generated;

            if (generate (*engine, request, generated))
                result.push_back (std::move (generated));
        }

        return result;
    }();

    return prints;
}

ChipArrangement arrangeWithDrums (const GeneratedPrint& generated)
{
    return ChipArranger::arrange (generated.print, true, generated.styleIndex);
}

const GeneratedPrint& densestGeneratedPrint()
{
    static const GeneratedPrint* densest = []
    {
        const auto& prints = generatedPrints();
        const GeneratedPrint* best = nullptr;
        size_t bestNotes = 0;

        for (const auto& generated : prints)
        {
            size_t notes = 0;

            for (const auto& lane : arrangeWithDrums (generated).lanes)
                notes += lane.size();

            if (best == nullptr || notes > bestNotes)
            {
                best = &generated;
                bestNotes = notes;
            }
        }

        return best;
    }();

    static const GeneratedPrint none;
    return densest != nullptr ? *densest : none;
}
} // namespace plinkton::test
