#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plinkton
{
// How an engine turns its echo amount into feedback and wet level: base + slope x amount each, the
// feedback at most 0.9 and the level at most 1.
struct EchoLaw
{
    float feedbackBase;
    float feedbackSlope;
    float volumeBase;
    float volumeSlope;
};

inline constexpr EchoLaw nesEchoLaw { 0.2f, 0.4f, 0.1f, 0.4f };
inline constexpr EchoLaw snesEchoLaw { 0.25f, 0.45f, 0.15f, 0.55f };

// The tempo-synchronised stereo echo of the chip engines, after the echo unit of the 16-bit console:
// a delay of a whole number of 16 ms units, read through an 8-tap FIR whose output is both fed back
// into the delay line and added to the engine's dry mix.
class SnesEcho
{
public:
    // The FIR coefficients in 128ths; they sum to exactly 1.
    static constexpr float taps[8] = { 12.0f / 128.0f, 33.0f / 128.0f, 43.0f / 128.0f, 43.0f / 128.0f,
                                       19.0f / 128.0f, -2.0f / 128.0f, -13.0f / 128.0f, -7.0f / 128.0f };

    // Sizes the delay lines for 240 ms at the rate (1000 Hz or less counts as 32000 Hz) and empties
    // them. The delay units, feedback and level are kept; the remembered tempo is forgotten, so that
    // the next setEcho recomputes. The only allocation.
    void prepare (double newSampleRate);

    // Empties the delay lines and histories.
    void reset() noexcept;

    // One stereo sample: (inLeft, inRight) go into the echo, the wet signal is added to
    // (outLeft, outRight). Does nothing before the first prepare. Defined here, so that the engines,
    // which call it once per engine sample, can inline it.
    void process (float& outLeft, float& outRight, float inLeft, float inRight) noexcept;

    // The same for a run of stereo samples, sample by sample as process does it. The run is taken in
    // pieces no longer than the delay, whose reads never meet their own writes, so that the filter
    // works over each piece at once.
    void process (float* outLeft, float* outRight, const float* inLeft, const float* inRight, int numSamples) noexcept;

    // The same for a mono engine, whose two sides are always alike: the left line only, and what
    // process would add to either side. An engine runs either this or process, not both.
    void processMono (float& out, float in) noexcept;

    // processMono over a run: `in[i]` goes into the echo and the wet signal is added to `out[i]`,
    // as sample by sample; `out` may be `in`. The run is taken in pieces no longer than the delay,
    // whose reads never meet their own writes, so that the filter works over each piece at once.
    void processMono (float* out, const float* in, int numSamples) noexcept;

    // Turns the echo amount (0..1) and tempo into delay, feedback and level by the engine's law.
    // A tempo of 1 BPM or less counts as 120 BPM. Calls that change the amount by less than 0.001
    // and the tempo by less than 0.01 BPM do nothing, so it can be called every block.
    void setEcho (float amount, double bpm, const EchoLaw& law) noexcept;

    // processMono over one piece in two halves, for an engine that has work of its own between
    // them: filterMono gives the filter's output `fir` for the next `numSamples` samples (no more
    // than getMonoPiece(), which is 0 before prepare), which depends only on what the line held
    // before them; feedMono then takes their input into the line. The wet signal to add is
    // fir[i] * getVolume(). Only while the echo is not off.
    int getMonoPiece() const noexcept { return size > 0 ? std::min (maxPiece, delaySamples) : 0; }
    void filterMono (float* fir, int numSamples) noexcept;
    void feedMono (const float* in, const float* fir, int numSamples) noexcept;

    // Off, the echo neither sounds nor feeds back: its lines only take the input, so that the echo
    // has its recent past when it is turned up, and its filter is skipped. The tail still counts
    // down from the last sound going in or coming out of the line (any read that is not silence
    // counts for the filter's eight taps).
    bool isOff() const noexcept { return feedback == 0.0f && volume == 0.0f; }

    // Quiet when the level is off or the delay line has rung out.
    bool isQuiet() const noexcept { return volume <= 0.0005f || tail <= 0; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getSize() const noexcept { return size; }
    int getDelayUnits() const noexcept { return delayUnits; }
    int getDelaySamples() const noexcept { return delaySamples; }
    float getFeedback() const noexcept { return feedback; }
    float getVolume() const noexcept { return volume; }
    int getTail() const noexcept { return tail; }

private:
    void deriveDelaySamples() noexcept;

    void passThrough (bool readSound, float inputLevel) noexcept
    {
        recentReads = readSound ? 8 : std::max (0, recentReads - 1);
        historyPos = (historyPos + 1) & 7;
        tail = inputLevel > 0.00001f || recentReads > 0 ? size : std::max (0, tail - 1);
    }

    // Moves the write position on by `numSamples`, no more than the line's size.
    void advanceWrite (int numSamples = 1) noexcept
    {
        writePos += numSamples;

        if (writePos >= size)
            writePos -= size;
    }

    // The longest piece a run is taken in at once.
    static constexpr int maxPiece = 128;

    // One piece of a run, `numSamples` no more than maxPiece nor the delay.
    void processPiece (float* outLeft, float* outRight, const float* inLeft, const float* inRight, int numSamples) noexcept;
    void processMonoPiece (float* out, const float* in, int numSamples) noexcept;

    // The next `numSamples` reads of one side's line after the seven before them, in the order they
    // come: read[7 + i] is what sample i reads, read[7 + i - k] what the filter's tap k weighs at it.
    // The side's history keeps the last eight; the caller moves the history position on.
    void readSide (const float* line, float* history, float* read, int numSamples) const noexcept;

    // readSide of the left line, the history position moved on past the reads.
    void readMono (float* read, int numSamples) noexcept;

    // Each sample's filter over the reads of readSide, its taps summed in order from tap 0, as the
    // sample-by-sample paths sum them.
    static void filterReads (const float* read, float* fir, int numSamples) noexcept;

    // Writes valueAt (i) into `line` for sample i of a piece, from the write position on; the caller
    // moves the write position on.
    template <typename ValueAt>
    void writeSide (float* line, int numSamples, ValueAt&& valueAt) const noexcept;

    // The tail after a piece whose last sample that kept it full was `loudest` (-1: none).
    void countTail (int loudest, int numSamples) noexcept
    {
        tail = loudest >= 0 ? std::max (0, size - (numSamples - 1 - loudest)) : std::max (0, tail - numSamples);
    }

    double sampleRate = 32000.0;
    int32_t size = 0;
    std::vector<float> bufferLeft, bufferRight;
    float historyLeft[8] {}, historyRight[8] {};
    int32_t writePos = 0;
    int32_t historyPos = 0;
    int32_t tail = 0;
    int32_t recentReads = 0; // samples until the last read that was not silence leaves the filter
    int32_t delayUnits = 0;
    int32_t delaySamples = 1;
    float feedback = 0.45f;
    float volume = 0.0f;

    // The last accepted amount (clamped) and tempo (as given).
    float lastAmount = 0.0f;
    double lastTempo = 0.0;
};

inline void SnesEcho::process (float& outLeft, float& outRight, float inLeft, float inRight) noexcept
{
    if (size <= 0)
        return;

    int32_t readPos = writePos - delaySamples;

    if (readPos < 0)
        readPos += size;

    historyLeft[historyPos] = bufferLeft[static_cast<size_t> (readPos)];
    historyRight[historyPos] = bufferRight[static_cast<size_t> (readPos)];

    if (isOff())
    {
        passThrough (historyLeft[historyPos] != 0.0f || historyRight[historyPos] != 0.0f, std::abs (inLeft) + std::abs (inRight));
        bufferLeft[static_cast<size_t> (writePos)] = std::clamp (inLeft, -1.5f, 1.5f);
        bufferRight[static_cast<size_t> (writePos)] = std::clamp (inRight, -1.5f, 1.5f);
        advanceWrite();
        return;
    }

    recentReads = 8; // as if the last reads sounded, should the echo be turned off next

    // Tap 0 weighs the sample just read, tap 7 the one read seven samples earlier.
    float firLeft = 0.0f, firRight = 0.0f;

    for (int k = 0; k < 8; ++k)
    {
        const int index = (historyPos - k) & 7;
        firLeft += taps[k] * historyLeft[index];
        firRight += taps[k] * historyRight[index];
    }

    historyPos = (historyPos + 1) & 7;

    bufferLeft[static_cast<size_t> (writePos)] = std::clamp (inLeft + feedback * firLeft, -1.5f, 1.5f);
    bufferRight[static_cast<size_t> (writePos)] = std::clamp (inRight + feedback * firRight, -1.5f, 1.5f);
    advanceWrite();

    if (std::abs (inLeft) + std::abs (inRight) + std::abs (firLeft) + std::abs (firRight) > 0.00001f)
        tail = size;
    else
        tail = std::max (0, tail - 1);

    outLeft += firLeft * volume;
    outRight += firRight * volume;
}

inline void SnesEcho::process (float* outLeft, float* outRight, const float* inLeft, const float* inRight,
                               int numSamples) noexcept
{
    if (size <= 0)
        return;

    if (isOff())
    {
        for (int i = 0; i < numSamples; ++i)
            process (outLeft[i], outRight[i], inLeft[i], inRight[i]);

        return;
    }

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min ({ numSamples - done, maxPiece, delaySamples });
        processPiece (outLeft + done, outRight + done, inLeft + done, inRight + done, n);
        done += n;
    }
}

inline void SnesEcho::processMono (float& out, float in) noexcept
{
    if (size <= 0)
        return;

    int32_t readPos = writePos - delaySamples;

    if (readPos < 0)
        readPos += size;

    historyLeft[historyPos] = bufferLeft[static_cast<size_t> (readPos)];

    if (isOff())
    {
        passThrough (historyLeft[historyPos] != 0.0f, 2.0f * std::abs (in));
        bufferLeft[static_cast<size_t> (writePos)] = std::clamp (in, -1.5f, 1.5f);
        advanceWrite();
        return;
    }

    recentReads = 8;
    float fir = 0.0f;

    for (int k = 0; k < 8; ++k)
        fir += taps[k] * historyLeft[(historyPos - k) & 7];

    historyPos = (historyPos + 1) & 7;
    bufferLeft[static_cast<size_t> (writePos)] = std::clamp (in + feedback * fir, -1.5f, 1.5f);
    advanceWrite();

    // Both sides counted, as process counts them.
    if (2.0f * (std::abs (in) + std::abs (fir)) > 0.00001f)
        tail = size;
    else
        tail = std::max (0, tail - 1);

    out += fir * volume;
}

inline void SnesEcho::processMono (float* out, const float* in, int numSamples) noexcept
{
    if (size <= 0)
        return;

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min ({ numSamples - done, maxPiece, delaySamples });
        processMonoPiece (out + done, in + done, n);
        done += n;
    }
}
} // namespace plinkton
