/*
 * Drives the frozen scenes: walk and moveMixesAndEcho give each sixteenth's notes and settings,
 * and renderFrozenScene plays the engine in blocks split at every sixteenth. At each boundary it
 * calls the scene's callback, and it folds every sample, the channel meters and the final silence
 * flag into one FNV hash.
 */
#include "FrozenScenes.h"

#include <algorithm>
#include <vector>

namespace plinkton::test
{
int walk (int low, int n, int stride)
{
    // Folds the walk into a triangle: for stride 5 at n = 6, 30 % 48 = 30 becomes 48 - 30 = 18
    // above low.
    const int position = (n * stride) % 48;
    return low + (position < 24 ? position : 48 - position);
}

void moveMixesAndEcho (ChipEngine& engine, int n)
{
    for (const Role channel : allRoles)
    {
        const int c = roleIndex (channel);
        ChannelMix mix;
        // Offsetting by the channel index gives each channel a different one of the six moves at
        // the same sixteenth.
        const int k = (n + c) % 6;
        mix.highPass = k == 1 ? 0.4f : 0.0f;
        mix.lowPass = k == 2 ? 0.3f : 1.0f;
        mix.crush = k == 3 ? 0.6f : 0.0f;
        mix.gain = k == 4 ? 0.95f : 0.8f;
        mix.octave = (n / 5 + c) % 3 - 1;
        mix.mute = k == 5 && c == 2;
        engine.setChannelMix (channel, mix);
    }

    engine.setEcho (n % 10 < 6 ? 0.2f + 0.1f * static_cast<float> (n % 4) : 0.0f, 100.0 + 10.0 * (n % 5));
}

uint64_t renderFrozenScene (ChipEngine& engine, double rate, int blockSize, int sixteenths,
                            const std::function<void (int)>& playSixteenth)
{
    // At 44.1 kHz one sixteenth at 150 BPM is 4410 samples; any fraction carries in untilNext, so
    // the boundaries do not drift.
    const double perSixteenth = rate * 60.0 / 150.0 / 4.0;
    const auto total = static_cast<int> (perSixteenth * (sixteenths + 16)); // and the tails
    std::vector<float> left (static_cast<size_t> (blockSize)), right (left.size());
    double untilNext = 0.0;
    int step = 0;
    Fnv fnv;

    for (int done = 0; done < total;)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        const int block = std::min (blockSize, total - done);

        for (int at = 0; at < block;)
        {
            if (untilNext < 1.0)
            {
                // Steps past the scene's length only keep time for the tails.
                if (step < sixteenths)
                    playSixteenth (step);

                ++step;
                untilNext += perSixteenth;
            }

            // Truncating untilNext stops each render call at or before the next sixteenth
            // boundary.
            const int n = std::min (block - at, static_cast<int> (untilNext));
            engine.render (left.data() + at, right.data() + at, n);
            at += n;
            untilNext -= n;
        }

        for (int i = 0; i < block; ++i)
        {
            fnv.add (left[static_cast<size_t> (i)]);
            fnv.add (right[static_cast<size_t> (i)]);
        }

        for (const Role channel : allRoles)
            fnv.add (engine.getChannelLevel (channel));

        done += block;
    }

    fnv.add (engine.isSilent() ? 1u : 0u);
    return fnv.hash;
}
} // namespace plinkton::test
