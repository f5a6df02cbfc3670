/*
 * Builds worlds for each kit and test loop over a run of seeds, and turns what each build gave
 * into per-kit figures, a printed report and a list of missed targets. runBuild makes one build
 * and then rebuilds it from its signature to check recall; runSweep hands out kit-and-loop jobs to
 * threads through one atomic counter, then folds the outcomes with addInto in job order, so the
 * report does not depend on the thread count. Problems are read from the builder's log and grouped
 * by pattern, with digits masked.
 */
#include "WorldSweep.h"

#include "support/TestArrangements.h"
#include "support/WorldDigest.h"
#include "world/kit/EmbeddedResource.h"
#include "world/kit/WorldCatalog.h"
#include "world/kit/WorldManifest.h"
#include "world/level/WorldRng.h"
#include "world/level/build/WorldBuilder.h"
#include "world/level/plan/MusicalVisualPlanner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace plinkton::worldsweep
{
namespace
{
// What one build gave.
struct BuildOutcome
{
    bool delivered = false;
    bool fallback = false;
    // Set when the log holds either flat template line, whether or not the build was accepted.
    bool flat = false;
    bool stillInvalid = false;
    int32_t attempts = 0;
    // A world delivered without a fallback that still fails validate on its own.
    bool invalidAccepted = false;
    // The rebuild from the world's signature gave no world or a world with another digest.
    bool recallFailed = false;
    double milliseconds = 0.0;
    uint64_t digest = 0;
    uint64_t signature = 0;
    // Props counted per layer; any layer above 3 is counted in the last slot.
    std::array<int64_t, 4> layerProps {};
    bool eightBars = false;
    std::vector<juce::String> problems;
};

// Matched against whole log lines; the second also counts as flat.
constexpr const char* flatLine = "flat safety template";
constexpr const char* flatInvalidLine = "flat safety template (still invalid)";

// Only the first build is timed, not the recall build. A build that gives no world returns early,
// so its digest, signature and layer counts stay zero.
BuildOutcome runBuild (const SweepKit& kit, const world::MusicalVisualPlan& plan, size_t loop, int seed, const SweepOptions& options)
{
    world::WorldDescriptor descriptor = sweepDescriptor (kit.worldId, loop, seed);
    world::BuildOptions buildOptions;
    buildOptions.attempts = options.attempts;

    const auto start = std::chrono::steady_clock::now();
    const world::BuildResult result = world::WorldBuilder::build (descriptor, plan, kit.kit, buildOptions);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;

    BuildOutcome outcome;
    outcome.milliseconds = elapsed.count();
    outcome.delivered = result.world != nullptr;
    outcome.fallback = result.fallback;
    outcome.attempts = result.attempts;
    outcome.problems = invalidAttemptProblems (result.log);

    // A flag once set stays set, so the order of lines in the log does not matter.
    for (const auto& line : juce::StringArray::fromLines (result.log))
    {
        outcome.flat = outcome.flat || line == flatLine || line == flatInvalidLine;
        outcome.stillInvalid = outcome.stillInvalid || line == flatInvalidLine;
    }

    if (! outcome.delivered)
        return outcome;

    const world::PreparedWorld& world = *result.world;
    outcome.digest = test::digestOf (world);
    outcome.signature = world.signature;
    outcome.eightBars = plan.bars == 8;

    for (const world::PropInstance& prop : world.props)
        ++outcome.layerProps[std::min<size_t> (static_cast<size_t> (prop.layer), 3)];

    // validate is only asked of worlds that came from a seeded attempt; fallbacks are not
    // rechecked here.
    outcome.invalidAccepted = ! result.fallback && ! world::WorldBuilder::validate (world, kit.kit).ok;

    // The same descriptor with the signature filled in must give back a world with the same
    // digest.
    descriptor.signature = world.signature;
    const world::BuildResult recalled = world::WorldBuilder::build (descriptor, plan, kit.kit, buildOptions);
    outcome.recallFailed = recalled.world == nullptr || test::digestOf (*recalled.world) != outcome.digest;
    return outcome;
}

// Fallbacks count only the non-flat ones, so a flat build counts under flats alone. The digest is
// chained through mix64, so its value depends on the order of outcomes, which runSweep keeps
// fixed.
void addInto (KitFigures& figures, std::map<std::string, int>& problems, std::set<uint64_t>& signatures,
              const BuildOutcome& outcome)
{
    ++figures.builds;
    figures.refused += outcome.delivered ? 0 : 1;
    figures.accepted += outcome.delivered && ! outcome.fallback ? 1 : 0;
    figures.firstAttempt += outcome.delivered && ! outcome.fallback && outcome.attempts == 1 ? 1 : 0;
    figures.fallbacks += outcome.fallback && ! outcome.flat ? 1 : 0;
    figures.flats += outcome.flat ? 1 : 0;
    figures.stillInvalid += outcome.stillInvalid ? 1 : 0;
    figures.invalidAccepted += outcome.invalidAccepted ? 1 : 0;
    figures.recallFailures += outcome.recallFailed ? 1 : 0;
    figures.milliseconds.push_back (outcome.milliseconds);
    figures.digest = world::mix64 (figures.digest ^ outcome.digest);

    if (outcome.delivered)
    {
        // The set lives for the whole kit, so distinct signatures are counted across all its loops
        // and seeds.
        signatures.insert (outcome.signature);
        figures.distinctSignatures = static_cast<int> (signatures.size());

        for (size_t layer = 0; layer < figures.layerProps.size(); ++layer)
            figures.layerProps[layer] += outcome.layerProps[layer];

        if (outcome.eightBars)
        {
            ++figures.eightBarWorlds;
            // A layer is bare when an eight-bar world has no prop in it at all.
            const auto bare = std::find (outcome.layerProps.begin(), outcome.layerProps.end(), 0);
            figures.eightBarWithoutALayer += bare != outcome.layerProps.end() ? 1 : 0;
        }
    }

    for (const auto& text : outcome.problems)
        ++problems[problemPattern (text)];
}

// For example 0.95123 gives "95.12%".
std::string percent (double share)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (2) << 100.0 * share << "%";
    return text.str();
}
} // namespace

