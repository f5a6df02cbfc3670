#pragma once

// The corpus compiled into the plug-in, read once per test process.

#include "generation/MidiCorpus.h"

#include <PlinktonAssets.h>

#include <gtest/gtest.h>

namespace plinkton::test
{
inline const generation::MidiCorpus& shippedCorpus()
{
    static const generation::MidiCorpus corpus = []
    {
        generation::MidiCorpus c;
        juce::String error;
        int size = 0;
        const char* data = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
        EXPECT_TRUE (c.load (data, static_cast<size_t> (size), error)) << error;
        return c;
    }();
    return corpus;
}
} // namespace plinkton::test
