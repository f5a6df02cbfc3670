// The one reader of the names the product gives its own files, "<pid>-<n>", the hidden files of
// writes and those of renders: every name a writer makes reads back as what it was made of, and
// every near miss (a user's name that only looks alike) is nobody's, so that no sweep takes it.

#include "storage/OwnNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <unistd.h>

using namespace plinkton::storage;

TEST (OwnNames, WhatTheWritersMakeReadsBack)
{
    constexpr auto maxPid = std::numeric_limits<pid_t>::max();
    constexpr auto maxCount = std::numeric_limits<uint64_t>::max();

    struct Case
    {
        pid_t process;
        uint64_t count;
        std::string target;
    };

    const Case cases[] = {
        { 1, 1, "print-history.bin" },
        { ::getpid(), 4294967296u, "Quorvane - PLINKTON Flight 000042 - 120 BPM A Min.wav" },
        { maxPid, maxCount, "print-history.bin.pending-12-3" },
        { 42, 7, "a.b-c 2.wav.1-1.tmp" },
        { 42, 7, std::string ("\xff\xfe name") },
    };

    for (const auto& c : cases)
    {
        const auto name = processAndCountName (c.process, c.count);
        SCOPED_TRACE (name);
        const auto read = readProcessAndCount (name);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->process, c.process);
        EXPECT_EQ (read->count, c.count);
        EXPECT_EQ (targetOfHiddenWrite (hiddenWriteName (c.target, c.process, c.count)), c.target);
    }
}

TEST (OwnNames, NearMissesAreNobodys)
{
    const char* const names[] = {
        "",
        "-",
        "1",
        "1-",
        "-1",
        "0-1",
        "1-0",
        "01-1",
        "1-01",
        "+1-1",
        "1-+1",
        " 1-1",
        "1-1 ",
        "1--1",
        "1-2-3",
        "1-1.lock",
        "x-1",
        "1-x",
        "2147483648-1",            // beyond a process id
        "1-18446744073709551616",  // beyond 64 bits
        "1-100000000000000000000", // 21 digits
        "\xef\xbc\x91-1",          // a digit of another script
        "2024-05",
    };

    for (const std::string name : names)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (readProcessAndCount (name).has_value());

        // A hidden write file's name with such numbers is nobody's either.
        EXPECT_EQ (targetOfHiddenWrite (".loop.wav." + name + ".tmp"), "");
    }

    const char* const hidden[] = {
        ".loop.wav.1-1.tmp.wav", "loop.wav.1-1.tmp", "..1-1.tmp", ".1-1.tmp", ".loop.wav.1-1.temp", ".loop.wav.1-1", ".tmp",
    };

    for (const std::string name : hidden)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (targetOfHiddenWrite (name), "");
    }
}

// The hidden files of renders: what the writer makes reads back, and a user's look-alike does not.
TEST (OwnNames, HiddenRenderNames)
{
    constexpr auto maxCount = std::numeric_limits<uint64_t>::max();
    const RenderTag tags[] = { { "job", 1 }, { "ready", 42 }, { "sync", maxCount } };

    for (const auto& tag : tags)
        for (const uint64_t index : { uint64_t { 0 }, uint64_t { 1 }, maxCount })
        {
            const auto name = hiddenRenderName (tag, index);
            SCOPED_TRACE (name);
            EXPECT_TRUE (isHiddenRenderName (name));
        }

    EXPECT_EQ (hiddenRenderName ({ "job", 3 }, 0), ".job-3-0.partial.wav");

    const char* const names[] = {
        ".job-3.partial.wav",     ".job-3-0-1.partial.wav", "job-3-0.partial.wav", ".job-3-0.partial.wav.tmp",
        ".job-3-0.wav",           ".Job-3-0.partial.wav",   ".-3-0.partial.wav",   ".job-0-0.partial.wav",
        ".job-03-0.partial.wav",  ".job-3-00.partial.wav",  ".job-3-.partial.wav", ".job--0.partial.wav",
        ".job 2-3-0.partial.wav", ".job-3-x.partial.wav",   ".partial.wav",        ".job-3-18446744073709551616.partial.wav",
    };

    for (const std::string name : names)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (isHiddenRenderName (name));
    }
}
