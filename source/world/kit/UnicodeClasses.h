#pragma once

#include <juce_core/juce_core.h>

// Character classes by the Unicode character database, the same in every locale (the C library's
// classification, which JUCE's character functions use, follows the process's locale).
namespace plinkton::world::unicode
{
// General category L (Lu, Ll, Lt, Lm, Lo) or Nd.
bool isLetterOrDigit (juce::juce_wchar c) noexcept;

// General category Nd.
bool isDecimalDigit (juce::juce_wchar c) noexcept;

// The White_Space property.
bool isWhiteSpace (juce::juce_wchar c) noexcept;

// The text without white space at either end.
juce::String trimWhiteSpace (const juce::String& text);
} // namespace plinkton::world::unicode
