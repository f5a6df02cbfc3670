// Where the whole 16-bit mix falls silent for a moment, and why: the music resting in every lane,
// or a note sounding in the arrangement whose voice the engine has silenced.

#include "LoopDraws.h"
#include "LoopMeasures.h"

#include "chip/sequence/ChipArranger.h"
#include "chip/sixteenbit/SnesChip.h"
#include "chip/sixteenbit/SnesSampleBank.h"
#include "chip/SoundSet.h"
#include "generation/GenerationResult.h"
#include "generation/Rng.h"
#include "plugin/GenerationService.h"
#include "support/LoopPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace plinkton;

namespace
{
constexpr double rate = 44100.0;
constexpr int hop = 64;

// The voices each lane plays on: the lead, the harmony's two, the bass.
std::vector<int> voicesOfLane (int lane)
{
    return lane == 0 ? std::vector<int> { 1 } : (lane == 1 ? std::vector<int> { 2, 3 } : std::vector<int> { 4 });
}

struct VoiceState
{
    bool active = false;
    int note = -1;
};

// An arrangement played twice through a 16-bit engine with the plug-in's default echo, each voice's
// state taken down every 64 samples; the second pass is kept.
struct Played
{
    juce::AudioBuffer<float> audio;
    std::vector<std::array<VoiceState, 8>> states; // per hop of the second pass, at its end
};

Played play (const ChipArrangement& arrangement, const std::array<int, 3>& sounds, double bpm)
{
    SnesChip chip;
    chip.prepare (rate);
    chip.setEcho (0.35f, bpm);

    for (const Role role : { Role::lead, Role::harmony, Role::bass })
        chip.setEngineSound (role, sounds[static_cast<size_t> (roleIndex (role))]);

    test::LoopPlayer player (chip, arrangement, rate, bpm);
    const int64_t loop = player.loopSamples();
    Played played;
    played.audio.setSize (2, static_cast<int> (loop));
    std::vector<float> left (hop), right (hop);

    for (int64_t pos = 0; pos < 2 * loop;)
    {
        // Blocks end on the loop's end, so that the second pass starts on a hop.
        const int n = static_cast<int> (std::min<int64_t> (hop, pos < loop ? loop - pos : 2 * loop - pos));
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        player.render (left.data(), right.data(), n);
        pos += n;

        if (pos <= loop)
            continue;

        pos -= n;

        played.audio.copyFrom (0, static_cast<int> (pos - loop), left.data(), n);
        played.audio.copyFrom (1, static_cast<int> (pos - loop), right.data(), n);
        std::array<VoiceState, 8> state {};

        for (int v = 0; v < 8; ++v)
            state[static_cast<size_t> (v)] = { chip.getVoice (v).active, chip.getVoice (v).note };

        played.states.push_back (state);
        pos += n;
    }

    return played;
}

// Why an arranged note that sounds at a drop is not heard.
enum class Cause
{
    voiceSounds,   // its voice still sounds (a decaying note, quiet among the rest)
    endsByItself,  // its instrument ends by itself: a plucked envelope (sustain 0) or a sample without loop
    beyondVoices,  // a third harmony note at once: the harmony has two voices
    engine         // its voice was silenced while its instrument would still sound
};

Cause causeOf (const Played& played, int64_t sample, const ChipArrangement& arrangement, int lane, const generation::Note& note,
               int instrument, double tick)
{
    const auto last = static_cast<int64_t> (played.states.size()) - 1;
    const auto& state = played.states[static_cast<size_t> (std::min<int64_t> (sample / hop, last))];

    for (const int v : voicesOfLane (lane))
        if (state[static_cast<size_t> (v)].active && state[static_cast<size_t> (v)].note == note.pitch)
            return Cause::voiceSounds;

    const auto envelope = SnesChip::envelopeFor (static_cast<SnesInstrument> (instrument));

    if (envelope.sustainLevel <= 0.0f || ! SnesSampleBank::shared().entries[static_cast<size_t> (instrument)].loops)
        return Cause::endsByItself;

    if (lane == 1)
    {
        int harmonyNotes = 0;

        for (const auto& other : arrangement.lanes[1])
            harmonyNotes += other.start <= tick && tick < other.start + other.length ? 1 : 0;

        if (harmonyNotes > 2)
            return Cause::beyondVoices;
    }

    return Cause::engine;
}
} // namespace

// A harmony note that comes while one voice holds a note and the other only releases a note that
// has ended takes the releasing voice; the held note sounds on. (Taking the voice with the older
// note, as the engine did, silenced the held note for the rest of its length.)
TEST (SnesDropout, ANewHarmonyNoteTakesTheReleasingVoice)
{
    SnesChip chip;
    chip.prepare (rate);
    chip.setEngineSound (Role::harmony, 0); // STRINGS, which sustain
    std::vector<float> left (2048), right (2048);

    chip.noteOn (Role::harmony, 56, 100); // voice 2, its double on voice 3
    chip.render (left.data(), right.data(), 2048);
    chip.noteOn (Role::harmony, 52, 100); // takes the double's voice 3
    chip.render (left.data(), right.data(), 2048);
    chip.noteOff (Role::harmony, 52);     // voice 3 releases
    chip.render (left.data(), right.data(), 256);
    ASSERT_TRUE (chip.getVoice (3).active);

    chip.noteOn (Role::harmony, 59, 100);
    EXPECT_EQ (chip.getVoice (2).note, 56);
    EXPECT_TRUE (chip.getVoice (2).active);
    EXPECT_EQ (chip.getVoice (3).note, 59);
}

