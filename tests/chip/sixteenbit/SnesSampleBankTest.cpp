/*
 * Tests the shared sample bank: a 64 KiB memory into which every synthesised instrument is encoded
 * as 9-byte BRR blocks, one per 16 samples, plus a directory entry per instrument giving start,
 * block count, loop start, root and level. The tests compare each entry against
 * SnesSampleBank::synthesize, check the block header bits, decode the memory back with the
 * reference decoder from BrrReference.h to measure fidelity and loop stability, and freeze the
 * whole bank under a hash. SnesSampleBank::shared is also checked to build a single bank when many
 * threads reach it first at once.
 */
#include "chip/sixteenbit/SnesSampleBank.h"

#include "BrrReference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace plinkton;

namespace
{
// Exactly the instruments whose synthesis reports a loop start of -1 (19, 48 to 59 and 63); every
// other entry must loop.
bool isOneShot (int instrument)
{
    return instrument == 19 || (instrument >= 48 && instrument <= 59) || instrument == 63;
}

// The published 64-bit FNV-1a over the memory and then every directory record, field by field.
uint64_t bankHash (const SnesSampleBank& bank)
{
    // The bank is hashed in a fixed order (memory, then each entry, then used), so a change in any
    // byte or field alters the result.
    uint64_t hash = 0xCBF29CE484222325ull;

    auto add = [&hash] (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*> (data);

        for (size_t i = 0; i < size; ++i)
        {
            hash ^= bytes[i];
            hash *= 0x100000001B3ull;
        }
    };

    add (bank.memory.data(), bank.memory.size());

    for (const auto& entry : bank.entries)
    {
        // The flag is hashed as one explicit byte, and fields are added one by one, so neither the
        // bool's representation nor padding inside the entry struct reaches the hash.
        const uint8_t loops = entry.loops ? 1 : 0;
        add (&entry.start, sizeof (entry.start));
        add (&entry.loopStart, sizeof (entry.loopStart));
        add (&loops, 1);
        add (&entry.blocks, sizeof (entry.blocks));
        add (&entry.rootFrequency, sizeof (entry.rootFrequency));
        add (&entry.level, sizeof (entry.level));
    }

    add (&bank.used, sizeof (bank.used));
    return hash;
}

// Loop start and root are discarded; only the samples are needed for comparison with the decoded
// blocks.
std::vector<int16_t> pcmOf (int instrument)
{
    int loopStart = 0;
    double root = 0.0;
    return SnesSampleBank::synthesize (static_cast<SnesInstrument> (instrument), loopStart, root);
}
// Ratio of signal power to error power over samples from..to-1; for example signal 100 times the
// error gives 20 dB. A range decoded without error returns 999, so it passes any floor.
double snrDb (const std::vector<int16_t>& pcm, const std::vector<int>& decoded, size_t from, size_t to)
{
    double signal = 0.0;
    double noise = 0.0;

    for (size_t k = from; k < to; ++k)
    {
        signal += static_cast<double> (pcm[k]) * pcm[k];
        noise += static_cast<double> (decoded[k] - pcm[k]) * (decoded[k] - pcm[k]);
    }

    return noise == 0.0 ? 999.0 : 10.0 * std::log10 (signal / noise);
}
} // namespace

