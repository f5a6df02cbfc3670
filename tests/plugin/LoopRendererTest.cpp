#include "plugin/LoopRenderer.h"

#include "support/ExportChecks.h"
#include "support/TestEnvironment.h"
#include "support/TestPrints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
LoopRenderer::Request denseRequest (int console)
{
    LoopRenderer::Request request;
    const auto arrangement = denseTestArrangement();
    request.lanes = arrangement.lanes;
    request.bars = arrangement.bars;
    request.controls.console = console;
    return request;
}

// Partial files (hidden ones included) left in a folder and its sub-folders.
int partialFilesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*.partial.wav").size();
}
} // namespace

// The file holds exactly one pass, 24-bit stereo at the rate rendered, and its samples are the
// second pass of the renderer to 24-bit precision, the first 5 ms faded in from what follows the
// second pass. Requests outside the playable range fall back to 120 BPM, 44.1 kHz and 8 bars, and
// the header says so.
TEST (LoopRenderer, WritesTheSecondPassAsStereo24BitWav)
{
    struct Case
    {
        int console;
        double tempo, rate;
        int bars;
        double expectedRate;
        int64_t expectedLength;
    };

    const Case cases[] = {
        { 0, 120.0, 44100.0, 8, 44100.0, 705600 },
        { 1, 60.0, 44100.0, 8, 44100.0, 1411200 }, // half time of a 120 BPM host
        { 1, 120.0, 48000.0, 8, 48000.0, 768000 },
        { 0, 127.96, 44100.0, 4, 44100.0, 330853 }, // 16 quarters at 127.96 BPM, rounded
        { 1, 0.5, 500.0, 0, 44100.0, 705600 },      // every value replaced
    };

    TempFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.console) + " " + juce::String (c.tempo) + " BPM " + juce::String (c.rate) + " Hz");
        auto request = denseRequest (c.console);
        request.tempo = c.tempo;
        request.sampleRate = c.rate;
        request.bars = c.bars;

        const auto target = folder.child ("loop.wav");
        const auto written = LoopRenderer::renderTargets (request, { target }, { "job", 1 });
        ASSERT_EQ (written, juce::Array<juce::File> { target });

        const auto wav = readWav (target);
        ASSERT_TRUE (wav.opened);
        EXPECT_EQ (wav.channels, 2);
        EXPECT_EQ (wav.bits, 24);
        EXPECT_EQ (wav.sampleRate, c.expectedRate);
        ASSERT_EQ (wav.audio.getNumSamples(), c.expectedLength);

        const auto loop = static_cast<int> (c.expectedLength);
        const auto expected = seamlessPass (renderPasses (request, 3), loop, seamOf (loop, c.expectedRate));
        EXPECT_LE (largestDifference (wav.audio, expected, 0), wavPrecision);
        EXPECT_GT (wav.audio.getRMSLevel (0, 0, loop), 0.02f);
        EXPECT_EQ (partialFilesIn (folder.path()), 0);
    }
}

// The seam is 5 ms, rounded to whole samples, and at most a quarter of the loop; its fade rises
// from the continuation to the pass as a raised cosine, never reaching either end inside the seam,
// symmetric about its middle.
TEST (LoopRenderer, SeamLengthAndFade)
{
    EXPECT_EQ (LoopRenderer::seamLength (705600, 44100.0), 221); // 220.5 rounds up
    EXPECT_EQ (LoopRenderer::seamLength (768000, 48000.0), 240);
    EXPECT_EQ (LoopRenderer::seamLength (330853, 44100.0), 221);
    EXPECT_EQ (LoopRenderer::seamLength (400, 44100.0), 100);   // a quarter of a tiny loop
    EXPECT_EQ (LoopRenderer::seamLength (3, 44100.0), 0);
    EXPECT_EQ (LoopRenderer::seamLength (0, 44100.0), 0);

    const int64_t n = 221;
    double previous = 0.0;

    for (int64_t i = 0; i < n; ++i)
    {
        const double w = LoopRenderer::seamWeight (i, n);
        EXPECT_GT (w, previous);
        EXPECT_LT (w, 1.0);
        EXPECT_NEAR (w + LoopRenderer::seamWeight (n - 1 - i, n), 1.0, 1e-12);
        previous = w;
    }

    EXPECT_NEAR (LoopRenderer::seamWeight (110, n), 0.5, 1e-12);
    EXPECT_LT (LoopRenderer::seamWeight (0, n), 1e-4);
}

