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
using midiprinter::Note;
using midiprinter::Rng;

namespace
{
    constexpr int sixteenth = midiprinter::ticksPerSixteenth;
    constexpr int barTicks = midiprinter::ticksPerBar;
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

    // An entry near the intensity's place in a list ordered from sparse to dense, one either way.
    template <typename T>
    const T& pickByIntensity (Rng& rng, const std::vector<T>& list, int intensity)
    {
        const int last = static_cast<int> (list.size()) - 1;
        const int centre = (intensity * last + 500) / 1000;
        const int jitter = static_cast<int> (rng.below (3)) - 1;
        return list[static_cast<size_t> (std::clamp (centre + jitter, 0, last))];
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
                               : 2 + static_cast<int> (rng.below (3));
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

    std::vector<Note> composeLead (Rng& rng, const StyleRules& rules, const Diatonic& scale, const HarmonicPlan& plan,
                                   int intensity)
    {
        LeadWalker walker (rules, scale, rng);
        std::array<LeadBar, sourceBars> bars;

        auto cell = [&] (const std::vector<const char*>& cells) { return parseRhythm (pickByIntensity (rng, cells, intensity)); };

        bars[0] = walkBar (walker, cell (rules.leadCells), 0, plan, Closing::none);
        bars[1] = walkBar (walker, cell (rules.leadCells), 1, plan, Closing::none);
        bars[2] = bars[0];
        walker.resumeFrom (bars[2].indexes.back());
        bars[3] = walkBar (walker, parseRhythm (pickAny (rng, rules.halfCadenceCells)), 3, plan, Closing::half);
        bars[4] = walkBar (walker, cell (rules.leadCells), 4, plan, Closing::none);
        bars[5] = walkBar (walker, cell (rules.leadCells), 5, plan, Closing::none);
        bars[6] = walkBar (walker, bars[0].events, 6, plan, Closing::none, &bars[0]);
        bars[7] = walkBar (walker, parseRhythm (pickAny (rng, rules.finalCells)), 7, plan, Closing::final);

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

    std::vector<Note> composeBass (Rng& rng, const StyleRules& rules, const Diatonic& scale, const HarmonicPlan& plan,
                                   int intensity)
    {
        const auto outer = parseRhythm (pickByIntensity (rng, rules.bassPatterns, intensity));
        const auto inner = parseRhythm (pickByIntensity (rng, rules.bassPatterns, intensity));
        const auto closing = parseRhythm (rules.bassFinal);
        std::vector<Note> bass;

        for (int bar = 0; bar < sourceBars; ++bar)
        {
            const auto& pattern = bar == 7 ? closing : (bar == 4 || bar == 5) ? inner : outer;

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

    std::vector<Note> composeHarmony (Rng& rng, const StyleRules& rules, const Diatonic& scale, const HarmonicPlan& plan,
                                      const std::vector<Note>& lead, int intensity)
    {
        const auto pattern = parseRhythm (pickByIntensity (rng, rules.harmonyPatterns, intensity));
        const int span = rules.harmonyVoicesMax - rules.harmonyVoicesMin + 1;
        const int voices = rules.harmonyVoicesMin + std::min (intensity * span / 1000, span - 1);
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

ComposedSource composeSource (const StyleRules& rules, int key, bool minor, int intensity, uint64_t seed)
{
    Rng rng (seed);
    const Diatonic scale { key, minor };
    const auto plan = planHarmony (rng, rules);

    ComposedSource source;
    source.key = key;
    source.minor = minor;
    source.lead = composeLead (rng, rules, scale, plan, intensity);
    makeMonophonic (source.lead);
    source.bass = composeBass (rng, rules, scale, plan, intensity);
    source.harmony = composeHarmony (rng, rules, scale, plan, source.lead, intensity);
    supportBassOnsets (rules, scale, plan, source.lead, source.harmony, source.bass);

    accentVoice (rng, rules, source.lead, 2);
    accentVoice (rng, rules, source.harmony, -6);
    accentVoice (rng, rules, source.bass, -1);

    for (auto* voice : { &source.lead, &source.harmony, &source.bass })
        sortVoice (*voice);

    return source;
}
} // namespace plinkton::corpus
