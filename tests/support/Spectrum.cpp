/*
 * fft puts the input into bit-reversed index order and then combines butterflies of length 2, 4,
 * up to n in place. powerSpectrum windows successive frames, transforms each with fft and adds
 * their squared magnitudes bin by bin.
 */
#include "support/Spectrum.h"

#include <cmath>
#include <utility>

namespace plinkton::test
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
}

void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();

    // j holds i with its bits reversed, advanced by a carry that runs from the top bit down; for n
    // = 8 this swaps 1 with 4 and 3 with 6.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;

        if (i < j)
            std::swap (a[i], a[j]);
    }

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> step = std::polar (1.0, -2.0 * pi / static_cast<double> (length));

        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w = 1.0;

            for (size_t k = 0; k < length / 2; ++k)
            {
                const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

std::vector<double> powerSpectrum (const std::vector<float>& x, size_t frameSize)
{
    std::vector<double> window (frameSize), power (frameSize / 2 + 1, 0.0);

    for (size_t i = 0; i < frameSize; ++i)
    {
        const double t = 2.0 * pi * static_cast<double> (i) / static_cast<double> (frameSize);
        window[i] = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
    }

    std::vector<std::complex<double>> frame (frameSize);

    // Frames step by half a frame and only whole frames are used: 20 samples at frameSize 8 give
    // starts 0, 4, 8 and 12; input shorter than one frame leaves every bin 0.
    for (size_t start = 0; start + frameSize <= x.size(); start += frameSize / 2)
    {
        for (size_t i = 0; i < frameSize; ++i)
            frame[i] = x[start + i] * window[i];

        fft (frame);

        for (size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm (frame[k]);
    }

    return power;
}
} // namespace plinkton::test
