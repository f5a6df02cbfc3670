#include "plugin/BounceCopies.h"
#include "plugin/ProcessorFixture.h"
#include "plugin/UserFolders.h"
#include "storage/FileWorker.h"
#include "storage/NamedFileLock.h"
#include "support/ExportChecks.h"
#include "support/HelperProcess.h"
#include "support/PostedQueue.h"
#include "support/ProductMarks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// A prepared processor whose host stands still at `bpm` and which has played one block, so that it
// knows the host's tempo, with `print` current.
std::unique_ptr<HostedProcessor> hostedWithPrint (const generation::StoredPrint& print, double bpm = 120.0)
{
    auto hosted = std::make_unique<HostedProcessor> (rate, blockSize);
    hosted->playHead.bpm = bpm;
    hosted->run (1, blockSize);
    hosted->session().restorePrint (print);
    return hosted;
}

// Plays `numSamples` from the loop start with the host's transport running at `bpm`, in blocks of
// `block` samples, the position at each block start taken from the samples played, as a host
// counts it.
juce::AudioBuffer<float> playLive (HostedProcessor& hosted, int64_t numSamples, double bpm, int block)
{
    juce::AudioBuffer<float> out (2, static_cast<int> (numSamples));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    hosted.playHead.playing = true;
    hosted.playHead.bpm = bpm;

    for (int64_t done = 0; done < numSamples; done += block)
    {
        const auto n = static_cast<int> (std::min<int64_t> (block, numSamples - done));
        hosted.playHead.ppq = static_cast<double> (done) * bpm / 60.0 / rate;
        buffer.setSize (2, n, false, false, true);
        hosted.processor->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, static_cast<int> (done), buffer, ch, 0, n);
    }

    return out;
}

// Neither bounce folder can be made: a plain file holds each place, so a drag hands the host the
// export itself.
bool blockBounceFolders()
{
    for (const auto& place : bounceFolderPlaces())
        if (! place.getParentDirectory().createDirectory().wasOk() || ! place.replaceWithText ("in the way"))
            return false;

    return true;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// A file-size limit on this process until it goes, met as a full disk: with SIGXFSZ ignored, a
// write past it fails with EFBIG, and one that reaches it is cut short.
struct FileSizeLimit
{
    explicit FileSizeLimit (juce::int64 bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &before);
        auto limit = before;
        limit.rlim_cur = static_cast<rlim_t> (bytes);
        handler = std::signal (SIGXFSZ, SIG_IGN);
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, handler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    rlimit before {};
    void (*handler) (int) = SIG_DFL;
};
} // namespace

// The exported file is what the host hears: the same print and settings played through the audio
// callback from the loop start give, in their second pass and the seam after it, exactly the
// samples the export renders (the file holds them to 24-bit precision, its first 5 ms faded in from
// what follows the second pass), whatever the host's block size.
TEST (ProcessorExport, ExportEqualsLivePlayback)
{
    struct Case
    {
        int console;
        int speedMode;
        float masterFilter;
        int hostBlock;
    };

    const Case cases[] = {
        { 0, Settings::normalSpeed, 0.0f, 512 },
        { 1, Settings::automatic, 4.0f / 9.0f, 512 }, // 120 BPM: half time
        { 0, Settings::normalSpeed, 0.0f, 480 },
        { 1, Settings::normalSpeed, 1.0f, 256 },      // the medium with random events
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.console) + ", blocks of " + juce::String (c.hostBlock));
        auto hosted = hostedWithPrint (testPrint (3, 2));
        auto& p = hosted->session();
        p.setConsole (static_cast<Console> (c.console));
        p.setSpeedMode (c.speedMode);
        p.setMasterFilter (c.masterFilter);
        p.setEcho (0.6f);
        p.setSound (0, 3);
        p.setSound (2, 7);
        ChannelMix harmony;
        harmony.gain = 0.6f;
        harmony.highPass = 0.2f;
        harmony.crush = 0.3f;
        p.setMixerChannel (1, harmony);

        const auto files = p.ensureAudioExportReady();
        ASSERT_EQ (files.size(), 1);
        const auto wav = readWav (files[0]);
        const int loop = wav.audio.getNumSamples();
        EXPECT_EQ (loop, c.speedMode == Settings::automatic ? 2 * 2 * 88200 : 2 * 88200);

        // A fresh start for the live engines, as a host prepares before it plays.
        hosted->processor->prepareToPlay (rate, blockSize);
        const int seam = seamOf (loop, rate);
        const auto live = playLive (*hosted, 2 * loop + seam, 120.0, c.hostBlock);
        const auto rendered = renderPasses (p.makeRenderRequest (p.currentExportKey()), 3);

        // The live samples are the render's to the bit, and the file holds them to 24 bits: the
        // second pass, its first samples faded in from what follows it.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (std::equal (live.getReadPointer (ch, loop), live.getReadPointer (ch, loop) + loop + seam,
                                     rendered.getReadPointer (ch, loop))) << "channel " << ch;

        EXPECT_LE (largestDifference (wav.audio, seamlessPass (live, loop, seam), 0), wavPrecision);
        EXPECT_GT (wav.audio.getRMSLevel (0, 0, loop), 0.01f);
    }
}

