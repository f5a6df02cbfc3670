#pragma once

// The deterministic generator of all world code and the hashes that feed it. Every random choice of
// world building, the world choice and the world's renderer draws from a `Rng` made by one of its
// seeding rules, so one seed always gives the same world on every machine.
//
// This is not the loop generator's generation::Rng (another generator with other draws), and
// `fnv1a64` is the published byte-wise FNV-1a, not the generator's value-wise similarity step.

#include <bit>
#include <cstdint>
#include <string_view>

namespace plinkton::world
{
// The 64-bit golden ratio increment of SplitMix64.
inline constexpr uint64_t golden = 0x9E3779B97F4A7C15ull;

// The SplitMix64 finaliser. mix64(x + golden) is one SplitMix64 output from the state x.
constexpr uint64_t mix64 (uint64_t z) noexcept
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Folds the value v into the running hash s.
constexpr uint64_t hashCombine (uint64_t s, uint64_t v) noexcept
{
    return mix64 ((s ^ (v + golden + (s << 6) + (s >> 2))) + golden);
}

inline constexpr uint64_t fnvOffsetBasis = 0xCBF29CE484222325ull;
inline constexpr uint64_t fnvPrime = 0x100000001B3ull;

// FNV-1a 64 over the bytes of a text; no bytes give the offset basis.
constexpr uint64_t fnv1a64 (std::string_view bytes) noexcept
{
    uint64_t h = fnvOffsetBasis;

    for (const char c : bytes)
        h = (h ^ static_cast<uint8_t> (c)) * fnvPrime;

    return h;
}

// xoshiro256** over four state words. A plain value with no default seed: make one with `fromWords`
// or `fromWord`; `fromState` takes the raw state and is meant for known-answer tests only.
class Rng
{
public:
    // Seeds from two words through SplitMix64 steps.
    static constexpr Rng fromWords (uint64_t a, uint64_t b) noexcept
    {
        const uint64_t k1 = mix64 (a + golden) ^ 0xA0761D6478BD642Full;
        const uint64_t k2 = mix64 (b + golden) ^ 0xE7037ED1A0B428DBull;
        return { mix64 (k1 + golden), mix64 (k1 + 2 * golden), mix64 (k2 + golden), mix64 (k2 + 2 * golden) };
    }

    // Seeds from one word w as from the two words (w, w + golden).
    static constexpr Rng fromWord (uint64_t w) noexcept { return fromWords (w, w + golden); }

    static constexpr Rng fromState (uint64_t s0, uint64_t s1, uint64_t s2, uint64_t s3) noexcept
    {
        return { s0, s1, s2, s3 };
    }

    constexpr uint64_t next() noexcept
    {
        const uint64_t result = std::rotl (s1 * 5, 7) * 9;
        const uint64_t t = s1 << 17;
        s2 ^= s0;
        s3 ^= s1;
        s1 ^= s2;
        s0 ^= s3;
        s2 ^= t;
        s3 = std::rotl (s3, 45);
        return result;
    }

    // A double in [0, 1) from the top 53 bits of one draw.
    constexpr double nextDouble() noexcept { return static_cast<double> (next() >> 11) * 0x1.0p-53; }

    // A value in [0, n), uniform, by the multiply-high method with rejection. For n below 2 (zero
    // and negative included) it is 0 and nothing is drawn; otherwise the number of draws depends on
    // the values drawn.
    constexpr uint32_t uniformInt (int n) noexcept
    {
        if (n < 2)
            return 0;

        const auto range = static_cast<uint64_t> (n);
        uint64_t m = (next() >> 32) * range;

        if (static_cast<uint32_t> (m) < range)
        {
            const auto threshold = static_cast<uint32_t> ((0x100000000ull - range) % range);

            while (static_cast<uint32_t> (m) < threshold)
                m = (next() >> 32) * range;
        }

        return static_cast<uint32_t> (m >> 32);
    }

    friend constexpr bool operator== (const Rng&, const Rng&) = default;

private:
    constexpr Rng (uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3) noexcept : s0 (w0), s1 (w1), s2 (w2), s3 (w3) {}

    uint64_t s0, s1, s2, s3;
};
} // namespace plinkton::world
