// The corpus authoring tool: composing again gives the committed image byte for byte, and the
// previews are playable MIDI files.

#include "CorpusAuthor.h"
#include "CorpusImageWriter.h"
#include "MidiPreview.h"
#include "StyleRules.h"

#include "support/TestEnvironment.h"

#include <PlinktonAssets.h>

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <map>

using namespace plinkton::corpus;

namespace
{
// Composes the corpus once per process in a function-local static, whose initialisation C++ runs
// only once even across threads, and shares it between the tests; only the byte-for-byte test
// composes a second time.
const AuthoredCorpus& authored()
{
    static const AuthoredCorpus corpus = authorCorpus();
    return corpus;
}
} // namespace

TEST (CorpusAuthor, RegeneratesTheCommittedImageByteForByte)
{
    // Problems are reported but do not stop the test, so the image comparison still runs and shows
    // its own result.
    EXPECT_TRUE (authored().problems.isEmpty()) << authored().problems.joinIntoString ("\n");

    const auto image = writeCorpusImage (authored().corpus);
    juce::MemoryBlock committed;
    // The committed file in the source tree is the reference; the failure message names the
    // command that regenerates it.
    ASSERT_TRUE (juce::File (PLINKTON_SOURCE_DIR).getChildFile ("resources/PlinktonCorpus.xkzm").loadFileAsData (committed));
    EXPECT_TRUE (image == committed) << "run plinkton-corpus-author resources/PlinktonCorpus.xkzm and commit the result";

    int size = 0;
    // The copy embedded in the binary must match the committed file too, so a stale embedded asset
    // fails even when composition matches the file.
    const char* embedded = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
    // The sizes are asserted first so that memcmp never reads past the embedded data.
    ASSERT_EQ (static_cast<size_t> (size), committed.getSize());
    EXPECT_EQ (std::memcmp (embedded, committed.getData(), committed.getSize()), 0);

    // A second composition in the same process changes nothing either.
    EXPECT_TRUE (writeCorpusImage (authorCorpus().corpus) == image);
}

TEST (CorpusAuthor, PreviewsAreTwoPlayableLoopsPerStyle)
{
    plinkton::test::TempFolder folder;
    const auto files = writePreviews (authored(), folder.path(), 2);
    // Twelve files: two previews for each of the six styles.
    ASSERT_EQ (files.size(), 12);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        ASSERT_TRUE (midi.readFrom (in));
        // Track 0 holds the tempo, so note-ons are counted only on tracks 1 to 3.
        ASSERT_EQ (midi.getNumTracks(), 4); // tempo, lead, harmony, bass

        juce::MidiMessageSequence tempos;
        midi.findAllTempoEvents (tempos);
        EXPECT_EQ (tempos.getNumEvents(), 1);

        int noteOns = 0;

        for (int t = 1; t < 4; ++t)
            for (const auto* event : *midi.getTrack (t))
                noteOns += event->message.isNoteOn() ? 1 : 0;

        // The loop plays twice: the source's notes (its index is in the name), twice over.
        const auto index = file.getFileName().fromFirstOccurrenceOf ("-", false, false).getIntValue();
        // getIntValue reads the leading digits after the first hyphen, so a name with "-17" there
        // gives source 17. The bound is asserted before it indexes sources.
        ASSERT_TRUE (index >= 0 && index < static_cast<int> (authored().corpus.sources.size()));
        EXPECT_EQ (noteOns, 2 * static_cast<int> (authored().corpus.sources[static_cast<size_t> (index)].notes.size()));
        // Two plays of one loop can last at most two loops of sourceTicks each.
        EXPECT_LE (midi.getLastTimestamp(), 2.0 * sourceTicks);
    }
}

