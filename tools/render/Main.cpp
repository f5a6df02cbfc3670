// plinkton-render: makes new loops with the plug-in's own processor, without a host, and writes
// each as the seamless WAV file that the plug-in offers for dragging into a host.
//
//   plinkton-render [--out <folder>] [--count <n>] [--console 0|1] [--key <name>] [--mode minor|major]
//                   [--complexity <0..1>] [--energy <0..1>] [--tempo <bpm>] [--speed 0|1|2]
//
// It prepares the processor as a host would, gives it one block with the play head standing at the
// tempo (so that it knows the host's tempo, from which the automatic speed mode decides half time),
// presses START, waits for the loop and renders it through the export. It keeps its print history
// in the plug-in's own user folders, so the print numbers go on from run to run: a loop is written
// only once its print is saved there and numbered, however long another process holds the history's
// lock (saying once on standard error that it waits). A print that cannot be saved for any other
// reason (a full disk or a file-size limit, a history whose lock file cannot be opened, a history
// of a newer version, which is left untouched, a history whose count cannot grow) gets no loop and
// no number: the run ends there with exit code 1, saying why on standard error. For every loop it
// prints the file's path and then the print number, style, key, mode, tempo and half time. A file
// in the folder is never replaced by one of other content (the new one gets " (2)" and so on); a
// loop that cannot be written whole ends the run with exit code 1, and so does a report that cannot
// be written (its standard output a full disk), saying on standard error which loop it was.
// Hidden files that runs killed mid-write left in the folder are removed, beside the work (as the
// plug-in's own leftovers are), behind a link the user made at the folder too; the tool ends once
// the file worker has written what holds data (the print history), dropping what is only tidying
// up.

#include "plugin/BounceCopies.h"
#include "plugin/LeftoverFiles.h"
#include "plugin/LoopRenderer.h"
#include "plugin/PluginProcessor.h"
#include "storage/FileWorker.h"
#include "storage/SafeFile.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace
{
constexpr double renderRate = 44100.0;
constexpr int blockSize = 512;
constexpr double generationTimeoutMs = 120000.0;

const char* const usageText =
    "usage: plinkton-render [options]\n"
    "Makes new loops with the PLINKTON processor and writes each as a seamless 24-bit WAV file.\n"
    "  --out <folder>       where the files go (default: the current folder)\n"
    "  --count <n>          how many loops to make, one after the other (default 1)\n"
    "  --console 0|1        0 the 8-bit console, 1 the 16-bit console (default 1)\n"
    "  --key <name>         C, C#, Db, D, ... B, or 0..11 (default A)\n"
    "  --mode minor|major   (default minor)\n"
    "  --complexity <x>     0..1 (default 0.5)\n"
    "  --energy <x>         0..1 (default 0.5)\n"
    "  --tempo <bpm>        the host tempo the loop is made for, 20..999 (default 120)\n"
    "  --speed 0|1|2        0 half time from 110 BPM on, 1 normal speed, 2 half time (default 0)\n";

const char* const flatNames[12] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

struct Options
{
    juce::File out = juce::File::getCurrentWorkingDirectory();
    int count = 1;
    double tempo = 120.0;
    std::optional<int> console, key, speed;
    std::optional<bool> minor;
    std::optional<float> complexity, energy;
};

// The play head of a host that stands still at its tempo.
class StoppedPlayHead final : public juce::AudioPlayHead
{
public:
    explicit StoppedPlayHead (double tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (false);
        info.setPpqPosition (0.0);
        info.setBpm (bpm);
        return info;
    }

private:
    double bpm;
};

std::optional<double> numberIn (const juce::String& text, double low, double high)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
        return std::nullopt;

    const double v = text.getDoubleValue();
    return v >= low && v <= high ? std::optional<double> (v) : std::nullopt;
}

std::optional<int> wholeIn (const juce::String& text, int low, int high)
{
    if (text.isEmpty() || text.length() > 6 || ! text.containsOnly ("0123456789"))
        return std::nullopt;

    const int v = text.getIntValue();
    return v >= low && v <= high ? std::optional<int> (v) : std::nullopt;
}

