#pragma once

// The world validator's shared pieces: the report's append rule, the number forms of its texts and
// the prop and emitter half of the checks. Internal to world building.
//
// The number forms never read a locale: a host may set the C++ global locale or the C locale to one
// with a comma decimal point, and the problem texts must not change with it.

#include "world/level/WorldRecords.h"
#include "world/level/terrain/LevelGeometry.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <span>

namespace plinkton::world::detail
{
// Fixed-point notation with exactly one digit after the point, rounded to the nearest:
// 12 -> "12.0", 23.96 -> "24.0", -2.54 -> "-2.5".
juce::String oneDecimal (double value);

// General notation with at most six significant digits, trailing zeros and a trailing point dropped,
// exponent notation below 1e-4 and from 1e6: 100 -> "100", 123.4567 -> "123.457", 1234567 ->
// "1.23457e+06".
juce::String shortForm (double value);

// An index or a count as a plain decimal integer.
juce::String decimal (size_t value);
juce::String decimal (int value);

// Appends the text joined from its fragments while the report holds fewer than 64 texts; later
// problems are dropped.
template <typename... Fragments>
void addProblem (ValidationReport& report, const Fragments&... fragments)
{
    if (report.problems.size() < static_cast<size_t> (maxValidationProblems))
        report.problems.push_back ((juce::String() + ... + fragments));
}

// The checks of the placed props and the ambient emitters, appended to the report in check order.
// The runs are the world's walkable runs.
void validatePropsAndEmitters (const PreparedWorld& world, const WorldKit& kit, std::span<const Run> runs,
                               ValidationReport& report);

// The first walkable run, in list order and passing over bridge runs, that holds the span [a, b]
// unshifted or moved by -L or +L (ends included). A run holds from x0 to x1 widened by 0.01 px, and
// across the loop seam by the length of the run joined to it at an open end. Null when none does.
const Run* runHoldingSpan (std::span<const Run> runs, float a, float b, float L);
} // namespace plinkton::world::detail
