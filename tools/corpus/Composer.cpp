#include "Composer.h"

#include "Diatonic.h"
#include "StyleRules.h"

#include "generation/Rng.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <utility>

namespace plinkton::corpus
{
using generation::Note;
using generation::Rng;

namespace
{
    constexpr int sixteenth = generation::ticksPerSixteenth;
    constexpr int barTicks = generation::ticksPerBar;
    constexpr int halfBarTicks = barTicks / 2;

    // One onset of a rhythm: position and written length in sixteenths, and its symbol.
    struct Event
    {
        int position = 0;
        int length = 1;
        char symbol = 'x';
    };

    std::vector<Event> parseRhythm (const char* text)
    {
        std::vector<Event> events;

        for (int i = 0; i < 16; ++i)
        {
            if (text[i] == '-')
                ++events.back().length;
            else if (text[i] != '.')
                events.push_back ({ i, 1, text[i] });
        }

        return events;
    }

    // The sounding length of a written length: the gate's share, but never more than a sixteenth short.
    int articulate (int sixteenths, int gate)
    {
        const int written = sixteenths * sixteenth;
        return written - std::min (written * (100 - gate) / 100, sixteenth);
    }

    template <typename T>
    const T& pickAny (Rng& rng, const std::vector<T>& list)
    {
        return list[static_cast<size_t> (rng.below (list.size()))];
    }

    // One chord (a scale degree 0..6) per half bar over the eight bars.
    struct HarmonicPlan
    {
        std::array<int, 2 * sourceBars> degrees {};

        int chordAt (int tick) const noexcept
        {
            return degrees[static_cast<size_t> (std::clamp (tick / halfBarTicks, 0, 2 * sourceBars - 1))];
        }

        // The tick where the chord after the one at `tick` begins (the loop end when none follows).
        int nextChange (int tick) const noexcept
        {
            for (int half = tick / halfBarTicks + 1; half < 2 * sourceBars; ++half)
                if (degrees[static_cast<size_t> (half)] != chordAt (tick))
                    return half * halfBarTicks;

            return sourceTicks;
        }
    };

    HarmonicPlan planHarmony (Rng& rng, const StyleRules& rules)
    {
        const juce::String opening (pickAny (rng, rules.openings));
        const juce::String half (pickAny (rng, rules.halfCadences));
        const juce::String contrast (pickAny (rng, rules.contrasts));
        const juce::String closing (pickAny (rng, rules.finalCadences));

        // A | A' (opening bar, half cadence) | B | A'' (opening bar, final cadence)
        const juce::String text = opening + opening.substring (0, 2) + half + contrast + opening.substring (0, 2) + closing;
        HarmonicPlan plan;

        for (int i = 0; i < 2 * sourceBars; ++i)
            plan.degrees[static_cast<size_t> (i)] = text[i] - '1';

        return plan;
    }

    // The lead's melodic line, walked in scale steps: chord tones on the beats, mostly steps,
    // leaps answered by a step the other way, and a pull back towards the style's home register.
    class LeadWalker
    {
    public:
        LeadWalker (const StyleRules& styleRules, const Diatonic& keyScale, Rng& generator)
            : rules (styleRules), scale (keyScale), rng (generator),
              low (keyScale.indexAtOrAbove (styleRules.leadLow)),
              high (keyScale.indexAtOrBelow (styleRules.leadHigh)),
              home (keyScale.indexAtOrBelow (styleRules.leadHome))
        {
            previous = nearestChordTone (home, 0, 1);
        }

