/*
 * Carries a transport snapshot from the audio thread to readers as eight 64-bit words under a
 * sequence counter. toWords and fromWords convert between the record and that word layout. publish
 * stores the words between an odd and an even counter value, and read keeps a copy only if the
 * counter was even and unchanged around it.
 */
#include "model/TransportSnapshot.h"

namespace plinkton
{
// The word order follows the field order; the doubles and the sample position travel as their
// exact bit patterns, so no value is rounded.
std::array<uint64_t, TransportSnapshot::numWords> TransportSnapshot::toWords() const noexcept
{
    return { serialWord,
             stateWord,
             std::bit_cast<uint64_t> (positionQuarters),
             std::bit_cast<uint64_t> (loopQuarters),
             std::bit_cast<uint64_t> (sampleRate),
             std::bit_cast<uint64_t> (samplePosition),
             publishTime,
             blockCount };
}

// The exact inverse of toWords: index k here must name the same field as position k there.
TransportSnapshot TransportSnapshot::fromWords (const std::array<uint64_t, numWords>& words) noexcept
{
    TransportSnapshot s;
    s.serialWord = words[0];
    s.stateWord = words[1];
    s.positionQuarters = std::bit_cast<double> (words[2]);
    s.loopQuarters = std::bit_cast<double> (words[3]);
    s.sampleRate = std::bit_cast<double> (words[4]);
    s.samplePosition = std::bit_cast<int64_t> (words[5]);
    s.publishTime = words[6];
    s.blockCount = words[7];
    return s;
}

void TransportSeqlock::publish (const TransportSnapshot& snapshot) noexcept
{
    // Every store is a release, so a reader that sees any word of this write also sees the odd
    // counter before it, and one that sees the final even counter sees all eight words.
    const uint64_t c = counter.load (std::memory_order_relaxed);
    // Starting from an even counter c, say 4, readers see 5 while the words are stored and 6
    // afterwards.
    counter.store (c + 1, std::memory_order_release);

    const auto values = snapshot.toWords();

    for (size_t i = 0; i < values.size(); ++i)
        words[i].store (values[i], std::memory_order_release);

    counter.store (c + 2, std::memory_order_release);
}

bool TransportSeqlock::read (TransportSnapshot& out) const noexcept
{
    for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
    {
        const uint64_t before = counter.load (std::memory_order_acquire);

        if (before == 0)
            return false;

        // An odd counter means a write is under way, so this attempt is skipped without copying.
        if ((before & 1u) != 0)
            continue;

        std::array<uint64_t, TransportSnapshot::numWords> copy {};

        for (size_t i = 0; i < copy.size(); ++i)
            copy[i] = words[i].load (std::memory_order_acquire);

        // A changed counter means a write overlapped the copy, so the copy is discarded and the
        // read tries again.
        if (counter.load (std::memory_order_acquire) == before)
        {
            out = TransportSnapshot::fromWords (copy);
            return true;
        }
    }

    return false;
}
} // namespace plinkton
