#pragma once

#include "chip/ChannelMix.h"
#include "chip/Role.h"

#include <cstdint>

namespace plinkton
{
// The engine choice. Any value above 0 counts as the 16-bit console wherever a console selects a
// table row.
enum class Console : int32_t
{
    eightBit = 0,
    sixteenBit = 1
};

// A chip sound engine. The processor drives the active one on the audio thread every block: the
// settings (echo, four sounds, four channel mixes, each unchanged value costing nothing), then the
// block's events between `render` calls. A mixer channel is the Role it plays; a Role outside the
// four is ignored.
class ChipEngine
{
public:
    virtual ~ChipEngine() = default;

    // Message thread, never during a block: (re)initialises for the rate and falls silent.
    virtual void prepare (double sampleRate) = 0;

    // On the drums the note picks the drum: 36 kick, 38 snare, 46 open hi-hat, any other a closed one.
    virtual void noteOn (Role role, int note, int velocity) noexcept = 0;

    // Harmless for a note that does not sound.
    virtual void noteOff (Role role, int note) noexcept = 0;

    // Releases every tone voice; releases and drum hits still ring out.
    virtual void allNotesOff() noexcept = 0;

    // Adds `numSamples` (at least 1) samples into both buffers without clearing them; `left` and
    // `right` may be the same buffer.
    virtual void render (float* left, float* right, int numSamples) noexcept = 0;

    // True once nothing sounds any more, echo tail included.
    virtual bool isSilent() const noexcept = 0;

    virtual void setEcho (float amount, double bpm) noexcept = 0;

    // A sound-menu slot 0..9 of a role.
    virtual void setSound (Role role, int slot) noexcept = 0;

    virtual void setChannelMix (Role channel, const ChannelMix& mix) noexcept = 0;

    // The meter level of a channel; 0 for a value outside the four.
    virtual float getChannelLevel (Role channel) const noexcept = 0;
};
} // namespace plinkton
