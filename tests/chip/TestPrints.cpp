/*
 * Builds the dense print one sixteenth at a time, then sorts the notes, because each step pushes
 * its lead before its chord and bass.
 */
#include "TestPrints.h"

#include <algorithm>

namespace plinkton::test
{
midiprinter::StoredPrint denseTestPrint()
{
    midiprinter::StoredPrint print;
    print.styleId = "dense";
    print.styleName = "Dense";
    print.bars = 8;
    print.energy = 1.0f;
    print.complexity = 1.0f;
    print.seed = 0x5EED5EEDull;

    constexpr int sixteenth = midiprinter::ticksPerSixteenth;
    constexpr int leadSteps[8] = { 0, 2, 4, 7, 9, 7, 4, 2 };
    constexpr int chordRoots[4] = { 57, 53, 55, 52 };

    for (int step = 0; step < print.bars * 16; ++step)
    {
        const int start = step * sixteenth;
        const int bar = step / 16;
        // The lead walks the eight-step pattern up from 72, two semitones higher in odd bars. Step
        // 20 (bar 1) gives 72 + 9 + 2 = 83. Its velocity cycles 80 to 119 over 40 steps.
        print.notes.push_back ({ start, sixteenth, static_cast<uint8_t> (72 + leadSteps[step % 8] + (bar % 2) * 2),
                                 static_cast<uint8_t> (80 + step % 40) });

        if (step % 2 == 0)
        {
            const int root = chordRoots[bar % 4];

            for (const int interval : { 0, 4, 7 })
                print.notes.push_back ({ start, 2 * sixteenth - 20, static_cast<uint8_t> (root + interval), 90 });

            // The bass sits two octaves under the root on steps divisible by 4, one octave under
            // on the other eighths.
            print.notes.push_back ({ start, 2 * sixteenth - 40, static_cast<uint8_t> (root - 24 + (step % 4 == 0 ? 0 : 12)), 100 });
        }
    }

    std::sort (print.notes.begin(), print.notes.end(), midiprinter::startThenPitch);
    return print;
}
} // namespace plinkton::test
