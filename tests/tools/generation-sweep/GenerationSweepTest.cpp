// A short sweep of the generator over the shipped corpus: every style and mode in two keys, every
// mood, with an empty and a full context. Its limits lie well below what the full sweep reaches, so
// it catches a broken generator or corpus without being slow.

#include "GenerationSweep.h"

#include "generation/ShippedCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <sstream>
#include <string>

using namespace plinkton::sweep;

TEST (GenerationSweep, EveryStyleAndModeMostlySucceeds)
{
    const auto& corpus = plinkton::test::shippedCorpus();
    const plinkton::generation::GenerationEngine engine (corpus);

    SweepOptions options;
    options.seeds = 1;
    options.keys = { 2, 9 };
    options.recentPrints = 32;
    const auto report = runSweep (engine, options);

    std::ostringstream printed;
    printReport (report, corpus, printed);
    SCOPED_TRACE (printed.str());

    for (const auto* pass : { &report.empty, &report.full })
    {
        ASSERT_EQ (pass->rows.size(), 12u);

        for (const auto& row : pass->rows)
        {
            EXPECT_EQ (row.calls, 2 * 9);
            EXPECT_EQ (row.offScaleLoops, 0);
        }
    }

    EXPECT_GE (report.lowestSuccess(), 0.8);
    EXPECT_GE (report.empty.lowestRoundZero(), 0.6);
    EXPECT_EQ (report.full.exactRepeats, 0);
    EXPECT_EQ (report.full.shapeRepeats, 0);

    // The character of the empty pass: loops in every style and mood, and the controls answer.
    const auto character = characterOf (report.empty);
    ASSERT_EQ (character.styles.size(), 6u);

    for (size_t style = 0; style < character.styles.size(); ++style)
    {
        SCOPED_TRACE (corpus.styles[style].id);
        const auto& c = character.styles[style];

        for (const int loops : c.loops)
            EXPECT_GE (loops, 3);

        EXPECT_GT (c.energyRatio(), 1.1);
        EXPECT_GT (c.complexityRatio(), 1.1);
        EXPECT_EQ (c.classified, c.loops[4]);
    }

    EXPECT_GE (character.accuracy, 0.5);
    EXPECT_NE (printed.str().find ("style classifier (leave-one-out nearest centroid, 10 features): "), std::string::npos);

    // The tool's last line carries the lowest share.
    const auto text = printed.str();
    const auto last = text.substr (text.rfind ("success: "));
    EXPECT_EQ (last.back(), '\n');
    EXPECT_NEAR (std::stod (last.substr (9)), report.lowestSuccess(), 0.00005);
}

TEST (GenerationSweep, LoopFeaturesFromTheNotes)
{
    using plinkton::generation::Note;
    // Two bars: a bass note per bar, a two-note chord on beat 1 and a melody 72, 74, 74, 67 on
    // sixteenths 0, 3, 4 and 8 of the first bar.
    const std::vector<Note> notes {
        { 0, 3840, 40, 90 },  { 0, 960, 64, 90 },   { 0, 240, 72, 90 },   { 720, 240, 74, 90 },
        { 960, 480, 74, 90 }, { 1920, 960, 67, 90 }, { 3840, 3840, 43, 90 }, { 3840, 1920, 62, 90 },
    };
    const auto f = featuresOf (notes, 2);

    EXPECT_DOUBLE_EQ (f.notesPerBeat, 8.0 / 8.0);
    EXPECT_DOUBLE_EQ (f.positions, 4.0); // sixteenths 0, 3, 4, 8
    EXPECT_DOUBLE_EQ (f.meanLength, (3840.0 + 960 + 240 + 240 + 480 + 960 + 3840 + 1920) / 8.0 / 960.0);
    EXPECT_DOUBLE_EQ (f.medianPitch, 67.0); // 40 43 62 64 67 72 74 74: the upper median, index 4
    EXPECT_DOUBLE_EQ (f.bassPerBeat, 2.0 / 8.0);
    // Onsets at 0 (3 notes), 720 (bass and chord still sound: 3), 960 (bass: 2), 1920 (2), 3840 (2).
    EXPECT_DOUBLE_EQ (f.polyphony, (3.0 + 3.0 + 2.0 + 2.0 + 2.0) / 5.0);
    EXPECT_DOUBLE_EQ (f.offSixteenths, 1.0 / 5.0); // 720 is the fourth sixteenth
    // Top line 72, 74, 74, 67, 62.
    EXPECT_DOUBLE_EQ (f.topInterval, (2.0 + 0.0 + 7.0 + 5.0) / 4.0);
    EXPECT_DOUBLE_EQ (f.topRepeats, 1.0 / 4.0);
    EXPECT_DOUBLE_EQ (f.topSpan, 12.0);
}