        int next (char symbol, bool strong, int chord)
        {
            const char before = std::exchange (lastSymbol, symbol);

            if (symbol == 'p')
                return previous;

            if (symbol == 'r')
            {
                // A run mostly heads back towards home; once started it keeps its direction.
                if (before != 'r')
                {
                    const bool towardsHome = rng.below (100) < 70;
                    direction = (previous > home) == towardsHome ? -1 : 1;
                }

                if (! inRange (previous + direction))
                    direction = -direction;

                pendingStep = 0;
                return moveTo (previous + direction);
            }

            if (symbol == 'c')
                return moveTo (nextChordTone (chord));

            int candidate;

            if (pendingStep != 0)
            {
                candidate = previous + pendingStep;
                pendingStep = 0;
            }
            else
            {
                const int roll = static_cast<int> (rng.below (100));
                const int move = roll < rules.repeatChance ? 0
                               : roll < rules.repeatChance + rules.stepChance ? 1
                               : 2 + static_cast<int> (rng.below (static_cast<uint64_t> (std::max (1, rules.leapSpan - 1))));
                const int turn = static_cast<int> (rng.below (100));

                if (previous > home + 4)
                    direction = turn < 80 ? -1 : direction;
                else if (previous < home - 4)
                    direction = turn < 80 ? 1 : direction;
                else if (turn >= 65)
                    direction = -direction;

                candidate = previous + direction * move;
            }

            if (! inRange (candidate))
                candidate = previous - (candidate - previous);

            candidate = std::clamp (candidate, low, high);

            // A move that meant to leave the pitch does not snap back onto it.
            if (strong)
                candidate = nearestChordTone (candidate, chord, direction, candidate != previous ? previous : -1000);

            const int leap = candidate - previous;

            if (std::abs (leap) >= 2)
                pendingStep = leap > 0 ? -1 : 1;

            return moveTo (candidate);
        }

        // The last note of a phrase: a tone of its chord, or the tonic at the very end.
        int cadence (int chord, bool tonic)
        {
            int best = previous;
            int bestDistance = 1000;

            for (int index = low; index <= high; ++index)
            {
                const bool fits = tonic ? Diatonic::degreeOf (index) == 0 : Diatonic::isChordTone (index, chord);

                if (fits && std::abs (index - previous) < bestDistance)
                {
                    best = index;
                    bestDistance = std::abs (index - previous);
                }
            }

            pendingStep = 0;
            lastSymbol = 'x';
            return moveTo (best);
        }

        void resumeFrom (int index) noexcept
        {
            previous = index;
            pendingStep = 0;
            lastSymbol = 'x';
        }

    private:
        bool inRange (int index) const noexcept { return index >= low && index <= high; }

        int moveTo (int index) noexcept
        {
            if (index != previous)
                direction = index > previous ? 1 : -1;

            previous = index;
            return index;
        }

        int nearestChordTone (int index, int chord, int preferred, int avoid = -1000) const noexcept
        {
            for (int distance = 0; distance <= 4; ++distance)
                for (int side : { preferred, -preferred })
                {
                    const int candidate = index + side * distance;

                    if (candidate != avoid && inRange (candidate) && Diatonic::isChordTone (candidate, chord))
                        return candidate;
                }

            return index;
        }

        // The next chord tone beyond the previous note in the line's direction; turns at the edge.
        int nextChordTone (int chord)
        {
            for (int attempt = 0; attempt < 2; ++attempt)
            {
                for (int k = 1; k <= 4; ++k)
                    if (inRange (previous + direction * k) && Diatonic::isChordTone (previous + direction * k, chord))
                        return previous + direction * k;

                direction = -direction;
            }

            return previous;
        }

        const StyleRules& rules;
        const Diatonic& scale;
        Rng& rng;
        int low, high, home;
        int previous = 0;
        int direction = 1;
        int pendingStep = 0;
        char lastSymbol = 'x';
    };

    // One bar of the lead: its rhythm and the scale index of each onset.
    struct LeadBar
    {
        std::vector<Event> events;
        std::vector<int> indexes;
    };

    enum class Closing { none, half, final };

    // Walks a bar. With `model`, the onsets of the first half bar repeat the model's pitches.
    LeadBar walkBar (LeadWalker& walker, std::vector<Event> events, int bar, const HarmonicPlan& plan, Closing closing,
                     const LeadBar* model = nullptr)
    {
        LeadBar result { std::move (events), {} };

        for (size_t k = 0; k < result.events.size(); ++k)
        {
            const auto& event = result.events[k];
            const int tick = bar * barTicks + event.position * sixteenth;
            const int chord = plan.chordAt (tick);

            if (model != nullptr && k < model->indexes.size() && event.position < 8)
            {
                walker.resumeFrom (model->indexes[k]);
                result.indexes.push_back (model->indexes[k]);
            }
            else if (k + 1 == result.events.size() && closing != Closing::none)
            {
                result.indexes.push_back (walker.cadence (chord, closing == Closing::final));
            }
            else
            {
                result.indexes.push_back (walker.next (event.symbol, event.position % 4 == 0, chord));
            }
        }

        return result;
    }