TEST (SnesSampleBank, InstrumentsArePackedInOrder)
{
    const auto& bank = SnesSampleBank::shared();
    ASSERT_EQ (bank.memory.size(), 65536u);
    // Bytes from used up to the end of the 64 KiB memory stay zero, as the loop at the end of this
    // test checks.
    EXPECT_EQ (bank.used, 63054);

    int expectedStart = 0;

    // Instruments are laid end to end: each starts where the previous one's 9-byte blocks end,
    // with no gaps.
    for (int i = 0; i < kSnesInstrumentCount; ++i)
    {
        SCOPED_TRACE (i);
        const auto& entry = bank.entries[static_cast<size_t> (i)];
        int loopStart = 0;
        double root = 0.0;
        const auto pcm = SnesSampleBank::synthesize (static_cast<SnesInstrument> (i), loopStart, root);

        EXPECT_EQ (bankLevels[static_cast<size_t> (i)].instrument, i);
        EXPECT_EQ (entry.level, bankLevels[static_cast<size_t> (i)].level);
        EXPECT_EQ (entry.start, expectedStart);
        EXPECT_EQ (entry.blocks, static_cast<int> (pcm.size() / 16));
        EXPECT_EQ (entry.rootFrequency, root);
        EXPECT_EQ (entry.loops, ! isOneShot (i));
        // A loop start in samples maps to its block, then to bytes; instrument 0 has 352 samples
        // and loops at 320, giving 22 blocks and 0 + 9 * (320 / 16) = 180.
        EXPECT_EQ (entry.loopStart, entry.loops ? entry.start + 9 * (loopStart / 16) : -1);
        expectedStart += 9 * entry.blocks;
    }

    EXPECT_EQ (expectedStart, bank.used);

    const auto& first = bank.entries[0];
    EXPECT_EQ (first.start, 0);
    EXPECT_EQ (first.blocks, 22);
    EXPECT_EQ (first.loopStart, 180);

    const auto& vibrato = bank.entries[static_cast<size_t> (SnesInstrument::vibratoSource)];
    EXPECT_EQ (vibrato.start, 63018);
    // Its 64 samples fill 4 blocks, and its loop start of 0 makes the loop point its own first
    // byte.
    EXPECT_EQ (vibrato.blocks, 4);
    EXPECT_EQ (vibrato.loopStart, 63018);
    EXPECT_EQ (vibrato.rootFrequency, 500.0);
    EXPECT_EQ (vibrato.level, 1.0f);

    // The hats loop from sample 0, so their loop point equals their start.
    for (const auto hat : { SnesInstrument::hiHat, SnesInstrument::hiHatMetallic, SnesInstrument::hiHatCrushed })
        EXPECT_EQ (bank.entries[static_cast<size_t> (hat)].loopStart, bank.entries[static_cast<size_t> (hat)].start);

    for (size_t i = static_cast<size_t> (bank.used); i < bank.memory.size(); ++i)
        ASSERT_EQ (bank.memory[i], 0) << i;
}

TEST (SnesSampleBank, BlockHeadersFollowTheFormat)
{
    const auto& bank = SnesSampleBank::shared();

    for (int i = 0; i < kSnesInstrumentCount; ++i)
    {
        SCOPED_TRACE (i);
        const auto& entry = bank.entries[static_cast<size_t> (i)];
        // Byte offsets from the entry start divide evenly by 9, giving the block index playback
        // jumps back to.
        const int loopBlock = entry.loops ? (entry.loopStart - entry.start) / 9 : -1;

        for (int b = 0; b < entry.blocks; ++b)
        {
            // Header byte layout checked below: bit 0 ends the sound, bit 1 loops it, bits 2 and 3
            // select the prediction filter and the top four bits the shift.
            const uint8_t header = bank.memory[static_cast<size_t> (entry.start + 9 * b)];
            const bool last = b == entry.blocks - 1;
            EXPECT_EQ ((header & 1) != 0, last) << "END, block " << b;
            EXPECT_EQ ((header & 2) != 0, last && entry.loops) << "LOOP, block " << b;
            EXPECT_LE (header >> 4, 12) << "shift, block " << b;

            // Filter 0 uses no history, so the sound's first block and the loop target decode the
            // same whatever came before them.
            if (b == 0 || b == loopBlock)
            {
                EXPECT_EQ ((header >> 2) & 3, 0) << "filter, block " << b;
            }
        }
    }
}

