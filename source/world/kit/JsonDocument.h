#pragma once

#include <juce_core/juce_core.h>

#include <nlohmann/json.hpp>

namespace plinkton::world
{
// A JSON text read into a document by nlohmann's parser, without exceptions. Two things differ from
// the library's own DOM: an integer literal too long for 64 bits (which the library would keep as
// a float) keeps its kind, as a long integer that holds its value as a double; and nesting deeper
// than maxDepth arrays and objects is refused. What follows the root value is not read.
struct JsonDocument
{
    static constexpr int maxDepth = 128;

    nlohmann::json root;

    // True with `root` filled; false with `error` saying where and why the text is not JSON.
    bool parse (const juce::String& text, juce::String& error);

    // An integer literal beyond 64 bits, and its value.
    static bool isLongInteger (const nlohmann::json& value) noexcept;
    static double longIntegerValue (const nlohmann::json& value) noexcept;
};
} // namespace plinkton::world
