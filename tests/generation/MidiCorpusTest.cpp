// The corpus image reader: a round trip, every message from a small damage to a valid image, and
// damaged images that must neither crash the reader nor make it allocate beyond what they hold.

#include "CorpusFixture.h"

#include "generation/GenerationEngine.h"
#include "generation/Rng.h"

#include <PlinktonAssets.h>

#include <gtest/gtest.h>

#include <functional>

using namespace plinkton::generation;
using namespace plinkton::test;

namespace
{
// Compares every stored field, with phrase marks compared one by one by start bar and length.
bool sameSource (const CorpusSource& a, const CorpusSource& b)
{
    bool phrasesEqual = a.phrases.size() == b.phrases.size();

    for (size_t i = 0; phrasesEqual && i < a.phrases.size(); ++i)
        phrasesEqual = a.phrases[i].startBar == b.phrases[i].startBar && a.phrases[i].lengthBars == b.phrases[i].lengthBars;

    return phrasesEqual && a.style == b.style && a.key == b.key && a.minor == b.minor && a.bars == b.bars
        && a.contentHash == b.contentHash && a.shapeHash == b.shapeHash && a.complexityLevel == b.complexityLevel
        && a.energyLevel == b.energyLevel && a.notesPerBeat == b.notesPerBeat && a.medianPitch == b.medianPitch
        && a.maxPolyphony == b.maxPolyphony && a.notes == b.notes;
}

// The header checksum of `from` copied over the one of `image`.
juce::MemoryBlock withChecksumOf (juce::MemoryBlock image, const juce::MemoryBlock& from)
{
    // The checksum is eight bytes at offset 16 of the header. Copying it from another image pairs
    // a payload with a checksum made for different bytes.
    image.copyFrom (static_cast<const char*> (from.getData()) + 16, 16, 8);
    return image;
}
} // namespace