    // The onset positions a source may use: the first `count` of the style's slot rank.
    std::vector<int> allowedPositions (const StyleRules& rules, int count)
    {
        std::vector<int> pool;

        for (int i = 0; i < std::min (count, 16); ++i)
            pool.push_back (juce::String (rules.slotRank).substring (i, i + 1).getHexValue32());

        return pool;
    }

    bool allows (const std::vector<int>& pool, int position)
    {
        return std::find (pool.begin(), pool.end(), position) != pool.end();
    }

    // The six lead rhythms of a source (bars 0, 1, 3, 4, 5 and 7; bars 2 and 6 repeat bar 0): each
    // starts its bar, together they use every allowed position that the bass and the chords do not
    // already start on, as far as they have room, and each holds about `perBar` onsets; further
    // onsets favour the style's first positions and those of the bass and chords (`covered`). The
    // cadence bars (the third and sixth rhythm) land in the second half.
    std::vector<std::vector<Event>> leadRhythms (Rng& rng, const StyleRules& rules, const std::vector<int>& pool, double perBar,
                                                 const std::set<int>& covered)
    {
        constexpr size_t cells = 6;
        const int poolSize = static_cast<int> (pool.size());
        std::array<std::set<int>, cells> chosen;
        std::array<int, cells> wanted {};

        for (size_t c = 0; c < cells; ++c)
        {
            const double count = perBar + rng.nextFloat();
            wanted[c] = std::clamp (static_cast<int> (count), 1, poolSize);
            chosen[c].insert (0);
        }

        // Deal the other allowed positions round the rhythms in a shuffled order.
        std::vector<int> rest;

        for (size_t i = 1; i < pool.size(); ++i)
            if (covered.count (pool[i]) == 0)
                rest.push_back (pool[i]);

        for (size_t i = rest.size(); i > 1; --i)
            std::swap (rest[i - 1], rest[static_cast<size_t> (rng.below (i))]);

        size_t cell = 0;

        for (const int position : rest)
        {
            for (size_t tries = 0; tries < cells; ++tries, cell = (cell + 1) % cells)
                if (static_cast<int> (chosen[cell].size()) < wanted[cell])
                {
                    chosen[cell].insert (position);
                    cell = (cell + 1) % cells;
                    break;
                }
        }

        // Fill up with positions favoured by their rank.
        for (size_t c = 0; c < cells; ++c)
        {
            while (static_cast<int> (chosen[c].size()) < wanted[c])
            {
                const auto weight = [&] (int r)
                {
                    const int position = pool[static_cast<size_t> (r)];
                    return chosen[c].count (position) != 0 ? 0 : (poolSize - r) * (covered.count (position) != 0 ? 3 : 1);
                };

                int total = 0;

                for (int r = 0; r < poolSize; ++r)
                    total += weight (r);

                auto pick = static_cast<int> (rng.below (static_cast<uint64_t> (std::max (1, total))));

                for (int r = 0; r < poolSize; ++r)
                {
                    if (weight (r) == 0)
                        continue;

                    pick -= weight (r);

                    if (pick < 0)
                    {
                        chosen[c].insert (pool[static_cast<size_t> (r)]);
                        break;
                    }
                }
            }
        }

        for (const size_t cadence : { size_t { 2 }, size_t { 5 } })
            if (*chosen[cadence].rbegin() < 8)
                chosen[cadence].insert (8);

        std::vector<std::vector<Event>> rhythms;

        for (const auto& positions : chosen)
        {
            std::vector<Event> events;
            const std::vector<int> ordered (positions.begin(), positions.end());

            for (size_t k = 0; k < ordered.size(); ++k)
            {
                const int next = k + 1 < ordered.size() ? ordered[k + 1] : 16;
                const int gap = k > 0 ? ordered[k] - ordered[k - 1] : 16;
                char symbol = 'x';

                if (k > 0 && gap == 1)
                    symbol = rules.fastFigure;
                else if (k > 0 && static_cast<int> (rng.below (100)) < rules.figureChance)
                    symbol = rules.figure;

                events.push_back ({ ordered[k], std::min (next - ordered[k], rules.leadLongest), symbol });
            }

            rhythms.push_back (std::move (events));
        }

        return rhythms;
    }

