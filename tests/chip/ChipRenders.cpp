/*
 * Test helpers that render chip arrangements and measure how loud their high band is.
 * sequenceArrangement plays an arrangement through LoopPlayer into a recorder and returns the note
 * events, each stamped with its sample position. renderEventStream replays such a stream in blocks
 * of a chosen size, applying setup changes and then the master chain. playAsProcessor instead
 * drives a BlockFixture holding both engines, and renderLoopAsExport goes through the loop
 * renderer. HighBandEnergy and worstExcessDb then compare renders window by window in decibels.
 */
#include "ChipRenders.h"

#include "support/BlockFixture.h"

#include "chip/sequence/ChipSequenceExchange.h"
#include "chip/fx/MasterChain.h"
#include "chip/eightbit/NesChip.h"
#include "chip/sixteenbit/SnesChip.h"
#include "plugin/LoopRenderer.h"
#include "support/ExportChecks.h"
#include "support/LoopPlayer.h"

#include <algorithm>
#include <cmath>

namespace plinkton::test
{
namespace
{
    // Takes down the note events an engine receives, at the sample position where they reach it.
    class StreamRecorder final : public ChipEngine
    {
    public:
        void prepare (double) override {}
        void noteOn (Role role, int note, int velocity) noexcept override { add ({ 0, role, true, note, velocity }); }
        void noteOff (Role role, int note) noexcept override { add ({ 0, role, false, note, 0 }); }
        void allNotesOff() noexcept override {}
        // Writes no audio and only advances the position, so each event is stamped with the number
        // of samples rendered before it arrived.
        void render (float*, float*, int numSamples) noexcept override { position += numSamples; }
        bool isSilent() const noexcept override { return true; }
        void setEcho (float, double) noexcept override {}
        void setSound (Role, int) noexcept override {}
        void setChannelMix (Role, const ChannelMix&) noexcept override {}
        float getChannelLevel (Role) const noexcept override { return 0.0f; }

        std::vector<TimedEvent> events;

    private:
        void add (const ChipEvent& e) { events.push_back ({ position, e }); }

        int64_t position = 0;
    };

