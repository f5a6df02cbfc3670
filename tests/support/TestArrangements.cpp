/*
 * Builds repeatable test arrangements from a seed: a SplitMix64 stream drives one of three pattern
 * writers that fill lanes 0 to 3 bar by bar, and then each non-empty lane gets a few broken notes,
 * is sorted and is sometimes shuffled. All draws come from the one stream in a fixed order, so
 * moving any call changes every later note.
 */
#include "support/TestArrangements.h"

#include "support/GeneratedPrints.h"

#include <algorithm>
#include <limits>

namespace plinkton::test
{
namespace
{
    using generation::Note;

    // Ticks at 960 per quarter: a sixteenth is a quarter of that and a bar four quarters.
    constexpr int32_t tick16 = 240, tick8 = 480, tickQ = 960, tickBar = 3840;

    // SplitMix64: the test generator's own stream, independent of every engine's generator.
    class Stream
    {
    public:
        explicit Stream (uint64_t seed) : state (seed) {}

        uint64_t next()
        {
            uint64_t z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }

        // Uniform in lo..hi (inclusive).
        int32_t range (int32_t lo, int32_t hi)
        {
            // E.g. range(-7, 7) takes next() modulo 15 and shifts it down by 7.
            return lo + static_cast<int32_t> (next() % static_cast<uint64_t> (hi - lo + 1));
        }

        bool chance (int percent) { return range (0, 99) < percent; }

    private:
        uint64_t state;
    };

    Note note (int32_t start, int32_t length, int pitch, int velocity)
    {
        // Pitch is clamped into 0..127 and velocity into 1..127, so every note made here is valid;
        // only oddNote's later field writes make invalid ones.
        return { start, length, static_cast<uint8_t> (std::clamp (pitch, 0, 127)), static_cast<uint8_t> (std::clamp (velocity, 1, 127)) };
    }

    // A lead melody walking around a centre pitch.
    struct Walker
    {
        int pitch = 72;

        int step (Stream& s)
        {
            // The lead moves at most 7 semitones per note and stays within 60..88.
            pitch = std::clamp (pitch + s.range (-7, 7), 60, 88);
            return pitch;
        }
    };

    int velocity (Stream& s, int base)
    {
        // About one note in seven is accented at 105..127; the others are base ± 12, e.g. 78..102
        // for base 90.
        return s.chance (15) ? s.range (105, 127) : base + s.range (-12, 12);
    }

    void sparse (Stream& s, ChipArrangement& a, int32_t bars)
    {
        Walker lead;

        for (int32_t bar = 0; bar < bars; ++bar)
        {
            const int32_t at = bar * tickBar;

            for (int k = s.range (0, 3); k > 0; --k)
                a.lanes[0].push_back (note (at + s.range (0, 7) * tick8, s.range (1, 4) * tick16, lead.step (s), velocity (s, 90)));

            // In 60% of bars a chord of 1 to 3 voices, 4 semitones apart from 55, starts on beat 1
            // or 3, each voice nudged up to 12 ticks.
            if (s.chance (60))
                for (int chord = s.range (1, 3), i = 0; i < chord; ++i)
                    a.lanes[1].push_back (note (at + s.range (0, 1) * 2 * tickQ + s.range (0, 12), 2 * tickQ, 55 + 4 * i, velocity (s, 70)));

            for (int k = s.range (0, 2); k > 0; --k)
                a.lanes[2].push_back (note (at + s.range (0, 7) * tick8, s.range (1, 4) * tick16, s.range (33, 50), velocity (s, 95)));

            for (int k = s.range (0, 4); k > 0; --k)
                a.lanes[3].push_back (note (at + s.range (0, 15) * tick16, tick16 / 2, s.range (35, 46), velocity (s, 100)));
        }
    }

    void denseSixteenths (Stream& s, ChipArrangement& a, int32_t bars)
    {
        Walker lead;

        for (int32_t bar = 0; bar < bars; ++bar)
        {
            const int32_t at = bar * tickBar;

            for (int i = 0; i < 16; ++i)
            {
                // A lead note starts 180 to 240 ticks long, and one in ten is pushed late by up to
                // 40 ticks, so neighbours can overlap.
                if (s.chance (92))
                    a.lanes[0].push_back (note (at + i * tick16 + (s.chance (10) ? s.range (1, 40) : 0), tick16 - s.range (0, 60), lead.step (s),
                                                velocity (s, i % 4 == 0 ? 100 : 85)));

                // Pitch 42 on every sixteenth, plus a hit on each quarter: 36 on beats 1 and 3, 38
                // on beats 2 and 4.
                a.lanes[3].push_back (note (at + i * tick16, 60, 42, velocity (s, 80)));

                if (i % 4 == 0)
                    a.lanes[3].push_back (note (at + i * tick16 + s.range (0, 20), 120, i % 8 == 0 ? 36 : 38, velocity (s, 110)));
            }

            for (int i = 0; i < 8; ++i)
                a.lanes[2].push_back (note (at + i * tick8, tick8 - 40, 40 + s.range (0, 7), velocity (s, 100)));

            for (int half = 0; half < 2; ++half)
                for (int voice = 0; voice < 3; ++voice)
                    a.lanes[1].push_back (note (at + half * 2 * tickQ + voice * s.range (0, 12), 2 * tickQ, 57 + voice * 4, velocity (s, 75)));
        }
    }