    std::vector<Note> composeLead (Rng& rng, const StyleRules& rules, const Diatonic& scale, const HarmonicPlan& plan,
                                   const std::vector<int>& pool, double perBar, const std::set<int>& covered)
    {
        LeadWalker walker (rules, scale, rng);
        std::array<LeadBar, sourceBars> bars;
        const auto rhythms = leadRhythms (rng, rules, pool, perBar, covered);

        bars[0] = walkBar (walker, rhythms[0], 0, plan, Closing::none);
        bars[1] = walkBar (walker, rhythms[1], 1, plan, Closing::none);
        bars[2] = bars[0];
        walker.resumeFrom (bars[2].indexes.back());
        bars[3] = walkBar (walker, rhythms[2], 3, plan, Closing::half);
        bars[4] = walkBar (walker, rhythms[3], 4, plan, Closing::none);
        bars[5] = walkBar (walker, rhythms[4], 5, plan, Closing::none);
        bars[6] = walkBar (walker, bars[0].events, 6, plan, Closing::none, &bars[0]);
        bars[7] = walkBar (walker, rhythms[5], 7, plan, Closing::final);

        std::vector<Note> lead;

        for (int bar = 0; bar < sourceBars; ++bar)
        {
            const auto& b = bars[static_cast<size_t> (bar)];

            for (size_t k = 0; k < b.events.size(); ++k)
                lead.push_back ({ bar * barTicks + b.events[k].position * sixteenth,
                                  articulate (b.events[k].length, rules.leadGate),
                                  static_cast<uint8_t> (scale.pitchOf (b.indexes[k])), 100 });
        }

        return lead;
    }

    // A line of one voice at a time: every note ends before the next begins.
    void makeMonophonic (std::vector<Note>& line)
    {
        for (size_t i = 0; i + 1 < line.size(); ++i)
            line[i].length = std::min (line[i].length, line[i + 1].start - line[i].start);
    }

    // The bass pitch (36..47) of a scale degree.
    int bassPitchOf (const Diatonic& scale, int degree)
    {
        return lowestPitch + (scale.pitchClassOf (degree) - lowestPitch % 12 + 12) % 12;
    }

    // The first of the degrees whose bass pitch lies at or below the ceiling of fifths and thirds.
    int lowEnoughBass (const Diatonic& scale, std::initializer_list<int> degrees)
    {
        for (int degree : degrees)
            if (bassPitchOf (scale, degree) <= bassToneHighest)
                return bassPitchOf (scale, degree);

        return bassPitchOf (scale, *degrees.begin());
    }

    int bassPitchFor (char symbol, const Diatonic& scale, const HarmonicPlan& plan, int tick)
    {
        const int chord = plan.chordAt (tick);

        switch (symbol)
        {
            case 'F': return lowEnoughBass (scale, { chord + 4, chord, chord + 2 });
            case 'T': return lowEnoughBass (scale, { chord + 2, chord, chord + 4 });
            case 'P': return bassPitchOf (scale, 0);
            case 'A':
            {
                // A scale step into the next chord's root, from below where there is room.
                const int next = plan.chordAt (std::min (plan.nextChange (tick), sourceTicks - 1));
                const int target = bassPitchOf (scale, next);
                const int index = scale.indexAtOrBelow (target);
                const int below = scale.pitchOf (index - 1);
                return below >= lowestPitch ? below : scale.pitchOf (index + 1);
            }
            default: return bassPitchOf (scale, chord);
        }
    }

    // A bass pattern on the allowed positions: an onset elsewhere is left out and the note before
    // it holds on through it.
    std::vector<Event> bassRhythm (const char* pattern, const std::vector<int>& pool)
    {
        std::vector<Event> kept;

        for (const auto& event : parseRhythm (pattern))
        {
            if (allows (pool, event.position) || kept.empty())
                kept.push_back (event);
            else
                kept.back().length = event.position + event.length - kept.back().position;
        }

        return kept;
    }

    // A harmony pattern on the allowed positions: a chord elsewhere moves back to the nearest
    // allowed position that is free and still ends where it ended; with none, it is left out.
    std::vector<Event> harmonyRhythm (const char* pattern, const std::vector<int>& pool)
    {
        std::vector<Event> kept;

        for (auto event : parseRhythm (pattern))
        {
            int position = event.position;
            const int floor = kept.empty() ? 0 : kept.back().position + kept.back().length;

            while (position >= floor && ! allows (pool, position))
                --position;

            if (position >= floor)
            {
                event.length += event.position - position;
                event.position = position;
                kept.push_back (event);
            }
        }

        return kept;
    }

