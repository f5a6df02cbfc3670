/*
 * Turns a world's seed words into the generators of one attempt. attemptSeedWords derives the
 * attempt's two words from the descriptor, either for a seeded attempt or for one of the two
 * templates. rngFor hashes a decision's tag and salt into those words. drawSkyVariant draws from
 * the descriptor's words alone. The keyLetter pair gives the layout key's letter for each stretch
 * kind and transition type.
 */
#include "world/level/attempt/AttemptBuilder.h"

#include <algorithm>

namespace plinkton::world::detail
{
char keyLetter (StretchKind kind) noexcept
{
    switch (kind)
    {
        case StretchKind::ground: return 'g';
        case StretchKind::platform: return 'p';
        case StretchKind::island: return 'i';
    }

    // Reached only for a value outside the three enumerators, such as one made by a cast.
    return '?';
}

char keyLetter (TransitionType type) noexcept
{
    switch (type)
    {
        case TransitionType::hold: return 'H';
        case TransitionType::step: return 'S';
        case TransitionType::rise: return 'R';
        case TransitionType::drop: return 'D';
        case TransitionType::gap: return 'G';
        case TransitionType::platform: return 'P';
    }

    // Reached only for a value outside the six enumerators.
    return '?';
}

Rng AttemptBuilder::rngFor (const char* tag, uint64_t salt) const noexcept
{
    // The tag's hash feeds both words. The salt enters twice, through u and w, so two salts of one
    // tag give different words in both halves of the seed.
    const uint64_t h = fnv1a64 (tag);
    const uint64_t u = mix64 (h + (salt + 2) * golden);
    const uint64_t v = mix64 ((h ^ 0xD1B54A32D192ED03ull) + golden);
    const uint64_t w = mix64 (salt + 0xC37D6E4ACEB75932ull);
    return Rng::fromWords (context->wordA ^ u, context->wordB ^ v ^ w);
}

SeedWords attemptSeedWords (const WorldDescriptor& descriptor, int32_t attempt, bool fallbackTemplate,
                            bool flatTemplate) noexcept
{
    const uint64_t a = descriptor.seedA;
    const uint64_t b = descriptor.seedB;

    if (flatTemplate)
        return { mix64 ((a ^ 0x74F75CE71811504Aull) + golden), mix64 ((b ^ 0x4B6AA3E8FD665912ull) + golden) };

    if (fallbackTemplate)
        return { mix64 ((a ^ 0x68768AE19D32ACF9ull) + golden), mix64 ((b ^ 0xDCE39255158BBF40ull) + golden) };

    // The index goes through int64_t, so a negative attempt sign-extends: -1 becomes all ones
    // rather than 0xFFFFFFFF.
    const auto k = static_cast<uint64_t> (static_cast<int64_t> (attempt));
    return { mix64 ((a ^ mix64 (k * golden + 0xA0550C3029C53618ull)) + golden),
             mix64 ((b ^ mix64 (k + 0xC37D6E4ACEB75932ull) ^ 0x4810929252C509BAull) + golden) };
}

int32_t drawSkyVariant (const WorldDescriptor& descriptor, const WorldKit& kit) noexcept
{
    const auto variants = static_cast<int> (std::min<size_t> (kit.skyVariants.size(), 0x7FFFFFFE));

    if (variants < 1)
        return 0;

    auto rng = Rng::fromWords (descriptor.seedA ^ 0x1DECCECAC1D3C5CAull, descriptor.seedB ^ 0x2A9D6A00F9AC2CA9ull);
    // The bound is variants + 1, so a kit with 3 variants gives a draw from 0 to 3, which the cap
    // then limits to 15.
    return static_cast<int32_t> (std::min<uint32_t> (rng.uniformInt (variants + 1), 15));
}
} // namespace plinkton::world::detail