// The export follows everything that is heard: a change makes the ready file stale, a change
// within the key's tolerances does not. The file is named after the print and the host's tempo.
TEST (ProcessorExport, TheReadyExportFollowsTheSound)
{
    struct Case
    {
        const char* what;
        std::function<void (HostedProcessor&)> change;
        bool staysReady;
    };

    const auto hostTempo = [] (double bpm)
    {
        return [bpm] (HostedProcessor& h)
        {
            h.playHead.bpm = bpm;
            h.run (1, blockSize);
        };
    };

    const Case cases[] = {
        { "nothing", [] (HostedProcessor&) {}, true },
        { "console", [] (HostedProcessor& h) { h.session().setConsole (Console::eightBit); }, false },
        { "sound", [] (HostedProcessor& h) { h.session().setSound (1, 4); }, false },
        { "mixer", [] (HostedProcessor& h) { ChannelMix m; m.gain = 0.5f; h.session().setMixerChannel (2, m); }, false },
        { "echo by a hair", [] (HostedProcessor& h) { h.session().setEcho (0.3503f); }, true },
        { "echo", [] (HostedProcessor& h) { h.session().setEcho (0.36f); }, false },
        { "master filter", [] (HostedProcessor& h) { h.session().setMasterFilter (1.0f / 9.0f); }, false },
        { "master gain", [] (HostedProcessor& h) { h.session().setMasterGain (0.7f); }, false },
        { "drums", [] (HostedProcessor& h) { h.session().setDrums (true); }, false },
        { "half time", [] (HostedProcessor& h) { h.session().setSpeedMode (Settings::halfSpeed); }, false },
        { "octave", [] (HostedProcessor& h) { h.session().shiftOctave (1); }, false },
        { "tempo drift", hostTempo (100.005), true },
        { "tempo", hostTempo (101.0), false },
        { "rate drift", [] (HostedProcessor& h) { h.processor->prepareToPlay (rate + 0.3, blockSize); }, true },
        { "rate", [] (HostedProcessor& h) { h.processor->prepareToPlay (48000.0, blockSize); }, false },
        { "another print", [] (HostedProcessor& h) { h.session().restorePrint (testPrint (9, 1)); }, false },
    };

    for (const auto& c : cases)
    {
        auto hosted = hostedWithPrint (testPrint (1, 1), 100.0); // below 110 BPM: normal speed
        auto& p = hosted->session();
        EXPECT_FALSE (p.isAudioExportReady());

        const auto files = p.ensureAudioExportReady();
        ASSERT_EQ (files.size(), 1) << c.what;
        EXPECT_EQ (files[0], p.getExportFolder().getChildFile ("Quorvane - PLINKTON Test 000001 - 100 BPM A Min.wav"));
        EXPECT_TRUE (p.isAudioExportReady()) << c.what;
        EXPECT_EQ (p.getCurrentAudioExportFiles(), files);

        c.change (*hosted);
        EXPECT_EQ (p.isAudioExportReady(), c.staysReady) << c.what;

        // What is stale is rendered again on demand, and then ready.
        EXPECT_EQ (p.ensureAudioExportReady().size(), 1) << c.what;
        EXPECT_TRUE (p.isAudioExportReady()) << c.what;
    }
}