    std::vector<Note> composeBass (const StyleRules& rules, const Diatonic& scale, const HarmonicPlan& plan,
                                   const std::vector<Event>& outer, const std::vector<Event>& inner)
    {
        std::vector<Note> bass;

        for (int bar = 0; bar < sourceBars; ++bar)
        {
            const auto& pattern = (bar == 4 || bar == 5) ? inner : outer;

            for (const auto& event : pattern)
            {
                const int tick = bar * barTicks + event.position * sixteenth;
                bass.push_back ({ tick, articulate (event.length, rules.bassGate),
                                  static_cast<uint8_t> (bassPitchFor (event.symbol, scale, plan, tick)), 100 });
            }
        }

        makeMonophonic (bass);
        return bass;
    }

    // Chord tones from the top of the harmony's room downwards, below every lead note that sounds
    // over [start, end) by at least a minor third, leaving out pitches in `taken`.
    std::vector<int> voiceChord (const StyleRules& rules, const Diatonic& scale, const std::vector<Note>& lead, int chord,
                                 int start, int end, int voices, const std::set<int>& taken = {})
    {
        int ceiling = rules.harmonyHigh;

        for (const auto& note : lead)
            if (note.start < end && note.start + note.length > start)
                ceiling = std::min (ceiling, note.pitch - 3);

        std::vector<int> pitches;

        for (int pitch = ceiling; pitch >= std::max (rules.harmonyLow, upperLowest) && static_cast<int> (pitches.size()) < voices; --pitch)
            if (scale.contains (pitch) && Diatonic::isChordTone (scale.indexAtOrBelow (pitch), chord) && taken.count (pitch) == 0)
                pitches.push_back (pitch);

        return pitches;
    }

    std::vector<Note> composeHarmony (const StyleRules& rules, const Diatonic& scale, const HarmonicPlan& plan,
                                      const std::vector<Note>& lead, const std::vector<Event>& pattern, int voices)
    {
        std::vector<Note> harmony;

        for (int bar = 0; bar < sourceBars; ++bar)
        {
            for (const auto& event : pattern)
            {
                int start = bar * barTicks + event.position * sixteenth;
                const int end = start + articulate (event.length, rules.harmonyGate);

                // A held chord is struck again where the harmony changes under it.
                while (start < end)
                {
                    const int segmentEnd = std::min (end, plan.nextChange (start));

                    for (int pitch : voiceChord (rules, scale, lead, plan.chordAt (start), start, segmentEnd, voices))
                        harmony.push_back ({ start, segmentEnd - start, static_cast<uint8_t> (pitch), 100 });

                    start = segmentEnd;
                }
            }
        }

        return harmony;
    }

    // Every bass onset is doubled by an onset above it: where neither lead nor harmony starts with
    // the bass, a single chord tone is added; where no tone fits, the bass holds its previous note.
    void supportBassOnsets (const StyleRules& rules, const Diatonic& scale, const HarmonicPlan& plan,
                            const std::vector<Note>& lead, std::vector<Note>& harmony, std::vector<Note>& bass)
    {
        std::set<int> upperOnsets;

        for (const auto& note : lead)
            upperOnsets.insert (note.start);

        for (const auto& note : harmony)
            upperOnsets.insert (note.start);

        std::vector<Note> kept;

        for (const auto& note : bass)
        {
            if (upperOnsets.count (note.start) == 0)
            {
                const int end = note.start + std::min (note.length, 2 * sixteenth);
                std::set<int> sounding;

                for (const auto& h : harmony)
                    if (h.start < end && h.start + h.length > note.start)
                        sounding.insert (h.pitch);

                const auto pitches = voiceChord (rules, scale, lead, plan.chordAt (note.start), note.start, end, 1, sounding);

                if (pitches.empty() && ! kept.empty())
                {
                    kept.back().length = note.start + note.length - kept.back().start;
                    continue;
                }

                if (! pitches.empty())
                    harmony.push_back ({ note.start, end - note.start, static_cast<uint8_t> (pitches.front()), 100 });
            }

            kept.push_back (note);
        }

        bass = std::move (kept);
    }

