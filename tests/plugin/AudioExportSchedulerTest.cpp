#include "plugin/AudioExportScheduler.h"

#include "support/PostedQueue.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
AudioExportKey keyFor (uint64_t printNumber)
{
    AudioExportKey key;
    key.valid = true;
    key.printHash = 0xABCDEF00ull + printNumber;
    key.printNumber = printNumber;
    key.controls.console = 1;
    key.controls.echo = 0.35f;
    key.tempo = 120.0;
    key.sampleRate = 44100.0;
    return key;
}

// A scheduler on a clock the test moves by hand, whose plan renders a short loop (one bar at a
// fast tempo) into a temporary folder, one file per print number.
struct ExportRig
{
    TempFolder folder;
    juce::File exports = folder.child ("exports");
    double now = 1000.0;
    int plans = 0;
    std::unique_ptr<AudioExportScheduler> scheduler = std::make_unique<AudioExportScheduler> ([this] { return now; });

    AudioExportScheduler::Planner planner = [this] (const AudioExportKey& key)
    {
        ++plans;
        AudioExportScheduler::Plan plan;
        plan.targets.add (exports.getChildFile ("loop-" + juce::String (key.printNumber) + ".wav"));
        plan.request.lanes[0] = { generation::Note { 0, 960, 69, 100 } };
        plan.request.bars = 1;
        plan.request.tempo = 480.0;
        plan.request.controls.console = key.controls.console;
        return plan;
    };

    void tick (const AudioExportKey& key, double advanceMs)
    {
        now += advanceMs;
        scheduler->update (key, planner);
    }

