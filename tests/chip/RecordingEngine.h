#pragma once

#include "chip/ChipEngine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plinkton::test
{
// A chip engine for tests: makes no sound of its own but adds 1 to the left and 2 to the right
// buffer for every sample it renders, and records what it is asked. Once constructed it never
// allocates: calls past the reserved capacity are counted, not recorded.
class RecordingEngine final : public ChipEngine
{
public:
    enum class Kind
    {
        render,
        noteOn,
        noteOff,
        allNotesOff
    };

    struct Call
    {
        Kind kind = Kind::render;
        int role = 0;     // for render: the first sample's offset from `base`
        int note = 0;     // for render: the number of samples
        int velocity = 0;

        friend bool operator== (const Call&, const Call&) = default;
    };

    explicit RecordingEngine (std::size_t capacity = 0) { calls.reserve (capacity); }

    void prepare (double rate) override
    {
        sampleRate = rate;
        calls.clear();
    }

    void noteOn (Role role, int note, int velocity) noexcept override
    {
        ++noteOns;
        record ({ Kind::noteOn, roleIndex (role), note, velocity });
    }

    void noteOff (Role role, int note) noexcept override
    {
        ++noteOffs;
        record ({ Kind::noteOff, roleIndex (role), note, 0 });
    }

    void allNotesOff() noexcept override { record ({ Kind::allNotesOff, 0, 0, 0 }); }

    void render (float* left, float* right, int numSamples) noexcept override
    {
        renderedSamples += numSamples;
        emptyRenders += numSamples <= 0 ? 1 : 0;

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] += 1.0f;
            right[i] += 2.0f;
        }

        record ({ Kind::render, base != nullptr ? static_cast<int> (left - base) : 0, numSamples, 0 });
    }

    bool isSilent() const noexcept override { return true; }

    void setEcho (float amount, double bpm) noexcept override
    {
        echo = amount;
        echoBpm = bpm;
        ++settingsCalls;
    }

    void setSound (Role role, int slot) noexcept override
    {
        if (isRole (role))
            sounds[static_cast<std::size_t> (roleIndex (role))] = slot;

        ++settingsCalls;
    }

    void setChannelMix (Role channel, const ChannelMix& mix) noexcept override
    {
        if (isRole (channel))
            mixes[static_cast<std::size_t> (roleIndex (channel))] = mix;

        ++settingsCalls;
    }

    float getChannelLevel (Role) const noexcept override { return 0.0f; }

    // The left buffer that render offsets are measured from.
    const float* base = nullptr;

    std::vector<Call> calls;
    int64_t dropped = 0, noteOns = 0, noteOffs = 0, renderedSamples = 0, emptyRenders = 0, settingsCalls = 0;
    double sampleRate = 0.0, echoBpm = 0.0;
    float echo = 0.0f;
    std::array<int, 4> sounds {};
    std::array<ChannelMix, 4> mixes {};

private:
    void record (const Call& call) noexcept
    {
        if (calls.size() < calls.capacity())
            calls.push_back (call);
        else
            ++dropped;
    }
};
} // namespace plinkton::test