// At half time the loop is twice as long, while the name keeps the host's tempo.
TEST (ProcessorExport, HalfTimeRendersTwiceTheLength)
{
    auto hosted = hostedWithPrint (testPrint (2, 1), 120.0);
    auto& p = hosted->session();
    ASSERT_TRUE (p.isHalfTime());

    const auto files = p.ensureAudioExportReady();
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "Quorvane - PLINKTON Test 000002 - 120 BPM A Min.wav");
    EXPECT_EQ (readWav (files[0]).audio.getNumSamples(), 2 * 88200);
}

// Host tempos beyond reason: one that is no finite float (1e300) is no tempo and the last one
// stays; 1e6 plays and exports at 999 BPM; a slow host is followed live while its export is made
// at 20 BPM. Each file is made at the tempo its name says.
TEST (ProcessorExport, TemposBeyondReason)
{
    struct Case
    {
        double hostBpm;
        double played;
        const char* name;
        int frames;
    };

    const Case cases[] = {
        { 1e300, 120.0, "Quorvane - PLINKTON Test 000002 - 120 BPM A Min.wav", 88200 },
        { 1e6, 999.0, "Quorvane - PLINKTON Test 000002 - 999 BPM A Min.wav", 10595 },
        { 10.0, 10.0, "Quorvane - PLINKTON Test 000002 - 20 BPM A Min.wav", 529200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto hosted = hostedWithPrint (testPrint (2, 1), c.hostBpm);
        auto& p = hosted->session();
        p.setSpeedMode (1);
        EXPECT_DOUBLE_EQ (p.getTempo(), c.played);

        const auto files = p.ensureAudioExportReady();
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (files[0].getFileName(), c.name);
        EXPECT_EQ (readWav (files[0]).audio.getNumSamples(), c.frames);
    }
}

// The export folder keeps the loops of the prints that previous and next can still reach (the
// history holds 32) and no others: forty prints leave thirty-two files, the first eight gone.
TEST (ProcessorExport, TheExportFolderKeepsWhatTheHistoryReaches)
{
    auto hosted = hostedWithPrint (testPrint (1, 1), 999.0);
    auto& p = hosted->session();
    p.setSpeedMode (1);
    const auto folder = p.getExportFolder();
    juce::File first;

    for (uint64_t print = 1; print <= 40; ++print)
    {
        if (print > 1)
            p.restorePrint (testPrint (print, 1));

        const auto files = p.ensureAudioExportReady();
        ASSERT_EQ (files.size(), 1);

        if (print == 1)
            first = files[0];
    }

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 32);
    EXPECT_FALSE (first.exists());
    EXPECT_TRUE (p.isAudioExportReady());
}

// The host may prepare on a thread of its own while the console's timer asks for the export key:
// the rate crosses between them as one atomic word (a thread-sanitizer build checks it).
TEST (ProcessorExport, TheKeyReadsTheRateWhileTheHostPrepares)
{
    const auto hosted = hostedWithPrint (testPrint (3));
    std::atomic<bool> stop { false };

    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            hosted->processor->prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, blockSize);
    });

    for (int i = 0; i < 2000; ++i)
    {
        const double keyRate = hosted->session().currentExportKey().sampleRate;
        ASSERT_TRUE (keyRate == 48000.0 || keyRate == 44100.0) << keyRate;
    }

    stop.store (true);
    host.join();
}

// Without a print there is nothing to render, save or offer.
TEST (ProcessorExport, NothingWithoutAPrint)
{
    HostedProcessor hosted (rate, blockSize);
    auto& p = hosted.session();
    TempFolder folder;

    p.updateAudioExport();
    EXPECT_TRUE (p.ensureAudioExportReady().isEmpty());
    EXPECT_FALSE (p.isAudioExportReady());
    EXPECT_FALSE (p.isAudioExportRendering());
    EXPECT_FALSE (p.saveCurrentAudioTo (folder.child ("loop.wav")));
    EXPECT_FALSE (folder.child ("loop.wav").exists());
}

