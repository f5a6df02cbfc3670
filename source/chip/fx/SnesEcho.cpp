#include "chip/fx/SnesEcho.h"

#include <algorithm>
#include <cmath>

namespace plinkton
{
void SnesEcho::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 1000.0 ? newSampleRate : 32000.0;
    size = static_cast<int32_t> (0.24 * sampleRate) + 64;
    bufferLeft.assign (static_cast<size_t> (size), 0.0f);
    bufferRight.assign (static_cast<size_t> (size), 0.0f);
    lastTempo = 0.0;
    reset();
    deriveDelaySamples();
}

void SnesEcho::reset() noexcept
{
    std::fill (bufferLeft.begin(), bufferLeft.end(), 0.0f);
    std::fill (bufferRight.begin(), bufferRight.end(), 0.0f);
    std::fill (std::begin (historyLeft), std::end (historyLeft), 0.0f);
    std::fill (std::begin (historyRight), std::end (historyRight), 0.0f);
    writePos = 0;
    historyPos = 0;
    tail = 0;
    recentReads = 0;
}

void SnesEcho::deriveDelaySamples() noexcept
{
    const int32_t samples = static_cast<int32_t> (delayUnits * sampleRate * 0.016);

    if (samples <= 0)
        delaySamples = 1;
    else
        delaySamples = std::min (samples, size >= 3 ? size - 1 : 1);
}

void SnesEcho::setEcho (float amount, double bpm, const EchoLaw& law) noexcept
{
    if (std::abs (amount - lastAmount) < 0.001f && std::abs (bpm - lastTempo) < 0.01)
        return;

    // An amount that is not a number counts as 0.
    const float a = amount > 0.0f ? std::min (amount, 1.0f) : 0.0f;
    lastAmount = a;
    lastTempo = bpm;

    // A sixteenth note, kept within 48..240 ms, in whole 16 ms units.
    const double ms = bpm > 1.0 ? 60000.0 / bpm * 0.25 : 125.0;
    const int32_t units = std::clamp (static_cast<int32_t> (std::lround (std::clamp (ms, 48.0, 240.0) / 16.0)), 1, 15);

    if (units != delayUnits)
    {
        delayUnits = units;
        deriveDelaySamples();
    }

    if (a <= 0.001f)
    {
        feedback = 0.0f;
        volume = 0.0f;
    }
    else
    {
        feedback = std::min (0.9f, law.feedbackBase + law.feedbackSlope * a);
        volume = std::min (1.0f, law.volumeBase + law.volumeSlope * a);
    }
}

void SnesEcho::readSide (const float* line, float* history, float* read, int numSamples) const noexcept
{
    for (int k = 0; k < 7; ++k)
        read[k] = history[(historyPos + 1 + k) & 7];

    int32_t readPos = writePos - delaySamples;

    if (readPos < 0)
        readPos += size;

    for (int i = 0; i < numSamples;)
    {
        const int n = std::min (numSamples - i, size - readPos);
        std::copy_n (line + readPos, n, read + 7 + i);
        readPos = 0;
        i += n;
    }

    // The last eight reads stay in the history, where the next sample looks for them.
    for (int i = std::max (0, numSamples - 8); i < numSamples; ++i)
        history[(historyPos + i) & 7] = read[7 + i];
}

void SnesEcho::readMono (float* read, int numSamples) noexcept
{
    readSide (bufferLeft.data(), historyLeft, read, numSamples);
    historyPos = (historyPos + numSamples) & 7;
}

void SnesEcho::filterReads (const float* read, float* fir, int numSamples) noexcept
{
    // Each sample's sum in a register, tap after tap; the samples side by side.
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;

        for (int k = 0; k < 8; ++k)
            sum += taps[k] * read[7 + i - k];

        fir[i] = sum;
    }
}

template <typename ValueAt>
void SnesEcho::writeSide (float* line, int numSamples, ValueAt&& valueAt) const noexcept
{
    int32_t position = writePos;

    for (int i = 0; i < numSamples;)
    {
        const int n = std::min (numSamples - i, size - position);

        for (int k = 0; k < n; ++k)
            line[position + k] = valueAt (i + k);

        position = 0;
        i += n;
    }
}