    bool finishJob() { return pumpMessagesUntil ([this] { return ! scheduler->isRendering(); }); }
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace

TEST (AudioExportKey, EqualWithinTheTolerances)
{
    struct Case
    {
        const char* what;
        std::function<void (AudioExportKey&)> change;
        bool equal;
    };

    const Case cases[] = {
        { "echo +0.0004", [] (AudioExportKey& k) { k.controls.echo += 0.0004f; }, true },
        { "echo +0.0006", [] (AudioExportKey& k) { k.controls.echo += 0.0006f; }, false },
        { "master filter +0.0004", [] (AudioExportKey& k) { k.controls.masterFilter += 0.0004f; }, true },
        { "master gain -0.0006", [] (AudioExportKey& k) { k.controls.masterGain -= 0.0006f; }, false },
        { "tempo +0.009", [] (AudioExportKey& k) { k.tempo += 0.009; }, true },
        { "tempo +0.011", [] (AudioExportKey& k) { k.tempo += 0.011; }, false },
        { "rate +0.4", [] (AudioExportKey& k) { k.sampleRate += 0.4; }, true },
        { "rate +0.5", [] (AudioExportKey& k) { k.sampleRate += 0.5; }, false },
        { "half time", [] (AudioExportKey& k) { k.controls.halfTime = true; }, false },
        { "mixer gain by a hair", [] (AudioExportKey& k) { k.controls.mixes[2].gain += 1.0e-6f; }, false },
        { "mute", [] (AudioExportKey& k) { k.controls.mixes[3].mute = true; }, false },
        { "solo", [] (AudioExportKey& k) { k.controls.mixes[1].solo = true; }, false },
        { "high pass", [] (AudioExportKey& k) { k.controls.mixes[0].highPass = 0.2f; }, false },
        { "low pass", [] (AudioExportKey& k) { k.controls.mixes[1].lowPass = 0.9f; }, false },
        { "crush", [] (AudioExportKey& k) { k.controls.mixes[3].crush = 0.5f; }, false },
        { "octave of a channel", [] (AudioExportKey& k) { k.controls.mixes[0].octave = 1; }, false },
        { "sound slot", [] (AudioExportKey& k) { k.controls.sound[1][1] = 4; }, false },
        { "octave shift", [] (AudioExportKey& k) { k.octaveShift = -1; }, false },
        { "drums", [] (AudioExportKey& k) { k.drums = true; }, false },
        { "console", [] (AudioExportKey& k) { k.controls.console = 0; }, false },
        { "no print", [] (AudioExportKey& k) { k.valid = false; }, false },
    };

    for (const auto& c : cases)
    {
        auto changed = keyFor (7);
        c.change (changed);
        EXPECT_EQ (changed == keyFor (7), c.equal) << c.what;
        EXPECT_EQ (keyFor (7) == changed, c.equal) << c.what;
    }
}

// The render starts on the first tick at which the key has stayed the same for 250 ms; a knob that
// keeps turning keeps postponing it; a change within the tolerances starts nothing.
TEST (AudioExportScheduler, RendersOnceTheKeyHasSettledFor250Ms)
{
    ExportRig rig;
    auto key = keyFor (1);

    for (int i = 0; i < 5; ++i) // turning the echo knob every tick
    {
        key.controls.echo += 0.01f;
        rig.tick (key, 33.0);
        EXPECT_FALSE (rig.scheduler->isRendering());
    }

    rig.tick (key, 249.0);
    EXPECT_FALSE (rig.scheduler->isRendering());
    rig.tick (key, 1.0);
    EXPECT_TRUE (rig.scheduler->isRendering());
    EXPECT_EQ (rig.scheduler->getState().jobCounter, 1);
    EXPECT_FALSE (rig.scheduler->isReady (key));

    ASSERT_TRUE (rig.finishJob());
    EXPECT_TRUE (rig.scheduler->isReady (key));
    ASSERT_EQ (rig.scheduler->getReadyFiles().size(), 1);
    EXPECT_TRUE (rig.scheduler->getReadyFiles()[0].existsAsFile());

    // Drift within the tolerances is the same export.
    auto drifted = key;
    drifted.controls.echo += 0.0004f;
    drifted.tempo += 0.005;
    rig.tick (drifted, 1000.0);
    rig.tick (drifted, 1000.0);
    EXPECT_FALSE (rig.scheduler->isRendering());
    EXPECT_TRUE (rig.scheduler->isReady (drifted));
    EXPECT_EQ (rig.scheduler->getState().jobCounter, 1);
}

// While one background render runs no second one starts; the newer key follows once it is done,
// and the older result, though not current, is what is ready meanwhile.
TEST (AudioExportScheduler, OneBackgroundRenderAtATime)
{
    ExportRig rig;
    const auto first = keyFor (1), second = keyFor (2);

    rig.tick (first, 0.0);
    rig.tick (first, 300.0);
    ASSERT_TRUE (rig.scheduler->isRendering());

    rig.tick (second, 33.0);
    rig.tick (second, 300.0);
    rig.tick (second, 300.0);
    EXPECT_EQ (rig.scheduler->getState().jobCounter, 1);

    ASSERT_TRUE (rig.finishJob());
    EXPECT_EQ (rig.scheduler->getState().readyKey, first);
    EXPECT_FALSE (rig.scheduler->isReady (second));

    rig.tick (second, 33.0);
    EXPECT_EQ (rig.scheduler->getState().jobCounter, 2);
    ASSERT_TRUE (rig.finishJob());
    EXPECT_TRUE (rig.scheduler->isReady (second));
}

// A drag 100 ms after a change renders at once, tagged "sync-", and makes that key ready, so the
// background render for it never starts. A ready file deleted behind the scheduler's back is
// rendered again on demand, not by the debounce.
TEST (AudioExportScheduler, ADragRendersAtOnce)
{
    ExportRig rig;
    const auto key = keyFor (3);

    rig.tick (key, 0.0);
    rig.tick (key, 100.0);
    const auto files = rig.scheduler->ensureReady (key, rig.planner);
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].existsAsFile());
    EXPECT_TRUE (rig.scheduler->isReady (key));

    rig.tick (key, 500.0);
    EXPECT_FALSE (rig.scheduler->isRendering());
    EXPECT_EQ (rig.scheduler->getState().jobCounter, 0);

    // Asking again answers the ready files without rendering.
    const int plansBefore = rig.plans;
    EXPECT_EQ (rig.scheduler->ensureReady (key, rig.planner), files);
    EXPECT_EQ (rig.plans, plansBefore);

    ASSERT_TRUE (files[0].deleteFile());
    EXPECT_FALSE (rig.scheduler->isReady (key));
    rig.tick (key, 500.0);
    EXPECT_EQ (rig.scheduler->getState().jobCounter, 0);
    EXPECT_EQ (rig.scheduler->ensureReady (key, rig.planner), files);
    EXPECT_TRUE (files[0].existsAsFile());
}

// A render that fails leaves nothing ready and is tried again at the next tick, one job at a time;
// the on-demand render answers an empty list.
TEST (AudioExportScheduler, AFailedRenderIsTriedAgain)
{
    ExportRig rig;
    ASSERT_TRUE (rig.exports.replaceWithText ("a file where the folder should be"));
    const auto key = keyFor (4);

    rig.tick (key, 0.0);
    rig.tick (key, 250.0);
    ASSERT_TRUE (rig.scheduler->isRendering());
    ASSERT_TRUE (rig.finishJob());
    EXPECT_FALSE (rig.scheduler->isReady (key));
    EXPECT_TRUE (rig.scheduler->getReadyFiles().isEmpty());

    rig.tick (key, 33.0);
    EXPECT_TRUE (rig.scheduler->isRendering());
    EXPECT_EQ (rig.scheduler->getState().jobCounter, 2);
    ASSERT_TRUE (rig.finishJob());

    EXPECT_TRUE (rig.scheduler->ensureReady (key, rig.planner).isEmpty());
}