TEST (SnesSampleBank, RebuildIsByteIdenticalAndFrozen)
{
    const auto& shared = SnesSampleBank::shared();
    // A second, independently built bank must match the shared one exactly, so building is
    // deterministic.
    const SnesSampleBank fresh;

    EXPECT_EQ (fresh.memory, shared.memory);
    EXPECT_EQ (fresh.used, shared.used);

    for (size_t i = 0; i < shared.entries.size(); ++i)
    {
        const auto& a = fresh.entries[i];
        const auto& b = shared.entries[i];
        EXPECT_TRUE (a.start == b.start && a.loopStart == b.loopStart && a.loops == b.loops && a.blocks == b.blocks
                     && a.rootFrequency == b.rootFrequency && a.level == b.level)
            << i;
    }

    // Freezes the sound of every instrument. It changes only when synthesis or compression change
    // on purpose; a change from a compiler or library upgrade means the results are no longer
    // reproducible across machines and must be looked into, not re-frozen.
    EXPECT_EQ (bankHash (shared), 0x05384FA0D0BA6C22ull);
}

TEST (SnesSampleBank, DecodesCloseToTheSynthesis)
{
    // Signal-to-noise floors in dB of the decoded bank against the synthesised PCM, a little below
    // what the encoder reaches. Noisy drums and hats score lowest.
    const double floors[kSnesInstrumentCount] = {
        29, 22, 23, 41, 28, 28, 26, 23, 28, 26, 27, 25, 31, 28, 28, 31,
        48, 29, 48, 34, 41, 32, 30, 31, 39, 30, 32, 39, 29, 42, 34, 33,
        42, 48, 46, 38, 29, 44, 48, 45, 43, 48, 49, 35, 38, 47, 45, 47,
        39, 41, 45, 41, 43, 35, 20, 21, 21, 24, 23, 21, 19, 19, 18, 20,
        28,
    };

    // The first block and the loop block are coded without prediction, which cannot go beyond
    // +14336 / -16384. Sounds scaled past that clip there, on every pass of a loop (a sine lead's
    // loop block fell to 8 dB); within it these blocks code like any other.
    const double withoutPredictionFloor = 16.0;

    const auto& bank = SnesSampleBank::shared();

    for (int i = 0; i < kSnesInstrumentCount; ++i)
    {
        SCOPED_TRACE (i);
        const auto pcm = pcmOf (i);
        const auto& entry = bank.entries[static_cast<size_t> (i)];
        const auto decoded = test::decodeBlocks (bank.memory, entry.start, entry.blocks);
        ASSERT_EQ (decoded.size(), pcm.size());
        EXPECT_GE (snrDb (pcm, decoded, 0, pcm.size()), floors[i]);

        for (const auto s : pcm)
            ASSERT_LE (std::abs (static_cast<int> (s)), SnesSampleBank::pcmFullScale);

        EXPECT_GE (snrDb (pcm, decoded, 0, 16), withoutPredictionFloor) << "first block";

        if (entry.loops)
        {
            // Inverse of the byte mapping: instrument 0's loop at byte 180 is sample 16 * 180 / 9
            // = 320.
            const auto loopSample = static_cast<size_t> (16 * (entry.loopStart - entry.start) / 9);
            EXPECT_GE (snrDb (pcm, decoded, loopSample, loopSample + 16), withoutPredictionFloor) << "loop block";
        }
    }
}

TEST (SnesSampleBank, SilentBlocksAreStoredAndDecodedAsSilence)
{
    const auto& bank = SnesSampleBank::shared();
    int silentBlocks = 0;

    for (int i = 0; i < kSnesInstrumentCount; ++i)
    {
        const auto pcm = pcmOf (i);
        const auto& entry = bank.entries[static_cast<size_t> (i)];
        const auto decoded = test::decodeBlocks (bank.memory, entry.start, entry.blocks);

        for (int b = 0; b < entry.blocks; ++b)
        {
            bool silent = true;

            // A block counts as silent only if all 16 of its synthesised samples are zero.
            for (int k = 0; k < 16; ++k)
                silent = silent && pcm[static_cast<size_t> (16 * b + k)] == 0;

            if (! silent)
                continue;

            ++silentBlocks;
            const auto* block = bank.memory.data() + entry.start + 9 * b;
            // Shift and filter must be zero; the END and LOOP bits are masked off because a silent
            // block may still be the last one.
            EXPECT_EQ (block[0] & 0xFC, 0) << i << " block " << b;

            for (int k = 1; k < 9; ++k)
                EXPECT_EQ (block[k], 0) << i << " block " << b;

            for (int k = 0; k < 16; ++k)
                EXPECT_EQ (decoded[static_cast<size_t> (16 * b + k)], 0) << i << " block " << b;
        }
    }

    // The gated snare's tail, samples 1344..2047, is 44 silent blocks.
    EXPECT_GE (silentBlocks, 44);
}

