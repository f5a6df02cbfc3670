/*
 * Opens the plug-in's embedded corpus with a generation engine over it, and draws random loops
 * with the settings a user could reach. drawLoop first draws a print request and generates it the
 * way the plug-in does. It then arranges that print and fills a render request from further draws
 * of the same generator. The draws come in a fixed order, so one seed repeats a whole run.
 */
#include "LoopDraws.h"

#include "chip/sequence/ChipArranger.h"
#include "generation/GenerationResult.h"
#include "plugin/GenerationService.h"

#include <PlinktonAssets.h>

#include <iterator>

namespace plinkton::loopcheck
{
namespace
{
    // Host tempos are picked uniformly from this list, and at 110 BPM or above automatic speed
    // mode switches to half time.
    constexpr double hostTempos[] = { 72.0, 90.0, 100.0, 110.0, 120.0, 128.0, 140.0, 160.0, 176.0 };
} // namespace

std::unique_ptr<ShippedGenerator> openShippedGenerator()
{
    auto generator = std::make_unique<ShippedGenerator>();
    int size = 0;
    const char* image = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
    juce::String line;
    // The engine keeps referring to generator->corpus, which is why both live in the one heap
    // object returned here.
    generator->engine = generation::openGenerationEngine (generator->corpus, image, static_cast<size_t> (size), line);

    if (generator->engine == nullptr || generator->corpus.styles.empty())
        return nullptr;

    return generator;
}

std::optional<DrawnLoop> drawLoop (const generation::GenerationEngine& engine, const generation::MidiCorpus& corpus,
                                   generation::Rng& rng, int index)
{
    DrawnLoop loop;
    generation::GenerationRequest request;
    request.styleIndex = static_cast<int32_t> (rng.below (static_cast<uint32_t> (corpus.styles.size())));
    request.key = static_cast<int32_t> (rng.below (12));
    request.minor = rng.below (2) == 0;
    request.bars = 8;
    request.complexity = rng.nextFloat();
    request.energy = rng.nextFloat();
    request.jitter = 0.3f;
    request.seed = rng.next();

    bool generated = false;

    // Each attempt derives its seed from the drawn one as the plug-in does, and the print keeps
    // the original request but records the seed that worked.
    for (int attempt = 0; attempt < GenerationService::maxAttempts && ! generated; ++attempt)
    {
        auto attemptRequest = request;
        attemptRequest.seed = GenerationService::attemptSeed (request.seed, attempt);
        const auto result = engine.generate (attemptRequest, nullptr, nullptr);

        if (result.ok)
        {
            loop.print = GenerationService::printOf (corpus, request, attemptRequest.seed, result);
            generated = true;
        }
    }

    if (! generated)
        return std::nullopt;

    loop.styleIndex = request.styleIndex;
    loop.drums = rng.below (2) == 0;
    loop.arrangement = ChipArranger::arrange (loop.print, loop.drums, loop.styleIndex);

    auto& r = loop.request;
    r.lanes = loop.arrangement.lanes;
    r.bars = loop.arrangement.bars;
    r.controls.console = index % 2;
    // For example, index 5 gives console 1 and speed mode 2, so half time at any tempo, while
    // index 1 gives mode 0, where a 120 BPM host turns half time on.
    loop.speedMode = (index / 2) % 3;
    loop.hostTempo = hostTempos[rng.below (static_cast<uint32_t> (std::size (hostTempos)))];
    loop.halfTime = loop.speedMode == 2 || (loop.speedMode == 0 && loop.hostTempo >= 110.0);
    r.controls.halfTime = loop.halfTime;
    r.tempo = loop.hostTempo;
    r.sampleRate = rng.below (4) == 0 ? 48000.0 : 44100.0;

    // Only the chosen console's sound slots are drawn, each from 0 to 9.
    for (auto& slot : r.controls.sound[static_cast<size_t> (r.controls.console)])
        slot = static_cast<int32_t> (rng.below (10));

    for (int c = 0; c < 3; ++c)
    {
        const auto draw = rng.below (10);
        // Draws 0 and 1 give -1, draws 2 to 7 keep 0, and draws 8 and 9 give +1.
        r.controls.mixes[static_cast<size_t> (c)].octave = draw < 2 ? -1 : (draw < 8 ? 0 : 1);
    }

    r.controls.echo = 0.7f * rng.nextFloat();
    // Otherwise the filter stays at 0, and when drawn it takes one of nine steps from 1/9 to 1.
    r.controls.masterFilter = rng.below (4) == 0 ? static_cast<float> (1 + rng.below (9)) / 9.0f : 0.0f;
    return loop;
}
} // namespace plinkton::loopcheck