// Each world gives its shipped kit first, when the embedded manifest exists, fits an int and
// parses, and then always its synthetic kit; a missing or rejected manifest leaves a note instead.
// World 7 is named "world 07".
std::vector<SweepKit> kitsOfWorld (int worldId, std::vector<juce::String>& notes)
{
    std::vector<SweepKit> kits;
    const juce::String number = juce::String (worldId).paddedLeft ('0', 2);
    const void* data = nullptr;
    size_t size = 0;

    if (world::embeddedResource (world::manifestFileName (worldId), data, size)
        && size <= static_cast<size_t> (std::numeric_limits<int>::max()))
    {
        SweepKit shipped { "world " + number + " shipped", worldId, {} };
        juce::String error;

        if (world::parseManifest (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)), shipped.kit, error))
            kits.push_back (std::move (shipped));
        else
            notes.push_back ("world " + number + ": shipped manifest rejected: " + error);
    }
    else
    {
        notes.push_back ("world " + number + ": no shipped manifest");
    }

    kits.push_back ({ "world " + number + " synthetic", worldId, world::makeSyntheticKit (worldId) });
    return kits;
}

std::vector<SweepLoop> sweepLoops (bool longLoops)
{
    static constexpr const char* shapeNames[] = { "sparse", "dense sixteenths", "long held", "empty lead", "bass only", "drums only" };
    // Keeps one name for each arrangement shape.
    static_assert (std::size (shapeNames) == test::arrangementShapeCount);

    world::PlannerOptions planner;
    planner.energy = 0.5f;
    std::vector<SweepLoop> loops;
    const std::vector<int32_t> barCounts = longLoops ? std::vector<int32_t> { 64 } : std::vector<int32_t> { 1, 2, 4, 8, 16 };

    for (int shape = 0; shape < test::arrangementShapeCount; ++shape)
        for (const int32_t bars : barCounts)
        {
            // The arrangement seed depends only on shape and bar count, for example shape 2 at 8
            // bars gives 1208, so every run sweeps the same loops.
            const auto arrangement = test::seededArrangement (static_cast<uint64_t> (1000 + 100 * shape + bars),
                                                              static_cast<test::ArrangementShape> (shape), bars);
            loops.push_back ({ juce::String (shapeNames[shape]) + ", " + juce::String (bars) + " bar(s)",
                               world::MusicalVisualPlanner::plan (arrangement, planner) });
        }

    // Generated arrangements are left out of the long sweep, which only has 64-bar textures.
    if (! longLoops)
    {
        const auto& generated = test::generatedArrangements();

        for (size_t i = 0; i < generated.size(); ++i)
            loops.push_back ({ "generated " + juce::String (static_cast<int> (i)) + ", " + juce::String (generated[i].bars) + " bar(s)",
                               world::MusicalVisualPlanner::plan (generated[i], planner) });
    }

    return loops;
}

