#pragma once

#include <cstdint>

namespace plinkton::generation
{
// One order to the generation engine.
struct GenerationRequest
{
    int32_t styleIndex = 0;   // index into the corpus styles
    int32_t key = 0;          // tonic pitch class 0..11
    bool minor = false;       // natural minor when true
    int32_t bars = 8;
    float complexity = 0.5f;  // 0..1
    float energy = 0.5f;      // 0..1
    float jitter = 0.3f;      // velocity humanisation amount
    uint64_t seed = 0;        // seed of everything random in the run
};
} // namespace plinkton::generation
