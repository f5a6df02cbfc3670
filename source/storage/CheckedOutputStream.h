#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace plinkton::storage
{
// A buffered, seekable output stream into a file it makes anew, which knows whether every byte it
// was given is on the file. The system may take a write only in part (a full disk, a file-size
// limit): the rest is then written on from where it stopped until a write fails outright, and the
// first failure of a write or a seek sticks, so that `failed` tells at the end whether the file
// holds all of it. JUCE's FileOutputStream cannot tell: it drops the count of a short write when it
// empties its buffer, so a file cut off in its last buffer passes for whole.
// Nothing here waits for the disk to sync.
class CheckedOutputStream final : public juce::OutputStream
{
public:
    // Makes `file`, which must not exist (a link at its name is not followed); see openedOk.
    CheckedOutputStream (const juce::File& file, size_t bufferBytes);

    // Writes out what is buffered (a failure then reaches nobody: ask `failed` after `flush`).
    ~CheckedOutputStream() override;

    CheckedOutputStream (const CheckedOutputStream&) = delete;
    CheckedOutputStream& operator= (const CheckedOutputStream&) = delete;

    bool openedOk() const noexcept { return fd >= 0; }

    // Whether anything since the file was made failed: its making, a write, a seek. The buffer
    // counts only once it has been written out (flush, or a seek).
    bool failed() const noexcept { return error != 0; }

    // Writes out the buffer.
    void flush() override;

    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeOut (const char* bytes, size_t size);
    bool writeBuffer();

    int fd = -1;
    int error = 0;
    juce::int64 position = 0;
    std::vector<char> buffer;
    size_t buffered = 0;
};
} // namespace plinkton::storage