TEST (LoopRenderer, FileNames)
{
    struct Case
    {
        const char* style;
        uint64_t number;
        double tempo;
        int key;
        bool minor;
        const char* expected;
    };

    const Case cases[] = {
        { "Overworld", 42, 120.0, 9, true, "Quorvane - PLINKTON Overworld 000042 - 120 BPM A Min.wav" },
        { "  boss BATTLE ", 1234567, 127.96, 10, false, "Quorvane - PLINKTON Boss battle 1234567 - 128 BPM A# Maj.wav" },
        { "dungeon", 7, 127.94, 0, true, "Quorvane - PLINKTON Dungeon 000007 - 127.9 BPM C Min.wav" },
        { "Title", 999999, 97.5, -1, false, "Quorvane - PLINKTON Title 999999 - 97.5 BPM B Maj.wav" },
        { "", 1, 60.04, 14, true, "Quorvane - PLINKTON  000001 - 60 BPM D Min.wav" },
        { "Flight", 0, 120.0, 9, true, "Quorvane - PLINKTON Flight ------ - 120 BPM A Min.wav" }, // not numbered yet
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        const auto name = LoopRenderer::loopFileName (c.style, c.number, c.tempo, c.key, c.minor);
        EXPECT_EQ (name, juce::String (c.expected));

        // Every name made is known as a loop file's, and so are its copies under a free name.
        EXPECT_TRUE (LoopRenderer::isLoopFileName (name));
        EXPECT_TRUE (LoopRenderer::isLoopFileName (name.replace (".wav", " (2).wav")));
        EXPECT_TRUE (LoopRenderer::isLoopFileName (name.replace (".wav", " (999).wav")));
    }

    // Near misses, which are somebody else's files.
    for (const char* name :
         { "Quorvane - PLINKTON Overworld 000042 - 120 BPM A Min.wav.tmp", "Quorvane - PLINKTON Overworld 000042 - 120 BPM A Min",
           "Quorvane - PLINKTON Overworld 00042 - 120 BPM A Min.wav", "Quorvane - PLINKTON Overworld ----- - 120 BPM A Min.wav",
           "Quorvane - PLINKTON Overworld 000042 - 120 BPM H Min.wav",
           "Quorvane - PLINKTON Overworld 000042 - 120 BPM E# Min.wav",
           "Quorvane - PLINKTON Overworld 000042 - 120.25 BPM A Min.wav",
           "Quorvane - PLINKTON Overworld 000042 - 120 BPM A Minor.wav",
           "Quorvane - PLINKTON Overworld 000042 - 120 BPM A Min (1).wav",
           "Quorvane - PLINKTON Overworld 000042 - 120 BPM A Min (1000).wav",
           "Quorvane - PLINKTON Overworld 000042 - 120 BPM A Min (02).wav",
           "My Quorvane - PLINKTON Overworld 000042 - 120 BPM A Min.wav", "Quorvane - PLINKTON mix.wav", "thesis.tex" })
        EXPECT_FALSE (LoopRenderer::isLoopFileName (name)) << name;
}

// A note that rings over the loop's end: its release and echo must already sound at the start of
// the file, as they do when the loop plays on, and the first pass (which has no tail) must not be
// what is written.
TEST (LoopRenderer, TheTailOfTheLoopEndIsInItsFirstSamples)
{
    TempFolder folder;

    for (int console : { 0, 1 })
    {
        SCOPED_TRACE (console);
        LoopRenderer::Request request;
        request.lanes[0] = { generation::Note { 7 * generation::ticksPerBar, generation::ticksPerBar, 69, 100 } };
        request.controls.console = console;
        request.controls.echo = 0.6f;

        const auto target = folder.child ("tail.wav");
        ASSERT_EQ (LoopRenderer::renderTargets (request, { target }, { "job", 1 }).size(), 1);
        const auto wav = readWav (target);
        const auto passes = renderPasses (request, 3);
        const int loop = wav.audio.getNumSamples();
        const int opening = 4410;

        const float cold = passes.getRMSLevel (0, 0, opening);
        const float written = wav.audio.getRMSLevel (0, 0, opening);
        const float third = passes.getRMSLevel (0, 2 * loop, opening);

        EXPECT_EQ (cold, 0.0f);
        EXPECT_GT (written, 0.02f);
        EXPECT_NEAR (20.0 * std::log10 (written / third), 0.0, 1.0);
    }
}