TEST (SnesSampleBank, LoopsDecodeTheSameOnEveryPass)
{
    // Playback decodes to the end, jumps to the loop block with the decoder's history carried on,
    // and goes on from there; every pass through the loop must repeat the first one.
    const auto& bank = SnesSampleBank::shared();

    for (int i = 0; i < kSnesInstrumentCount; ++i)
    {
        const auto& entry = bank.entries[static_cast<size_t> (i)];

        if (! entry.loops)
            continue;

        SCOPED_TRACE (i);
        // Index of the first block to replay; decodeBlock appends 16 samples per call, so this
        // block's output starts at 16 * loopBlock in firstPass.
        const int loopBlock = (entry.loopStart - entry.start) / 9;
        test::BrrDecoder decoder;
        std::vector<int> firstPass;

        for (int b = 0; b < entry.blocks; ++b)
            decoder.decodeBlock (bank.memory.data() + entry.start + 9 * b, firstPass);

        // The same decoder runs on without reset, so each pass starts with the history left by the
        // end of the previous one, as during playback.
        for (int pass = 0; pass < 2; ++pass)
        {
            std::vector<int> again;

            for (int b = loopBlock; b < entry.blocks; ++b)
                decoder.decodeBlock (bank.memory.data() + entry.start + 9 * b, again);

            EXPECT_TRUE (std::equal (again.begin(), again.end(), firstPass.begin() + 16 * loopBlock)) << "pass " << pass;
        }
    }
}

TEST (SnesSampleBank, LoopStartMustLieOnABlockInsideTheSound)
{
    struct Case
    {
        int loopStart;
        int samples;
        int block;
    };

    // A loop start is valid only if it is a multiple of 16 below the sample count; 320 of 352 is
    // block 20, while 17 and 330 fall inside a block and yield -1.
    const Case cases[] = {
        { -1, 352, -1 }, { 0, 352, 0 }, { 320, 352, 20 }, { 336, 352, 21 },
        { 17, 352, -1 }, { 330, 352, -1 },
        // A loop start at or past the end would point into the next instrument's blocks.
        { 352, 352, -1 }, { 368, 352, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (detail::loopBlockFor (c.loopStart, c.samples), c.block) << c.loopStart << " of " << c.samples;
}

TEST (SnesSampleBank, ConcurrentFirstUseBuildsOneBank)
{
    // Run in a fresh process so that this really is the first use, whatever ran before it here.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The threads run inside a death-test child process; the child's exit code carries the
    // verdict, 0 when every thread agreed.
    EXPECT_EXIT (
        {
            constexpr int threadCount = 8;
            std::atomic<int> ready { 0 };
            const SnesSampleBank* seen[threadCount] {};
            uint8_t lastUsedByte[threadCount] {};
            std::vector<std::thread> threads;

            for (int t = 0; t < threadCount; ++t)
                threads.emplace_back ([&, t]
                {
                    // Each thread announces itself and spins until all have done so, so all of
                    // them reach shared() at nearly the same moment.
                    ready.fetch_add (1);

                    while (ready.load() < threadCount)
                        std::this_thread::yield();

                    const auto& bank = SnesSampleBank::shared();
                    seen[t] = &bank;
                    // The byte at used - 9 is the header of the bank's last block, which is
                    // written only when the build completes; reading it checks that each thread
                    // sees a finished bank.
                    lastUsedByte[t] = bank.memory[static_cast<size_t> (bank.used - 9)];
                });

            for (auto& thread : threads)
                thread.join();

            bool same = true;

            for (int t = 0; t < threadCount; ++t)
                same = same && seen[t] == seen[0] && lastUsedByte[t] == lastUsedByte[0] && seen[t]->used == 63054;

            std::exit (same ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
