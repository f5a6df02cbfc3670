#pragma once

#include <complex>
#include <vector>

namespace plinkton::test
{
// In-place radix-2 FFT; the size must be a power of two.
void fft (std::vector<std::complex<double>>& a);

// Long-term power spectrum by averaging Blackman-Harris windowed frames with half overlap:
// frameSize / 2 + 1 bins from 0 to half the rate.
std::vector<double> powerSpectrum (const std::vector<float>& x, size_t frameSize);
} // namespace plinkton::test