    void appendBlock (Stereo& out, const float* left, const float* right, int n)
    {
        out.left.insert (out.left.end(), left, left + n);
        out.right.insert (out.right.end(), right, right + n);
    }
} // namespace

// Any console other than eightBit gets the 16-bit engine.
std::unique_ptr<ChipEngine> makeEngine (Console console)
{
    if (console == Console::eightBit)
        return std::make_unique<NesChip>();

    return std::make_unique<SnesChip>();
}

// The echo, then every role's sound slot and mix, each taken from the setup's arrays by roleIndex.
void applySetup (ChipEngine& engine, const ChipSetup& setup, double bpm)
{
    engine.setEcho (setup.echo, bpm);

    for (const Role role : allRoles)
        engine.setSound (role, setup.soundSlots[static_cast<size_t> (roleIndex (role))]);

    for (const Role channel : allRoles)
        engine.setChannelMix (channel, setup.mixes[static_cast<size_t> (roleIndex (channel))]);
}

Stereo renderLoopAsExport (const ChipArrangement& arrangement, const ChipSetup& setup, double rate, double bpm)
{
    LoopRenderer::Request request;
    request.lanes = arrangement.lanes;
    request.bars = arrangement.bars;
    auto& controls = request.controls;
    controls.console = static_cast<int32_t> (setup.console);

    // Every row of the sound table gets the same four slots, so the sound heard does not depend on
    // which row the console reads.
    for (auto& row : controls.sound)
        std::copy (setup.soundSlots.begin(), setup.soundSlots.end(), row.begin());

    controls.mixes = setup.mixes;
    controls.echo = setup.echo;
    controls.masterFilter = setup.masterFilter;
    controls.masterGain = setup.masterGain;
    request.tempo = bpm;
    request.sampleRate = rate;

    // Three passes are rendered and integer division gives one loop's length. The first `loop`
    // samples of what seamlessPass returns are kept, with the seam sized by the renderer's own
    // sample rate.
    const auto passes = renderPasses (request, 3);
    const int loop = passes.getNumSamples() / 3;
    const auto file = seamlessPass (passes, loop, seamOf (loop, LoopRenderer (request).getSampleRate()));
    Stereo second;
    appendBlock (second, file.getReadPointer (0), file.getReadPointer (1), loop);
    return second;
}

std::vector<TimedEvent> sequenceArrangement (const ChipArrangement& arrangement, double rate, double bpm, int64_t numSamples)
{
    StreamRecorder recorder;
    LoopPlayer player (recorder, arrangement, rate, bpm);
    // The recorder never writes output, so one 512-sample scratch buffer stands in for both
    // channels. For 1000 samples the blocks are 512 and 488.
    std::vector<float> scratch (512);

    for (int64_t pos = 0; pos < numSamples; pos += 512)
        player.render (scratch.data(), scratch.data(), static_cast<int> (std::min<int64_t> (512, numSamples - pos)));

    return recorder.events;
}

EngineAndMaster renderEventStream (const std::vector<TimedEvent>& events, const std::vector<SetupChange>& changes,
                                   double rate, double bpm, int64_t numSamples, int blockSize)
{
    // The engine is chosen from the first setup's console only; a later console in `changes` does
    // not swap engines.
    auto engine = makeEngine (changes.front().setup.console);
    engine->prepare (rate);
    MasterChain master;
    master.prepare (rate);

    std::vector<float> left (static_cast<size_t> (blockSize)), right (left.size());
    std::vector<ChipEvent> block;
    EngineAndMaster out;
    size_t nextEvent = 0, nextChange = 0;
    const ChipSetup* setup = &changes.front().setup;

    for (int64_t pos = 0; pos < numSamples; pos += blockSize)
    {
        const int n = static_cast<int> (std::min<int64_t> (blockSize, numSamples - pos));

        // Every change at or before the block start is applied, the last one winning. A change
        // that falls inside a block waits until the next block starts.
        while (nextChange < changes.size() && changes[nextChange].sample <= pos)
            setup = &changes[nextChange++].setup;

        applySetup (*engine, *setup, bpm);

        block.clear();

        // Events in [pos, pos + n) are rebased to the block start: with blocks of 512, an event at
        // sample 1030 lands in the block at 1024 with offset 6.
        for (; nextEvent < events.size() && events[nextEvent].sample < pos + n; ++nextEvent)
        {
            ChipEvent e = events[nextEvent].event;
            e.sampleOffset = static_cast<int32_t> (events[nextEvent].sample - pos);
            block.push_back (e);
        }

        // Cleared each block so nothing from the previous block stays in the buffers the engine
        // renders into.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        renderChipEvents (*engine, block.data(), static_cast<int> (block.size()), left.data(), right.data(), n);
        appendBlock (out.engine, left.data(), right.data(), n);

        // The engine output has already been copied out, so the master chain can work in place. It
        // restarts only on the first block.
        master.process (left.data(), right.data(), n, setup->masterFilter, setup->masterGain, pos == 0);
        appendBlock (out.master, left.data(), right.data(), n);
    }

    return out;
}

Stereo playAsProcessor (const ChipArrangement& arrangement, double rate, double bpm, int64_t numSamples,
                        const std::function<ChipSetup (int64_t blockStart)>& setupAt)
{
    // Published before the fixture exists, and both engines are handed over so that a setup
    // switching console finds its engine.
    ChipSequenceExchange exchange;
    exchange.publish (arrangement);
    NesChip eightBit;
    SnesChip sixteenBit;
    auto fixture = std::make_unique<BlockFixture> (exchange, eightBit, sixteenBit);

    ChipSetup setup = setupAt (0);
    fixture->console = setup.console;
    fixture->prepare (rate);

    MasterChain master;
    master.prepare (rate);
    bool restart = true;

    fixture->afterEngine = [&] (float* left, float* right, int n)
    {
        master.process (left, right, n, setup.masterFilter, setup.masterGain, restart);
        restart = false;
    };

    Stereo out;
    out.left.reserve (static_cast<size_t> (numSamples));
    out.right.reserve (static_cast<size_t> (numSamples));

    for (int64_t pos = 0; pos < numSamples; pos += 512)
    {
        const int n = static_cast<int> (std::min<int64_t> (512, numSamples - pos));
        // The setup is read again at every 512-sample block start, and its slots go to the sound
        // row of the console now in use.
        setup = setupAt (pos);
        fixture->console = setup.console;
        fixture->soundSlots[setup.console == Console::eightBit ? 0 : 1] = setup.soundSlots;
        fixture->mixes = setup.mixes;
        fixture->echo = setup.echo;
        // The host is always playing, at a position in quarter notes: sample 22050 at 44.1 kHz and
        // 120 BPM gives 1.0.
        fixture->process (n, { true, static_cast<double> (pos) / rate * bpm / 60.0, bpm });
        appendBlock (out, fixture->left(), fixture->right(), n);
    }

    return out;
}

HighBandEnergy::HighBandEnergy (const Stereo& signal, double rate)
    : cumulative (signal.size() + 1, 0.0),
      step (std::lround (0.0025 * rate)),
      windowLength (2 * step)
{
    constexpr double pi = 3.14159265358979323846;

    // Four cookbook high-pass sections whose Qs make an eighth-order Butterworth at 8 kHz.
    struct Section
    {
        double b0, b1, b2, a1, a2;
        double z1 = 0.0, z2 = 0.0;

        double process (double x) noexcept
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    std::vector<Section> left, right;
    const double w = 2.0 * pi * 8000.0 / rate;

    for (int k = 1; k <= 4; ++k)
    {
        // Qs run from about 0.51 for k = 1 to about 2.56 for k = 4. The coefficients are computed
        // once for the left channel and copied, since both channels need their own state.
        const double q = 1.0 / (2.0 * std::cos ((2 * k - 1) * pi / 16.0));
        const double alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        left.push_back ({ (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 });
    }

    right = left;

    for (size_t i = 0; i < signal.size(); ++i)
    {
        double l = signal.left[i], r = signal.right[i];

        for (size_t s = 0; s < left.size(); ++s)
        {
            l = left[s].process (l);
            r = right[s].process (r);
        }

        // Squares of both filtered channels summed, so cumulative[b] - cumulative[a] is the energy
        // of samples [a, b).
        cumulative[i + 1] = cumulative[i] + l * l + r * r;
    }
}

double HighBandEnergy::window (int64_t start) const noexcept
{
    // A window reaching outside the signal counts only the part inside. The floor of 1e-9 per
    // sample keeps silent windows above zero for the logarithm.
    const int64_t from = std::clamp<int64_t> (start, 0, size());
    const int64_t to = std::clamp<int64_t> (start + windowLength, 0, size());
    return cumulative[static_cast<size_t> (to)] - cumulative[static_cast<size_t> (from)] + 1.0e-9 * static_cast<double> (windowLength);
}

double worstExcessDb (const HighBandEnergy& signal, const HighBandEnergy& a, const HighBandEnergy& b, int64_t from,
                      int64_t to, int64_t spread)
{
    double worst = -1000.0;
    const int64_t hop = signal.hop();

    // The first window on the grid that reaches past `from`, then every one up to `to`.
    for (int64_t start = std::max<int64_t> (0, from - signal.length() + 1) / hop * hop; start < to; start += hop)
    {
        // With from 1000, length 220 and hop 110, the grid starts at 770. That window ends at 990
        // and is skipped, so the first window compared starts at 880.
        if (start + signal.length() <= from)
            continue;

        double reference = std::max (a.window (start), b.window (start));

        // With a spread, the changing render's own windows that far before and after also count as
        // reference, so a sound that is steady in the changing render is not heard as a click.
        if (spread > 0)
            reference = std::max ({ reference, signal.window (start - spread), signal.window (start + spread) });

        // A window no louder than its reference gives 0 dB or less. If no window was visited, the
        // result stays at -1000.
        worst = std::max (worst, 10.0 * std::log10 (signal.window (start) / reference));
    }

    return worst;
}
} // namespace plinkton::test
