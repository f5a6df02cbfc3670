#include "chip/eightbit/BandLimitedSteps.h"

#include <cmath>
#include <vector>

namespace plinkton::nes
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The kernel's cutoff as a fraction of the rate, and the Kaiser window's shape: together they
    // pass the band to about 16 kHz at 44.1 kHz and stop everything that would fold back below
    // 18 kHz by some 70 dB.
    constexpr double cutoff = 0.46;
    constexpr double beta = 7.0;

    // The modified Bessel function of the first kind, order 0, by its series.
    double besselI0 (double x) noexcept
    {
        double sum = 1.0, term = 1.0;

        for (int k = 1; k < 40; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }

        return sum;
    }

    // The windowed sinc at time t (in samples) from its centre, within +-delay.
    double impulse (double t) noexcept
    {
        const double half = BandLimitedSteps::delay;
        const double u = t / half;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - u * u))) / besselI0 (beta);
        const double x = 2.0 * cutoff * t;
        const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
        return sinc * window;
    }
} // namespace

const BandLimitedSteps::Kernel BandLimitedSteps::kernel = []
{
    // The rounded step, integrated from the impulse on a fine grid and scaled to rise from 0 to 1.
    constexpr int perSample = phases * 16;
    constexpr int points = taps * perSample;
    std::vector<double> rise (static_cast<size_t> (points) + 1, 0.0);

    for (int i = 1; i <= points; ++i)
    {
        const double t0 = static_cast<double> (i - 1) / perSample - delay;
        const double t1 = static_cast<double> (i) / perSample - delay;
        rise[static_cast<size_t> (i)] = rise[static_cast<size_t> (i - 1)] + 0.5 * (impulse (t0) + impulse (t1)) / perSample;
    }

    const double total = rise.back();
    Kernel table {};

    for (int row = 0; row <= phases; ++row)
    {
        for (int k = 0; k < taps; ++k)
        {
            // Output sample k after the step lies k + ago samples after it, delay samples later in
            // the rounded step; the plain step has reached it from sample `delay` on.
            const int at = k * perSample + row * 16;
            const double rounded = at <= points ? rise[static_cast<size_t> (at)] / total : 1.0;
            table.residual[row][k] = static_cast<float> (rounded - (k >= delay ? 1.0 : 0.0));
        }
    }

    for (int row = 0; row < phases; ++row)
        for (int k = 0; k < taps; ++k)
            table.slope[row][k] = table.residual[row + 1][k] - table.residual[row][k];

    return table;
}();

const BandLimitedSteps::AlignedKernel& BandLimitedSteps::alignedKernel() noexcept
{
    static const auto rows = []
    {
        struct Table
        {
            AlignedKernel rows;
        } table {};

        for (int shift = 0; shift < 4; ++shift)
        {
            for (int row = 0; row < phases; ++row)
            {
                for (int k = 0; k < taps; ++k)
                {
                    table.rows[shift][row].residual[shift + k] = kernel.residual[row][k];
                    table.rows[shift][row].slope[shift + k] = kernel.slope[row][k];
                }
            }
        }

        return table;
    }();

    return rows.rows;
}

const BandLimitedSteps::AlignedKernel& BandLimitedSteps::alignedRows = BandLimitedSteps::alignedKernel();
} // namespace plinkton::nes