TEST (GenerationSweep, ClassifierLeavesEachLoopOut)
{
    // Two styles far apart in notes per beat classify perfectly; with a single loop in a style its
    // own centroid is empty once the loop is left out, so it cannot be classified as its own.
    SweepPass pass;
    pass.loops.resize (2);

    for (int i = 0; i < 5; ++i)
    {
        LoopFeatures sparse, dense;
        sparse.notesPerBeat = 1.0 + 0.01 * i;
        dense.notesPerBeat = 3.0 + 0.01 * i;
        pass.loops[0][4].push_back (sparse);
        pass.loops[1][4].push_back (dense);
    }

    auto character = characterOf (pass);
    EXPECT_DOUBLE_EQ (character.accuracy, 1.0);
    EXPECT_EQ (character.styles[0].classifiedAs, (std::vector<int> { 5, 0 }));

    pass.loops[0][4].resize (1);
    character = characterOf (pass);
    EXPECT_EQ (character.styles[0].correct, 0);
    EXPECT_EQ (character.styles[1].correct, 5);
}

TEST (GenerationSweep, PreviewsArePlayableLoopsAtTheControlsExtremes)
{
    const auto& corpus = plinkton::test::shippedCorpus();
    const plinkton::generation::GenerationEngine engine (corpus);
    plinkton::test::TempFolder folder;
    std::ostringstream printed;

    ASSERT_TRUE (writeLoopPreviews (engine, folder.path(), printed)) << printed.str();
    const auto files = folder.path().findChildFiles (juce::File::findFiles, false, "*.mid");
    ASSERT_EQ (files.size(), 6 * 5);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        ASSERT_TRUE (midi.readFrom (in));
        ASSERT_EQ (midi.getNumTracks(), 3); // tempo, upper voices, bass

        int noteOns = 0;

        for (int t = 1; t < 3; ++t)
            for (const auto* event : *midi.getTrack (t))
                noteOns += event->message.isNoteOn() ? 1 : 0;

        // The loop plays twice; its note count is printed after the file's path.
        const auto line = printed.str().substr (printed.str().find (file.getFullPathName().toStdString()));
        const auto count = std::stoi (line.substr (line.find ('\n') + 1));
        EXPECT_EQ (noteOns, 2 * count);
        EXPECT_LE (midi.getLastTimestamp(), 2.0 * 8 * plinkton::generation::ticksPerBar);
    }
}

TEST (GenerationSweep, Percentiles)
{
    EXPECT_EQ (percentile ({}, 0.5), 0.0);
    EXPECT_EQ (percentile ({ 3.0 }, 0.99), 3.0);
    EXPECT_EQ (percentile ({ 4.0, 1.0, 3.0, 2.0 }, 0.5), 2.0);

    std::vector<double> hundred;

    for (int i = 100; i >= 1; --i)
        hundred.push_back (i);

    EXPECT_EQ (percentile (hundred, 0.99), 99.0);
    EXPECT_EQ (percentile (hundred, 1.0), 100.0);
}