std::optional<int> keyIn (const juce::String& text)
{
    for (int k = 0; k < 12; ++k)
        if (text.equalsIgnoreCase (plinkton::keyName (k)) || text.equalsIgnoreCase (flatNames[k]))
            return k;

    return wholeIn (text, 0, 11);
}

// Reads the options, or says what is wrong with them.
std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& problem)
{
    Options options;

    for (int i = 0; i < args.size(); i += 2)
    {
        const auto& name = args[i];

        if (i + 1 >= args.size())
        {
            problem = name.startsWith ("--") ? "no value after " + name : "unknown argument " + name;
            return std::nullopt;
        }

        const auto& value = args[i + 1];
        bool ok = true;

        if (name == "--out")
            options.out = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--count")
            ok = (options.count = wholeIn (value, 1, 10000).value_or (0)) > 0;
        else if (name == "--console")
            ok = (options.console = wholeIn (value, 0, 1)).has_value();
        else if (name == "--key")
            ok = (options.key = keyIn (value)).has_value();
        else if (name == "--mode")
            ok = (value == "minor" || value == "major") && (options.minor = value == "minor").has_value();
        else if (name == "--complexity" || name == "--energy")
        {
            const auto v = numberIn (value, 0.0, 1.0);
            ok = v.has_value();
            (name == "--energy" ? options.energy : options.complexity) = static_cast<float> (v.value_or (0.0));
        }
        else if (name == "--tempo")
        {
            const auto v = numberIn (value, 20.0, 999.0);
            ok = v.has_value();
            options.tempo = v.value_or (options.tempo);
        }
        else if (name == "--speed")
            ok = (options.speed = wholeIn (value, 0, 2)).has_value();
        else
        {
            problem = "unknown option " + name;
            return std::nullopt;
        }

        if (! ok)
        {
            problem = "bad value for " + name + ": " + value;
            return std::nullopt;
        }
    }

    return options;
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "plinkton-render: %s\n", message.toRawUTF8());
    return 1;
}

