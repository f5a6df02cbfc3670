#pragma once

#include "chip/ChannelMix.h"
#include "chip/sequence/ChipArrangement.h"
#include "chip/ChipEngine.h"
#include "chip/sequence/ChipEvent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plinkton::test
{
// One console and every control that reaches the chip engine and the master chain.
struct ChipSetup
{
    Console console = Console::eightBit;
    std::array<int, 4> soundSlots {};
    std::array<ChannelMix, 4> mixes {};
    float echo = 0.35f;
    float masterFilter = 0.0f;
    float masterGain = 0.75f;
};

std::unique_ptr<ChipEngine> makeEngine (Console console);

// Hands an engine the setup's echo (following `bpm`), sounds and mixes, as every block does.
void applySetup (ChipEngine& engine, const ChipSetup& setup, double bpm);

struct Stereo
{
    std::vector<float> left, right;

    size_t size() const noexcept { return left.size(); }
    bool operator== (const Stereo&) const = default;
};

// Renders an arrangement through the audio export's loop renderer: a fresh engine of the setup's
// console given its settings once, a private sequencer playing from 0 at `bpm`, a private master
// chain reset before the first block, blocks of 512, two loop lengths and the seam past them;
// answers what the export's file holds: the second pass, its first 5 ms faded in from the seam.
Stereo renderLoopAsExport (const ChipArrangement& arrangement, const ChipSetup& setup, double rate, double bpm);

// A note event at an absolute sample position.
struct TimedEvent
{
    int64_t sample = 0;
    ChipEvent event;
};

// The events the export's sequencer gives an arrangement over `numSamples` samples from position
// 0 at `bpm` in blocks of 512, at absolute positions and in the order the blocks produced them.
std::vector<TimedEvent> sequenceArrangement (const ChipArrangement& arrangement, double rate, double bpm, int64_t numSamples);

// Settings in force from a sample position on.
struct SetupChange
{
    int64_t sample = 0;
    ChipSetup setup;
};

struct EngineAndMaster
{
    Stereo engine, master;
};

// Plays one event stream through a fresh engine and master chain in blocks of `blockSize`, as
// the processor drives them: at each block start the engine gets the settings in force (the first
// change, at sample 0, sets the console), then the events that fall into the block, then the master
// chain finishes the block (restarted on the first). Changes take effect at the first block start
// at or after their sample. Answers what the engine made and what left the master chain.
EngineAndMaster renderEventStream (const std::vector<TimedEvent>& events, const std::vector<SetupChange>& changes,
                                   double rate, double bpm, int64_t numSamples, int blockSize);

// Plays an arrangement through the processor's block loop: both engines (console switches with
// the old one ringing out), the master chain, 512-sample blocks, the host playing from 0 at `bpm`.
// `setupAt` gives the settings of the block that starts at a sample.
Stereo playAsProcessor (const ChipArrangement& arrangement, double rate, double bpm, int64_t numSamples,
                        const std::function<ChipSetup (int64_t blockStart)>& setupAt);

// The energy above 8 kHz of a stereo signal (an eighth-order Butterworth high-pass, both sides
// summed), for 5 ms windows looked at every 2.5 ms. Windows quieter than about -90 dBFS count as
// that floor, so that silence compares with silence.
class HighBandEnergy
{
public:
    HighBandEnergy (const Stereo& signal, double rate);

    int64_t hop() const noexcept { return step; }
    int64_t length() const noexcept { return windowLength; }
    int64_t size() const noexcept { return static_cast<int64_t> (cumulative.size()) - 1; }

    // The energy of the window that starts at `start` (clamped to the signal), plus the floor.
    double window (int64_t start) const noexcept;

private:
    std::vector<double> cumulative;
    int64_t step = 0, windowLength = 0;
};

// The worst excess, in dB, of `signal`'s high-band energy over the larger of the two references'
// in the same window, among the windows on the hop grid that overlap [from, to). With a `spread`,
// the signal's own windows that far before and after count as references too: a click stands out
// from its surroundings, a change of timbre does not.
double worstExcessDb (const HighBandEnergy& signal, const HighBandEnergy& a, const HighBandEnergy& b, int64_t from,
                      int64_t to, int64_t spread = 0);
} // namespace plinkton::test
