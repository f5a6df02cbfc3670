#pragma once

#include "model/TransportSnapshot.h"

#include <sys/resource.h>

#include <ctime>

namespace plinkton::bench
{
// A snapshot of the host playing a sequence of 32 quarters at 120 BPM, at the position 0.
inline TransportSnapshot hostPlaying (double sampleRate)
{
    TransportSnapshot snapshot;
    snapshot.stateWord = TransportSnapshot::makeStateWord (
        120.0f, TransportSnapshot::sequenceFlag | TransportSnapshot::playingFlag | TransportSnapshot::hostFlag);
    snapshot.loopQuarters = 32.0;
    snapshot.sampleRate = sampleRate;
    return snapshot;
}

// The CPU seconds the calling thread has used.
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

// The CPU seconds every thread of the process has used, in user and system time.
inline double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + 1.0e-6 * static_cast<double> (t.tv_usec); };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}
} // namespace plinkton::bench