void SnesEcho::filterMono (float* fir, int numSamples) noexcept
{
    float read[7 + maxPiece];
    readMono (read, numSamples);
    filterReads (read, fir, numSamples);
}

void SnesEcho::feedMono (const float* in, const float* fir, int numSamples) noexcept
{
    recentReads = 8;
    int loudest = numSamples - 1; // the last sample that kept the tail full, sought from the end

    while (loudest >= 0 && ! (2.0f * (std::abs (in[loudest]) + std::abs (fir[loudest])) > 0.00001f))
        --loudest;

    countTail (loudest, numSamples);
    writeSide (bufferLeft.data(), numSamples, [this, in, fir] (int i) { return std::clamp (in[i] + feedback * fir[i], -1.5f, 1.5f); });
    advanceWrite (numSamples);
}

void SnesEcho::processPiece (float* outLeft, float* outRight, const float* inLeft, const float* inRight, int numSamples) noexcept
{
    float readLeft[7 + maxPiece], readRight[7 + maxPiece];
    readSide (bufferLeft.data(), historyLeft, readLeft, numSamples);
    readSide (bufferRight.data(), historyRight, readRight, numSamples);
    historyPos = (historyPos + numSamples) & 7;
    recentReads = 8;

    float firLeft[maxPiece], firRight[maxPiece];
    filterReads (readLeft, firLeft, numSamples);
    filterReads (readRight, firRight, numSamples);

    int loudest = -1;

    for (int i = 0; i < numSamples; ++i)
        if (std::abs (inLeft[i]) + std::abs (inRight[i]) + std::abs (firLeft[i]) + std::abs (firRight[i]) > 0.00001f)
            loudest = i;

    countTail (loudest, numSamples);

    const float gain = feedback;
    writeSide (bufferLeft.data(), numSamples, [=] (int i) { return std::clamp (inLeft[i] + gain * firLeft[i], -1.5f, 1.5f); });
    writeSide (bufferRight.data(), numSamples, [=] (int i) { return std::clamp (inRight[i] + gain * firRight[i], -1.5f, 1.5f); });
    advanceWrite (numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        outLeft[i] += firLeft[i] * volume;
        outRight[i] += firRight[i] * volume;
    }
}

void SnesEcho::processMonoPiece (float* out, const float* in, int numSamples) noexcept
{
    if (isOff())
    {
        // The piece's reads after the seven before them, in the order they come: read[7 + i] is
        // what sample i reads.
        float read[7 + maxPiece];
        readMono (read, numSamples);

        // Sample by sample, a read that is not silence sets the count of recent reads to 8, and
        // each sample after counts it down; the tail is full after any sample whose input sounds
        // or whose count is above 0. So only the last of each matters, sought from the end.
        int lastRead = numSamples - 1;

        while (lastRead >= 0 && read[7 + lastRead] == 0.0f)
            --lastRead;

        int full = numSamples - 1; // the last sample that keeps the tail full

        while (full >= 0 && ! (2.0f * std::abs (in[full]) > 0.00001f))
            --full;

        // The count before the piece keeps the tail full up to its sample r - 2; a read that
        // sounds keeps it full for itself and the seven samples after.
        const int32_t before = recentReads;

        if (before >= 2)
            full = std::max (full, std::min (numSamples - 1, before - 2));

        if (lastRead >= 0)
        {
            full = std::max (full, std::min (numSamples - 1, lastRead + 7));
            recentReads = std::max (0, 8 - (numSamples - 1 - lastRead));
        }
        else
        {
            recentReads = std::max (0, before - numSamples);
        }

        countTail (full, numSamples);
        writeSide (bufferLeft.data(), numSamples, [in] (int i) { return std::clamp (in[i], -1.5f, 1.5f); });
        advanceWrite (numSamples);
        return;
    }

    float fir[maxPiece];
    filterMono (fir, numSamples);
    feedMono (in, fir, numSamples);

    for (int i = 0; i < numSamples; ++i)
        out[i] += fir[i] * volume;
}
} // namespace plinkton