TEST (MidiCorpus, ReadsBackWhatWasWritten)
{
    auto written = smallCorpus();
    written.sources[0].key = -3; // keys and phrase marks are signed bytes
    written.sources[0].phrases[1] = { -2, 100 };
    const auto image = imageOf (payloadOf (written));

    MidiCorpus read;
    juce::String error;
    ASSERT_TRUE (read.load (image.getData(), image.getSize(), error)) << error;

    // The content version, the second style's id and name, and both style models come back as
    // written.
    EXPECT_EQ (read.contentVersion, 7);
    ASSERT_EQ (read.styles.size(), 2u);
    EXPECT_EQ (read.styles[1].id, "caves");
    EXPECT_EQ (read.styles[1].name, "Caves");
    ASSERT_EQ (read.models.size(), 2u);
    EXPECT_EQ (read.models[0], written.models[0]);
    EXPECT_EQ (read.models[1], written.models[1]);
    ASSERT_EQ (read.sources.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE (sameSource (read.sources[i], written.sources[i])) << "source " << i;
}

TEST (MidiCorpus, EveryMessageFromASmallDamage)
{
    const auto corpus = smallCorpus();
    const auto payload = payloadOf (corpus);
    const auto image = imageOf (payload);

    // The header offsets used below are the schema version at 8, the raw payload size at 12, the
    // checksum at 16, and the compressed stream from 24 on.
    auto patchedImage = [&] (int64_t offset, int32_t value)
    {
        auto damaged = image;
        putInt32 (damaged, offset, value);
        return damaged;
    };

    // The damage goes into the uncompressed payload and the image is rebuilt around it, so
    // checksum and sizes match and only the reader's table checks can refuse it. Going by the case
    // names, payload offset 4 is the style count, 8 is the first style id's length, and -8 and -4
    // are a phrase count and a note count.
    auto patchedPayload = [&] (int64_t offset, int32_t value)
    {
        auto damaged = payload;
        putInt32 (damaged, offset, value);
        return imageOf (damaged);
    };

    // The change is made to source 1 before writing, so an out-of-range style index reaches the
    // image as it is.
    auto withSource = [&] (std::function<void (CorpusSource&)> change)
    {
        auto damaged = corpus;
        change (damaged.sources[1]);
        return imageOf (payloadOf (damaged));
    };

    struct Case
    {
        const char* what;
        std::function<juce::MemoryBlock()> image;
        const char* message;
    };

    // Each message names the first check the image fails. Five bytes are not a corpus, while the
    // eight magic bytes alone read as schema version 0. A raw size one larger runs out of inflated
    // bytes, but one smaller inflates and then fails the checksum. A phrase count of 1024 passes
    // the table check and fails only for missing bytes.
    const std::vector<Case> cases {
        { "intact", [&] { return image; }, "ok" },
        { "no bytes", [] { return juce::MemoryBlock(); }, "embedded corpus is empty" },
        { "other magic", [&] { auto d = image; d[3] = 'N'; return d; }, "not a corpus file" },
        { "magic cut short", [&] { return juce::MemoryBlock (image.getData(), 5); }, "not a corpus file" },
        { "magic and nothing else", [&] { return juce::MemoryBlock (image.getData(), 8); }, "unsupported schema version 0" },
        { "version 3", [&] { return patchedImage (8, 3); }, "unsupported schema version 3" },
        { "version -1", [&] { return patchedImage (8, -1); }, "unsupported schema version -1" },
        { "raw size one larger", [&] { return patchedImage (12, static_cast<int32_t> (payload.getSize()) + 1); }, "truncated corpus payload" },
        { "raw size of 4 GB", [&] { return patchedImage (12, -1); }, "truncated corpus payload" },
        { "stream cut short", [&] { return juce::MemoryBlock (image.getData(), image.getSize() - 20); }, "truncated corpus payload" },
        { "raw size one smaller", [&] { return patchedImage (12, static_cast<int32_t> (payload.getSize()) - 1); }, "corpus checksum mismatch" },
        { "a payload byte changed", [&]
          {
              auto d = payload;
              // Flipping one bit of a payload byte must be caught by the checksum.
              d[40] = static_cast<char> (d[40] ^ 0x10);
              // This puts back the intact image's checksum, because imageOf alone would give one
              // matching the damaged bytes.
              return withChecksumOf (imageOf (d), image);
          }, "corpus checksum mismatch" },
        { "1025 phrases", [&] { return patchedPayload (-8, 1025); }, "corrupt corpus phrase table" },
        { "-1 phrases", [&] { return patchedPayload (-8, -1); }, "corrupt corpus phrase table" },
        { "1024 phrases without their bytes", [&] { return patchedPayload (-8, 1024); }, "truncated corpus payload" },
        { "style index = style count", [&] { return withSource ([] (CorpusSource& s) { s.style = 2; }); }, "corrupt corpus source table" },
        { "style index -1", [&] { return withSource ([] (CorpusSource& s) { s.style = -1; }); }, "corrupt corpus source table" },
        { "note count -1", [&] { return patchedPayload (-4, -1); }, "corrupt corpus source table" },
        { "one note without its bytes", [&] { return patchedPayload (-4, 1); }, "truncated corpus payload" },
        { "2^31 - 1 notes", [&] { return patchedPayload (-4, 0x7fffffff); }, "truncated corpus payload" },
        { "2^31 - 1 styles", [&] { return patchedPayload (4, 0x7fffffff); }, "truncated corpus payload" },
        { "2^31 - 1 sources", [&] { return patchedPayload (sourceCountOffset (corpus), 0x7fffffff); }, "truncated corpus payload" },
        { "a style id of 2^31 - 1 bytes", [&] { return patchedPayload (8, 0x7fffffff); }, "truncated corpus payload" },
        { "a style id of -5 bytes", [&] { return patchedPayload (8, -5); }, "truncated corpus payload" },
        { "no style, no source", [&] { return imageOf (payloadOf (MidiCorpus {})); }, "corpus has no styles" },
        { "styles but no source", [&]
          {
              // Styles remain but the source table is empty, which has its own message, separate
              // from "corpus has no styles".
              auto noSources = corpus;
              noSources.sources.clear();
              return imageOf (payloadOf (noSources));
          }, "corpus has no sources" },
        { "an empty payload", [&] { return imageOf (juce::MemoryBlock()); }, "empty corpus payload" },
        { "raw size above the reader's bound", [&]
          {
              // A stream long enough for the claim by zlib's ratio; the bound refuses it unread.
              auto d = image;
              // The 65536 zero bytes lengthen the stream so that the ratio limit alone would let
              // the claim pass, leaving maxRawSize as the check that refuses it.
              d.append (juce::MemoryBlock (65536, true).getData(), 65536);
              putInt32 (d, 12, static_cast<int32_t> (MidiCorpus::maxRawSize + 1));
              return d;
          }, "corpus payload too large" },
        { "a 1 MB image claiming 4 GiB", [&]
          {
              auto d = image;
              // A megabyte of stream is far from what a raw size of -1, read as about 4 GiB, would
              // need, so the load must fail as truncated.
              d.append (juce::MemoryBlock (1 << 20, true).getData(), 1 << 20);
              putInt32 (d, 12, -1);
              return d;
          }, "truncated corpus payload" },
        { "raw size beyond zlib's ratio", [&]
          {
              auto d = image;
              // The stream is everything after the 24-byte header.
              const auto streamBytes = static_cast<int64_t> (d.getSize()) - 24;
              // This claims one byte more than streamBytes + 1 times maxInflateRatio, a size that
              // no stream of this length can inflate to.
              putInt32 (d, 12, static_cast<int32_t> ((streamBytes + 1) * static_cast<int64_t> (MidiCorpus::maxInflateRatio) + 1));
              return d;
          }, "truncated corpus payload" },
        { "a source without phrase marks", [&] { return withSource ([] (CorpusSource& s) { s.phrases.clear(); }); }, "ok" },
    };

    // An image that loads gives "ok"; any other image gives the reader's error text.
    for (const auto& c : cases)
        EXPECT_EQ (readResult (c.image()), juce::String (c.message)) << c.what;

    // A null pointer with a non-zero size counts as empty rather than as 100 bytes to read.
    EXPECT_EQ (readResult (nullptr, 100), "embedded corpus is empty");
}

TEST (MidiCorpus, IgnoresStreamBytesBeyondTheRawSize)
{
    const auto payload = payloadOf (smallCorpus());
    auto longer = payload;
    longer.append ("trailing bytes", 14);

    // The header promises the real payload only; the stream holds more.
    auto image = imageOf (longer);
    // The raw size and the checksum both describe the real payload only, so the 14 trailing bytes
    // in the stream must not affect the result.
    putInt32 (image, 12, static_cast<int32_t> (payload.getSize()));
    image = withChecksumOf (image, imageOf (payload));
    EXPECT_EQ (readResult (image), "ok");
}

TEST (MidiCorpus, AFailedReadKeepsWhatWasThere)
{
    const auto image = imageOf (payloadOf (smallCorpus()));
    MidiCorpus corpus;
    juce::String error;
    ASSERT_TRUE (corpus.load (image.getData(), image.getSize(), error));

    auto damaged = payloadOf (smallCorpus());
    // A note count of -1 makes this second load fail after the first one succeeded.
    putInt32 (damaged, -4, -1);
    const auto bad = imageOf (damaged);
    EXPECT_FALSE (corpus.load (bad.getData(), bad.getSize(), error));
    EXPECT_EQ (error, "corrupt corpus source table");
    // The failed load leaves the sources, styles and content version of the earlier good load.
    EXPECT_EQ (corpus.sources.size(), 3u);
    EXPECT_EQ (corpus.styles.size(), 2u);
    EXPECT_EQ (corpus.contentVersion, 7);
}

TEST (MidiCorpus, StartUpLines)
{
    MidiCorpus corpus;
    juce::String line;
    // Every failure line names its reason, an image without styles or sources included.
    const auto empty = imageOf (payloadOf (MidiCorpus {}));
    // On failure this returns null and puts the load's message after the FAILED prefix.
    EXPECT_EQ (openGenerationEngine (corpus, empty.getData(), empty.getSize(), line), nullptr);
    EXPECT_EQ (line, "PLINKTON corpus FAILED: corpus has no styles");

    auto noSources = smallCorpus();
    noSources.sources.clear();
    const auto sourceless = imageOf (payloadOf (noSources));
    EXPECT_EQ (openGenerationEngine (corpus, sourceless.getData(), sourceless.getSize(), line), nullptr);
    EXPECT_EQ (line, "PLINKTON corpus FAILED: corpus has no sources");

    const auto emptyPayload = imageOf (juce::MemoryBlock());
    EXPECT_EQ (openGenerationEngine (corpus, emptyPayload.getData(), emptyPayload.getSize(), line), nullptr);
    EXPECT_EQ (line, "PLINKTON corpus FAILED: empty corpus payload");

    EXPECT_EQ (openGenerationEngine (corpus, nullptr, 0, line), nullptr);
    EXPECT_EQ (line, "PLINKTON corpus FAILED: embedded corpus is empty");

    const auto small = imageOf (payloadOf (smallCorpus()));
    // On success the engine points at the corpus passed in, and the line reports the source count,
    // the style count (as stages) and the content version.
    const auto engine = openGenerationEngine (corpus, small.getData(), small.getSize(), line);
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->corpus, &corpus);
    EXPECT_EQ (line, "PLINKTON corpus: 3 sources, 2 stages (content v7)");
}

