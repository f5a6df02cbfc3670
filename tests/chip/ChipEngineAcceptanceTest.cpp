// The chip engine as a whole: both consoles with their strips and echo, and the master chain,
// playing arranged loops that the generator wrote.
//
// Changes that are abrupt by design, and so are neither tested nor held to the click limit below:
// a strip's high-pass, low-pass or crusher switching on or off (only gain, mute and solo glide);
// a new sound on a 16-bit voice that is still sounding (the new sample starts from its beginning);
// a change of echo time (the read position jumps, the delay line's content stays); a restart of
// the media colouring at play or at a relocation (its delay lines start empty); and an 8-bit drum
// cutting the one that sounds on its source (noise, delta sample or triangle kick), as that
// console's drums did.

#include "ChipRenders.h"

#include "support/GeneratedPrints.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
constexpr double rate = 44100.0;
constexpr double bpm = 120.0;

bool sameBytes (const Stereo& a, const Stereo& b)
{
    return a.size() == b.size()
        && std::memcmp (a.left.data(), b.left.data(), a.size() * sizeof (float)) == 0
        && std::memcmp (a.right.data(), b.right.data(), a.size() * sizeof (float)) == 0;
}

const std::vector<GeneratedPrint>& prints()
{
    const auto& generated = generatedPrints();
    EXPECT_EQ (generated.size(), 6u) << "one loop per corpus style";
    return generated;
}

// Settings that take every stage of the chain: other sounds than the first, the echo well up, a
// filtered and a crushed channel, an octave shift, and a medium. `variant` picks among a few.
ChipSetup busySetup (Console console, size_t variant)
{
    ChipSetup setup;
    setup.console = console;
    setup.soundSlots = { static_cast<int> (2 + variant) % 10, static_cast<int> (5 + variant) % 10,
                         static_cast<int> (3 * variant + 1) % 10, static_cast<int> (variant + 4) % 10 };
    setup.echo = 0.6f;
    setup.mixes[0].gain = 0.9f;
    setup.mixes[1].lowPass = 0.75f;
    setup.mixes[2].octave = variant % 2 == 0 ? -1 : 1;
    setup.mixes[2].highPass = 0.2f;
    setup.mixes[3].crush = 0.15f;
    setup.mixes[3].gain = 0.7f;
    setup.masterFilter = static_cast<float> (variant % 10) / 9.0f;
    setup.masterGain = 0.8f;
    return setup;
}

int64_t sampleOfTick (int tick) { return static_cast<int64_t> (tick / 960.0 * 60.0 / bpm * rate); }

int64_t loopSamples (const ChipArrangement& arrangement)
{
    return static_cast<int64_t> (arrangement.bars * 4 * 60.0 / bpm * rate);
}
} // namespace

//==============================================================================
// The same loop and settings always give the same bytes: on another thread, in another engine.
TEST (ChipEngineAcceptance, ExportRendersAreTheSameEveryTime)
{
    for (size_t i = 0; i < prints().size(); ++i)
    {
        const ChipArrangement arrangement = arrangeWithDrums (prints()[i]);

        for (const Console console : { Console::eightBit, Console::sixteenBit })
        {
            // The last medium has random events and wandering filters.
            ChipSetup setup = busySetup (console, i);
            setup.masterFilter = 1.0f;

            const Stereo first = renderLoopAsExport (arrangement, setup, rate, bpm);
            Stereo again;
            std::thread ([&] { again = renderLoopAsExport (arrangement, setup, rate, bpm); }).join();

            EXPECT_EQ (first.size(), static_cast<size_t> (loopSamples (arrangement)));
            EXPECT_TRUE (sameBytes (first, again)) << "print " << i << ", console " << static_cast<int> (console);
        }
    }
}

