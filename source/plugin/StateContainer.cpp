#include "plugin/StateContainer.h"

#include "chip/fx/MasterChain.h"
#include "generation/ByteReader.h"
#include "generation/memory/PluginState.h"

#include <algorithm>
#include <cstring>

namespace plinkton::StateContainer
{
namespace
{
    constexpr char magic[8] = { 'P', 'K', 'T', 'N', 'S', 'T', 'A', 'T' };

    // The version from which each part of the container is there.
    constexpr int32_t soundsFrom = 2;
    constexpr int32_t reservedByteFrom = 3;
    constexpr int32_t mixerFrom = 4;
    constexpr int32_t shuffleFrom = 5;
    constexpr int32_t worldBlockFrom = 6;
    constexpr int32_t masterPairFrom = 7;
    constexpr int32_t editorWidthFrom = 8;
    constexpr int32_t storedMasterFilterFrom = 9;
    constexpr int32_t speedSettingsFrom = 10;

    // Sizes of the optional groups, and of one remembered speed choice.
    constexpr size_t masterPairBytes = 8;
    constexpr size_t editorWidthBytes = 4;
    constexpr size_t speedHeadBytes = 5;
    constexpr int64_t speedChoiceBytes = 9;

    // Sound slots a container may name; the menu's own are 0..9, the rest stand for slot 0.
    constexpr int32_t storedSoundSlots = 64;
    constexpr int32_t maxEditorWidth = 8192;

    bool isUnit (float v) noexcept { return v >= 0.0f && v <= 1.0f; } // false for NaN

    //==============================================================================================
    void writeMix (juce::OutputStream& out, const ChannelMix& mix)
    {
        out.writeFloat (mix.gain);
        out.writeBool (mix.mute);
        out.writeBool (mix.solo);
        out.writeFloat (mix.highPass);
        out.writeFloat (mix.lowPass);
        out.writeFloat (mix.crush);
        out.writeInt (mix.octave);
    }

    //==============================================================================================
    // Reads of the fields that every container of its version has: each fails when the data ends
    // inside the field.
    bool readBool (generation::ByteReader& in, bool& value) noexcept
    {
        uint8_t byte = 0;

        if (! in.read (byte))
            return false;

        value = byte != 0;
        return true;
    }

    bool readMix (generation::ByteReader& in, ChannelMix& mix) noexcept
    {
        return in.read (mix.gain) && readBool (in, mix.mute) && readBool (in, mix.solo) && in.read (mix.highPass)
               && in.read (mix.lowPass) && in.read (mix.crush) && in.read (mix.octave)
               && isUnit (mix.gain) && isUnit (mix.highPass) && isUnit (mix.lowPass) && isUnit (mix.crush)
               && mix.octave >= -1 && mix.octave <= 1;
    }

    // An optional group of the container: not in it, there in full, or cut by the data's end.
    enum class Group
    {
        absent,
        present,
        cut
    };