// Damaged payloads (with a checksum that matches them, as a careless writer would produce) and
// damaged or cut images: the reader answers, never crashes, and never sizes storage from a count
// the bytes cannot back (the sanitizer builds would stop on a wild allocation).
TEST (MidiCorpus, SurvivesRandomDamage)
{
    // A fixed seed makes every round repeatable.
    Rng rng (20240611);
    const auto payload = payloadOf (smallCorpus());

    for (int round = 0; round < 3000; ++round)
    {
        auto damaged = payload;
        // Each round makes one to four byte writes.
        const int changes = 1 + static_cast<int> (rng.below (4));

        for (int k = 0; k < changes; ++k)
        {
            const auto at = static_cast<size_t> (rng.below (damaged.getSize()));
            // About a quarter of the writes use 0xff, so count fields often turn into -1 or very
            // large values.
            damaged[at] = static_cast<char> (rng.below (4) == 0 ? 0xff : rng.below (256));
        }

        // About a quarter of the rounds also cut the payload short, to any length below its
        // current size.
        if (rng.below (4) == 0)
            damaged.setSize (static_cast<size_t> (rng.below (damaged.getSize())));

        MidiCorpus corpus;
        juce::String error;
        // imageOf gives the damaged payload a matching checksum, so the damage reaches the table
        // checks.
        const auto image = imageOf (damaged);

        // A load that succeeds must still keep every style index in range and every phrase table
        // within 1024 entries.
        if (corpus.load (image.getData(), image.getSize(), error))
        {
            for (const auto& s : corpus.sources)
            {
                ASSERT_GE (s.style, 0);
                ASSERT_LT (s.style, static_cast<int> (corpus.styles.size()));
                ASSERT_LE (s.phrases.size(), 1024u);
            }
        }
        else
        {
            // A refused image must always come with a reason.
            ASSERT_TRUE (error.isNotEmpty());
        }
    }

    int size = 0;
    // From here on, every cut or changed byte of the shipped image must make the load fail.
    const char* shipped = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
    ASSERT_NE (shipped, nullptr);

    for (int round = 0; round < 200; ++round)
    {
        juce::MemoryBlock image (shipped, static_cast<size_t> (size));

        if (round % 2 == 0)
        {
            // below (size) is at most size - 1, so the image always ends up shorter.
            image.setSize (static_cast<size_t> (rng.below (static_cast<uint64_t> (size))));
        }
        else
        {
            // Anywhere but the stream's own trailing check word, which the reader need not reach.
            const auto at = static_cast<size_t> (rng.below (static_cast<uint64_t> (size - 4)));
            // XOR with a value from 1 to 255 always changes the byte.
            image[at] = static_cast<char> (image[at] ^ static_cast<char> (1 + rng.below (255)));
        }

        juce::String error;
        MidiCorpus corpus;
        ASSERT_FALSE (corpus.load (image.getData(), image.getSize(), error)) << "round " << round;
    }
}