// The console's timer drives the background render: it starts once the sound has settled for
// 250 ms, and its file is then ready without another render.
TEST (ProcessorExport, TheConsoleTimerRendersInTheBackground)
{
    auto hosted = hostedWithPrint (testPrint (4, 1), 100.0);
    auto& p = hosted->session();

    p.updateAudioExport();
    EXPECT_FALSE (p.isAudioExportRendering());
    pumpMessagesFor (300);
    p.updateAudioExport();
    EXPECT_TRUE (p.isAudioExportRendering());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.isAudioExportReady(); }));
    EXPECT_FALSE (p.isAudioExportRendering());
    const auto files = p.getCurrentAudioExportFiles();
    ASSERT_EQ (files.size(), 1);

    const auto written = files[0].getLastModificationTime();
    EXPECT_EQ (p.ensureAudioExportReady(), files);
    EXPECT_EQ (files[0].getLastModificationTime(), written);
}

// A loop is ready only once every byte of it is on its file: under a file-size limit that cuts it
// off in its last buffer, or a few KB before its end, neither the render in the background nor the
// one on demand (a drag's, a save's) makes it ready, so nothing is handed to a host, and neither the
// loop nor a hidden file is left in the instance's folder.
TEST (ProcessorExport, ALoopCutOffByTheDiskIsNeverReady)
{
    for (const juce::int64 shortBy : { 1, 872, 4096 })
    {
        SCOPED_TRACE ("a file-size limit " + juce::String (shortBy) + " bytes short of the loop");
        FreshUserFolders user;
        auto hosted = hostedWithPrint (testPrint (5, 1), 999.0);
        auto& p = hosted->session();
        p.setSpeedMode (1);

        // The loop's size: the same request rendered elsewhere without a limit.
        const TempFolder elsewhere;
        const auto whole = elsewhere.child ("loop.wav");
        ASSERT_EQ (LoopRenderer::renderTargets (p.makeRenderRequest (p.currentExportKey()), { whole }, { "job", 1 }).size(), 1);

        const FileSizeLimit limit (whole.getSize() - shortBy);
        const auto tick = [&]
        {
            p.updateAudioExport();
            return p.isAudioExportRendering();
        };
        ASSERT_TRUE (pumpMessagesUntil (tick));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! p.isAudioExportRendering(); }));
        EXPECT_FALSE (p.isAudioExportReady());
        EXPECT_TRUE (p.ensureAudioExportReady().isEmpty());
        EXPECT_FALSE (p.saveCurrentAudioTo (user.root.child ("My loop.wav")));
        EXPECT_EQ (p.getExportFolder().findChildFiles (juce::File::findFilesAndDirectories, false), juce::Array<juce::File>());
    }
}

// A background render has finished and its completion waits for the message thread when the
// plug-in goes (a host closing the project): the completion is dropped, whether the messages still
// run (through the session's closed gate) or are thrown away unrun, and the render's hidden file
// goes with it.
TEST (ProcessorExport, ACompletionDroppedWithThePlugInLeavesNoHiddenFile)
{
    for (const bool messagesRun : { true, false })
    {
        SCOPED_TRACE (messagesRun ? "the messages run after the plug-in went" : "the messages are thrown away unrun");
        FreshUserFolders user;
        PostedQueue queue;
        ChipPlayer player;
        auto environment = GenerationService::Environment::system();
        environment.postToMessageThread = queue.poster();
        environment.postToMessageThreadAfter = {};
        auto session = std::make_unique<PluginSession> (player, environment);
        session->restorePrint (testPrint (5, 1));

        const auto folder = session->getExportFolder();
        const auto tick = [&]
        {
            session->updateAudioExport();
            return session->isAudioExportRendering();
        };
        ASSERT_TRUE (waitUntil (tick));
        ASSERT_TRUE (waitUntil ([&] { return folder.findChildFiles (juce::File::findFiles, false, ".ready-*").size() == 1; }));

        session.reset();

        if (messagesRun)
            queue.runPending();
        else
            queue.discard();

        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false), juce::Array<juce::File>());
    }
}