// Without a current print the ready export is forgotten at the next tick and nothing renders.
TEST (AudioExportScheduler, NoPrintForgetsTheExport)
{
    ExportRig rig;
    const auto key = keyFor (5);
    ASSERT_EQ (rig.scheduler->ensureReady (key, rig.planner).size(), 1);

    const AudioExportKey none;
    rig.tick (none, 33.0);
    EXPECT_TRUE (rig.scheduler->getReadyFiles().isEmpty());
    EXPECT_FALSE (rig.scheduler->isReady (key));
    EXPECT_TRUE (rig.scheduler->ensureReady (none, rig.planner).isEmpty());
    rig.tick (none, 1000.0);
    EXPECT_EQ (rig.scheduler->getState().jobCounter, 0);
}

// A scheduler destroyed while its job runs stops the job, and the job's completion, arriving
// later, touches nothing. The job runs once its partial file is there; it stopped (and was neither
// ended some other way nor left to finish) when its completion was posted by the time the
// scheduler is gone and no file is left.
TEST (AudioExportScheduler, DestroyedWhileRendering)
{
    ExportRig rig;
    PostedQueue queue;
    rig.scheduler = std::make_unique<AudioExportScheduler> ([&rig] { return rig.now; }, queue.poster());
    const auto key = keyFor (6);
    auto slow = rig.planner;
    rig.planner = [&slow] (const AudioExportKey& k)
    {
        auto plan = slow (k);
        plan.request.bars = 64;
        plan.request.tempo = 30.0; // over eight minutes of audio
        return plan;
    };

    rig.tick (key, 0.0);
    rig.tick (key, 250.0);
    ASSERT_TRUE (rig.scheduler->isRendering());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.exports.findChildFiles (juce::File::findFiles, false, "*.partial.wav").size() == 1; },
                                    60000));

    rig.scheduler.reset();
    EXPECT_EQ (queue.size(), 1u);
    EXPECT_EQ (queue.runPending(), 1);
    EXPECT_EQ (rig.exports.findChildFiles (juce::File::findFiles, true).size(), 0);
}

// A file handed to a host as it is keeps its bytes, also when a background render for its name is
// already running: the 16-bit sound is ready and handed over while the 8-bit sound of the same name
// renders. The job's file waits until its completion comes to the message thread, which drops it
// (nothing is left of it, and the handed-over export stays the ready one); no later render, in the
// background or on demand, goes into that name either, for a planner that names it still.
TEST (AudioExportScheduler, AFileHandedOverWhileARenderRunsKeepsItsBytes)
{
    ExportRig rig;
    PostedQueue queue;
    rig.scheduler = std::make_unique<AudioExportScheduler> ([&rig] { return rig.now; }, queue.poster());
    const auto sixteenBit = keyFor (7);
    auto eightBit = sixteenBit;
    eightBit.controls.console = 0;

    const auto files = rig.scheduler->ensureReady (sixteenBit, rig.planner);
    ASSERT_EQ (files.size(), 1);
    const auto bytes = bytesOf (files[0]);

    rig.tick (eightBit, 0.0);
    rig.tick (eightBit, 250.0);
    ASSERT_TRUE (rig.scheduler->isRendering());
    EXPECT_EQ (rig.scheduler->ensureReady (sixteenBit, rig.planner), files);
    rig.scheduler->markHandedOver (files[0]);

    ASSERT_TRUE (queue.waitFor (1)); // the job is done
    EXPECT_TRUE (bytesOf (files[0]) == bytes);
    EXPECT_EQ (queue.runPending(), 1);
    EXPECT_TRUE (bytesOf (files[0]) == bytes);
    EXPECT_FALSE (rig.scheduler->isRendering());
    EXPECT_TRUE (rig.scheduler->isReady (sixteenBit));
    EXPECT_EQ (rig.exports.findChildFiles (juce::File::findFiles, false), files);

    rig.tick (eightBit, 33.0);
    EXPECT_FALSE (rig.scheduler->isRendering());
    EXPECT_TRUE (rig.scheduler->ensureReady (eightBit, rig.planner).isEmpty());
    EXPECT_TRUE (bytesOf (files[0]) == bytes);
    EXPECT_EQ (rig.scheduler->getState().jobCounter, 1);
}