    // The print entry, read from the rest of the data. Its presence byte must be there; a cut
    // after it fails the entry's own checks.
    bool readPrintEntry (generation::ByteReader& in, std::optional<generation::StoredPrint>& print)
    {
        if (in.remaining() == 0)
            return false;

        const auto* rest = in.take (0);
        juce::MemoryInputStream stream (rest, in.remaining(), false);

        if (! generation::PluginState::readEntry (stream, print))
            return false;

        return in.take (static_cast<size_t> (stream.getPosition())) != nullptr;
    }
} // namespace

//==================================================================================================
void write (const StateRecord& record, juce::MemoryBlock& destination)
{
    const auto& s = record.settings;
    juce::MemoryOutputStream out (destination, false);

    out.write (magic, sizeof (magic));
    out.writeInt (version);
    out.writeInt (s.console);
    out.writeFloat (s.echo);
    out.writeBool (s.drums);
    out.writeInt (s.key);
    out.writeBool (s.minor);
    out.writeFloat (s.complexity);
    out.writeFloat (s.energy);

    for (const auto& row : s.sound)
        for (const auto slot : row)
            out.writeInt (slot);

    out.writeByte (0); // reserved

    for (const auto& mix : s.mixer)
        writeMix (out, mix);

    out.writeInt (static_cast<int> (s.shuffleSeed));
    out.writeInt (static_cast<int> (s.shuffleCounter));

    const auto worldBytes = static_cast<int64_t> (record.worldBlock.getSize()) <= maxBlockBytes ? record.worldBlock.getSize() : 0;
    jassert (worldBytes == record.worldBlock.getSize());
    out.writeInt (static_cast<int> (worldBytes));
    out.write (record.worldBlock.getData(), worldBytes);

    generation::PluginState::writeEntry (record.print.has_value() ? &*record.print : nullptr, out);

    out.writeFloat (s.masterFilter);
    out.writeFloat (s.masterGain);
    out.writeInt (s.editorWidth);
    out.writeByte (static_cast<char> (std::clamp (s.speedMode, static_cast<int32_t> (Settings::automatic),
                                                  static_cast<int32_t> (Settings::halfSpeed))));

    // The newest choices, oldest of them first.
    const auto count = std::min (s.speedChoices.size(), Settings::maxSpeedChoices);
    out.writeInt (static_cast<int> (count));

    for (auto choice = s.speedChoices.end() - static_cast<std::ptrdiff_t> (count); choice != s.speedChoices.end(); ++choice)
    {
        out.writeInt64 (static_cast<juce::int64> (choice->printHash));
        out.writeBool (choice->halfTime);
    }

    out.flush();
}

//==================================================================================================
bool read (const void* data, int sizeInBytes, StateRecord& record)
{
    // A negative size counts as short.
    if (data == nullptr || sizeInBytes < 12 || std::memcmp (data, magic, sizeof (magic)) != 0)
        return false;

    generation::ByteReader in (data, static_cast<size_t> (sizeInBytes));
    in.seek (sizeof (magic));

    int32_t containerVersion = 0;
    in.read (containerVersion);

    if (containerVersion < 1 || containerVersion > version)
        return false;

    // Read into a scratch record: the caller's changes only once everything passed.
    StateRecord scratch;
    auto& s = scratch.settings;
    s.shuffleSeed = 0;
    s.shuffleCounter = 0;
    s.editorWidth = 0;
    s.speedMode = Settings::automatic;
    s.speedChoices.clear();

    if (! in.read (s.console) || ! in.read (s.echo) || ! readBool (in, s.drums) || ! in.read (s.key)
        || ! readBool (in, s.minor) || ! in.read (s.complexity) || ! in.read (s.energy))
        return false;

    if (containerVersion >= soundsFrom)
        for (auto& row : s.sound)
            for (auto& slot : row)
            {
                if (! in.read (slot) || slot < 0 || slot >= storedSoundSlots)
                    return false;

                if (slot >= Settings::numSoundSlots)
                    slot = 0;
            }

    if (containerVersion >= reservedByteFrom && in.take (1) == nullptr)
        return false;

    if (containerVersion >= mixerFrom)
        for (auto& mix : s.mixer)
            if (! readMix (in, mix))
                return false;

    if (containerVersion >= shuffleFrom)
    {
        if (! in.read (s.shuffleSeed) || ! in.read (s.shuffleCounter))
            return false;

        s.shuffleCounter %= 10000u;
    }

    if (containerVersion >= worldBlockFrom)
    {
        int32_t length = 0;

        if (! in.read (length) || length < 0 || length > maxBlockBytes || static_cast<size_t> (length) > in.remaining())
            return false;

        scratch.worldBlock.replaceAll (in.take (static_cast<size_t> (length)), static_cast<size_t> (length));
    }

    if ((s.console != static_cast<int32_t> (Console::eightBit) && s.console != static_cast<int32_t> (Console::sixteenBit))
        || s.key < 0 || s.key > 11 || ! isUnit (s.echo) || ! isUnit (s.complexity) || ! isUnit (s.energy))
        return false;

    if (! readPrintEntry (in, scratch.print))
        return false;

    // The optional groups, in the order they came into the format: each is there when the version
    // has it and the data goes on; data that ends inside one is damaged. A group after one that is
    // absent or cut counts as that too.
    const auto next = [&] (int32_t from, size_t bytes)
    {
        if (containerVersion < from || in.remaining() == 0)
            return Group::absent;

        return in.remaining() >= bytes ? Group::present : Group::cut;
    };

    const auto masterPair = next (masterPairFrom, masterPairBytes);

    if (masterPair == Group::present)
    {
        in.read (s.masterFilter);
        in.read (s.masterGain);

        if (! isUnit (s.masterFilter) || ! isUnit (s.masterGain))
            return false;

        // Before version 9 the stored filter was not a setting of its own yet.
        s.masterFilter = containerVersion >= storedMasterFilterFrom
                             ? static_cast<float> (MasterChain::profileIndexFor (s.masterFilter)) / 9.0f
                             : 0.0f;
    }

    const auto editorWidth = masterPair == Group::present ? next (editorWidthFrom, editorWidthBytes) : masterPair;

    if (editorWidth == Group::present)
    {
        in.read (s.editorWidth);

        if (s.editorWidth < 0 || s.editorWidth > maxEditorWidth)
            return false;
    }

    const auto speedSettings = editorWidth == Group::present ? next (speedSettingsFrom, speedHeadBytes) : editorWidth;

    if (speedSettings == Group::present)
    {
        int8_t mode = 0;
        int32_t count = 0;
        in.read (mode);
        in.read (count);

        if (mode < Settings::automatic || mode > Settings::halfSpeed || count < 0
            || count > static_cast<int32_t> (Settings::maxSpeedChoices) || ! in.fits (count, speedChoiceBytes))
            return false;

        s.speedMode = mode;
        s.speedChoices.resize (static_cast<size_t> (count));

        for (auto& choice : s.speedChoices)
        {
            in.read (choice.printHash);
            readBool (in, choice.halfTime);
        }
    }

    if (speedSettings == Group::cut)
        return false;

    record = std::move (scratch);
    return true;
}
} // namespace plinkton::StateContainer