// A save writes a copy of the export wherever the user chose, replacing what was there; a drag
// hands over a copy in the bounce folder of the user's music folder.
TEST (ProcessorExport, SaveAndDragCopies)
{
    FreshUserFolders user;
    auto hosted = hostedWithPrint (testPrint (5, 1), 100.0);
    auto& p = hosted->session();

    const auto saved = user.root.child ("Desktop/My loop.wav");
    ASSERT_TRUE (saved.create().wasOk());
    EXPECT_TRUE (p.saveCurrentAudioTo (saved));
    const auto files = p.getCurrentAudioExportFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (saved.hasIdenticalContentTo (files[0]));

    EXPECT_EQ (p.getBounceFolder(), user.root.child ("home/Music/Quorvane/PLINKTON/Bounces"));
    const auto dragged = p.persistFilesForDrag (p.ensureAudioExportReady());
    ASSERT_EQ (dragged.size(), 1);
    EXPECT_EQ (dragged[0], p.getBounceFolder().getChildFile (files[0].getFileName()));
    EXPECT_TRUE (dragged[0].hasIdenticalContentTo (files[0]));

    // Nowhere to save: the answer is false.
    EXPECT_FALSE (p.saveCurrentAudioTo (saved.getChildFile ("not a folder/loop.wav")));
}

