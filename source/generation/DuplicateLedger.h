#pragma once

#include <cstdint>

namespace plinkton::generation
{
// What the generator asks of the long-term memory of prints: was a loop with this exact or this
// shape fingerprint ever made?
class DuplicateLedger
{
public:
    virtual ~DuplicateLedger() = default;

    virtual bool contains (uint64_t exact, uint64_t shape) const = 0;
};
} // namespace plinkton::generation