    void longHeld (Stream& s, ChipArrangement& a, int32_t bars)
    {
        Walker lead;
        const int32_t loop = bars * tickBar;

        // Lead notes follow each other by 1 to 12 quarters but last 1 to 10 quarters plus up to
        // 100 ticks, giving both overlaps and long rests.
        for (int32_t at = s.range (0, 3) * tickQ; at < loop; at += s.range (1, 12) * tickQ)
            a.lanes[0].push_back (note (at, s.range (1, 10) * tickQ + s.range (0, 100), lead.step (s), velocity (s, 90)));

        for (int32_t at = 0; at < loop; at += s.range (2, 8) * tickQ)
            a.lanes[2].push_back (note (at, s.range (2, 9) * tickQ, s.range (33, 50), velocity (s, 90)));

        for (int32_t at = 0; at < loop; at += tickBar)
            a.lanes[1].push_back (note (at, tickBar + s.range (-tickQ, tickQ), 60, velocity (s, 70)));
    }

    // A note that the planner must skip or clip.
    Note oddNote (Stream& s, int32_t loop)
    {
        // max keeps the start range valid for a zero-length loop; the switch then breaks one
        // field.
        Note n = note (s.range (0, std::max (0, loop - 1)), s.range (1, 4) * tick16, s.range (40, 90), s.range (60, 120));

        switch (s.range (0, 8))
        {
            case 0: n.velocity = 0; break;
            case 1: n.velocity = static_cast<uint8_t> (s.range (128, 255)); break;
            case 2: n.length = -s.range (0, 1000); break;
            case 3: n.start = -s.range (1, 5000); break;
            case 4: n.start = loop + s.range (0, 2) * tick16; break;
            case 5: n.pitch = static_cast<uint8_t> (s.range (128, 255)); break;
            case 6: n.length = std::numeric_limits<int32_t>::max() - s.range (0, 100); break; // its end overflows int32
            case 7: n.start = std::max (0, loop - s.range (1, tickQ)); n.length = s.range (2, 8) * tickQ; break; // crosses the loop end
            default: n.length = 0; break;
        }

        return n;
    }
} // namespace

ChipArrangement seededArrangement (uint64_t seed, ArrangementShape shape, int32_t bars)
{
    // The seed is mixed with a fixed constant first, so this stream does not start like the one
    // the one-argument overload builds from the same seed.
    Stream s (seed ^ 0x5EEDA77A96E3E47Bull);
    ChipArrangement a;
    a.bars = bars;
    // At most 64 bars are filled; 0 or negative bars leave every lane empty and so get no broken
    // notes either, while a.bars keeps the count asked for.
    const int32_t filled = std::clamp (bars, 0, 64);

    switch (shape)
    {
        case ArrangementShape::sparse: sparse (s, a, filled); break;
        case ArrangementShape::denseSixteenths: denseSixteenths (s, a, filled); break;
        case ArrangementShape::longHeld: longHeld (s, a, filled); break;
        case ArrangementShape::emptyLead:
            // The reduced shapes draw exactly as their full shape before clearing lanes, so
            // emptyLead keeps the harmony, bass and drums of sparse for the same seed and bars;
            // the broken notes differ, as cleared lanes draw none.
            sparse (s, a, filled);
            a.lanes[0].clear();
            break;
        case ArrangementShape::bassOnly:
            sparse (s, a, filled);
            a.lanes[0].clear();
            a.lanes[1].clear();
            a.lanes[3].clear();
            break;
        case ArrangementShape::drumsOnly:
            denseSixteenths (s, a, filled);
            a.lanes[0].clear();
            a.lanes[1].clear();
            a.lanes[2].clear();
            break;
    }

    const int32_t loop = filled * tickBar;

    for (auto& lane : a.lanes)
    {
        if (lane.empty())
            continue;

        for (int k = s.range (0, 3); k > 0; --k)
            lane.insert (lane.begin() + s.range (0, static_cast<int32_t> (lane.size())), oddNote (s, loop));

        std::sort (lane.begin(), lane.end(), generation::startThenPitch);

        // One lane in five gets a Fisher–Yates shuffle.
        if (s.chance (20)) // out of order: the planner sorts by itself
            for (size_t i = lane.size(); i > 1; --i)
                std::swap (lane[i - 1], lane[static_cast<size_t> (s.next() % i)]);
    }

    return a;
}

ChipArrangement seededArrangement (uint64_t seed)
{
    Stream s (seed);
    const auto shape = static_cast<ArrangementShape> (s.range (0, arrangementShapeCount - 1));
    // Half the time 1 to 8 bars, otherwise 1 to 64, so about 56% of seeds give 8 bars or fewer.
    const int32_t bars = s.chance (50) ? s.range (1, 8) : s.range (1, 64);
    return seededArrangement (s.next(), shape, bars);
}

const std::vector<ChipArrangement>& generatedArrangements()
{
    // Built on the first call, under thread-safe static initialisation, and kept for the rest of
    // the process.
    static const std::vector<ChipArrangement> arrangements = []
    {
        std::vector<ChipArrangement> result;

        for (const auto& generated : generatedPrints())
            result.push_back (arrangeWithDrums (generated));

        return result;
    }();

    return arrangements;
}
} // namespace plinkton::test