//==============================================================================
// One event stream played in blocks of 1, 17, 512 and 4096 samples gives the same engine and
// master output to the bit, with the settings changing at block starts that all four share, and
// also when the calling thread flushes denormals (as a host's audio thread may and an export
// thread does not).
TEST (ChipEngineAcceptance, BlockPartitionChangesNoOutputBit)
{
    ASSERT_GE (prints().size(), 2u);
    constexpr int64_t common = 17 * 4096; // a block start of every partition

    for (const Console console : { Console::eightBit, Console::sixteenBit })
    {
        const auto& generated = prints()[console == Console::eightBit ? 0 : 2];
        const ChipArrangement arrangement = arrangeWithDrums (generated);
        const int64_t total = 2 * loopSamples (arrangement);
        const auto events = sequenceArrangement (arrangement, rate, bpm, total);

        // The stream holds notes of one role that start together, whose order decides which voice
        // each one takes.
        const auto together = std::adjacent_find (events.begin(), events.end(), [] (const TimedEvent& a, const TimedEvent& b)
        {
            return a.sample == b.sample && a.event.noteOn && b.event.noteOn && a.event.role == b.event.role;
        });
        ASSERT_NE (together, events.end());

        // Every kind of setting changes at some common block start.
        std::vector<SetupChange> changes { { 0, busySetup (console, 1) } };
        const std::function<void (ChipSetup&)> edits[] = {
            [] (ChipSetup& s) { s.mixes[0].mute = true; },
            [] (ChipSetup& s) { s.mixes[1].solo = true; s.mixes[3].solo = true; },
            [] (ChipSetup& s) { s.mixes[1].gain = 0.2f; s.mixes[0].mute = false; },
            [] (ChipSetup& s) { s.mixes[1].solo = s.mixes[3].solo = false; s.mixes[2].octave = 0; },
            [] (ChipSetup& s) { s.soundSlots = { 7, 1, 8, 2 }; },
            [] (ChipSetup& s) { s.masterFilter = 6.0f / 9.0f; s.masterGain = 0.6f; },
            [] (ChipSetup& s) { s.echo = 0.1f; s.mixes[0].crush = 0.4f; s.mixes[1].highPass = 0.3f; },
            [] (ChipSetup& s) { s.masterFilter = 0.0f; s.mixes[2].lowPass = 0.4f; },
            [] (ChipSetup& s) { s.echo = 0.9f; s.masterGain = 0.9f; },
        };

        for (size_t k = 0; k < std::size (edits) && common * static_cast<int64_t> (k + 1) < total; ++k)
        {
            SetupChange change { common * static_cast<int64_t> (k + 1), changes.back().setup };
            edits[k] (change.setup);
            changes.push_back (change);
        }

        ASSERT_EQ (changes.size(), std::size (edits) + 1);

        const EngineAndMaster reference = renderEventStream (events, changes, rate, bpm, total, 4096);
        ASSERT_EQ (reference.master.size(), static_cast<size_t> (total));

        for (const int blockSize : { 1, 17, 512 })
        {
            const EngineAndMaster other = renderEventStream (events, changes, rate, bpm, total, blockSize);
            EXPECT_TRUE (sameBytes (other.engine, reference.engine)) << "engine, blocks of " << blockSize;
            EXPECT_TRUE (sameBytes (other.master, reference.master)) << "master, blocks of " << blockSize;
        }

        const juce::ScopedNoDenormals flushing;
        const EngineAndMaster flushed = renderEventStream (events, changes, rate, bpm, total, 512);
        EXPECT_TRUE (sameBytes (flushed.engine, reference.engine)) << "engine, denormals flushed by the caller";
        EXPECT_TRUE (sameBytes (flushed.master, reference.master)) << "master, denormals flushed by the caller";
    }
}