    // Metric accents around a velocity of 100: strongest on the downbeat, weakest on the sixteenths.
    constexpr std::array<int, 16> metricAccent { 10, -6, -2, -6, 4, -6, -2, -6, 7, -6, -2, -6, 4, -6, -2, -6 };

    void accentVoice (Rng& rng, const StyleRules& rules, std::vector<Note>& voice, int roleOffset)
    {
        for (auto& note : voice)
        {
            const int position = (note.start % barTicks) / sixteenth;
            const int bar = note.start / barTicks;
            const int section = (bar == 4 || bar == 5) ? 2 : 0;
            const int velocity = 100 + metricAccent[static_cast<size_t> (position)] * rules.accent / 100 + roleOffset + section
                               + static_cast<int> (rng.below (7)) - 3;
            note.velocity = static_cast<uint8_t> (std::clamp (velocity, velocityLowest, velocityHighest));
        }
    }

    void sortVoice (std::vector<Note>& voice)
    {
        std::sort (voice.begin(), voice.end(), [] (const Note& a, const Note& b)
        {
            if (a.start != b.start) return a.start < b.start;
            if (a.pitch != b.pitch) return a.pitch < b.pitch;
            if (a.length != b.length) return a.length < b.length;
            return a.velocity < b.velocity;
        });
    }
} // namespace

std::vector<Note> ComposedSource::notes() const
{
    std::vector<Note> all;
    all.insert (all.end(), bass.begin(), bass.end());
    all.insert (all.end(), harmony.begin(), harmony.end());
    all.insert (all.end(), lead.begin(), lead.end());
    sortVoice (all);
    return all;
}

ComposedSource composeSource (const StyleRules& rules, int key, bool minor, const SourceTarget& target, uint64_t seed)
{
    const Diatonic scale { key, minor };
    const int complexityTier = std::clamp (target.complexityTier, 0, 2);
    const int energyTier = std::clamp (target.energyTier, 0, 2);
    const auto pool = allowedPositions (rules, rules.positions[complexityTier]);

    // The plan and the texture come first; the lead's density is then tuned until the note count
    // meets the target, each try composing from the same seeds.
    Rng planRng (seed);
    const auto plan = planHarmony (planRng, rules);
    const auto& bassChoices = rules.bassPatterns[energyTier];
    const auto& harmonyChoices = rules.harmonyPatterns[energyTier];
    const auto outer = bassRhythm (pickAny (planRng, bassChoices), pool);
    const auto inner = bassRhythm (pickAny (planRng, bassChoices), pool);
    const auto chords = harmonyRhythm (pickAny (planRng, harmonyChoices), pool);
    const int voices = rules.harmonyVoices[energyTier];
    const uint64_t leadSeed = planRng.next(), accentSeed = planRng.next();
    std::set<int> covered;

    for (const auto* events : { &outer, &inner, &chords })
        for (const auto& event : *events)
            covered.insert (event.position);

    const auto texture = static_cast<double> (outer.size() * 6 + inner.size() * 2 + chords.size() * 8 * static_cast<size_t> (voices));
    double perBar = std::clamp ((target.notes - texture) / sourceBars, 1.0, static_cast<double> (pool.size()));
    ComposedSource source;

    for (int tuning = 0; tuning < 6; ++tuning)
    {
        Rng rng (leadSeed);
        source = {};
        source.key = key;
        source.minor = minor;
        source.lead = composeLead (rng, rules, scale, plan, pool, perBar, covered);
        makeMonophonic (source.lead);
        source.bass = composeBass (rules, scale, plan, outer, inner);
        source.harmony = composeHarmony (rules, scale, plan, source.lead, chords, voices);
        supportBassOnsets (rules, scale, plan, source.lead, source.harmony, source.bass);

        const auto count = static_cast<int> (source.lead.size() + source.harmony.size() + source.bass.size());

        if (std::abs (count - target.notes) <= 1)
            break;

        perBar = std::clamp (perBar + (target.notes - count) / static_cast<double> (sourceBars), 1.0, static_cast<double> (pool.size()));
    }

    Rng accents (accentSeed);
    accentVoice (accents, rules, source.lead, 2);
    accentVoice (accents, rules, source.harmony, -6);
    accentVoice (accents, rules, source.bass, -1);

    for (auto* voice : { &source.lead, &source.harmony, &source.bass })
        sortVoice (*voice);

    return source;
}
} // namespace plinkton::corpus
