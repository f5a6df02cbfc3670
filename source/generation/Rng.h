#pragma once

#include <cstdint>

namespace plinkton::generation
{
// The engine's deterministic generator (SplitMix64). Every draw of the generator, the arranger's
// drum pattern and the processor's style pick comes from one of these.
class Rng
{
public:
    static constexpr uint64_t golden = 0x9E3779B97F4A7C15ull;

    explicit constexpr Rng (uint64_t seed) noexcept : state (seed != 0 ? seed : golden) {}

    // The SplitMix64 finaliser: a bijection that maps 0 to 0.
    static constexpr uint64_t mix (uint64_t z) noexcept
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    constexpr uint64_t next() noexcept
    {
        state += golden;
        return mix (state);
    }

    // A float in [0, 1) from the top 24 bits.
    constexpr float nextFloat() noexcept
    {
        return static_cast<float> (next() >> 40) * (1.0f / 16777216.0f);
    }

    // next() mod n, for n >= 1.
    constexpr uint64_t below (uint64_t n) noexcept { return next() % n; }

    constexpr bool coin() noexcept { return (next() & 1u) != 0; }

    constexpr uint64_t getState() const noexcept { return state; }

private:
    uint64_t state;
};
} // namespace plinkton::generation