// A save cut off by a kill (the host crashed mid-copy) leaves the hidden file of its write beside
// the file the user chose; the next save to that file clears it, through a link the user made at
// the file's name too. Only hidden files of that name's writes whose writer has ended go: another
// name's, one whose writer still runs (in another process, whatever its id says), and one without
// the writer's mark (a user's file of such a name), stay.
TEST (ProcessorExport, ASaveClearsWhatAKilledSaveLeftBesideItsFile)
{
    const struct
    {
        const char* name;
        bool linked; // "My loop.wav" a link the user made to the file in another folder
    } cases[] = { { "a file of the user's", false }, { "a link the user made to a file elsewhere", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshUserFolders user;
        auto hosted = hostedWithPrint (testPrint (5, 1), 100.0);
        const auto chosen = user.root.child ("Desktop/My loop.wav");
        const auto saved = c.linked ? user.root.child ("Music/takes/My loop.wav") : chosen;
        ASSERT_TRUE (saved.create().wasOk());
        ASSERT_TRUE (chosen.getParentDirectory().createDirectory().wasOk());

        if (c.linked)
        {
            ASSERT_TRUE (saved.createSymbolicLink (chosen, false));
        }

        const auto gone = juce::String (static_cast<int> (endedProcessId()));
        const auto folder = saved.getParentDirectory();
        const auto killed = folder.getChildFile (".My loop.wav." + gone + "-1.tmp");
        const auto users = folder.getChildFile (".notes.txt." + gone + "-1.tmp");
        const auto live = folder.getChildFile (".My loop.wav." + gone + "-2.tmp");
        const auto unmarked = folder.getChildFile (".My loop.wav." + gone + "-3.tmp");
        ASSERT_TRUE (killed.replaceWithText ("half a save") && markAsHiddenWrite (killed));
        ASSERT_TRUE (users.replaceWithText ("the user's") && markAsHiddenWrite (users));
        ASSERT_TRUE (live.replaceWithText ("a save still running") && markAsHiddenWrite (live));
        ASSERT_TRUE (unmarked.replaceWithText ("the user's"));
        const LockHeldElsewhere writer (live, user.root.child ("held"));
        ASSERT_TRUE (writer.holding);

        EXPECT_TRUE (hosted->session().saveCurrentAudioTo (chosen));
        storage::FileWorker::shared().waitUntilIdle();

        EXPECT_FALSE (killed.exists());
        EXPECT_EQ (users.loadFileAsString(), "the user's");
        EXPECT_EQ (live.loadFileAsString(), "a save still running");
        EXPECT_EQ (unmarked.loadFileAsString(), "the user's");
        EXPECT_EQ (chosen.isSymbolicLink(), c.linked);
    }
}

// Each processor exports into its own folder in the user's cache, inside its process's folder: two
// in one process, the same loop in both, keep their files apart, and one that goes leaves its file
// for the host. The folders of ended processes are cleared when a processor starts; those of this
// process stay.
TEST (ProcessorExport, ProcessorsKeepTheirExportsApart)
{
    FreshUserFolders user;
    const auto exports = user.root.child ("cache/Quorvane/PLINKTON Lite/exports");
    ASSERT_EQ (exports, exportsFolder());

    const auto ended = exports.getChildFile (juce::String (static_cast<int> (endedProcessId())) + "-1");
    ASSERT_TRUE (ended.getChildFile ("1/old.wav").create().wasOk());
    ASSERT_TRUE (writeProcessLock (ended.getSiblingFile (ended.getFileName() + ".lock")));

    auto first = hostedWithPrint (testPrint (6, 1), 100.0);
    auto second = hostedWithPrint (testPrint (6, 1), 100.0);
    storage::FileWorker::shared().waitUntilIdle(); // the start-up sweep runs there
    EXPECT_FALSE (ended.exists());

    const auto firstFolder = first->session().getExportFolder();
    const auto secondFolder = second->session().getExportFolder();
    EXPECT_EQ (firstFolder.getParentDirectory().getParentDirectory(), exports);
    EXPECT_EQ (secondFolder.getParentDirectory(), firstFolder.getParentDirectory());
    EXPECT_NE (firstFolder, secondFolder);
    EXPECT_TRUE (firstFolder.getParentDirectory().getFileName().startsWith (juce::String (static_cast<int> (::getpid())) + "-"));

    const auto firstFiles = first->session().ensureAudioExportReady();
    const auto secondFiles = second->session().ensureAudioExportReady();
    ASSERT_EQ (firstFiles.size(), 1);
    ASSERT_EQ (secondFiles.size(), 1);
    EXPECT_EQ (firstFiles[0].getFileName(), secondFiles[0].getFileName());
    EXPECT_NE (firstFiles[0], secondFiles[0]);

    first.reset();
    auto third = std::make_unique<HostedProcessor> (rate, blockSize);
    EXPECT_TRUE (firstFiles[0].existsAsFile());
    EXPECT_TRUE (second->session().isAudioExportReady());
    EXPECT_EQ (readWav (secondFiles[0]).audio.getNumSamples(), 105840); // one bar at 100 BPM
}

// A cache cleaner that empties the exports root while a processor runs takes its process folder's
// lock file as well. The next export goes into a new instance folder, in a process folder whose lock
// the process holds again, never back into the old folder, which writing would bring back without
// its lock file: nothing would then tell that its process still runs.
TEST (ProcessorExport, AfterACacheCleanerTheExportIsUnderALockAgain)
{
    FreshUserFolders user;
    auto hosted = hostedWithPrint (testPrint (2, 1), 100.0);
    auto& p = hosted->session();
    const auto before = p.ensureAudioExportReady();
    ASSERT_EQ (before.size(), 1);

    ASSERT_TRUE (exportsFolder().deleteRecursively());
    const auto after = p.ensureAudioExportReady();
    ASSERT_EQ (after.size(), 1);
    EXPECT_EQ (after[0].getParentDirectory(), p.getExportFolder());
    EXPECT_FALSE (before[0].getParentDirectory().exists());

    const auto processFolder = p.getExportFolder().getParentDirectory();
    const auto lockFile = processFolder.getSiblingFile (processFolder.getFileName() + ".lock");
    EXPECT_EQ (processFolder.getParentDirectory(), exportsFolder());
    EXPECT_EQ (storage::NamedFileLock (lockFile, storage::NamedFileLock::Open::existing).error(), EWOULDBLOCK);
}

// A loop handed to a host as it is (its bounce copy failed) keeps its bytes for as long as it
// exists, since the host may read it at any time: the next sound of its name, rendered in the
// background, on demand or for a save, goes into a fresh folder of the instance under the loop's
// own name. A file that was not handed over is rendered again where it is, and one handed over
// from the fresh folder moves the next sound on once more.
TEST (ProcessorExport, ALoopHandedOverAsItIsKeepsItsBytes)
{
    const struct
    {
        const char* path;
        std::function<juce::File (PluginSession&, const juce::File& saveTo)> render; // the current sound's export
    } paths[] = {
        { "in the background",
          [] (PluginSession& p, const juce::File&)
          {
              // The console's timer, until the sound has settled and its render has come back.
              const auto tick = [&]
              {
                  p.updateAudioExport();
                  return p.isAudioExportReady();
              };
              EXPECT_TRUE (pumpMessagesUntil (tick));
              return p.getCurrentAudioExportFiles()[0];
          } },
        { "on demand", [] (PluginSession& p, const juce::File&) { return p.ensureAudioExportReady()[0]; } },
        { "for a save",
          [] (PluginSession& p, const juce::File& saveTo)
          {
              EXPECT_TRUE (p.saveCurrentAudioTo (saveTo));
              EXPECT_TRUE (saveTo.hasIdenticalContentTo (p.getCurrentAudioExportFiles()[0]));
              return p.getCurrentAudioExportFiles()[0];
          } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.path);
        FreshUserFolders user;
        ASSERT_TRUE (blockBounceFolders());
        auto hosted = hostedWithPrint (testPrint (5, 1), 100.0);
        auto& p = hosted->session();
        const auto saveTo = user.root.child ("My loop.wav");
        std::vector<std::pair<juce::File, juce::MemoryBlock>> handedOver;

        const auto handOver = [&] (const juce::File& file)
        {
            EXPECT_EQ (p.persistFilesForDrag ({ file }), juce::Array<juce::File> ({ file }));
            handedOver.emplace_back (file, bytesOf (file));
        };

        const auto renderOn = [&] (Console console)
        {
            p.setConsole (console);
            const auto file = path.render (p, saveTo);
            EXPECT_EQ (file.getFileName(), handedOver.front().first.getFileName());

            for (const auto& [handed, bytes] : handedOver)
            {
                EXPECT_NE (file, handed);
                EXPECT_TRUE (bytesOf (handed) == bytes) << handed.getFullPathName();
            }

            return file;
        };

        handOver (p.ensureAudioExportReady()[0]);
        const auto eightBit = renderOn (Console::eightBit);
        EXPECT_FALSE (bytesOf (eightBit) == handedOver.front().second);

        // The 8-bit file was not handed over: the 16-bit sound comes back into it.
        EXPECT_EQ (renderOn (Console::sixteenBit), eightBit);
        handOver (eightBit);
        const auto again = renderOn (Console::eightBit);
        EXPECT_NE (again.getParentDirectory(), eightBit.getParentDirectory());
        EXPECT_NE (again.getParentDirectory(), handedOver.front().first.getParentDirectory());
    }
}

// The export folder that a hand-over made the export leave stays bounded: its loops go once the
// history no longer reaches them (it holds 32 prints), as if the export had stayed there, and the
// file handed over stays with its bytes.
TEST (ProcessorExport, TheFolderAHandOverLeftStaysBounded)
{
    FreshUserFolders user;
    ASSERT_TRUE (blockBounceFolders());
    auto hosted = hostedWithPrint (testPrint (1, 1), 999.0);
    auto& p = hosted->session();
    p.setSpeedMode (1);
    const auto left = p.getExportFolder();

    for (uint64_t print = 1; print <= 3; ++print)
    {
        if (print > 1)
            p.restorePrint (testPrint (print, 1));

        ASSERT_EQ (p.ensureAudioExportReady().size(), 1);
    }

    const auto handed = p.persistFilesForDrag (p.ensureAudioExportReady())[0];
    ASSERT_EQ (handed.getParentDirectory(), left);
    const auto bytes = bytesOf (handed);
    p.setConsole (Console::eightBit);
    ASSERT_NE (p.ensureAudioExportReady()[0].getParentDirectory(), left);

    for (uint64_t print = 4; print <= 40; ++print)
    {
        p.restorePrint (testPrint (print, 1));
        const auto files = p.ensureAudioExportReady();
        ASSERT_EQ (files.size(), 1);
        EXPECT_NE (files[0].getParentDirectory(), left);
    }

    EXPECT_EQ (left.findChildFiles (juce::File::findFilesAndDirectories, false), juce::Array<juce::File> ({ handed }));
    EXPECT_TRUE (bytesOf (handed) == bytes);
}