//==============================================================================
// The exported loop (the second pass, its first 5 ms faded in from what follows it), played in a
// loop, joins itself without a step larger than the loop's own largest, with the master filter off
// (a medium would add its own random events).
TEST (ChipEngineAcceptance, ExportedLoopJoinsItselfWithoutAStep)
{
    struct Take
    {
        double rate, bpm;
    };

    // 97 BPM at 48 kHz makes a loop of a fractional number of samples, cut short at the border.
    for (const Take take : { Take { 44100.0, 120.0 }, Take { 48000.0, 97.0 } })
    {
        for (size_t i = 0; i < prints().size(); ++i)
        {
            const ChipArrangement arrangement = arrangeWithDrums (prints()[i]);

            for (const Console console : { Console::eightBit, Console::sixteenBit })
            {
                ChipSetup setup = busySetup (console, i);
                setup.masterFilter = 0.0f;
                const Stereo loop = renderLoopAsExport (arrangement, setup, take.rate, take.bpm);
                ASSERT_GT (loop.size(), 1u);

                float largest = 0.0f, join = 0.0f;

                for (const auto* side : { &loop.left, &loop.right })
                {
                    for (size_t k = 1; k < side->size(); ++k)
                        largest = std::max (largest, std::abs ((*side)[k] - (*side)[k - 1]));

                    join = std::max (join, std::abs (side->front() - side->back()));
                }

                EXPECT_GT (largest, 0.0f);
                EXPECT_LE (join, largest) << "print " << i << ", console " << static_cast<int> (console)
                                          << " at " << take.bpm << " BPM";
            }
        }
    }
}

//==============================================================================
// Clicks. A change is heard as a click when it puts more energy above 8 kHz into the 5 ms around
// it than the music has there anyway. The render that changes is compared, window by window, with
// the two steady states: one render that keeps the old state throughout and one that has the new
// state throughout; it may exceed the louder of the two by 6 dB at most.
namespace
{
constexpr double clickLimitDb = 6.0;

// Block starts 40 ms after notes of `lane` begin, so that the lane sounds when something changes:
// from half a second on, at least `spacing` seconds apart, at most `count`.
std::vector<int64_t> instantsAfterNotes (const ChipArrangement& arrangement, int lane, int count, double spacing)
{
    std::vector<int64_t> instants;

    for (const auto& note : arrangement.lanes[static_cast<size_t> (lane)])
    {
        const int64_t start = sampleOfTick (note.start);

        if (start < static_cast<int64_t> (0.5 * rate)
            || (! instants.empty() && start < instants.back() + static_cast<int64_t> (spacing * rate)))
            continue;

        instants.push_back ((start + static_cast<int64_t> (0.04 * rate) + 511) / 512 * 512);

        if (static_cast<int> (instants.size()) == count)
            break;
    }

    return instants;
}

int64_t seconds (double s) { return static_cast<int64_t> (s * rate); }

// What to listen to around each change, in seconds from it, and how far before and after each
// window the changing render's own surroundings count as steady state too (0: not at all).
struct Span
{
    double from, to;
    double spread = 0.0;
};

// Plays the arrangement switching from `before` to `after` and back at each of the instants, and
// both steady states; answers the worst excess in the spans around the instants.
double clickExcessDb (const ChipArrangement& arrangement, const ChipSetup& before, const ChipSetup& after,
                      const std::vector<int64_t>& instants, const std::vector<Span>& spans)
{
    const int64_t total = instants.back() + seconds (spans.back().to + 0.1);
    const auto toggling = [&] (int64_t blockStart)
    {
        const auto passed = std::count_if (instants.begin(), instants.end(), [=] (int64_t t) { return t <= blockStart; });
        return passed % 2 == 1 ? after : before;
    };

    const HighBandEnergy changing (playAsProcessor (arrangement, rate, bpm, total, toggling), rate);
    const HighBandEnergy old (playAsProcessor (arrangement, rate, bpm, total, [&] (int64_t) { return before; }), rate);
    const HighBandEnergy fresh (playAsProcessor (arrangement, rate, bpm, total, [&] (int64_t) { return after; }), rate);
    double worst = -1000.0;

    for (const int64_t t : instants)
        for (const Span& span : spans)
            worst = std::max (worst, worstExcessDb (changing, old, fresh, t + seconds (span.from), t + seconds (span.to),
                                                    seconds (span.spread)));

    return worst;
}

ChipSetup plainSetup (Console console)
{
    ChipSetup setup;
    setup.console = console;
    setup.soundSlots = console == Console::eightBit ? std::array<int, 4> { 1, 3, 0, 2 } : std::array<int, 4> { 5, 2, 1, 4 };
    setup.echo = 0.35f;
    return setup;
}
} // namespace