// Asks for a new loop and runs the message loop until it has come (or not).
bool generate (plinkton::PluginSession& session)
{
    bool done = false, generated = false;
    session.generateAsync ([&] (bool ok)
    {
        done = true;
        generated = ok;
    });

    const double deadline = juce::Time::getMillisecondCounterHiRes() + generationTimeoutMs;

    while (! done && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return generated && session.getCurrentPrint() != nullptr;
}

// Runs the message loop until the new print has its number, which another process holding the
// history's lock may put off for as long as it holds it; says once that it waits. Answers why the
// print is not saved, or nothing when it is. The number and the status of the save that gave it
// arrive in one message, and only this print is saved meanwhile, so the status read when the
// number is there is its own: a print counted and numbered by a save whose write failed (or that
// found a newer version's file) is told apart from one that was saved.
juce::String waitUntilSaved (plinkton::PluginSession& session)
{
    using Saving = plinkton::generation::HistoryStatus::Saving;
    bool said = false;

    while (session.getCurrentPrint()->printNumber == 0)
    {
        const auto& status = session.getPrintHistoryStatus();

        // Neither a lock file that cannot be opened nor a count that cannot grow will let it be
        // saved later.
        if (status.lockFileUnusable || status.countFull)
            return "the print history could not be saved (" + status.problem + ")";

        if (! std::exchange (said, true))
        {
            const auto history = session.getGenerationService().getFingerprints().file;
            std::fprintf (stderr, "plinkton-render: waiting for another process to let go of the print history (%s)\n",
                          history.getFullPathName().toRawUTF8());
            std::fflush (stderr);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    const auto& status = session.getPrintHistoryStatus();

    switch (status.saving)
    {
        case Saving::saved: return {};
        case Saving::refused: return "the print history belongs to a newer version of PLINKTON and is left untouched";
        case Saving::notSavedYet:
        case Saving::notSaved: return "the print history could not be saved (" + status.problem + ")";
    }

    return {};
}

// Writes a loop's report on standard output. Answers why it could not be written, or nothing when
// it was: the report is all the user gets of the loop, so a lost one fails the run.
juce::String report (const juce::File& file, const plinkton::generation::StoredPrint& print, double tempo, bool halfTime)
{
    const auto details = "print " + juce::String (print.printNumber) + ", style " + print.styleName + ", key "
                       + plinkton::keyName (print.key) + ", mode " + (print.minor ? "minor" : "major")
                       + ", tempo " + juce::String (tempo) + " BPM, half time: "
                       + (halfTime ? "yes (plays at " + juce::String (tempo * 0.5) + " BPM)" : juce::String ("no"));

    errno = 0;
    std::printf ("%s\n    %s\n", file.getFullPathName().toRawUTF8(), details.toRawUTF8());

    if (std::fflush (stdout) != 0 || std::ferror (stdout))
        return plinkton::storage::describeError (errno != 0 ? errno : EIO);

    return {};
}
} // namespace

int main (int argc, char** argv)
{
    // A write past a file-size limit then fails as on a full disk, which every write here already
    // handles (its hidden file goes, the run ends with its line and exit code 1), instead of ending
    // the process without a word in the middle of it. The plug-in leaves this to its host.
    std::signal (SIGXFSZ, SIG_IGN);

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::fputs (usageText, stdout);
        return 0;
    }

    juce::String problem;
    const auto options = parseOptions (args, problem);

    if (! options)
    {
        std::fprintf (stderr, "plinkton-render: %s\n%s", problem.toRawUTF8(), usageText);
        return 2;
    }

    // Other runs into the same folder may be making it at this moment.
    if (const auto made = plinkton::storage::createFolder (options->out); made.failed())
        return fail ("cannot make the folder " + options->out.getFullPathName() + " (" + made.getErrorMessage() + ")");

    // The folder is the user's: of what ended runs left there, only the hidden files of loop copies
    // go. The sweep looks where the folder really is, since it never follows a link itself, and the
    // copies went through the user's links to there.
    const auto sweep = [out = options->out]
    { plinkton::storage::removeStaleHiddenFiles (plinkton::whereItLives (out), plinkton::LoopRenderer::isLoopFileName); };
    plinkton::storage::FileWorker::shared().submit (sweep, {}, plinkton::storage::FileWorker::Work::droppable);

    const juce::ScopedJuceInitialiser_GUI juceRunning;
    auto processor = std::make_unique<PlinktonAudioProcessor>();
    auto& session = processor->getSession();

    if (! session.isEngineReady())
        return fail ("the loop generator is not available");

    StoppedPlayHead playHead (options->tempo);
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (renderRate, blockSize);
    processor->prepareToPlay (renderRate, blockSize);

    if (options->console)
        session.setConsole (static_cast<plinkton::Console> (*options->console));

    session.setKey (options->key.value_or (session.getSettings().key),
                       options->minor.value_or (session.getSettings().minor));

    if (options->complexity)
        session.setComplexity (*options->complexity);

    if (options->energy)
        session.setEnergy (*options->energy);

    if (options->speed)
        session.setSpeedMode (*options->speed);

    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    int result = 0;

    for (int i = 0; i < options->count && result == 0; ++i)
    {
        if (! generate (session))
        {
            result = fail ("no new loop could be made");
            break;
        }

        // A loop whose print is not saved would carry a number that the next run gives again.
        if (const auto unsaved = waitUntilSaved (session); unsaved.isNotEmpty())
        {
            result = fail (unsaved + ", so the loop is not written");
            break;
        }

        // Never over a file of other content: a name that is taken gets " (2)" and so on, as the
        // bounce copies do. The copy is checked to its last byte and synced before it gets its
        // name, so a full disk leaves no cut-off file behind.
        const auto files = session.ensureAudioExportReady();
        const auto target = files.isEmpty() ? juce::File() : plinkton::copyUnderFreeName (files.getFirst(), options->out);

        if (target == juce::File())
        {
            result = fail ("the loop could not be written to " + options->out.getFullPathName());
            break;
        }

        if (const auto lost = report (target, *session.getCurrentPrint(), session.getTempo(), session.isHalfTime());
            lost.isNotEmpty())
        {
            result = fail ("the report of the loop written to " + target.getFullPathName() + " could not be written (" + lost
                           + ")");
            break;
        }
    }

    processor->setPlayHead (nullptr);
    processor.reset();
    plinkton::storage::FileWorker::shared().end();
    return result;
}