// The same as music: a sustained harmony note under a short one that comes just after another was
// released, nothing else playing. While the long note sounds in the arrangement the mix never drops
// out (with the old choice the long note lost its voice to the short one and the mix fell silent
// from the short note's end, 1.0 s, to the long one's, 2.0 s).
TEST (SnesDropout, ASustainedNoteOutlastsTheNotesAroundIt)
{
    ChipArrangement arrangement;
    arrangement.bars = 2;
    arrangement.lanes[1] = { { 0, 3840, 56, 100 }, { 240, 720, 52, 100 }, { 1200, 720, 59, 100 } };
    const auto played = play (arrangement, { 0, 0, 0 }, 120.0);

    // The long note sounds from 0 to tick 3840, 2.0 s at 120 BPM; the second bar rests.
    for (const auto& drop : loopcheck::findDrops (played.audio, rate))
        EXPECT_GE (drop.start, 88200) << "a drop at " << static_cast<double> (drop.start) / rate << " s";

    const auto& state = played.states[static_cast<size_t> (66150 / hop)]; // 1.5 s
    EXPECT_TRUE ((state[2].active && state[2].note == 56) || (state[3].active && state[3].note == 56));

    // Alone after the short notes (1.4 to 1.9 s) it is about as loud as with them (0.2 to 0.45 s).
    const auto levelDb = [&played] (double from, double to)
    {
        const auto a = static_cast<int> (from * rate), n = static_cast<int> ((to - from) * rate);
        return 20.0 * std::log10 (played.audio.getRMSLevel (0, a, n) + 1e-9);
    };

    std::printf ("    alone %.1f dB, with the others %.1f dB\n", levelDb (1.4, 1.9), levelDb (0.2, 0.45));
    EXPECT_GT (levelDb (1.4, 1.9), levelDb (0.2, 0.45) - 10.0);
}

// Generated loops on the 16-bit console as the plug-in renders them by default (no drums, a 120 BPM
// host at half time, echo 0.35), with sounds drawn per loop: every whole-mix drop (20 dB for 5 ms or
// more) is the music. At each drop every lane rests, or each arranged note that sounds there has its
// voice still sounding (a decaying note under the drop), or plays an instrument that ends by itself
// (a plucked envelope, a sample without loop), or is a third harmony note at once (the harmony has
// two voices). None has a voice that the engine silenced while its instrument would still sound.
TEST (SnesDropout, WholeMixDropsAreTheMusic)
{
    const auto generator = loopcheck::openShippedGenerator();
    ASSERT_NE (generator, nullptr);
    const auto& corpus = generator->corpus;

    generation::Rng rng (20);
    const char* const names[] = { "every lane rests", "a voice still sounds", "an instrument that ends by itself",
                                  "a third harmony note", "a voice the engine silenced" };
    std::map<int, int> drops;
    int loops = 0, loopsWithDrops = 0;

    for (int i = 0; i < 36; ++i)
    {
        generation::GenerationRequest request;
        request.styleIndex = i % 3 == 0 ? 2 : static_cast<int32_t> (rng.below (corpus.styles.size())); // Boss often
        request.key = static_cast<int32_t> (rng.below (12));
        request.minor = rng.coin();
        request.complexity = 0.5f;
        request.energy = 0.5f;
        request.seed = rng.next();
        const auto result = generator->engine->generate (request, nullptr, nullptr);

        if (! result.ok)
            continue;

        const auto print = GenerationService::printOf (corpus, request, request.seed, result);
        const auto arrangement = ChipArranger::arrange (print, false, request.styleIndex);
        std::array<int, 3> sounds {};

        for (int role = 0; role < 3; ++role)
            sounds[static_cast<size_t> (role)] = detail::liteSounds[1][role][rng.below (10)];

        const double bpm = 60.0;
        const auto played = play (arrangement, sounds, bpm);
        const auto found = loopcheck::findDrops (played.audio, rate);
        ++loops;
        loopsWithDrops += found.empty() ? 0 : 1;

        for (const auto& drop : found)
        {
            const int64_t at = drop.start + drop.length / 2;
            const double tick = static_cast<double> (at) / rate * bpm / 60.0 * 960.0;
            int worst = 0; // every lane rests

            for (int lane = 0; lane < 3; ++lane)
                for (const auto& note : arrangement.lanes[static_cast<size_t> (lane)])
                    if (note.start <= tick && tick < note.start + note.length)
                    {
                        const int instrument = 16 * lane + sounds[static_cast<size_t> (lane)];
                        const auto cause = causeOf (played, at, arrangement, lane, note, instrument, tick);
                        worst = std::max (worst, 1 + static_cast<int> (cause));
                        EXPECT_NE (cause, Cause::engine) << "loop " << i << ", lane " << lane << ", note " << note.pitch
                                                         << " at " << note.start << ", drop at " << at / rate << " s";
                    }

            ++drops[worst];
        }
    }

    std::printf ("    %d loops, %d with drops:", loops, loopsWithDrops);

    for (const auto& [cause, count] : drops)
        std::printf (" %d where %s;", count, names[cause]);

    std::printf ("\n");
    EXPECT_GT (loopsWithDrops, 0); // the music does rest
}