// Mute, solo and gain jumps on every channel, master gain jumps, console switches (the old engine
// rings out) and media fades, all switched on and off while the loop plays.
TEST (ChipEngineAcceptance, SettingChangesDoNotClick)
{
    ASSERT_GE (prints().size(), 4u);

    struct Change
    {
        std::string name;
        int lane; // the lane that should sound when it happens
        std::vector<Span> spans;
        std::function<void (ChipSetup& before, ChipSetup& after)> make;
    };

    // A gain glides with a 5 ms time constant. A medium fades for half a second, its start and its
    // end being what may click; on the way it is neither medium (all its fields glide at one pace,
    // so that a fade from a clean medium into a driven one is brighter for a while than either),
    // so there the fade's own sound 10 ms before and after counts as steady state as well.
    const std::vector<Span> glide { { -0.005, 0.03 } };
    const std::vector<Span> fade { { -0.005, 0.015, 0.01 }, { 0.495, 0.52, 0.01 } };
    std::vector<Change> changes;

    for (int c = 0; c < 4; ++c)
    {
        const auto channel = static_cast<size_t> (c);
        changes.push_back ({ "mute " + std::to_string (c), c, glide, [=] (ChipSetup&, ChipSetup& a) { a.mixes[channel].mute = true; } });
        changes.push_back ({ "solo " + std::to_string (c), c, glide, [=] (ChipSetup&, ChipSetup& a) { a.mixes[channel].solo = true; } });
        changes.push_back ({ "gain " + std::to_string (c), c, glide, [=] (ChipSetup& b, ChipSetup& a)
        {
            b.mixes[channel].gain = 1.0f;
            a.mixes[channel].gain = 0.1f;
        } });
    }

    changes.push_back ({ "master gain", 0, glide, [] (ChipSetup&, ChipSetup& a) { a.masterGain = 0.3f; } });
    changes.push_back ({ "console", 0, glide, [] (ChipSetup& b, ChipSetup& a)
    {
        a = plainSetup (b.console == Console::eightBit ? Console::sixteenBit : Console::eightBit);
    } });

    // Into and out of a medium, and between media of the same and of other filter orders.
    for (const auto& [from, to] : { std::pair { 0, 9 }, std::pair { 2, 3 }, std::pair { 5, 6 }, std::pair { 1, 8 } })
        changes.push_back ({ "medium " + std::to_string (from) + " and " + std::to_string (to), 0, fade,
                             [from, to] (ChipSetup& b, ChipSetup& a)
                             {
                                 b.masterFilter = static_cast<float> (from) / 9.0f;
                                 a.masterFilter = static_cast<float> (to) / 9.0f;
                             } });

    for (const Console console : { Console::eightBit, Console::sixteenBit })
    {
        const ChipArrangement arrangement = arrangeWithDrums (prints()[console == Console::eightBit ? 1 : 3]);

        for (const auto& change : changes)
        {
            ChipSetup before = plainSetup (console), after = before;
            change.make (before, after);
            const auto instants = instantsAfterNotes (arrangement, change.lane, 4, 1.2);
            ASSERT_GE (instants.size(), 2u) << change.name;

            const double excess = clickExcessDb (arrangement, before, after, instants, change.spans);
            EXPECT_LE (excess, clickLimitDb) << change.name << " on console " << static_cast<int> (console);
        }
    }
}