// Every source was composed for one of five clusters on the two level axes and lands in it: all
// its allowed onset positions but at most one, and its note count within the tolerance.
TEST (CorpusAuthor, SourcesSitInTheirLevelClusters)
{
    const auto& corpus = authored().corpus;
    // targets runs in parallel with sources: targets[i] is the cluster source i was composed for.
    ASSERT_EQ (authored().targets.size(), corpus.sources.size());
    std::map<std::pair<int, int>, int> clusterSizes;

    for (size_t i = 0; i < corpus.sources.size(); ++i)
    {
        const auto& source = corpus.sources[i];
        const auto& target = authored().targets[i];
        const auto& rules = corpusStyles()[static_cast<size_t> (source.style)];
        // The complexity level scaled to 16 sixteenths gives the number of onset positions: 0.5
        // gives 8.
        const int positions = static_cast<int> (std::lround (source.complexityLevel * 16.0f));
        const int wanted = rules.positions[target.complexityTier];

        EXPECT_TRUE (positions == wanted || positions == wanted - 1) << rules.id << " source " << i << ": " << positions;
        EXPECT_LE (std::abs (static_cast<int> (source.notes.size()) - energyNotes[target.energyTier]), energyTolerance)
            << rules.id << " source " << i;
        // At least one axis sits at the middle tier 1, which leaves exactly five reachable
        // clusters, the five counted below.
        EXPECT_TRUE (target.complexityTier == 1 || target.energyTier == 1);
        ++clusterSizes[{ target.complexityTier, target.energyTier }];
    }

    // Per style: 8 in the middle, 10 at each end of each axis.
    EXPECT_EQ (clusterSizes.size(), 5u);
    // Six styles with 8 sources each in the middle cluster.
    EXPECT_EQ ((clusterSizes[{ 1, 1 }]), 6 * 8);

    for (const auto& cluster : { std::pair { 0, 1 }, std::pair { 2, 1 }, std::pair { 1, 0 }, std::pair { 1, 2 } })
        EXPECT_EQ (clusterSizes[cluster], 6 * 10);
}

TEST (CorpusAuthor, RulesTablesRejectMalformedRhythms)
{
    for (const auto& rules : corpusStyles())
        EXPECT_TRUE (problemsOfRules (rules).isEmpty()) << rules.id;

    // Each case names the rule it breaks and changes one field of a rules table.
    struct Case
    {
        const char* what;
        void (*change) (StyleRules&);
    };

    // Each change breaks one rule of a table that the loop above has just shown valid, so a
    // failure points at that one check.
    const Case cases[] {
        { "a pattern of 15 sixteenths", [] (StyleRules& r) { r.bassPatterns[1] = { "R-------R------" }; } },
        { "a hold after a silence", [] (StyleRules& r) { r.harmonyPatterns[0] = { "x---..--x-------" }; } },
        { "a bass bar without its downbeat", [] (StyleRules& r) { r.bassPatterns[2] = { ".R------R-------" }; } },
        { "an unknown bass symbol", [] (StyleRules& r) { r.bassPatterns[0] = { "R-------Q-------" }; } },
        { "a final cadence ending away from the tonic", [] (StyleRules& r) { r.finalCadences = { "15" }; } },
        { "no openings", [] (StyleRules& r) { r.openings.clear(); } },
        { "no harmony pattern for an energy tier", [] (StyleRules& r) { r.harmonyPatterns[2].clear(); } },
        { "a slot rank that repeats a position", [] (StyleRules& r) { r.slotRank = "084c2a6e139b57d0"; } },
        { "a slot rank that does not start with 0 and 8", [] (StyleRules& r) { r.slotRank = "804c2a6e139b57df"; } },
        { "allowed positions that do not rise", [] (StyleRules& r) { r.positions[1] = r.positions[0]; } },
        { "an unknown lead figure", [] (StyleRules& r) { r.fastFigure = 'q'; } },
    };

    for (const auto& c : cases)
    {
        // A copy, so the shared style tables stay unchanged for the other cases.
        auto rules = corpusStyles().front();
        c.change (rules);
        EXPECT_FALSE (problemsOfRules (rules).isEmpty()) << c.what;
    }
}