// The file is the loop as it goes on playing: on the 16-bit console a third pass rendered after the
// written one gives its samples to 24-bit precision, echo, releases and drums included. (The 8-bit
// console's oscillators run on freely from note to note, as that console's did, so its later passes
// are the same music with other oscillator phases; the tail and join tests cover it.)
TEST (LoopRenderer, TheWrittenPassIsWhatTheNextPassPlays)
{
    TempFolder folder;
    auto request = denseRequest (1);
    request.controls.echo = 0.6f;

    const auto target = folder.child ("loop.wav");
    ASSERT_EQ (LoopRenderer::renderTargets (request, { target }, { "job", 1 }).size(), 1);
    const auto wav = readWav (target);
    EXPECT_LE (largestDifference (wav.audio, renderPasses (request, 3), 2 * wav.audio.getNumSamples()), wavPrecision);
}

// Played end to start, the file shows no step at the join that is larger than the largest step
// inside the loop.
TEST (LoopRenderer, LoopsWithoutAStepAtTheJoin)
{
    TempFolder folder;

    for (int console : { 0, 1 })
    {
        SCOPED_TRACE (console);
        const auto target = folder.child ("dense.wav");
        ASSERT_EQ (LoopRenderer::renderTargets (denseRequest (console), { target }, { "job", 1 }).size(), 1);
        EXPECT_TRUE (joinsWithoutAStep (readWav (target).audio));
    }
}

// A missing folder is created; a stale partial file and an older target are replaced, not
// appended to; two renders of one target with different tags may run at once, and either result is
// a whole file.
TEST (LoopRenderer, CreatesTheFolderAndReplacesStaleFiles)
{
    TempFolder folder;
    const auto target = folder.child ("new/folder/loop.wav");
    auto request = denseRequest (1);

    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    const auto stale = target.getSiblingFile (".sync-7-0.partial.wav");
    ASSERT_TRUE (stale.replaceWithText (juce::String::repeatedString ("junk", 4096)));
    ASSERT_TRUE (target.replaceWithText ("an older loop"));

    std::atomic<int> backgroundCount { -1 };
    std::thread background ([&] { backgroundCount = LoopRenderer::renderTargets (request, { target }, { "job", 3 }).size(); });
    const auto sync = LoopRenderer::renderTargets (request, { target }, { "sync", 7 });
    background.join();

    EXPECT_EQ (sync.size(), 1);
    EXPECT_EQ (backgroundCount.load(), 1);

    const auto wav = readWav (target);
    EXPECT_EQ (wav.audio.getNumSamples(), 705600);
    EXPECT_FALSE (stale.exists());
    EXPECT_EQ (partialFilesIn (folder.path()), 0);

    // A folder that does not exist yet is made on the way.
    const auto deeper = folder.child ("not/yet/there/loop.wav");
    EXPECT_EQ (LoopRenderer::renderTargets (request, { deeper }, { "job", 4 }).size(), 1);
    EXPECT_TRUE (deeper.existsAsFile());
}

// Every failure answers an empty list and leaves no partial file; targets moved into place before
// the failure stay.
TEST (LoopRenderer, FailuresLeaveNoPartialFile)
{
    TempFolder folder;
    const auto blocker = folder.child ("a-file");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto good = folder.child ("ok/loop.wav");
    const auto unwritable = blocker.getChildFile ("loop.wav");
    const auto request = denseRequest (0);

    EXPECT_TRUE (LoopRenderer::renderTargets (request, { unwritable }, { "job", 1 }).isEmpty());
    EXPECT_TRUE (LoopRenderer::renderTargets (request, { good, unwritable }, { "job", 2 }).isEmpty());
    EXPECT_TRUE (good.existsAsFile());

    // A render asked to stop gives up at the next block.
    int blocks = 0;
    const auto stopped = folder.child ("stopped/loop.wav");
    EXPECT_TRUE (LoopRenderer::renderTargets (request, { stopped }, { "job", 3 }, [&] { return ++blocks > 100; }).isEmpty());
    EXPECT_EQ (blocks, 101);
    EXPECT_FALSE (stopped.exists());

    EXPECT_EQ (partialFilesIn (folder.path()), 0);
}
