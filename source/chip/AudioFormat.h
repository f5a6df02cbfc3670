#pragma once

#include <cmath>

namespace plinkton
{
// The rate and block size every sound part is prepared for. A rate of 1000 Hz or less, or one that
// is not a finite number, counts as 44100 Hz wherever a rate comes in: from the host, a render
// request or a test.
struct AudioFormat
{
    static constexpr double defaultSampleRate = 44100.0;

    double sampleRate = defaultSampleRate;
    int maximumBlockSize = 0; // the largest block the host announced; 0 when it did not

    static double validRate (double rate) noexcept
    {
        return std::isfinite (rate) && rate > 1000.0 ? rate : defaultSampleRate;
    }

    static AudioFormat from (double rate, int maximumBlockSize) noexcept
    {
        return { validRate (rate), maximumBlockSize > 0 ? maximumBlockSize : 0 };
    }
};
} // namespace plinkton