// A note that cuts the one sounding on its voice (a lead or bass note over the previous one still
// releasing, a third harmony note, a drum over the same drum) against the two steady states: the
// loop without the new note, and the loop without the note it cuts.
TEST (ChipEngineAcceptance, VoiceStealsDoNotClick)
{
    ASSERT_GE (prints().size(), 6u);

    // The drums of one kind share a voice: kicks, snares, and every hi-hat.
    const auto drumKind = [] (int pitch) { return pitch == 36 || pitch == 38 ? pitch : 0; };

    for (const Console console : { Console::eightBit, Console::sixteenBit })
    {
        const ChipArrangement arrangement = arrangeWithDrums (prints()[console == Console::eightBit ? 4 : 5]);
        const ChipSetup setup = plainSetup (console);
        int steals = 0;

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& notes = arrangement.lanes[static_cast<size_t> (lane)];
            int found = 0;

            for (size_t n = 1; n < notes.size() && found < 3; ++n)
            {
                // The latest earlier note of the same kind, still sounding or at most 150 ms into
                // its release.
                size_t m = n;

                for (size_t k = n; k-- > 0;)
                    if (notes[k].start < notes[n].start && (lane != 3 || drumKind (notes[k].pitch) == drumKind (notes[n].pitch)))
                    {
                        m = k;
                        break;
                    }

                const int64_t t = sampleOfTick (notes[n].start);

                if (m == n || t < seconds (0.5) || t > sampleOfTick (notes[m].start + notes[m].length) + seconds (0.15))
                    continue;

                ++found;
                const auto without = [&] (size_t index)
                {
                    ChipArrangement a = arrangement;
                    auto& edited = a.lanes[static_cast<size_t> (lane)];
                    edited.erase (edited.begin() + static_cast<std::ptrdiff_t> (index));
                    return a;
                };

                const int64_t total = t + seconds (0.1);
                const auto steady = [&] (int64_t) { return setup; };
                const HighBandEnergy cutting (playAsProcessor (arrangement, rate, bpm, total, steady), rate);
                const HighBandEnergy withoutNew (playAsProcessor (without (n), rate, bpm, total, steady), rate);
                const HighBandEnergy withoutOld (playAsProcessor (without (m), rate, bpm, total, steady), rate);
                const double excess = worstExcessDb (cutting, withoutNew, withoutOld, t - seconds (0.005), t + seconds (0.03));
                EXPECT_LE (excess, clickLimitDb) << "console " << static_cast<int> (console) << ", lane " << lane << ", note " << n;
            }

            steals += found;
        }

        EXPECT_GE (steals, 6) << "console " << static_cast<int> (console);
    }
}

// The loop's end running into its start sounds as the music would if it simply went on: against
// the same loop written out twice and played straight through, the wrap adds nothing in the high
// band.
TEST (ChipEngineAcceptance, LoopWrapsDoNotClick)
{
    for (size_t i = 0; i < prints().size(); ++i)
    {
        const ChipArrangement arrangement = arrangeWithDrums (prints()[i]);
        const int64_t loop = loopSamples (arrangement);

        ChipArrangement twice = arrangement;
        twice.bars = 2 * arrangement.bars;

        for (size_t lane = 0; lane < 4; ++lane)
            for (auto note : arrangement.lanes[lane])
            {
                note.start += arrangement.bars * generation::ticksPerBar;
                twice.lanes[lane].push_back (note);
            }

        for (const Console console : { Console::eightBit, Console::sixteenBit })
        {
            const ChipSetup setup = busySetup (console, i);
            const auto steady = [&] (int64_t) { return setup; };
            const HighBandEnergy wrapping (playAsProcessor (arrangement, rate, bpm, loop + seconds (0.1), steady), rate);
            const HighBandEnergy straight (playAsProcessor (twice, rate, bpm, loop + seconds (0.1), steady), rate);
            const double excess = worstExcessDb (wrapping, straight, straight, loop - seconds (0.005), loop + seconds (0.03));
            EXPECT_LE (excess, clickLimitDb) << "print " << i << ", console " << static_cast<int> (console);
        }
    }
}
