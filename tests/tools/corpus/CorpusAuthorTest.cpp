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

#include <cstring>

using namespace plinkton::corpus;

namespace
{
const AuthoredCorpus& authored()
{
    static const AuthoredCorpus corpus = authorCorpus();
    return corpus;
}
} // namespace

TEST (CorpusAuthor, RegeneratesTheCommittedImageByteForByte)
{
    EXPECT_TRUE (authored().problems.isEmpty()) << authored().problems.joinIntoString ("\n");

    const auto image = writeCorpusImage (authored().corpus);
    juce::MemoryBlock committed;
    ASSERT_TRUE (juce::File (PLINKTON_SOURCE_DIR).getChildFile ("resources/PlinktonCorpus.xkzm").loadFileAsData (committed));
    EXPECT_TRUE (image == committed) << "run plinkton-corpus-author resources/PlinktonCorpus.xkzm and commit the result";

    int size = 0;
    const char* embedded = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
    ASSERT_EQ (static_cast<size_t> (size), committed.getSize());
    EXPECT_EQ (std::memcmp (embedded, committed.getData(), committed.getSize()), 0);

    // A second composition in the same process changes nothing either.
    EXPECT_TRUE (writeCorpusImage (authorCorpus().corpus) == image);
}

TEST (CorpusAuthor, PreviewsAreTwoPlayableLoopsPerStyle)
{
    plinkton::test::TempFolder folder;
    const auto files = writePreviews (authored(), folder.path(), 2);
    ASSERT_EQ (files.size(), 12);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        ASSERT_TRUE (midi.readFrom (in));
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
        ASSERT_TRUE (index >= 0 && index < static_cast<int> (authored().corpus.sources.size()));
        EXPECT_EQ (noteOns, 2 * static_cast<int> (authored().corpus.sources[static_cast<size_t> (index)].notes.size()));
        EXPECT_LE (midi.getLastTimestamp(), 2.0 * sourceTicks);
    }
}

TEST (CorpusAuthor, RulesTablesRejectMalformedRhythms)
{
    for (const auto& rules : corpusStyles())
        EXPECT_TRUE (problemsOfRules (rules).isEmpty()) << rules.id;

    struct Case
    {
        const char* what;
        void (*change) (StyleRules&);
    };

    const Case cases[] {
        { "a cell of 15 sixteenths", [] (StyleRules& r) { r.leadCells = { "x-------x------" }; } },
        { "a hold after a silence", [] (StyleRules& r) { r.leadCells = { "x---..--x-------" }; } },
        { "a lead bar without its downbeat", [] (StyleRules& r) { r.leadCells = { ".x------x-------" }; } },
        { "an unknown bass symbol", [] (StyleRules& r) { r.bassPatterns = { "R-------Q-------" }; } },
        { "a final cadence ending away from the tonic", [] (StyleRules& r) { r.finalCadences = { "15" }; } },
        { "a cadence in the first half bar", [] (StyleRules& r) { r.halfCadenceCells = { "x---x-----------" }; } },
        { "no openings", [] (StyleRules& r) { r.openings.clear(); } },
    };

    for (const auto& c : cases)
    {
        auto rules = corpusStyles().front();
        c.change (rules);
        EXPECT_FALSE (problemsOfRules (rules).isEmpty()) << c.what;
    }
}
