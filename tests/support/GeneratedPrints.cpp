/*
 * Builds one generated loop per corpus style, once per process, from the corpus resource in the
 * assets. It opens a generation engine and runs each fixed request through the same attempt loop
 * and print making as the plug-in's generation service. densestGeneratedPrint arranges every print
 * with drums and caches a pointer to the one with the most notes, pointing into the vector that
 * generatedPrints keeps for the process's life.
 */
#include "support/GeneratedPrints.h"

#include "chip/sequence/ChipArranger.h"
#include "generation/GenerationEngine.h"
#include "generation/GenerationResult.h"
#include "generation/MidiCorpus.h"
#include "plugin/GenerationService.h"

#include <PlinktonAssets.h>

#include <utility>

namespace plinkton::test
{
namespace
{
    using generation::GenerationRequest;

    GenerationRequest requestFor (int32_t style, int32_t key, bool minor, float complexity, float energy, uint64_t seed)
    {
        GenerationRequest request;
        request.styleIndex = style;
        request.key = key;
        request.minor = minor;
        // Every request asks for eight bars with the same jitter; only the values passed in vary.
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

    // One generation as the plug-in's generation job runs it: up to four attempts with the job's
    // seeds, the first loop found made into a print as the job makes it.
    bool generate (const generation::GenerationEngine& engine, const GenerationRequest& request, GeneratedPrint& out)
    {
        for (int attempt = 0; attempt < GenerationService::maxAttempts; ++attempt)
        {
            GenerationRequest attemptRequest = request;
            // Each attempt takes its seed from the service, derived from the request's seed and
            // the attempt number, so retries here follow the job's own sequence.
            attemptRequest.seed = GenerationService::attemptSeed (request.seed, attempt);
            const generation::GenerationResult result = engine.generate (attemptRequest, nullptr, nullptr);

            if (result.ok)
            {
                // The stored request keeps the original seed, while the print is made with the
                // seed of the attempt that succeeded.
                out.request = request;
                out.print = GenerationService::printOf (*engine.corpus, request, attemptRequest.seed, result);
                out.styleIndex = request.styleIndex;
                return true;
            }
        }

        return false;
    }
} // namespace

const std::vector<GeneratedPrint>& generatedPrints()
{
    // This is a function-local static, so the lambda runs on the first call only and later calls
    // return the same vector.
    static const std::vector<GeneratedPrint> prints = []
    {
        std::vector<GeneratedPrint> result;
        int size = 0;
        const char* image = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
        generation::MidiCorpus corpus;
        juce::String line;
        const auto engine = generation::openGenerationEngine (corpus, image, static_cast<size_t> (size), line);

        // With no engine the list stays empty, and every caller sees zero prints.
        if (engine == nullptr)
            return result;

        for (const auto& request : requests)
        {
            // Requests for styles past the corpus's style count are skipped rather than failed.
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

            // The comparison is strict, so among equally dense prints the earliest in the list
            // wins.
            if (best == nullptr || notes > bestNotes)
            {
                best = &generated;
                bestNotes = notes;
            }
        }

        return best;
    }();

    // Returned when no print was generated, so callers always get a reference to a live object.
    static const GeneratedPrint none;
    return densest != nullptr ? *densest : none;
}
} // namespace plinkton::test