// Packs world, loop and seed into one key, world from bit 48 and loop from bit 24, and derives
// both seeds from it through mix64. The signature is left as it was, so each build is of a new
// descriptor; only runBuild's recall sets it.
world::WorldDescriptor sweepDescriptor (int worldId, size_t loop, int seed)
{
    world::WorldDescriptor descriptor;
    descriptor.worldId = descriptor.worldIdCheck = worldId;
    const uint64_t key = (static_cast<uint64_t> (worldId) << 48) ^ (static_cast<uint64_t> (loop) << 24) ^ static_cast<uint64_t> (seed);
    descriptor.seedA = world::mix64 (key + 0x5EEDA11CE5ull);
    descriptor.seedB = world::mix64 (key ^ 0xB0B5EED5ull);
    return descriptor;
}

SweepReport runSweep (const std::vector<SweepKit>& kits, const std::vector<SweepLoop>& loops, const SweepOptions& options)
{
    // One job per kit and loop, each running every seed; the outcomes are gathered in job order.
    const size_t jobs = kits.size() * loops.size();
    // One slot per job, written only by the thread that claimed that job, so no lock is needed.
    std::vector<std::vector<BuildOutcome>> outcomes (jobs);
    std::atomic<size_t> next { 0 };

    const auto work = [&]
    {
        // Each next++ claims a job index, kit times loop count plus loop, until none are left.
        for (size_t job = next++; job < jobs; job = next++)
        {
            const size_t loop = job % loops.size();

            for (int seed = 1; seed <= options.seeds; ++seed)
                outcomes[job].push_back (runBuild (kits[job / loops.size()], loops[loop].plan, loop, seed, options));
        }
    };

    std::vector<std::thread> workers;

    // Threads minus one extra workers start; the calling thread does the rest of the work itself.
    // A count below 1 runs on one thread.
    for (int t = 1; t < std::max (1, options.threads); ++t)
        workers.emplace_back (work);

    work();

    for (auto& worker : workers)
        worker.join();

    SweepReport report;
    report.seeds = options.seeds;
    report.loops = loops.size();
    report.threads = std::max (1, options.threads);

    // Reading the slots in job order, not finishing order, keeps figures and digests the same for
    // any thread count.
    for (size_t k = 0; k < kits.size(); ++k)
    {
        KitFigures figures;
        figures.name = kits[k].name;
        std::map<std::string, int> problems;
        std::set<uint64_t> signatures;

        for (size_t loop = 0; loop < loops.size(); ++loop)
            for (const BuildOutcome& outcome : outcomes[k * loops.size() + loop])
                addInto (figures, problems, signatures, outcome);

        figures.problems.assign (problems.begin(), problems.end());
        // Most frequent first; the stable sort keeps equal counts in the map's alphabetical order.
        std::stable_sort (figures.problems.begin(), figures.problems.end(),
                          [] (const auto& a, const auto& b) { return a.second > b.second; });
        report.kits.push_back (std::move (figures));
    }

    return report;
}

double SweepReport::lowestAccepted() const noexcept
{
    // No kits gives 0.0; otherwise the lowest share across kits, starting from 1.0.
    if (kits.empty())
        return 0.0;

    double lowest = 1.0;

    for (const auto& kit : kits)
        lowest = std::min (lowest, kit.share (kit.accepted));

    return lowest;
}

void printReport (const SweepReport& report, std::ostream& out)
{
    out << "world sweep: " << report.seeds << " seed(s) x " << report.loops << " loop(s) x " << report.kits.size()
        << " kit(s), " << report.threads << " thread(s); build times are meaningful with one thread\n\n";

    int builds = 0, stillInvalid = 0, recallFailures = 0;

    for (const KitFigures& kit : report.kits)
    {
        out << kit.name << ": builds " << kit.builds << ", accepted " << percent (kit.share (kit.accepted)) << ", first attempt "
            << percent (kit.share (kit.firstAttempt)) << ", fallback " << percent (kit.share (kit.fallbacks)) << ", flat "
            << percent (kit.share (kit.flats)) << ", still invalid " << kit.stillInvalid << ", recall failures "
            << kit.recallFailures << std::fixed << std::setprecision (3) << ", build ms median "
            << percentile (kit.milliseconds, 0.5) << " p99 " << percentile (kit.milliseconds, 0.99) << " max "
            << percentile (kit.milliseconds, 1.0) << "\n";

        // At least 1, so a kit whose every build was refused prints zeros instead of dividing by
        // zero.
        const int delivered = std::max (1, kit.builds - kit.refused);
        // std::fixed stays in force from the line above, so these averages print with one decimal;
        // hex is reset to dec after the digest.
        out << "  props per world: far " << std::setprecision (1) << static_cast<double> (kit.layerProps[0]) / delivered
            << ", mid " << static_cast<double> (kit.layerProps[1]) / delivered << ", ground "
            << static_cast<double> (kit.layerProps[2]) / delivered << ", fore "
            << static_cast<double> (kit.layerProps[3]) / delivered << "; distinct signatures " << kit.distinctSignatures
            << "; digest " << std::hex << kit.digest << std::dec;

        if (kit.eightBarWorlds > 0)
            out << "; eight-bar worlds with a bare layer " << kit.eightBarWithoutALayer << " of " << kit.eightBarWorlds;

        out << "\n";

        if (kit.refused > 0)
            out << "  refused: " << kit.refused << "\n";

        if (kit.invalidAccepted > 0)
            out << "  accepted but invalid on a second look: " << kit.invalidAccepted << "\n";

        for (const auto& [pattern, count] : kit.problems)
            out << "  " << std::setw (7) << count << "  " << pattern << "\n";

        builds += kit.builds;
        stillInvalid += kit.stillInvalid;
        recallFailures += kit.recallFailures;
    }

    out << "\nall kits: builds " << builds << ", still invalid " << stillInvalid << ", recall failures " << recallFailures << "\n";
    // The closing line, for example "accepted: 0.9731".
    out << "accepted: " << std::fixed << std::setprecision (4) << report.lowestAccepted() << std::endl;
}

