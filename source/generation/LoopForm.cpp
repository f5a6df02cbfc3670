/*
 * Builds a candidate's raw eight-bar loop from two donor motifs. buildRawLoop picks the donors and
 * motifs and calls keyMotifs to move both into the request's key. buildSections then mutates,
 * aligns, contrasts and cadences them in a fixed order of draws, and layOutLoop places the four
 * sections one after another. An empty motif borrows the other so that both are usable, and an
 * empty motif skips its mutation, so it costs no draws.
 */
#include "generation/LoopForm.h"

#include "generation/Donors.h"
#include "generation/MutationOps.h"
#include "generation/NotePasses.h"
#include "generation/Scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plinkton::generation
{
namespace
{
    constexpr int emptyMotifPitch = 60;
    constexpr int alignThreshold = 7;

    // Each pitch is converted from the donor's key and mode into the request's, then clamped into
    // range.
    void rekeyMotif (Motif& motif, const CorpusSource& donor, const GenerationRequest& request) noexcept
    {
        for (auto& note : motif)
            note.pitch = clampedPitch (scale::rekey (note.pitch, donor.key, donor.minor, request.key, request.minor));
    }

    void mutateUnlessEmpty (Motif& motif, Rng& rng, const GenerationRequest& request)
    {
        if (! motif.empty())
            mutateMotif (motif, rng, request);
    }

    // Copies each note shifted by `offset`, leaving the motif itself unchanged.
    void appendMoved (std::vector<Note>& loop, const Motif& motif, int offset)
    {
        for (auto note : motif)
        {
            note.start += offset;
            loop.push_back (note);
        }
    }
} // namespace

bool keyMotifs (Motif& a, const CorpusSource& donorA, Motif& b, const CorpusSource& donorB,
                const GenerationRequest& request)
{
    if (a.empty() && b.empty())
        return false;

    // A borrowed motif is still read in its own donor's key, as if that donor had played it.
    if (a.empty())
        a = b;
    else if (b.empty())
        b = a;

    // Each motif is rekeyed from its own donor, including a borrowed copy, so both land in the
    // request's key.
    rekeyMotif (a, donorA, request);
    rekeyMotif (b, donorB, request);
    return true;
}

void alignRegister (Motif& b, const Motif& a)
{
    // The difference is taken before the empty check; an empty motif counts as pitch 60 in the
    // median.
    const int difference = upperMedian (a, &Note::pitch, emptyMotifPitch) - upperMedian (b, &Note::pitch, emptyMotifPitch);

    if (b.empty() || std::abs (difference) < alignThreshold)
        return;

    // Rounds to the nearest octave: a difference of 7 gives 7/12, about 0.58, so the shift is 12;
    // a difference of -18 gives -1.5, which rounds away from zero to -24.
    const int shift = 12 * static_cast<int> (std::round (static_cast<double> (difference) / 12.0));

    for (auto& note : b)
        note.pitch = clampedPitch (note.pitch + shift);
}

Motif contrastSection (const Motif& a, const Motif& repeat, const Motif& b, Rng& rng, const GenerationRequest& request)
{
    Motif x;

    // A's first bar is copied in place into the first bar of X.
    for (const auto& note : a)
        if (note.start < ticksPerBar)
            x.push_back (note);

    // B answers in the second bar with its own first bar, or else with its second bar in place.
    const auto answerFrom = [&] (int from, int to, int offset)
    {
        bool any = false;

        for (auto note : b)
        {
            if (note.start < from || note.start >= to)
                continue;

            // Each note is cut at the end of the bar it came from, then moved by `offset`; B's
            // first bar moves into the second bar.
            note.length = std::min (note.length, to - note.start);
            note.start += offset;
            x.push_back (note);
            any = true;
        }

        return any;
    };

    // Short-circuiting runs the second answer only when B's first bar added no note.
    const bool answered = answerFrom (0, ticksPerBar, ticksPerBar) || answerFrom (ticksPerBar, motifTicks, 0);

    // Without B, A's own second bar answers, a step away per note.
    if (! answered)
    {
        for (auto note : a)
        {
            if (note.start < ticksPerBar)
                continue;

            // Each note makes one coin draw, stepping one scale step down or up in the request's
            // key.
            note.pitch = clampedPitch (scale::step (note.pitch, rng.coin() ? -1 : 1, request.key, request.minor));
            x.push_back (note);
        }
    }

    if (x.empty())
        x = repeat;

    return x;
}

void applyCadence (Motif& closing, const GenerationRequest& request)
{
    const int last = finalNoteIndex (closing);

    if (last < 0)
        return;

    auto& note = closing[static_cast<size_t> (last)];
    const int pitch = note.pitch;
    // `below` is the tonic in the pitch's own octave and can lie above the pitch. Key 2 and pitch
    // 71 give 62 and 74, so the note moves to 74. Pitch 68 gives a 6-6 tie, which goes to 62.
    const int below = request.key + 12 * (pitch / 12);
    const int above = below + 12;
    note.pitch = clampedPitch (std::abs (pitch - above) < std::abs (pitch - below) ? above : below);
    // The note is only lengthened, never shortened, so it lasts to the end of the two-bar section.
    note.length = std::max (note.length, motifTicks - note.start);
}

LoopSections buildSections (Motif a, Motif b, Rng& rng, const GenerationRequest& request)
{
    LoopSections sections;

    mutateUnlessEmpty (a, rng, request);
    // B is aligned against A after A's mutation, so it follows A's mutated register.
    alignRegister (b, a);

    // A'' starts as a copy of the mutated A and then gets its own two mutations.
    sections.repeat = a;
    mutateUnlessEmpty (sections.repeat, rng, request);
    mutateUnlessEmpty (sections.repeat, rng, request);

    sections.contrast = contrastSection (a, sections.repeat, b, rng, request);
    mutateUnlessEmpty (sections.contrast, rng, request);

    // C starts from the already mutated X' and gets one more mutation before the cadence.
    sections.closing = sections.contrast;

    if (! sections.closing.empty())
    {
        mutateMotif (sections.closing, rng, request);
        applyCadence (sections.closing, request);
    }

    // A is moved out last because the repeat and the contrast section were built from it above.
    sections.a = std::move (a);
    return sections;
}

std::vector<Note> layOutLoop (const LoopSections& sections)
{
    std::vector<Note> loop;
    loop.reserve (sections.a.size() + sections.repeat.size() + sections.contrast.size() + sections.closing.size());
    appendMoved (loop, sections.a, sectionAStart);
    appendMoved (loop, sections.repeat, sectionRepeatStart);
    appendMoved (loop, sections.contrast, sectionContrastStart);
    appendMoved (loop, sections.closing, sectionClosingStart);
    return loop;
}

bool buildRawLoop (Rng& rng, const MidiCorpus& corpus, const std::vector<int>& sources,
                   const GenerationRequest& request, const std::vector<float>& bassShare, std::vector<Note>& loop)
{
    // The loop is cleared first, so every false return leaves it empty.
    loop.clear();

    if (sources.empty())
        return false;

    // Draw order: donors first, then motif A, then motif B; changing it changes every seeded
    // result.
    const auto donors = pickDonors (rng, corpus, sources, request, bassShare);
    const auto& donorA = corpus.sources[static_cast<size_t> (donors.a)];
    const auto& donorB = corpus.sources[static_cast<size_t> (donors.b)];

    auto a = pickMotif (rng, donorA);
    auto b = pickMotif (rng, donorB);

    if (! keyMotifs (a, donorA, b, donorB, request))
        return false;

    loop = layOutLoop (buildSections (std::move (a), std::move (b), rng, request));
    return true;
}
} // namespace plinkton::generation