std::vector<std::string> missedTargets (const SweepReport& report, bool longLoops)
{
    std::vector<std::string> missed;
    const auto miss = [&missed] (const KitFigures& kit, const std::string& what) { missed.push_back (kit.name.toStdString() + ": " + what); };

    for (const KitFigures& kit : report.kits)
    {
        if (kit.stillInvalid > 0)
            miss (kit, std::to_string (kit.stillInvalid) + " still invalid");

        if (kit.refused > 0)
            miss (kit, std::to_string (kit.refused) + " refused");

        // The acceptance and recall targets apply to the short sweep only.
        if (! longLoops && kit.share (kit.accepted) < 0.95)
            miss (kit, "accepted " + percent (kit.share (kit.accepted)) + ", below 95%");

        if (! longLoops && kit.recallFailures > 0)
            miss (kit, std::to_string (kit.recallFailures) + " recall failures");

        // The checks below are for shipped kits only.
        if (! kit.name.endsWith (" shipped"))
            continue;

        if (kit.eightBarWithoutALayer > 0)
            miss (kit, std::to_string (kit.eightBarWithoutALayer) + " eight-bar worlds with a bare layer");

        // For example "world 07 shipped" is compared with "world 07 synthetic".
        const juce::String synthetic = kit.name.replace (" shipped", " synthetic");
        const auto twin = std::find_if (report.kits.begin(), report.kits.end(), [&] (const KitFigures& k) { return k.name == synthetic; });

        if (twin == report.kits.end())
            continue;

        for (const auto& [pattern, count] : kit.problems)
        {
            const bool shared = std::any_of (twin->problems.begin(), twin->problems.end(),
                                             [&pattern] (const auto& problem) { return problem.first == pattern; });

            // A problem pattern seen with the shipped kit but never with its synthetic twin is a
            // missed target.
            if (! shared)
                miss (kit, "a problem its synthetic kit does not show (" + std::to_string (count) + "x): " + pattern);
        }
    }

    return missed;
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto at = static_cast<size_t> (std::ceil (std::clamp (fraction, 0.0, 1.0) * static_cast<double> (values.size())));
    return values[std::clamp<size_t> (at, 1, values.size()) - 1];
}

std::string problemPattern (const juce::String& text)
{
    std::string pattern = text.toStdString();
    // Masks each digit, so "attempt 3: 12 props" becomes "attempt #: ## props" and differing
    // counts share one pattern.
    std::replace_if (pattern.begin(), pattern.end(), [] (char c) { return c >= '0' && c <= '9'; }, '#');
    return pattern;
}

// Takes the reason from three kinds of log line: an invalid attempt, an invalid fallback template,
// and the still-invalid flat template.
std::vector<juce::String> invalidAttemptProblems (const juce::String& log)
{
    std::vector<juce::String> problems;
    const auto lines = juce::StringArray::fromLines (log);

    for (int i = 0; i < lines.size(); ++i)
    {
        const juce::String& line = lines[i];

        if (line.startsWith ("attempt ") && line.contains (" invalid: "))
            problems.push_back (line.fromFirstOccurrenceOf (" invalid: ", false, false));
        else if (line.startsWith ("fallback template invalid: "))
            problems.push_back (line.fromFirstOccurrenceOf (": ", false, false));
        else if (line == flatInvalidLine)
            problems.push_back (i + 1 < lines.size() && lines[i + 1].startsWith ("  ") ? lines[i + 1].substring (2) : juce::String ("?"));
    }

    return problems;
}
} // namespace plinkton::worldsweep
